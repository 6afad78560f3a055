// Key codes. An ordinary key is its character code (0..255, code page 437);
// a cursor or function key is kExtended + its scan code.
#pragma once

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

}  // namespace kalvo
