// The virtual 25x80 text screen: a code page 437 byte and a colour attribute
// per cell, plus the cursor. Coordinates are 1-based (rows 1..25, cols 1..80).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kalvo {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x17;  // white on blue
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorVisible = true;

  Cell& At(int row, int col) { return cells[row - 1][col - 1]; }
  const Cell& At(int row, int col) const { return cells[row - 1][col - 1]; }
  static bool Inside(int row, int col) {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
  }
  // The characters of one row (code page 437 bytes).
  std::string RowText(int row) const;
  // Columns col..col+len-1 of one row.
  std::string Text(int row, int col, int len) const;
  bool operator==(const Screen&) const = default;
};

// A place on the screen, row first as the window layer takes it (rows
// 1..25, columns 1..80).
struct Point {
  int row = 0;
  int col = 0;
  bool operator==(const Point&) const = default;
};

// attribute = 16 bg + fg, plus 112 when fg > 15 (fg 16..31 blinks fg - 16).
constexpr std::uint8_t ColorAttr(int fg, int bg) {
  return static_cast<std::uint8_t>(16 * bg + fg + (fg > 15 ? 112 : 0));
}

}  // namespace kalvo
