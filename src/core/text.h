// Character and text rules shared by every layer: plain ASCII, no locale.
#pragma once

#include <string_view>

namespace kalvo {

// True for the digits 0..9 (a char or a key code).
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// c with a..z made upper case; every other code is left as it is.
constexpr int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr char Upper(char c) { return static_cast<char>(Upper(static_cast<int>(c))); }

// text without the blanks at either end.
constexpr std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace kalvo
