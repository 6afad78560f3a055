#include "core/numtext.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <string>
#include <limits>
#include <system_error>

#include "core/shortest_digits.h"
#include "core/text.h"

namespace kalvo {

namespace {

constexpr int kSignificant = 16;    // digits kept
constexpr int kMaxWholeDigits = 17;  // before the point, else exponent form
constexpr int kMaxFracDigits = 16;   // after the point, else exponent form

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

// "d.dddE+ddd" from the significant digits (no trailing zeros) and the
// decimal exponent of the first.
void AppendExponentForm(std::string& out, const std::string& digits, int exp10) {
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  out += 'E';
  out += exp10 < 0 ? '-' : '+';
  const int a = exp10 < 0 ? -exp10 : exp10;
  out += static_cast<char>('0' + a / 100);
  out += static_cast<char>('0' + a / 10 % 10);
  out += static_cast<char>('0' + a % 10);
}

}  // namespace

std::string ExponentNumText(double x, int digits) {
  std::string out(1, std::signbit(x) && x != 0 ? '-' : ' ');
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                 digits < 1 ? 0 : digits > 17 ? 16 : digits - 1);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t ePos = sci.find('e');
  std::string mantissa;
  for (char c : sci.substr(0, ePos))
    if (IsDigit(c)) mantissa += c;
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  int exp10 = 0;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  AppendExponentForm(out, mantissa, exp10);
  return out;
}

double RoundSignificant(double x, int digits) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[64];
  const int precision = digits < 1 ? 0 : digits > 17 ? 16 : digits - 1;
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  double rounded = x;
  if (res.ec == std::errc()) std::from_chars(buf, res.ptr, rounded);
  return rounded;
}

double WithoutRoundOff(double x) { return RoundSignificant(x, 15); }

void AppendShortestNumber(std::string& out, double x) {
  char buf[kShortestNumberRoom];
  out.append(buf, WriteShortestNumber(buf, x));
}

char* WriteShortestNumber(char* o, double x) {
  if (!std::isfinite(x)) return o;
  // std::to_chars's plain form: the shortest digits, in fixed notation
  // unless the exponent form is shorter.
  char digits[20];
  int point = 0;  // |x| = 0.digits x 10^point
  const int k = ShortestDigitText(x, digits, point);
  const int e10 = point - 1;
  const int e = e10 < 0 ? -e10 : e10;
  const int exponentLength = k + (k > 1 ? 1 : 0) + 2 + (e >= 100 ? 3 : 2);
  const int fixedLength = point >= k ? point : point > 0 ? k + 1 : 2 - point + k;
  if (std::signbit(x)) *o++ = '-';
  if (fixedLength > exponentLength) {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(k - 1));
      o += k - 1;
    }
    *o++ = 'e';
    *o++ = e10 < 0 ? '-' : '+';
    if (e >= 100) *o++ = static_cast<char>('0' + e / 100);
    *o++ = static_cast<char>('0' + e / 10 % 10);
    *o++ = static_cast<char>('0' + e % 10);
  } else if (point <= 0) {
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', static_cast<std::size_t>(-point));
    o += -point;
    std::memcpy(o, digits, static_cast<std::size_t>(k));
    o += k;
  } else if (k < point) {
    // A whole number whose digits end in zeros: every whole number of as
    // many digits that reads back as x is as short, and the library writes
    // the closest, x itself (below 10^23, so within 128 bits).
    __extension__ using Whole = unsigned __int128;
    Whole v = static_cast<Whole>(std::fabs(x));
    char* end = o + point;
    for (char* p = end; p != o;) {
      *--p = static_cast<char>('0' + static_cast<int>(v % 10));
      v /= 10;
    }
    o = end;
  } else if (k == point) {
    std::memcpy(o, digits, static_cast<std::size_t>(k));
    o += k;
  } else {
    std::memcpy(o, digits, static_cast<std::size_t>(point));
    o += point;
    *o++ = '.';
    std::memcpy(o, digits + point, static_cast<std::size_t>(k - point));
    o += k - point;
  }
  return o;
}

std::string ShortestNumber(double x) {
  std::string text;
  AppendShortestNumber(text, x);
  return text;
}

