#include "report/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cp437.h"
#include "core/shortest_digits.h"

namespace kalvo {

namespace {

// Fixed notation for a decimal point from 10^-4 up to 10^15 (the digits of
// the largest exact integers), as "%g" with a precision of 15 lays it out.
constexpr int kMinPoint = -4;
constexpr int kMaxPoint = 15;

}  // namespace

char* WriteJsonNumber(char* o, double x) {
  if (!std::isfinite(x)) {
    std::memcpy(o, "null", 4);
    return o + 4;
  }
  // A whole number below 10^15 is its own shortest digits (every whole
  // number up to 2^53 is a double, one apart at most), then ".0".
  if (std::fabs(x) < 1e15 && x == std::trunc(x) && !(x == 0 && std::signbit(x))) {
    o = std::to_chars(o, o + 24, static_cast<long long>(x)).ptr;
    *o++ = '.';
    *o++ = '0';
    return o;
  }
  char digits[20];
  int n = 0;  // the place of the decimal point after the first digit
  const int k = ShortestDigitText(x, digits, n);
  if (std::signbit(x)) *o++ = '-';
  if (n <= kMinPoint || n > kMaxPoint) {
    // d.ddde+XX, the exponent of at least two digits.
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, static_cast<std::size_t>(k - 1));
      o += k - 1;
    }
    const int e10 = n - 1;
    *o++ = 'e';
    *o++ = e10 < 0 ? '-' : '+';
    const int e = e10 < 0 ? -e10 : e10;
    if (e >= 100) *o++ = static_cast<char>('0' + e / 100);
    *o++ = static_cast<char>('0' + e / 10 % 10);
    *o++ = static_cast<char>('0' + e % 10);
  } else if (n <= 0) {
    // 0.[000]digits
    *o++ = '0';
    *o++ = '.';
    std::memset(o, '0', static_cast<std::size_t>(-n));
    o += -n;
    std::memcpy(o, digits, static_cast<std::size_t>(k));
    o += k;
  } else if (k <= n) {
    // digits[000].0
    std::memcpy(o, digits, static_cast<std::size_t>(k));
    o += k;
    std::memset(o, '0', static_cast<std::size_t>(n - k));
    o += n - k;
    *o++ = '.';
    *o++ = '0';
  } else {
    // dig.its
    std::memcpy(o, digits, static_cast<std::size_t>(n));
    o += n;
    *o++ = '.';
    std::memcpy(o, digits + n, static_cast<std::size_t>(k - n));
    o += k - n;
  }
  return o;
}

void AppendJsonNumber(std::string& out, double x) {
  char buf[kJsonNumberRoom];
  out.append(buf, WriteJsonNumber(buf, x));
}

namespace {

// False when none of the eight bytes of w needs a look of its own: none is
// a control, a quote, a backslash or a byte from 0x80 (each test is the
// word-wide "some byte below n", exact for the word as a whole).
bool AnyToLookAt(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const std::uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
  const std::uint64_t below = ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
  return ((below | w) & kHighs) != 0;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // the start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size();) {
    // Eight plain bytes at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, sizeof w);
      if (!AnyToLookAt(w)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    const int length = c < 0x80 ? 1 : Utf8SequenceLength(text.substr(i), C1Controls::kAccepted);
    if (length > 1) {
      i += static_cast<std::size_t>(length);
      continue;
    }
    out.append(text.data() + plain, i - plain);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
          out.append(escape, sizeof escape);
        } else {
          out += "\xef\xbf\xbd";
        }
    }
    plain = ++i;
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

char* JsonWriter::WriteKey(char* o, std::string_view key) {
  // The comma, the line break, the indent and the quoted key.
  static constexpr char kSpaces[] = "                ";
  const std::size_t indent = static_cast<std::size_t>(2 * depth_);
  if (!empty_[depth_]) *o++ = ',';
  empty_[depth_] = false;
  *o++ = '\n';
  // The indent is at most 14 spaces (seven levels): one fixed copy.
  std::memcpy(o, kSpaces, sizeof kSpaces - 1);
  o += indent;
  *o++ = '"';
  std::memcpy(o, key.data(), key.size());
  o += key.size();
  std::memcpy(o, "\": ", 3);
  return o + 3;
}

void JsonWriter::Key(std::string_view key) {
  char buf[kKeyRoom];
  if (key.size() + kKeyExtra > sizeof buf) {
    Element();
    out_ += '"';
    out_ += key;
    out_ += "\": ";
    return;
  }
  out_.append(buf, WriteKey(buf, key));
}

void JsonWriter::Number(std::string_view key, double x) {
  // The key and the number in one piece.
  char buf[kKeyRoom + kJsonNumberRoom];
  if (key.size() + kKeyExtra > kKeyRoom) {
    Key(key);
    AppendJsonNumber(out_, x);
    return;
  }
  out_.append(buf, WriteJsonNumber(WriteKey(buf, key), x));
}

void JsonWriter::Integer(std::string_view key, long long n) {
  Key(key);
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

}  // namespace kalvo
