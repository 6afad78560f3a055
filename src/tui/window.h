// The window layer: a stack of at most 30 overlapping framed windows on the
// virtual screen. Each window saves the cells it covers (shadow included) and
// restores them exactly when it closes. Window-relative coordinates are added
// to the top-left frame corner of the top window, so (1, 1) is its first
// interior cell. Screen coordinates are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/places.h"
#include "tui/screen.h"

namespace kalvo {

class Terminal;

constexpr int kMaxWindows = 30;

// Places raised by the window layer.
namespace window_place {
constexpr int kTooManyWindows = place::kTui + 101;  // an open beyond kMaxWindows
}  // namespace window_place

// Frame styles, in the code page 437 line characters.
namespace frame {
constexpr int kNone = 0;
constexpr int kSingle = 1;
constexpr int kDouble = 2;
constexpr int kDoubleTop = 3;    // double top and bottom, single sides
constexpr int kDoubleSides = 4;  // double sides, single top and bottom
constexpr int kBlock = 5;
}  // namespace frame

// Where a window goes and how it looks: the top-left frame corner and the
// outer size, the body and frame colours, the frame style, and the shadow
// (one row below and two columns on the left, recoloured in shadowAttr) and
// the explode effect when they are wanted.
struct WindowSpec {
  int row = 1, col = 1, height = 0, width = 0;
  std::uint8_t bodyAttr = 0, frameAttr = 0;
  int frameStyle = frame::kNone;
  std::uint8_t shadowAttr = 0;
  bool shadow = false;
  bool explode = false;

  constexpr WindowSpec WithRow(int r) const {
    WindowSpec s = *this;
    s.row = r;
    return s;
  }
  constexpr WindowSpec WithHeight(int h) const {
    WindowSpec s = *this;
    s.height = h;
    return s;
  }
  constexpr WindowSpec WithFrame(std::uint8_t attr, int style) const {
    WindowSpec s = *this;
    s.frameAttr = attr;
    s.frameStyle = style;
    return s;
  }
  constexpr WindowSpec WithFrameStyle(int style) const { return WithFrame(frameAttr, style); }
};

struct WindowRecord {
  int row = 1, col = 1, height = 0, width = 0;
  std::uint8_t bodyAttr = 0, frameAttr = 0, shadowAttr = 0;
  int frameStyle = 0, shadowType = 0;
  int savedCursorRow = 1, savedCursorCol = 1;
  std::uint8_t savedAttr = 0;
  // Covered cells (window and shadow) as saved at open time, row by row over
  // the saved rectangle savedRow..savedRow+savedHeight-1,
  // savedCol..savedCol+savedWidth-1 (clipped to the screen).
  int savedRow = 1, savedCol = 1, savedHeight = 0, savedWidth = 0;
  std::vector<Cell> saved;
};

class WindowLayer {
 public:
  // terminal may be null; it is used only for the visible steps of the
  // explode effect.
  WindowLayer(Screen& screen, Terminal* terminal);

  // Empties the stack and remembers the attribute under the cursor as the
  // base colour.
  void Init();

  // Raises RunTimeError (out of memory) when 30 windows are already open.
  void OpenWindow(const WindowSpec& shape);
  // The same with the parts one by one; a shadow with shadowType 1, the
  // explode effect with explode 1.
  void OpenWindow(int row, int col, int height, int width, std::uint8_t bodyAttr,
                  std::uint8_t frameAttr, int frameStyle, std::uint8_t shadowAttr = 0,
                  int shadowType = 0, int explode = 0);
  void CloseWindow();
  void CloseAllWindows();
  void ClearWindow();
  // Text writes (PrintInWindow, PrintCentered, FrameTitle, PutText) leave the
  // cursor where it is; only OpenWindow, CloseWindow and the Locates move it.
  // PrintInWindow and PrintCentered write in the top window's body colour
  // (the current print colour when no window is open).
  void PrintInWindow(int row, int col, std::string_view text);
  void PrintCentered(int line, std::string_view text);
  void FrameTitle(int position, std::uint8_t attr, std::string_view text);
  // The number of open windows with a leading blank at frame position 6.
  void WindowLevel(std::uint8_t attr);
  void PutText(int row, int col, std::string_view text, std::uint8_t attr);
  void FillArea(int row, int col, int rows, int cols, std::uint8_t charCode, std::uint8_t attr);
  void LocateInWindow(int row, int col);
  // Absolute cursor position.
  void Locate(int row, int col);
  // Recolours cells without changing their characters (menu highlight).
  void Recolor(int row, int col, int count, std::uint8_t attr);
  int VideoMode() const;  // 7 monochrome, 3 colour

  int Depth() const { return depth_; }
  const WindowRecord* Top() const { return depth_ > 0 ? &stack_[depth_ - 1] : nullptr; }
  // Current print colour: the body colour of the top window, or as set (the
  // field editors leave theirs); used by the line input and by text written
  // outside any window.
  std::uint8_t CurrentAttr() const { return currentAttr_; }
  void SetCurrentAttr(std::uint8_t attr) { currentAttr_ = attr; }
  std::uint8_t BaseAttr() const { return baseAttr_; }
  Screen& screen() { return screen_; }

 private:
  Screen& screen_;
  Terminal* terminal_;
  std::array<WindowRecord, kMaxWindows> stack_{};
  int depth_ = 0;
  std::uint8_t currentAttr_ = 0x17;
  std::uint8_t baseAttr_ = 0x17;
};

// A window open for the life of a scope. It closes its window when the scope
// ends, or before that by Close(), if that window is still on the stack at
// its depth and on top: a window already taken off (by CloseAllWindows, say)
// is left alone, and nothing opened above it and left open is closed.
// Left by an exception, the scope leaves its window open by default, so the
// top-level handler shows its message over the screen where the error arose
// and then closes all windows; OnUnwind::kClose takes the window off on the
// way out, so that the stack keeps mirroring the calls.
enum class OnUnwind { kLeaveOpen, kClose };

class ScopedWindow {
 public:
  ScopedWindow(WindowLayer& win, const WindowSpec& shape, OnUnwind onUnwind = OnUnwind::kLeaveOpen);
  // The moved-from object no longer owns a window.
  ScopedWindow(ScopedWindow&& other) noexcept;
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  ScopedWindow& operator=(ScopedWindow&&) = delete;
  ~ScopedWindow();

  void Close();

 private:
  WindowLayer* win_;
  int depth_;       // the stack depth with this window on top; 0 once closed
  int exceptions_;  // uncaught exceptions at construction
  OnUnwind onUnwind_;
};

}  // namespace kalvo
