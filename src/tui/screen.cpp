/*
 * Reads character bytes back from the cell grid, without colours.
 */
#include "tui/screen.h"

namespace kalvo {

std::string Screen::RowText(int row) const { return Text(row, 1, kScreenCols); }

std::string Screen::Text(int row, int col, int len) const {
  std::string out;
  if (row < 1 || row > kScreenRows || len <= 0) return out;
  // Off-screen columns are skipped: col 0 with len 3 yields two characters.
  for (int c = col; c < col + len && c <= kScreenCols; ++c) {
    if (c >= 1) out.push_back(static_cast<char>(cells[row - 1][c - 1].ch));
  }
  return out;
}

}  // namespace kalvo
