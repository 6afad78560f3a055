/*
 * Answers the solve screen with the main menu as next step, leaving console and program state
 * untouched.
 */
#include "app/screens.h"

namespace kalvo {
Next SolveNetwork(Console&, ProgramState&) { return Next::MainMenu; }
}  // namespace kalvo
