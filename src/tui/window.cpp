// The window layer over the virtual screen. Every write is clipped to the
// screen, whatever the arguments, so no call can index outside the cells.
#include "tui/window.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/errors.h"
#include "core/places.h"
#include "tui/terminal.h"

namespace kalvo {

namespace {

// Corners top-left, top-right, bottom-left, bottom-right, then vertical and
// horizontal, in code page 437.
struct FrameChars {
  std::uint8_t tl, tr, bl, br, v, h;
};

constexpr FrameChars kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' '},  // no frame (unknown styles)
    {218, 191, 192, 217, 179, 196},  // 1 single line
    {201, 187, 200, 188, 186, 205},  // 2 double line
    {213, 184, 212, 190, 179, 205},  // 3 double horizontal
    {214, 183, 211, 189, 186, 196},  // 4 double vertical
    {219, 219, 219, 219, 219, 219},  // 5 full block
};

const FrameChars& FrameFor(int style) { return kFrames[style >= 1 && style <= 5 ? style : 0]; }

// Time each step of the explode effect stays on the display.
constexpr int kExplodeStepMs = 10;

// Coordinate sums are formed wide and kept in a range far off the screen on
// either side, so no argument can overflow an int on its way to the clip.
constexpr long long kFar = 100000;
int Sum(long long a, long long b, long long c = 0) { return static_cast<int>(std::clamp(a + b + c, -kFar, kFar)); }

}  // namespace

WindowLayer::WindowLayer(Screen& screen, Terminal* terminal) : screen_(screen), terminal_(terminal) {}

void WindowLayer::Init() {
  depth_ = 0;
  const int r = std::clamp(screen_.cursorRow, 1, kScreenRows);
  const int c = std::clamp(screen_.cursorCol, 1, kScreenCols);
  baseAttr_ = screen_.At(r, c).attr;
}

// Draws a frame box over the rectangle top..bottom, left..right in frameAttr
// with a blank interior in bodyAttr, clipped to the screen.
static void DrawBox(Screen& s, int top, int left, int bottom, int right, std::uint8_t bodyAttr,
                    std::uint8_t frameAttr, int style) {
  const FrameChars& f = FrameFor(style);
  for (int r = std::max(top, 1); r <= std::min(bottom, kScreenRows); ++r) {
    for (int c = std::max(left, 1); c <= std::min(right, kScreenCols); ++c) {
      const bool isTop = r == top, isBottom = r == bottom;
      const bool isLeft = c == left, isRight = c == right;
      Cell& cell = s.At(r, c);
      if (!isTop && !isBottom && !isLeft && !isRight) {
        cell = Cell{' ', bodyAttr};
        continue;
      }
      std::uint8_t ch;
      if (isTop && isLeft) ch = f.tl;
      else if (isTop && isRight) ch = f.tr;
      else if (isBottom && isLeft) ch = f.bl;
      else if (isBottom && isRight) ch = f.br;
      else if (isTop || isBottom) ch = f.h;
      else ch = f.v;
      cell = Cell{ch, frameAttr};
    }
  }
}

