// The program's side of the terminal: the virtual screen, the window layer,
// the keyboard with the hot-key trap, the beep and the line input.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/terminal.h"
#include "tui/window.h"

namespace kalvo {

class Console {
 public:
  explicit Console(Terminal& terminal);

  Terminal& terminal() { return terminal_; }
  Screen& screen() { return screen_; }
  WindowLayer& win() { return win_; }

  // Hot-key trap: while enabled, F1, F4 and F10 are handed to the handler
  // wherever the program reads or polls keys and never reach the caller.
  // The trap is off while its handler runs.
  void SetHotKeyHandler(std::function<void(int key)> handler) { hotKeyHandler_ = std::move(handler); }
  void EnableHotKeys(bool on) { trapsOn_ = on; }
  bool HotKeysEnabled() const { return trapsOn_; }
  static bool IsHotKey(int key) { return key == kF1 || key == kF4 || key == kF10; }

  // Waits for a key (the screen is presented first) and returns its code.
  int WaitKey();
  // The next waiting key, or kNoKey without waiting. Presents the screen at
  // most about 60 times a second, so a polling loop stays cheap.
  int InKey();
  // Presents the virtual screen now.
  void Refresh();
  void Beep();

  // One line of input with echo at the cursor after the prompt "? ", ended by
  // Enter; Backspace removes the last character. The echo stays within
  // columns up to lastCol: a character that would go past it beeps. When
  // escaped is given, Esc ends the input as well: the line comes back empty
  // and *escaped is set (otherwise Esc is ignored like any control key).
  std::string LineInput(int lastCol = kScreenCols, bool* escaped = nullptr);

 private:
  // Takes a key from the terminal: hot keys go to the trap (and kNoKey is
  // returned for them).
  int Filter(int key);

  Terminal& terminal_;
  Screen screen_;
  WindowLayer win_;
  std::function<void(int)> hotKeyHandler_;
  bool trapsOn_ = false;
  bool inTrap_ = false;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace kalvo
