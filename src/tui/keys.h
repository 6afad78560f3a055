// Key codes. An ordinary key is its character code (0..255, code page 437);
// a cursor or function key is kExtended + its scan code.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvo {

constexpr int kNoKey = -1;
constexpr int kExtended = 256;
constexpr int ExtKey(int scan) { return kExtended + scan; }
constexpr bool IsExtended(int key) { return key >= kExtended; }
constexpr int ScanCode(int key) { return key - kExtended; }

constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;

constexpr int kUp = ExtKey(72);
constexpr int kDown = ExtKey(80);
constexpr int kLeft = ExtKey(75);
constexpr int kRight = ExtKey(77);
constexpr int kHome = ExtKey(71);
constexpr int kEnd = ExtKey(79);
constexpr int kPgUp = ExtKey(73);
constexpr int kPgDn = ExtKey(81);
constexpr int kIns = ExtKey(82);
constexpr int kDel = ExtKey(83);
constexpr int kF1 = ExtKey(59);  // F1..F10 are scan codes 59..68
constexpr int FKey(int n) { return ExtKey(58 + n); }
constexpr int kF4 = FKey(4);
constexpr int kF10 = FKey(10);

// The one-character form used in exit-key sets and as an exit key: Enter and
// Esc as themselves, an extended key as its scan-code character ('H' for Up).
constexpr char ExitKeyChar(int key) {
  return static_cast<char>(IsExtended(key) ? ScanCode(key) : key);
}

// The exit keys as the field editors hand them back.
namespace exit_key {
inline constexpr char kEnter = ExitKeyChar(kalvo::kEnter);  // '\r'
inline constexpr char kEsc = ExitKeyChar(kalvo::kEsc);      // '\x1b'
inline constexpr char kUp = ExitKeyChar(kalvo::kUp);        // 'H'
inline constexpr char kDown = ExitKeyChar(kalvo::kDown);    // 'P'
inline constexpr char kHome = ExitKeyChar(kalvo::kHome);    // 'G'
inline constexpr char kPgUp = ExitKeyChar(kalvo::kPgUp);    // 'I'
inline constexpr char kPgDn = ExitKeyChar(kalvo::kPgDn);    // 'Q'
}  // namespace exit_key

// A set of exit keys written by name; it reads as the one-character string
// the editors take: ExitKeySet{exit_key::kEnter, exit_key::kEsc}.
template <std::size_t N>
struct ExitKeySet {
  char keys[N];
  constexpr operator std::string_view() const { return {keys, N}; }
};
template <class... Keys>
ExitKeySet(Keys...) -> ExitKeySet<sizeof...(Keys)>;

}  // namespace kalvo
