// The shortest digits against the standard library's: the same digits and
// exponent as std::to_chars's shortest scientific form, and the CSV's
// number the same text as its plain form, on every kind of double.
#include "core/shortest_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/numtext.h"

namespace kalvo {
namespace {

// The digits and decimal point std::to_chars gives x: "d.ddde+XX" read back
// as digits without trailing zeros, and the point after 1 + XX of them.
std::string LibraryDigits(double x, int& point) {
  char buf[64];
  const char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  std::string digits;
  const char* p = buf + (buf[0] == '-' ? 1 : 0);
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  point = std::atoi(std::string(p + 1, end).c_str()) + 1;
  return digits;
}

std::string PlainLibraryText(double x) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

void ExpectLibrarys(double x) {
  int point = 0;
  const std::string library = LibraryDigits(x, point);
  char out[20];
  int ours = 0;
  const int n = ShortestDigitText(x, out, ours);
  ASSERT_EQ(std::string(out, static_cast<std::size_t>(n)), library) << std::hexfloat << x;
  ASSERT_EQ(ours, point) << std::hexfloat << x;
  ASSERT_EQ(ShortestNumber(x), PlainLibraryText(x)) << std::hexfloat << x;
}

// The doubles where an error would show: the ends of the range, the
// subnormals, each power of two and of ten and their neighbours (where the
// interval around a value is lopsided or a decimal sits on its edge), whole
// numbers, and short decimals and their neighbours.
std::vector<double> EdgeValues() {
  std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon(), 0.1, 0.3, 2.0 / 3, 9007199254740993.0};
  auto withNeighbours = [&values](double x) {
    values.push_back(x);
    values.push_back(std::nextafter(x, 0.0));
    values.push_back(std::nextafter(x, std::numeric_limits<double>::infinity()));
  };
  for (int e = -1074; e <= 1023; ++e) withNeighbours(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; ++e) withNeighbours(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  for (int i = 1; i <= 20000; ++i) {
    values.push_back(i);
    values.push_back(i / 10.0);
    values.push_back(-i / 1000.0);
    values.push_back(i * 1e17);
  }
  return values;
}

TEST(ShortestDigits, TheStandardLibrarysDigitsAtTheEdges) {
  for (const double x : EdgeValues()) ExpectLibrarys(x);
}

TEST(ShortestDigits, TheStandardLibrarysDigitsOnRandomDoubles) {
  // Every bit pattern alike (all exponents), and decimals of up to nine
  // digits with their neighbours (results and data are mostly these).
  std::mt19937_64 bits(20270103);
  std::uniform_int_distribution<long> mantissa(1, 999999999);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 300000; ++i) {
    const double x = std::bit_cast<double>(bits());
    if (std::isfinite(x)) ExpectLibrarys(x);
    const std::string decimal = std::to_string(mantissa(bits)) + "e" + std::to_string(exponent(bits));
    const double d = std::strtod(decimal.c_str(), nullptr);
    ExpectLibrarys(d);
    ExpectLibrarys(std::nextafter(d, 0.0));
    ExpectLibrarys(std::nextafter(d, 1e300));
  }
}

TEST(ShortestDigits, ZeroIsOneDigit) {
  const ShortestDecimal zero = ShortestDigits(-0.0);
  EXPECT_EQ(zero.digits, 0u);
  EXPECT_EQ(zero.exponent, 0);
  const ShortestDecimal hundred = ShortestDigits(-300.0);
  EXPECT_EQ(hundred.digits, 3u);
  EXPECT_EQ(hundred.exponent, 2);
}

}  // namespace
}  // namespace kalvo
