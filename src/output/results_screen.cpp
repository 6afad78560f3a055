/*
 * Both menu calls answer with the main menu and change no state.
 */
#include "app/screens.h"

namespace kalvo {
Next SelectOutputDevice(Console&, ProgramState&) { return Next::MainMenu; }
Next ShowResultsMenu(Console&, ProgramState&) { return Next::MainMenu; }
}  // namespace kalvo
