// The one adapter to a real terminal, over ncursesw. Nothing else in the
// program touches the terminal.
#pragma once

#include <cstdio>
#include <memory>

#include "tui/terminal.h"

namespace kalvo {

// One key as the curses library reads it (isKeyCode when it is a KEY_*
// code, otherwise a character) to the program's key code; kNoKey for keys
// the program has no code for.
int DecodeCursesKey(bool isKeyCode, long value);

class NcursesTerminal : public Terminal {
 public:
  // The controlling terminal on stdin and stdout. Sets the locale from the
  // environment, and catches the ending signals (SIGTERM, SIGHUP, SIGINT,
  // SIGQUIT and the others of core/interrupt.h, recorded there: the next key
  // read, or any wait that gives way to the record, throws
  // TerminalEnded{signal}) and the fatal signals (the
  // terminal is reset before the signal takes its course). Input that has ended (a
  // terminal closed without the signal) ends a key read like SIGHUP. Terminal
  // flow control (Ctrl-S, Ctrl-Q) is off until the terminal is restored. Throws
  // std::runtime_error when stdin or stdout is no terminal or the terminal
  // cannot be used.
  NcursesTerminal();
  // A terminal of type termType on the given streams, without signal
  // handling (tests over a pseudo-terminal).
  NcursesTerminal(std::FILE* out, std::FILE* in, const char* termType);
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  int PollKey() override;
  int ReadKey() override;
  void Present(const Screen& screen) override;
  void Beep() override;
  void Pause(int milliseconds) override;
  bool HasColors() const override;

  // Whether glyphs are drawn as Unicode (a UTF-8 locale) or as ASCII.
  bool Unicode() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalvo
