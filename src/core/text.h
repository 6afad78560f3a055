// Character and text rules shared by every layer: plain ASCII, no locale.
#pragma once

#include <string>
#include <string_view>

namespace kalvo {

// True for the digits 0..9 (a char or a key code).
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// c with a..z made upper case; every other code is left as it is.
constexpr int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr char Upper(char c) { return static_cast<char>(Upper(static_cast<int>(c))); }
// c with A..Z made lower case; every other code is left as it is.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// text with a..z made upper case.
inline std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}
// text with A..Z made lower case.
inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// text without the blanks at either end.
constexpr std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// True for the control characters of ASCII: codes 0..31 and 127.
constexpr bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}

// text for a terminal: every control character as its visible caret form
// (ESC as "^[", CR as "^M", LF as "^J", DEL as "^?"), so that no name can
// move the cursor, retitle or clear the terminal, or split a message over
// lines. Every other byte stays as it is.
inline std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!IsControl(c)) {
      out += c;
      continue;
    }
    out += '^';
    out += c == 127 ? '?' : static_cast<char>(c + 64);
  }
  return out;
}

}  // namespace kalvo
