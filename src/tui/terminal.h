// What the program needs from a terminal. Exactly two implementations: the
// ncurses adapter for real terminals and the headless one for tests.
#pragma once

#include "core/interrupt.h"
#include "tui/screen.h"

namespace kalvo {

// Thrown by a terminal whose session has ended: a termination signal, or its
// input gone for good (as SIGHUP). The same unwinding as any wait that gives
// way to a recorded signal.
using TerminalEnded = Interrupted;

class Terminal {
 public:
  virtual ~Terminal() = default;
  // The next key code if one is waiting, else kNoKey. Never blocks.
  virtual int PollKey() = 0;
  // Waits for a key and returns its code.
  virtual int ReadKey() = 0;
  // Brings the real display up to date with the virtual screen (only changed
  // cells are sent).
  virtual void Present(const Screen& screen) = 0;
  virtual void Beep() = 0;
  // A short visible pause (window explode effect); a no-op without a display.
  virtual void Pause(int milliseconds) = 0;
  // False on a monochrome display.
  virtual bool HasColors() const = 0;
};

}  // namespace kalvo
