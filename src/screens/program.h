// Runs the whole program on a terminal: start-up, title screen, main loop,
// and a fresh start after every restart. Returns the exit status.
#pragma once

#include <functional>
#include <string>

#include "core/places.h"

namespace kalvo {

// Places of a library exception that escaped a screen, as the main loop turns
// it into the run-time error the error window shows.
namespace program_place {
constexpr int kOutOfMemory = place::kApp + 1;          // std::bad_alloc
constexpr int kSubscriptOutOfRange = place::kApp + 2;  // std::out_of_range
constexpr int kLibraryFailure = place::kApp + 3;       // any other std::exception
}  // namespace program_place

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