namespace {

// NumText of a nonzero value from its significant digits (no trailing
// zeros) and the decimal exponent of the first: 0.d1d2...dn x 10^(exp10 + 1).
std::string NumTextOfDigits(bool negative, const std::string& digits, int exp10) {
  std::string out(1, negative ? '-' : ' ');
  const int nDigits = static_cast<int>(digits.size());
  // The point stands after exp10 + 1 digits.
  const int wholeDigits = exp10 + 1;
  const int fracDigits = nDigits - wholeDigits;
  if (wholeDigits > kMaxWholeDigits || fracDigits > kMaxFracDigits) {
    AppendExponentForm(out, digits, exp10);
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

}  // namespace

std::string NumText(double x) {
  if (std::isnan(x)) return " NAN";
  if (std::isinf(x)) return x > 0 ? " INF" : "-INF";
  if (x == 0) return " 0";

  // The shortest digits that read back as the same value ("87.6", not the
  // 16-digit "87.59999999999999"); a value that needs 17 digits is rounded to
  // 16 significant digits.
  char shortest[20];
  int point = 0;
  const int shortestDigits = ShortestDigitText(x, shortest, point);
  std::string digits(shortest, static_cast<std::size_t>(shortestDigits));
  int exp10 = point - 1;
  if (shortestDigits > kSignificant) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                   kSignificant - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = sci.find('e');
    digits.clear();
    for (char c : sci.substr(0, ePos))
      if (IsDigit(c)) digits += c;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }
  return NumTextOfDigits(std::signbit(x), digits, exp10);
}

std::string FigureText(double x) {
  if (!std::isfinite(x)) return "-";
  // NumText(RoundSignificant(x, 4)), the rounding made on x's shortest
  // digits where they round as x itself does: with four digits or fewer
  // they are the rounded value's; with six or more, and with five whose
  // last is not 5, no midpoint of the four-digit decimals lies between
  // them and x (it would be a shorter, or as short and closer, decimal that
  // reads back as x), so they round to the same four digits, whose double
  // then has them as its shortest. Values near the ends of the range,
  // whose neighbours are far apart, and a five-digit midpoint round through
  // the library.
  char shortest[20];
  int point = 0;
  const int n = x == 0 ? 0 : ShortestDigitText(x, shortest, point);
  const double magnitude = std::fabs(x);
  std::string text;
  if (n == 0 || magnitude < 1e-290 || magnitude > 1e290 || (n == 5 && shortest[4] == '5')) {
    text = NumText(RoundSignificant(x, 4));
  } else {
    int kept = n < 4 ? n : 4;
    std::string digits(shortest, static_cast<std::size_t>(kept));
    if (n > 4 && shortest[4] >= '5') {
      // Up by one in the fourth digit, carrying.
      int k = kept - 1;
      while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
      if (k >= 0) {
        ++digits[static_cast<std::size_t>(k)];
      } else {
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    text = NumTextOfDigits(std::signbit(x), digits, point - 1);
  }
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

long DecimalScan::Exponent(long cap) const {
  long exponent = 0;
  for (char c : expDigits) {
    if (exponent < cap) exponent = exponent * 10 + (c - '0');
  }
  return expNegative ? -exponent : exponent;
}

bool DecimalScan::LeadPosition(long& position) const {
  const std::size_t lead = intDigits.find_first_not_of('0');
  if (lead != std::string_view::npos) {
    position = static_cast<long>(intDigits.size() - lead) - 1;
    return true;
  }
  const std::size_t fracLead = fracDigits.find_first_not_of('0');
  if (fracLead == std::string_view::npos) return false;
  position = -static_cast<long>(fracLead) - 1;
  return true;
}

DecimalScan ScanDecimal(std::string_view text, bool dMarksExponent) {
  DecimalScan s;
  std::size_t p = 0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) s.negative = text[p++] == '-';
  s.start = p;
  while (p < text.size() && IsDigit(text[p])) ++p;
  s.intDigits = text.substr(s.start, p - s.start);
  if (p < text.size() && text[p] == '.') {
    const std::size_t fracStart = ++p;
    while (p < text.size() && IsDigit(text[p])) ++p;
    s.fracDigits = text.substr(fracStart, p - fracStart);
  }
  s.mantissaEnd = s.end = p;
  if (p < text.size()) {
    const char mark = Upper(text[p]);
    s.exponentMark = mark == 'E' || (dMarksExponent && mark == 'D');
  }
  if (!s.exponentMark) return s;
  std::size_t q = p + 1;
  if (q < text.size() && (text[q] == '+' || text[q] == '-')) s.expNegative = text[q++] == '-';
  const std::size_t digitsStart = q;
  while (q < text.size() && IsDigit(text[q])) ++q;
  s.expDigits = text.substr(digitsStart, q - digitsStart);
  if (!s.expDigits.empty()) s.end = q;
  return s;
}

namespace {

// The mantissa's digits times ten to the exponent, converted in one
// locale-independent step.
std::errc DigitsValue(const DecimalScan& s, long exponent, double& value) {
  std::string text(s.intDigits.empty() ? "0" : s.intDigits);
  if (!s.fracDigits.empty()) {
    text += '.';
    text.append(s.fracDigits);
  }
  text += 'e';
  text += std::to_string(exponent);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc() && end != text.data() + text.size()) return std::errc::invalid_argument;
  return ec;
}

// The largest double as NumText writes it, divided by 1e10.
constexpr double kLargestTextScaled = 1.797693134862316e298;

}  // namespace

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

  const DecimalScan s = ScanDecimal(text, true);
  if (!s.HasDigits()) return 0;
  const long exponent = s.Exponent(100000);
  double v = 0;
  const std::errc ec = DigitsValue(s, exponent, v);
  if (ec == std::errc::result_out_of_range) {
    long lead = 0;
    if (!s.LeadPosition(lead)) return 0;  // all zeros
    v = lead + exponent > 0 ? DBL_MAX : 0.0;
  } else if (ec != std::errc()) {
    v = 0;
  }
  return s.negative ? -v : v;
}

namespace {

// The value of a plain decimal text (an optional sign, digits, at most one
// point, at most 15 digits in all), which most numbers of a data file are:
// its digits as a whole number, exact below 10^15, divided by the power of
// ten of its fraction digits, exact to 10^22; the one rounding of the
// division gives the nearest double, as the general reading does. False for
// any other text.
bool PlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  std::int64_t digits = 0;
  int count = 0, fraction = -1;  // fraction: digits after the point, -1 before one
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double v = static_cast<double>(digits) / kPowers[fraction < 0 ? 0 : fraction];
  value = negative ? -v : v;
  return true;
}

}  // namespace

