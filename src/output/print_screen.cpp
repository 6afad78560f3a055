/*
 * Printing results leads straight to the main menu; the data listing returns without output.
 */
#include "app/screens.h"

namespace kalvo {
Next PrintResults(Console&, ProgramState&) { return Next::MainMenu; }
void PrintDataListing(Console&, ProgramState&) {}
}  // namespace kalvo
