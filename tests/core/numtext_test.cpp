#include "core/numtext.h"

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <random>
#include <vector>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/records.h"

namespace kalvo {
namespace {

struct NumCase {
  double x;
  const char* text;
};

TEST(NumText, Table) {
  const NumCase cases[] = {
      {0, " 0"},
      {-0.0, " 0"},
      {1, " 1"},
      {-1, "-1"},
      {100, " 100"},
      {2.5, " 2.5"},
      {-1234.5, "-1234.5"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {0.1, " .1"},
      {0.0000375, " .0000375"},
      {1.12, " 1.12"},
      {17.8, " 17.8"},
      {123.456, " 123.456"},
      // 16 significant digits, rounded, trailing zeros dropped.
      {1.0 / 3, " .3333333333333333"},
      {2.0 / 3, " .6666666666666666"},
      {0.1 + 0.2, " .3"},
      // The shortest digits that read back as the value, not its 16-digit
      // expansion.
      {876.0 / 10, " 87.6"},
      {-5.0 / 10, "-.5"},
      {1234567.890123456789, " 1234567.890123457"},
      {12345678901234567.0, " 12345678901234570"},
      {99999999999999996.0, " 1E+017"},
      // Largest magnitudes in plain form: 17 digits before the point, 16 after.
      {1e16, " 10000000000000000"},
      {-1e16, "-10000000000000000"},
      {1e-16, " .0000000000000001"},
      {0.1234567890123456, " .1234567890123456"},
      // Exponent form at both ends.
      {1e17, " 1E+017"},
      {-1.5e17, "-1.5E+017"},
      {123456789012345678.0, " 1.234567890123457E+017"},
      {1e300, " 1E+300"},
      {DBL_MAX, " 1.797693134862316E+308"},
      {1e-17, " 1E-017"},
      {1.5e-16, " 1.5E-016"},
      {-0.01234567890123456, "-1.234567890123456E-002"},
      {5e-324, " 5E-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumText(c.x), c.text) << "x = " << c.x;
}

// The exponent form whatever the size, rounded to the digits asked for,
// with the carry of the rounding into the exponent.
TEST(ExponentNumText, RoundedExponentForm) {
  struct Case {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {2.8e-14, 2, " 2.8E-014"},   {2.8123456789e-14, 5, " 2.8123E-014"}, {-3.5e-9, 4, "-3.5E-009"},
      {1e20, 3, " 1E+020"},        {9.96e-5, 2, " 1E-004"},               {123.4, 2, " 1.2E+002"},
      {1.7976931348623157e308, 17, " 1.7976931348623157E+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExponentNumText(c.x, c.digits), c.text) << c.x << " " << c.digits;
}

TEST(NumText, NonFiniteGivesText) {
  EXPECT_EQ(NumText(std::numeric_limits<double>::quiet_NaN()), " NAN");
  EXPECT_EQ(NumText(std::numeric_limits<double>::infinity()), " INF");
  EXPECT_EQ(NumText(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(NumText, ReadsBackExactlyWhereSixteenDigitsSuffice) {
  const double values[] = {0.5, -3.25, 1e16, 1e-16, 1e17, 123456.789, 1.5e-300, 0.0000375, 1e300};
  for (double v : values) EXPECT_EQ(TextNumber(NumText(v)), v) << NumText(v);
  // The largest double rounds up at 16 digits; reading it back clamps.
  EXPECT_EQ(TextNumber(NumText(DBL_MAX)), DBL_MAX);
}

struct TextCase {
  const char* text;
  double value;
};

TEST(TextNumber, Table) {
  const TextCase cases[] = {
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"+.e5", 0},
      {"E5", 0},
      {"42", 42},
      {"  -3.5E2xyz", -350},
      {" \t\n 7", 7},
      {"+12.25", 12.25},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E-3", 0.001},
      {"2.5D2", 250},
      {"2.5d+2", 250},
      {"1.5E", 1.5},
      {"1.5E+", 1.5},
      {"3 4", 3},
      {"1,5", 1},
      {"12abc", 12},
      {"- 5", 0},
      {"0.0000375", 0.0000375},
      {"\r5", 0},  // only blanks, tabs and line feeds are skipped
      // Other bases.
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", 65535},
      {"&B101", 5},
      {"&b102", 2},
      {"&O17", 15},
      {"&Q17", 15},
      {"&o78", 7},
      {"&17", 15},
      {"&8", 0},
      {"&", 0},
      {"&X1", 0},
      {"&H", 0},
      {"  &H10", 16},
  };
  for (const auto& c : cases) EXPECT_EQ(TextNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextNumber, HugeAndTinyExponentsStayFinite) {
  EXPECT_EQ(TextNumber("1E400"), DBL_MAX);
  EXPECT_EQ(TextNumber("-1D99999999999999999999"), -DBL_MAX);
  EXPECT_EQ(TextNumber("1E-400"), 0);
  EXPECT_EQ(TextNumber("1E-99999999999999999999"), 0);
  EXPECT_EQ(TextNumber(std::string(400, '9')), DBL_MAX);
  EXPECT_EQ(TextNumber("0." + std::string(400, '0') + "1"), 0);
  // Many digits whose exponent brings the value back into range.
  EXPECT_EQ(TextNumber("1" + std::string(400, '0') + "E-400"), 1);
  EXPECT_EQ(TextNumber("0." + std::string(400, '0') + "E999"), 0);
  EXPECT_DOUBLE_EQ(TextNumber("4.9406564584124654E-324"), 5e-324);
  EXPECT_EQ(TextNumber("&H" + std::string(300, 'F')), DBL_MAX);
}

// The three readers share one scanner but keep their own rules; each row is
// a text on which at least two of them differ.
TEST(DecimalReaders, KeepTheirOwnRules) {
  using S = FileNumberStatus;
  const std::string tinyWithoutExponent = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    double text_number;
    S file_status;
    double file_value;  // when file_status is kOk
    double decimal_value;
  } cases[] = {
      {"1D2", 100, S::kOk, 100, 1},                  // D marks an exponent in two of them
      {"1e", 1, S::kNotANumber, 0, 1},               // a mark without digits
      {"1E+", 1, S::kNotANumber, 0, 1},
      {"5x", 5, S::kNotANumber, 0, 5},               // text after the number
      {" 5", 5, S::kNotANumber, 0, 5},               // leading blanks
      {"\t5", 5, S::kNotANumber, 0, 0},              // a tab only for TextNumber
      {".", 0, S::kNotANumber, 0, 0},                // no digits
      {"+", 0, S::kNotANumber, 0, 0},
      {"", 0, S::kOk, 0, 0},
      {"&H10", 16, S::kNotANumber, 0, 0},            // hex only for TextNumber
      {"1.8e308", DBL_MAX, S::kOverflow, 0, DBL_MAX},
      {"-1e99999999999", -DBL_MAX, S::kOverflow, 0, -DBL_MAX},
      {"1.797693134862316E+308", DBL_MAX, S::kOk, DBL_MAX, DBL_MAX},  // the largest double's text
      {"1e-400", 0, S::kOk, 0, 0},
      {tinyWithoutExponent, 0, S::kOk, 0, DBL_MAX},  // too small, but no negative exponent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextNumber(c.text), c.text_number);
    double value = -1;
    EXPECT_EQ(FileNumber(c.text, value), c.file_status);
    if (c.file_status == S::kOk) {
      EXPECT_EQ(value, c.file_value);
    }
    EXPECT_EQ(DecimalValue(c.text), c.decimal_value);
  }
  // A negative zero keeps its sign in all three.
  double zero = 1;
  ASSERT_EQ(FileNumber("-0.0", zero), S::kOk);
  EXPECT_TRUE(std::signbit(zero));
  EXPECT_TRUE(std::signbit(TextNumber("-0.0")));
  EXPECT_TRUE(std::signbit(DecimalValue("-0.0")));
}

TEST(FileNumber, PlainDecimalsReadAsTheNearestDouble) {
  // The plain texts a data file mostly holds, up to 15 digits, and the
  // first texts past each limit of the fast reading (16 digits, an
  // exponent), against the correctly rounded reading of the same text.
  std::vector<std::string> texts = {"0", "-0", "+7", "12.", ".5", "-.00015", "0.1", "62.37", "1.12",
                                    "999999999999999", "0.000000000000001", "123456789.012345",
                                    "9999999999999999", "1234567890.123456", "1e3", "00000000000000000001"};
  std::mt19937_64 pick(11);
  for (int i = 0; i < 100000; ++i) {
    std::string t = std::to_string(pick() % 1000000000000000ULL);
    const std::size_t point = pick() % (t.size() + 1);
    if (point < t.size()) t.insert(point, ".");
    if (pick() % 2) t.insert(0, "-");
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double value = -1, nearest = 0;
    ASSERT_EQ(FileNumber(t, value), FileNumberStatus::kOk) << t;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    std::from_chars(first, t.data() + t.size(), nearest);
    ASSERT_EQ(value, nearest) << t;
    ASSERT_EQ(std::signbit(value), t[0] == '-') << t;
  }
}

TEST(FloorTenth, RoundsDownToOneDecimal) {
  const NumCase cases[] = {{-3.45, "-3.5"}, {3.45, " 3.4"}, {0.3, " .3"}, {-0.01, "-.1"},
                           {12.0, " 12"},   {0, " 0"},     {2.3, " 2.3"}, {DBL_MAX, " 1.797693134862316E+308"}};
  for (const auto& c : cases) EXPECT_EQ(NumText(FloorTenth(c.x)), c.text) << "x = " << c.x;
  EXPECT_TRUE(std::isnan(FloorTenth(std::numeric_limits<double>::quiet_NaN())));
}

// Restores the C locale however the test ends.
struct LocaleGuard {
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

TEST(ClippedNumText, KeepsTheValueReadable) {
  struct Case {
    double x;
    std::size_t k;
    const char* text;
  };
  const Case cases[] = {
      {0.0000375, 9, " .0000375"},            // fits
      {1.0027345, 6, " 1.002"},               // decimals cut
      {123.456789, 8, " 123.456"},
      {-14.696, 8, "-14.696"},
      {0.00015 / 4.026, 9, " .0000373"},      // exponent form: rounded instead of cut
      {0.0005 / 6.5, 9, " .0000769"},
      {123456789.0, 8, " 123456789"},         // whole digits never cut
      {1.2e-10, 8, " .00000000012"},          // the cut reads as zero: whole
      {0, 6, " 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClippedNumText(c.x, c.k), c.text) << c.x;
}

TEST(ShortestNumber, ReadsBackAndLeavesOutWhatIsNotFinite) {
  EXPECT_EQ(ShortestNumber(62.37), "62.37");
  EXPECT_EQ(ShortestNumber(1e-05), "1e-05");
  EXPECT_EQ(ShortestNumber(-0.0), "-0");
  EXPECT_EQ(ShortestNumber(std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(ShortestNumber(std::nan("")), "");
  EXPECT_EQ(RoundSignificant(2.0 / 3, 3), 0.667);
  EXPECT_EQ(RoundSignificant(std::numeric_limits<double>::infinity(), 3),
            std::numeric_limits<double>::infinity());
}

TEST(NumberText, DecimalCommaLocaleChangesNothing) {
  LocaleGuard guard;
  const bool set = testing::SetDecimalCommaLocale();
  if (!set) GTEST_SKIP() << "no decimal-comma locale installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(NumText(2.5), " 2.5");
  EXPECT_EQ(NumText(-0.5), "-.5");
  EXPECT_EQ(NumText(1.5e20), " 1.5E+020");
  EXPECT_EQ(TextNumber("2.5"), 2.5);
  EXPECT_EQ(TextNumber("2,5"), 2);
  EXPECT_EQ(TextNumber("-3.5E2"), -350);
}

// A figure in a message: four significant digits, NumText's form, no
// leading blank, a dash for what is not a number.
TEST(FigureText, Table) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {180.54, "180.5"}, {-3.2, "-3.2"}, {1073.4, "1073"}, {10.649999, "10.65"}, {0.5, ".5"},
      {0, "0"},          {-0.0, "0"},    {123456, "123500"}, {std::numeric_limits<double>::infinity(), "-"},
      {std::numeric_limits<double>::quiet_NaN(), "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(FigureText(c.x), c.text) << c.x;
  // Small and large magnitudes in NumText's exponent form.
  EXPECT_EQ(FigureText(1.2346e-20), "1.235E-020");
  EXPECT_EQ(FigureText(-6.02214e23), "-6.022E+023");
}

// FigureText is NumText of the value rounded to four digits, whichever way
// it gets there: on random doubles, decimals of up to nine digits and their
// neighbours, the four-digit midpoints exact in binary (2.5, 1.0625,
// 0.03125 ...) or not (1.2345), carries (9999.5), whole numbers, and the
// ends of the range.
TEST(FigureText, RoundsAsNumTextOfTheRoundedValue) {
  auto reference = [](double x) {
    if (!std::isfinite(x)) return std::string("-");
    std::string text = NumText(RoundSignificant(x, 4));
    if (text.front() == ' ') text.erase(0, 1);
    return text;
  };
  std::vector<double> values = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(), 1e-290, 1e290, 9999.5, 99995, 0.99995,
                                9999.4999, 1.2345, 1.23455, 12.345, 0.0012345};
  for (int m = 1; m <= 12; ++m) {
    for (int k = 1; k < 200; k += 2) values.push_back(std::ldexp(k, -m) * 1000);  // exact binary fractions
  }
  std::mt19937_64 bits(41);
  std::uniform_int_distribution<long> mantissa(1, 999999999);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::bit_cast<double>(bits()));
    const double d = std::strtod((std::to_string(mantissa(bits)) + "e" + std::to_string(exponent(bits))).c_str(), nullptr);
    values.push_back(d);
    values.push_back(std::nextafter(d, 0.0));
    values.push_back(-std::nextafter(d, 1e300));
    values.push_back(static_cast<double>(mantissa(bits) % 100000));
  }
  for (const double x : values) ASSERT_EQ(FigureText(x), reference(x)) << std::hexfloat << x;
}

}  // namespace
}  // namespace kalvo
