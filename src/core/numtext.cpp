#include "core/numtext.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace kalvo {

namespace {

constexpr int kSignificant = 16;    // digits kept
constexpr int kMaxWholeDigits = 17;  // before the point, else exponent form
constexpr int kMaxFracDigits = 16;   // after the point, else exponent form

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Value of c as a digit of base, or -1.
int DigitValue(char c, int base) {
  int d = -1;
  if (IsDigit(c)) {
    d = c - '0';
  } else {
    const char u = Upper(c);
    if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
  }
  return d < base ? d : -1;
}

// A whole number in base 2, 8 or 16 from the start of s; stops at the first
// character that is not a digit of the base. Accumulated in double so that no
// length of text can overflow an integer.
double ReadBased(std::string_view s, int base) {
  double v = 0;
  for (char c : s) {
    const int d = DigitValue(c, base);
    if (d < 0) break;
    v = v * base + d;
  }
  return std::isinf(v) ? DBL_MAX : v;
}

}  // namespace

std::string NumText(double x) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x > 0 ? " INF" : "-INF";

  std::string out(1, std::signbit(x) && x != 0 ? '-' : ' ');
  if (x == 0) return out + "0";

  // The shortest digits that read back as the same value ("87.6", not the
  // 16-digit "87.59999999999999"); a value that needs 17 digits is rounded to
  // 16 significant digits. Either way "d.ddd...e+XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t mantissaLength = sci.find('e');
  const int shortestDigits = static_cast<int>(mantissaLength > 1 ? mantissaLength - 1 : 1);
  if (shortestDigits > kSignificant) {
    res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                        kSignificant - 1);
    sci = std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
  }
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (IsDigit(c)) digits += c;
  int exp10 = 0;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int nDigits = static_cast<int>(digits.size());

  // The value is 0.d1d2...dn x 10^(exp10 + 1): the point stands after
  // exp10 + 1 digits.
  const int wholeDigits = exp10 + 1;
  const int fracDigits = nDigits - wholeDigits;
  if (wholeDigits > kMaxWholeDigits || fracDigits > kMaxFracDigits) {
    out += digits[0];
    if (nDigits > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += exp10 < 0 ? '-' : '+';
    const int a = exp10 < 0 ? -exp10 : exp10;
    out += static_cast<char>('0' + a / 100);
    out += static_cast<char>('0' + a / 10 % 10);
    out += static_cast<char>('0' + a % 10);
    return out;
  }

  if (wholeDigits <= 0) {
    // Below 1: no zero before the point.
    out += '.';
    out.append(static_cast<std::size_t>(-wholeDigits), '0');
    out += digits;
  } else if (fracDigits <= 0) {
    out += digits;
    out.append(static_cast<std::size_t>(-fracDigits), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(wholeDigits));
    out += '.';
    out.append(digits, static_cast<std::size_t>(wholeDigits), std::string::npos);
  }
  return out;
}

double TextNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  text.remove_prefix(i);
  if (text.empty()) return 0;

  if (text[0] == '&') {
    if (text.size() < 2) return 0;
    switch (Upper(text[1])) {
      case 'H': return ReadBased(text.substr(2), 16);
      case 'B': return ReadBased(text.substr(2), 2);
      case 'O':
      case 'Q': return ReadBased(text.substr(2), 8);
      default: return IsDigit(text[1]) ? ReadBased(text.substr(1), 8) : 0;
    }
  }

  // Collect the parts that fit the decimal form, then convert them in one
  // locale-independent step.
  std::size_t p = 0;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  std::string mantissa;
  std::size_t intStart = p;
  while (p < text.size() && IsDigit(text[p])) ++p;
  const std::string_view intDigits = text.substr(intStart, p - intStart);
  std::string_view fracDigits;
  if (p < text.size() && text[p] == '.') {
    const std::size_t fracStart = ++p;
    while (p < text.size() && IsDigit(text[p])) ++p;
    fracDigits = text.substr(fracStart, p - fracStart);
  }
  if (intDigits.empty() && fracDigits.empty()) return 0;

  // Exponent, saturated so that any number of digits stays harmless.
  long exponent = 0;
  if (p < text.size() && (Upper(text[p]) == 'E' || Upper(text[p]) == 'D')) {
    std::size_t q = p + 1;
    bool expNegative = false;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) expNegative = text[q++] == '-';
    while (q < text.size() && IsDigit(text[q])) {
      if (exponent < 100000) exponent = exponent * 10 + (text[q] - '0');
      ++q;
    }
    if (expNegative) exponent = -exponent;
  }

  mantissa.append(intDigits.empty() ? "0" : intDigits);
  if (!fracDigits.empty()) {
    mantissa += '.';
    mantissa.append(fracDigits);
  }
  mantissa += 'e';
  mantissa += std::to_string(exponent);

  double v = 0;
  const auto res = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), v,
                                   std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the position of the first
    // non-zero digit relative to the point.
    const std::size_t lead = intDigits.find_first_not_of('0');
    long magnitude = 0;
    if (lead != std::string_view::npos) {
      magnitude = static_cast<long>(intDigits.size() - lead) - 1;
    } else {
      const std::size_t fracLead = fracDigits.find_first_not_of('0');
      if (fracLead == std::string_view::npos) return 0;  // all zeros
      magnitude = -static_cast<long>(fracLead) - 1;
    }
    v = magnitude + exponent > 0 ? DBL_MAX : 0.0;
  } else if (res.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

double FloorTenth(double x) {
  const double tenfold = 10 * x;
  // Past the double range 10 x overflows; such a value has no tenths anyway.
  if (std::isinf(tenfold) && !std::isinf(x)) return x;
  return std::floor(tenfold) / 10;
}

double ShownDifference(double a, double b) {
  // Below 2^50 tenths every whole number of tenths is exact.
  constexpr double kExact = 1125899906842624.0;  // 2^50
  const double ta = std::round(a * 10), tb = std::round(b * 10);
  if (std::fabs(ta) < kExact && std::fabs(tb) < kExact) return (ta - tb) / 10;
  return a - b;
}

}  // namespace kalvo