void WindowLayer::OpenWindow(int row, int col, int height, int width, std::uint8_t bodyAttr,
                             std::uint8_t frameAttr, int frameStyle, std::uint8_t shadowAttr,
                             int shadowType, int explode) {
  if (depth_ >= kMaxWindows)
    throw RunTimeError(kErrOutOfMemory, window_place::kTooManyWindows, "too many windows");
  row = Sum(row, 0);
  col = Sum(col, 0);
  height = std::clamp(height, 0, 1000);
  width = std::clamp(width, 0, 1000);
  const bool shadow = shadowType == 1 && height > 0 && width > 0;

  WindowRecord& w = stack_[depth_];
  w.row = row;
  w.col = col;
  w.height = height;
  w.width = width;
  w.bodyAttr = bodyAttr;
  w.frameAttr = frameAttr;
  w.shadowAttr = shadowAttr;
  w.frameStyle = frameStyle;
  w.shadowType = shadowType;
  w.savedCursorRow = screen_.cursorRow;
  w.savedCursorCol = screen_.cursorCol;
  w.savedAttr = currentAttr_;

  // The covered rectangle: the window, and with a shadow one row more below
  // and two columns more on the left; clipped to the screen.
  const int top = std::max(row, 1);
  const int left = std::max(shadow ? col - 2 : col, 1);
  const int bottom = std::min(row + height - 1 + (shadow ? 1 : 0), kScreenRows);
  const int right = std::min(col + width - 1, kScreenCols);
  w.savedRow = top;
  w.savedCol = left;
  w.savedHeight = std::max(bottom - top + 1, 0);
  w.savedWidth = std::max(right - left + 1, 0);
  if (w.savedHeight == 0 || w.savedWidth == 0) w.savedHeight = w.savedWidth = 0;
  w.saved.clear();
  w.saved.reserve(static_cast<std::size_t>(w.savedHeight) * static_cast<std::size_t>(w.savedWidth));
  for (int r = 0; r < w.savedHeight; ++r)
    for (int c = 0; c < w.savedWidth; ++c) w.saved.push_back(screen_.At(top + r, left + c));
  ++depth_;

  const int wBottom = row + height - 1, wRight = col + width - 1;
  if (explode == 1 && terminal_ != nullptr && w.savedHeight > 0) {
    // Grow from the centre: each step moves the edges out by up to one row
    // and three columns until the box is the whole window.
    int t = row + (height - 1) / 2, b = std::min(t + 1, wBottom);
    int l = std::max(col + (width - 1) / 2 - 1, col), rr = std::min(col + (width - 1) / 2 + 1, wRight);
    while (t != row || b != wBottom || l != col || rr != wRight) {
      DrawBox(screen_, t, l, b, rr, bodyAttr, frameAttr, frameStyle);
      terminal_->Present(screen_);
      terminal_->Pause(kExplodeStepMs);
      t = std::max(t - 1, row);
      b = std::min(b + 1, wBottom);
      l = std::max(l - 3, col);
      rr = std::min(rr + 3, wRight);
    }
  }
  if (height > 0 && width > 0) DrawBox(screen_, row, col, wBottom, wRight, bodyAttr, frameAttr, frameStyle);

  if (shadow) {
    Recolor(row + height, col - 2, width, shadowAttr);
    for (int r = row + 1; r <= row + height; ++r) Recolor(r, col - 2, 2, shadowAttr);
  }
  Locate(row + 1, col + 1);
  currentAttr_ = bodyAttr;
}

void WindowLayer::OpenWindow(const WindowSpec& shape) {
  OpenWindow(shape.row, shape.col, shape.height, shape.width, shape.bodyAttr, shape.frameAttr, shape.frameStyle,
             shape.shadowAttr, shape.shadow ? 1 : 0, shape.explode ? 1 : 0);
}

void WindowLayer::CloseWindow() {
  if (depth_ == 0) return;
  WindowRecord& w = stack_[depth_ - 1];
  std::size_t i = 0;
  for (int r = 0; r < w.savedHeight; ++r)
    for (int c = 0; c < w.savedWidth; ++c) screen_.At(w.savedRow + r, w.savedCol + c) = w.saved[i++];
  screen_.cursorRow = w.savedCursorRow;
  screen_.cursorCol = w.savedCursorCol;
  --depth_;
  currentAttr_ = depth_ > 0 ? stack_[depth_ - 1].bodyAttr : baseAttr_;
}

void WindowLayer::CloseAllWindows() {
  while (depth_ > 0) CloseWindow();
}

// Without an open window the whole screen acts as the interior of a window
// whose frame lies just outside it, so (1, 1) is the screen's first cell.
void WindowLayer::ClearWindow() {
  if (const WindowRecord* w = Top()) {
    FillArea(w->row + 1, w->col + 1, w->height - 2, w->width - 2, ' ', w->bodyAttr);
  } else {
    FillArea(1, 1, kScreenRows, kScreenCols, ' ', currentAttr_);
  }
}