FileNumberStatus FileNumber(std::string_view item, double& value) {
  value = 0;
  if (item.empty()) return FileNumberStatus::kOk;
  if (PlainDecimal(item, value)) return FileNumberStatus::kOk;
  const DecimalScan s = ScanDecimal(item, true);
  if (!s.HasDigits()) return FileNumberStatus::kNotANumber;
  if (s.mantissaEnd != item.size() && (!s.exponentMark || s.expDigits.empty() || s.end != item.size())) {
    return FileNumberStatus::kNotANumber;
  }
  const long exponent = s.Exponent(1000000);
  long lead = 0;
  if (!s.LeadPosition(lead)) {
    value = s.negative ? -0.0 : 0.0;
    return FileNumberStatus::kOk;
  }
  double v = 0;
  const std::errc ec = DigitsValue(s, exponent, v);
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is an overflow, except for the
    // largest double, whose 16-digit text lies just above it.
    if (lead + exponent <= 0) {
      value = s.negative ? -0.0 : 0.0;
      return FileNumberStatus::kOk;
    }
    double scaled = 0;
    if (DigitsValue(s, exponent - 10, scaled) == std::errc() && std::fabs(scaled) <= kLargestTextScaled) {
      value = s.negative ? -DBL_MAX : DBL_MAX;
      return FileNumberStatus::kOk;
    }
    return FileNumberStatus::kOverflow;
  }
  if (ec != std::errc()) return FileNumberStatus::kNotANumber;
  if (!std::isfinite(v)) return FileNumberStatus::kOverflow;
  value = s.negative ? -v : v;
  return FileNumberStatus::kOk;
}

double DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  const DecimalScan s = ScanDecimal(text, false);
  if (!s.HasDigits()) return 0;
  // The text as typed, so that from_chars sees every exponent digit.
  const std::string_view number = text.substr(s.start, s.end - s.start);
  double value = 0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large keeps the largest finite value, too small becomes 0, so a
    // typed text never puts an infinity into the model.
    const bool tooLarge = s.expDigits.empty() || !s.expNegative;
    value = tooLarge ? std::numeric_limits<double>::max() : 0.0;
  }
  return s.negative ? -value : value;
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

std::string ClippedNumText(double x, std::size_t k) {
  const std::string text = NumText(x);
  if (text.size() <= k) return text;
  const std::string cut = text.substr(0, k);
  const std::size_t point = text.find('.');
  const bool exponent = text.find_first_of("Ee") != std::string::npos;
  const bool integerKept = (point == std::string::npos ? text.size() : point) <= k;
  const bool readsAsZero = cut.find_first_of("123456789") == std::string::npos;
  if (!exponent && integerKept && !(readsAsZero && x != 0)) return cut;
  if (std::isfinite(x)) {
    for (int digits = 15; digits >= 1; --digits) {
      const std::string shorter = NumText(RoundSignificant(x, digits));
      if (shorter.size() <= k) return shorter;
    }
  }
  return text;
}

}  // namespace kalvo
