#include "report/json_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kalvo {
namespace {

std::string Number(double x) {
  std::string out;
  AppendJsonNumber(out, x);
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(JsonNumber, LaysTheShortestDigitsOutAsPercentG) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3, "3.0"},
      {-250, "-250.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {-1.5e-5, "-1.5e-05"},
      {123456789012345, "123456789012345.0"},  // 15 digits: still fixed
      {1e15, "1e+15"},
      {1234567890123456, "1.234567890123456e+15"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {711.29492820918, "711.29492820918"},  // shorter than 711.2949282091799, the same double
      {std::nan(""), "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Number(c.x), c.text) << c.x;
}

TEST(JsonNumber, ReadsBackExactlyInTheJsonLibrarysLayout) {
  // Random doubles over the whole range of exponents, and whole numbers:
  // each text reads back as the value, no longer than the library's own,
  // and with the point and the exponent where the library puts them.
  std::mt19937_64 bits(7);
  std::uniform_int_distribution<int> digits(0, 17);
  for (int i = 0; i < 200000; ++i) {
    double x;
    const std::uint64_t b = bits();
    std::memcpy(&x, &b, sizeof x);
    if (i % 3 == 1) x = std::ldexp(static_cast<double>(b >> 11), -digits(bits) * 3);
    if (i % 3 == 2) x = std::round(x / std::pow(10.0, std::round(std::log10(std::fabs(x))) - digits(bits)));
    if (!std::isfinite(x)) continue;
    const std::string ours = Number(x);
    const std::string library = nlohmann::json(x).dump();
    ASSERT_EQ(std::strtod(ours.c_str(), nullptr), x) << ours;
    ASSERT_LE(ours.size(), library.size()) << ours << " " << library;
    ASSERT_EQ(ours.find('e') == std::string::npos, library.find('e') == std::string::npos) << ours << " " << library;
    ASSERT_EQ(ours.substr(0, ours.find_first_of(".e")).size(),
              library.substr(0, library.find_first_of(".e")).size()) << ours << " " << library;
  }
}

TEST(JsonString, EscapesWhatJsonMustAndReplacesWhatIsNotUtf8) {
  const struct {
    std::string_view text, json;
  } cases[] = {
      {"", R"("")"},
      {"PUMP 1", R"("PUMP 1")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"\x7f", "\"\x7f\""},                                   // DEL stands as it is
      {"\xc2\x85\xc2\x9f", "\"\xc2\x85\xc2\x9f\""},              // C1 controls as UTF-8 are data
      {"Caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80", "\"Caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80\""},
      {"a\xff" "b", "\"a\xef\xbf\xbd" "b\""},                  // not a UTF-8 byte
      {"a\xc3", "\"a\xef\xbf\xbd\""},                         // cut short at the end
      {"\xc3(", "\"\xef\xbf\xbd(\""},                         // cut short by ASCII
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},           // overlong
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.json) << c.text;
}

TEST(JsonString, WhatNeedsALookIsFoundAtEveryPlaceOfALongText) {
  // Plain text is passed over eight bytes at a time: each byte that needs
  // its own look (an escape, an invalid byte, UTF-8, and the bytes just
  // around the tests' edges) at every place of a longer text.
  const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWX";
  const std::vector<std::string> specials = {"\"", "\\", "\n", "\x01", "\x1f", "\xff", "\xc3\xa9", "\x7f",
                                            " ", "!", "#", "[", "]", std::string(1, '\0')};
  for (const std::string& special : specials) {
    const std::string quoted = Quoted(special);
    const std::string escaped = quoted.substr(1, quoted.size() - 2);
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string text = plain.substr(0, at) + special + plain.substr(at);
      EXPECT_EQ(Quoted(text), "\"" + plain.substr(0, at) + escaped + plain.substr(at) + "\"") << at;
    }
  }
}

TEST(JsonString, ValidUtf8IsWrittenAsTheJsonLibraryWritesIt) {
  // Every byte 0..127 and code points of each UTF-8 length, in random mixes.
  std::mt19937 pick(3);
  const std::string pieces[] = {"\xc3\xa9", "\xe2\x95\x94", "\xf0\x9f\x98\x80", "\xef\xbf\xbf"};
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (int k = 0; k < 12; ++k) {
      const unsigned r = pick() % 160;
      if (r < 128) text += static_cast<char>(r);
      else text += pieces[r % 4];
    }
    ASSERT_EQ(Quoted(text), nlohmann::json(text).dump()) << text;
  }
}

TEST(JsonWriter, IndentsByTwoAndWritesEmptyContainersShut) {
  std::string out;
  JsonWriter w(out);
  w.Open('{');
  w.Bool("converged", true);
  w.Integer("iterations", 12);
  w.Null("error");
  w.Key("warnings");
  w.Open('[');
  w.Close(']');
  w.Key("nodes");
  w.Open('[');
  w.ObjectElement();
  w.String("name", "A");
  w.Number("flow_gpm", -0.5);
  w.Close('}');
  w.Close(']');
  w.Close('}');
  const char* expected = R"({
  "converged": true,
  "iterations": 12,
  "error": null,
  "warnings": [],
  "nodes": [
    {
      "name": "A",
      "flow_gpm": -0.5
    }
  ]
})";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out, nlohmann::ordered_json::parse(out).dump(2));
}

}  // namespace
}  // namespace kalvo