void WindowLayer::PrintInWindow(int row, int col, std::string_view text) {
  const WindowRecord* w = Top();
  const int r0 = w ? w->row : 0, c0 = w ? w->col : 0;
  PutText(Sum(r0, row), Sum(c0, col), text, w ? w->bodyAttr : currentAttr_);
}

void WindowLayer::PrintCentered(int line, std::string_view text) {
  const WindowRecord* w = Top();
  const int r0 = w ? w->row : 0, c0 = w ? w->col : 0;
  const int width = w ? w->width : kScreenCols + 2;
  const int len = static_cast<int>(std::min<std::size_t>(text.size(), 1000));
  PutText(Sum(r0, line), c0 + width / 2 - len / 2, text, w ? w->bodyAttr : currentAttr_);
}

void WindowLayer::FrameTitle(int position, std::uint8_t attr, std::string_view text) {
  const WindowRecord* w = Top();
  if (w == nullptr || position < 1 || position > 6) return;
  const int row = position <= 3 ? w->row : w->row + w->height - 1;
  const int len = static_cast<int>(std::min<std::size_t>(text.size(), 1000));
  int col;
  switch ((position - 1) % 3) {
    case 0: col = w->col + 2; break;
    case 1: col = w->col + w->width / 2 - len / 2; break;
    default: col = w->col + w->width - 2 - len; break;
  }
  PutText(row, col, text, attr);
}

void WindowLayer::WindowLevel(std::uint8_t attr) { FrameTitle(6, attr, " " + std::to_string(depth_)); }

void WindowLayer::PutText(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  col = Sum(col, 0);
  const int len = static_cast<int>(std::min<std::size_t>(text.size(), 2 * kFar));
  for (int i = std::max(0, 1 - col); i < len && col + i <= kScreenCols; ++i)
    screen_.At(row, col + i) = Cell{static_cast<std::uint8_t>(text[i]), attr};
}

void WindowLayer::FillArea(int row, int col, int rows, int cols, std::uint8_t charCode, std::uint8_t attr) {
  const int r1 = std::max(row, 1), c1 = std::max(col, 1);
  const int r2 = std::min(Sum(row, rows, -1), kScreenRows);
  const int c2 = std::min(Sum(col, cols, -1), kScreenCols);
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) screen_.At(r, c) = Cell{charCode, attr};
}

void WindowLayer::LocateInWindow(int row, int col) {
  const WindowRecord* w = Top();
  const int r0 = w ? w->row : 0, c0 = w ? w->col : 0;
  Locate(Sum(r0, row), Sum(c0, col));
}

// The cursor always stays on the screen.
void WindowLayer::Locate(int row, int col) {
  screen_.cursorRow = std::clamp(row, 1, kScreenRows);
  screen_.cursorCol = std::clamp(col, 1, kScreenCols);
}

void WindowLayer::Recolor(int row, int col, int count, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  const int last = std::min(Sum(col, count, -1), kScreenCols);
  for (int c = std::max(col, 1); c <= last; ++c) screen_.At(row, c).attr = attr;
}

int WindowLayer::VideoMode() const { return terminal_ != nullptr && !terminal_->HasColors() ? 7 : 3; }

ScopedWindow::ScopedWindow(WindowLayer& win, const WindowSpec& shape, OnUnwind onUnwind)
    : win_(&win), depth_(0), exceptions_(std::uncaught_exceptions()), onUnwind_(onUnwind) {
  win.OpenWindow(shape);
  depth_ = win.Depth();
}

ScopedWindow::ScopedWindow(ScopedWindow&& other) noexcept
    : win_(other.win_), depth_(other.depth_), exceptions_(other.exceptions_), onUnwind_(other.onUnwind_) {
  other.depth_ = 0;
}

ScopedWindow::~ScopedWindow() {
  if (onUnwind_ == OnUnwind::kLeaveOpen && std::uncaught_exceptions() > exceptions_) return;
  Close();
}

void ScopedWindow::Close() {
  if (depth_ > 0 && win_->Depth() == depth_) win_->CloseWindow();
  depth_ = 0;
}

}  // namespace kalvo
