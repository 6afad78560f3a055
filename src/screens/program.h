// Runs the whole program on a terminal: start-up, title screen, main loop,
// and a fresh start after every restart. Returns the exit status.
#pragma once

#include <functional>
#include <string>

namespace kalvo {

class Console;
class Terminal;
struct ProgramState;

// Called with the fresh console and state at every start, before start-up
// runs (tests use it to watch the program).
using StartObserver = std::function<void(Console&, ProgramState&)>;

int RunProgram(Terminal& terminal, const StartObserver& onStart = {});

// As RunProgram, with the data file at hostPath loaded once the title screen
// has gone, at the first start only. A load that fails shows the window that
// "Load Data" would: the file name error window for a missing file (then the
// main menu), the program error window for a damaged one (then a restart).
int RunProgram(Terminal& terminal, const std::string& hostPath, const StartObserver& onStart = {});

}  // namespace kalvo
