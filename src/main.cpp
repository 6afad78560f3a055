// KALVO: the program on the real terminal.
#include <cstdio>
#include <exception>
#include <memory>

#include "screens/program.h"
#include "term/ncurses_terminal.h"

int main() {
  int status = 0;
  try {
    kalvo::NcursesTerminal terminal;
    status = kalvo::RunProgram(terminal);
  } catch (const std::exception& e) {
    // The terminal is restored by then; say why the program could not run.
    std::fprintf(stderr, "kalvo: %s\n", e.what());
    return 1;
  }
  return status;
}
