// Runs the whole program on a terminal: start-up, title screen, main loop,
// and a fresh start after every restart. Returns the exit status.
#pragma once

namespace kalvo {

class Terminal;

int RunProgram(Terminal& terminal);

}  // namespace kalvo
