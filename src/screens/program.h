// Runs the whole program on a terminal: start-up, title screen, main loop,
// and a fresh start after every restart. Returns the exit status.
#pragma once

#include <functional>

namespace kalvo {

class Console;
class Terminal;
struct ProgramState;

// Called with the fresh console and state at every start, before start-up
// runs (tests use it to watch the program).
using StartObserver = std::function<void(Console&, ProgramState&)>;

int RunProgram(Terminal& terminal, const StartObserver& onStart = {});

}  // namespace kalvo
