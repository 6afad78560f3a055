/*
 * Converts between code page 437 and Unicode through one table of glyphs, indexed directly in one
 * direction and searched in a sorted copy in the other. UTF-8 is built from code points by one
 * function that the text conversions share. TerminalText makes output printable piece by piece:
 * Feed keeps an unfinished ending in held_ and puts it before the next piece, and Finish gives out
 * what is left, so it belongs after the last Feed.
 */
#include "core/cp437.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kalvo {

const std::array<char32_t, 256> kCp437ToUnicode = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20..0x7E: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 0x90
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // 0xA0
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

namespace {

// The table sorted by code point for the reverse look-up (code 0 left out:
// its blank belongs to 32).
struct ReverseEntry {
  char32_t cp;
  std::uint8_t code;
};

std::array<ReverseEntry, 255> MakeReverse() {
  std::array<ReverseEntry, 255> r{};
  for (int c = 1; c < 256; ++c) r[c - 1] = {kCp437ToUnicode[c], static_cast<std::uint8_t>(c)};
  std::sort(r.begin(), r.end(), [](const ReverseEntry& a, const ReverseEntry& b) { return a.cp < b.cp; });
  return r;
}

}  // namespace

int UnicodeToCp437(char32_t cp) {
  // Sorted once, on the first call; the search below relies on that same order by code point.
  static const std::array<ReverseEntry, 255> reverse = MakeReverse();
  const auto it = std::lower_bound(reverse.begin(), reverse.end(), cp,
                                   [](const ReverseEntry& e, char32_t v) { return e.cp < v; });
  if (it != reverse.end() && it->cp == cp) return it->code;
  // Characters keyboards produce for three of the Greek letters.
  switch (cp) {
    case U'\u03B2': return 0xE1;  // Greek small beta for the sharp s
    case U'\u03BC': return 0xE6;  // Greek small mu for the micro sign
    case U'\u2126': return 0xEA;  // ohm sign for Greek capital omega
    default: return -1;
  }
}

void AppendUtf8(char32_t u, std::string& out) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // The lead byte carries the high bits and each following byte six more: U+00E9 gives 0xC0 | 3
    // = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text, ControlCodes controls) {
  // Printable ASCII is the same in both: most names are nothing else.
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    const bool control = c < 32 || c == 127;
    // A kept control is passed as its own code point, below 0x80, and so stays a single byte.
    // Through the table, code 1 would become U+263A, which takes three.
    AppendUtf8(control && controls == ControlCodes::kKept ? char32_t{c} : Cp437ToUnicode(c), out);
  }
  return out;
}

std::string UnicodeToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t u : text) AppendUtf8(u, out);
  return out;
}

// text must not be empty, since its first byte is read without a check.
int Utf8SequenceLength(std::string_view text, C1Controls c1) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  int n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  // 0xC0 and 0xC1 are no lead bytes, as they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    if (lead == 0xC2 && c1 == C1Controls::kRefused) low = 0xA0;  // U+0080..U+009F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    // After 0xE0 a second byte below 0xA0 would be an overlong form of something under U+0800;
    // after 0xED one above 0x9F would be a surrogate, from U+D800 on.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    // The same for four bytes: 0xF0 with less than 0x90 stays under U+10000, and 0xF4 with 0x90
    // would already be U+110000.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < static_cast<std::size_t>(n); ++i) {
    // The bytes before this point have passed their bounds, so more input could still complete the
    // sequence: E2 82 alone gives -1, while E2 41 gives 0.
    if (i >= text.size()) return -1;
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (at(i) < lo || at(i) > hi) return 0;
  }
  return n;
}

namespace {

void AppendCaret(unsigned char c, std::string& out) {
  out += '^';
  // ESC is 27 + 64 = 91, '['. DEL would land on 191, outside ASCII, hence its own '?'.
  out += c == 127 ? '?' : static_cast<char>(c + 64);
}

}  // namespace

std::string TerminalText::Feed(std::string_view bytes) {
  std::string text = std::move(held_);
  // A moved-from string has an unspecified value, so it is emptied explicitly; otherwise old bytes
  // could be shown again.
  held_.clear();
  text.append(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // What follows decides how a return is shown, so one at the very end waits. With "\n" next it
    // passes as a line end; with "x" next the output is "^Mx".
    if (c == '\r' && i + 1 == text.size()) {
      held_ = "\r";  // a line end, or a return that would overwrite the line
      break;
    }
    if (c == '\n' || c == '\t' || c == '\f' || (c == '\r' && text[i + 1] == '\n') || (c >= 32 && c < 127)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 128) {
      AppendCaret(c, out);
      ++i;
      continue;
    }
    if (!utf8_) {
      // 0x85 becomes 0x85 - 128 = 5, shown as "M-^E". Bytes from 0xA0 up go out unchanged in the
      // terminal's own character set.
      if (c < 0xA0) {
        out += "M-";
        AppendCaret(static_cast<unsigned char>(c - 128), out);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const int n = Utf8SequenceLength(std::string_view(text).substr(i));
    if (n < 0) {
      // A cut sequence reaches the end of the text, so stopping here skips nothing, and at most
      // three bytes are held.
      held_ = text.substr(i);
      break;
    }
    if (n > 0) {
      out.append(text, i, static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
      continue;
    }
    // Just one byte is consumed, and the next is judged afresh. C2 9B, a C1 control in UTF-8,
    // comes out as the glyphs of 0xC2 and 0x9B, U+252C and U+00A2.
    AppendUtf8(Cp437ToUnicode(c), out);
    ++i;
  }
  return out;
}

std::string TerminalText::Finish() {
  // Cut short for good: each byte is code page text, a return a control.
  std::string out;
  for (const char c : held_) {
    if (c == '\r') {
      AppendCaret('\r', out);
    } else {
      AppendUtf8(Cp437ToUnicode(static_cast<unsigned char>(c)), out);  // held by a UTF-8 terminal only
    }
  }
  held_.clear();
  return out;
}

bool TerminalLocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset and leaves the choice to the next name.
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The first variable with a value decides, even against UTF-8: LC_ALL=C gives false although
    // LANG may be en_US.UTF-8. The upper-casing above lets "utf8" match as well.
    return v.find("UTF-8") != std::string::npos || v.find("UTF8") != std::string::npos;
  }
  return false;
}

char Cp437ToAscii(std::uint8_t code) {
  if (code >= 32 && code <= 126) return static_cast<char>(code);
  switch (code) {
    case 0:
    case 255: return ' ';
    case 196: return '-';  // single horizontal
    case 205: return '=';  // double horizontal
    case 179:
    case 186: return '|';  // verticals
    case 176: case 177: case 178: case 219: case 220: case 221: case 222: case 223: case 254:
      return '#';  // shades and blocks
    default: break;
  }
  // The other box-drawing codes are corners and junctions.
  if (code >= 179 && code <= 218) return '+';
  return '?';
}

}  // namespace kalvo
