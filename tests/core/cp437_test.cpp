// Code page 437 and Unicode: the glyph of every code, the way back from a
// typed character, the ASCII look-alikes and names as UTF-8.
#include "core/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>

namespace kalvo {
namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyph) {
  std::set<char32_t> seen;
  for (int c = 1; c < 256; ++c) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(seen.insert(cp).second) << "code " << c << " repeats U+" << std::hex << static_cast<unsigned>(cp);
    EXPECT_GE(cp, 0x20u) << c;  // never a control character
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << c;
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  struct Anchor {
    int code;
    char32_t cp;
  };
  const Anchor anchors[] = {
      {1, 0x263A},   {3, 0x2665},   {7, 0x2022},   {24, 0x2191},  {31, 0x25BC},  {'A', 'A'},
      {127, 0x2302}, {128, 0xC7},   {158, 0x20A7}, {176, 0x2591}, {179, 0x2502}, {186, 0x2551},
      {196, 0x2500}, {201, 0x2554}, {205, 0x2550}, {213, 0x2552}, {214, 0x2553}, {217, 0x2518},
      {218, 0x250C}, {219, 0x2588}, {224, 0x3B1},  {227, 0x3C0},  {248, 0xB0},   {254, 0x25A0},
      {255, 0xA0},
  };
  for (const Anchor& a : anchors) EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(a.code)), a.cp) << a.code;
}

TEST(Cp437, TypedCharactersMapBack) {
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(0x4E2D), -1);
  EXPECT_EQ(UnicodeToCp437(0x110000), -1);
}

TEST(Cp437, GlyphsAreOneCellWide) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c)))), 1) << c;
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, AsciiLookAlikes) {
  struct Case {
    int code;
    char ascii;
  };
  const Case cases[] = {{0, ' '},   {' ', ' '}, {'a', 'a'}, {'~', '~'}, {196, '-'}, {205, '='},
                        {179, '|'}, {186, '|'}, {218, '+'}, {201, '+'}, {188, '+'}, {197, '+'},
                        {219, '#'}, {176, '#'}, {223, '#'}, {1, '?'},   {127, '?'}, {130, '?'},
                        {255, ' '}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToAscii(static_cast<std::uint8_t>(c.code)), c.ascii) << c.code;
  for (int c = 0; c < 256; ++c) {
    const char a = Cp437ToAscii(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(a >= 32 && a <= 126) << c;
  }
}

TEST(Cp437, NamesAsUtf8ShowEveryByteAsItsGlyph) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"Caf\x82", "Caf\u00e9"},
      {"Stra\xE1" "e", "Stra\u00dfe"},
      {"A\x01" "B", "A\u263aB"},       // control codes as their symbols
      {"\x1F\x7F", "\u25bc\u2302"},
      {std::string("N\0M", 3), "N M"},  // code 0 as a blank
      {"\xC9\xCD\xBB\xFF", "\u2554\u2550\u2557\u00a0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8) << c.bytes;
  // No byte becomes a control character.
  for (int c = 0; c < 256; ++c) {
    const std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    ASSERT_FALSE(u.empty());
    EXPECT_FALSE(static_cast<unsigned char>(u[0]) < 0x20 || u[0] == 0x7F) << c;
  }
}

// As data, the control codes stay the characters they are (a JSON writer
// escapes them, a CSV writer quotes them); every other byte is its glyph.
TEST(Cp437, DataKeepsTheControlCodes) {
  EXPECT_EQ(Cp437ToUtf8(std::string("P\x1b]2;X\x07\0\x7f", 8), ControlCodes::kKept),
            std::string("P\x1b]2;X\x07\0\x7f", 8));
  EXPECT_EQ(Cp437ToUtf8("Caf\x82", ControlCodes::kKept), "Caf\u00e9");
}

}  // namespace
}  // namespace kalvo
