// The console: presents the virtual screen, reads keys through the hot-key
// trap, and offers the plain line input.
#include "tui/console.h"

#include <algorithm>

namespace kalvo {

namespace {

// A polling loop presents at most this often.
constexpr auto kPresentInterval = std::chrono::milliseconds(16);

// The longest line LineInput takes (strings hold at most 255 bytes).
constexpr std::size_t kMaxLine = 255;

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal), win_(screen_, &terminal) {}

int Console::Filter(int key) {
  if (!trapsOn_ || inTrap_ || !IsHotKey(key) || !hotKeyHandler_) return key;
  // The trap is off while its handler runs, also when the handler leaves by
  // an exception (restart or exit).
  struct TrapGuard {
    bool& flag;
    explicit TrapGuard(bool& f) : flag(f) { flag = true; }
    ~TrapGuard() { flag = false; }
  } guard(inTrap_);
  hotKeyHandler_(key);
  return kNoKey;
}

int Console::WaitKey() {
  for (;;) {
    Refresh();
    const int key = Filter(terminal_.ReadKey());
    if (key != kNoKey) return key;
  }
}

int Console::InKey() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPresent_ >= kPresentInterval) Refresh();
  const int key = terminal_.PollKey();
  if (key == kNoKey) return kNoKey;
  return Filter(key);
}

void Console::Refresh() {
  terminal_.Present(screen_);
  lastPresent_ = std::chrono::steady_clock::now();
}

void Console::Beep() { terminal_.Beep(); }

std::string Console::LineInput(int lastCol, bool* escaped) {
  const std::uint8_t attr = win_.CurrentAttr();
  const int row = screen_.cursorRow;
  win_.PutText(row, screen_.cursorCol, "? ", attr);
  // Echoed characters go from start on; the line ends at lastCol (at most
  // the last column), so the echo never leaves the window or the screen.
  const int start = screen_.cursorCol + 2;
  const int last = std::min(lastCol, kScreenCols);
  if (escaped) *escaped = false;
  std::string line;
  auto place = [&] { win_.Locate(row, start + static_cast<int>(line.size())); };
  place();
  for (;;) {
    const int key = WaitKey();
    if (key == kEnter) return line;
    if (key == kEsc && escaped) {
      *escaped = true;
      return {};
    }
    if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        win_.PutText(row, start + static_cast<int>(line.size()), " ", attr);
        place();
      }
      continue;
    }
    // Only printable characters are taken; cursor and function keys and
    // control characters are ignored.
    if (IsExtended(key) || key < 32 || key > 255) continue;
    if (line.size() >= kMaxLine || start + static_cast<int>(line.size()) > last) {
      terminal_.Beep();
      continue;
    }
    win_.PutText(row, start + static_cast<int>(line.size()), std::string(1, static_cast<char>(key)), attr);
    line.push_back(static_cast<char>(key));
    place();
  }
}

}  // namespace kalvo
