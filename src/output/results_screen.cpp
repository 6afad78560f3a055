#include "app/screens.h"

namespace kalvo {
Next SelectOutputDevice(Console&, ProgramState&) { return Next::MainMenu; }
void PrintDataListing(Console&, ProgramState&) {}
}  // namespace kalvo
