// The printed reports as screens: the output titles, the printer-ready window
// and the two reports sent to a printer. The entry points without a printer
// (screens/screens.h) print to the file printer of this host.
#pragma once

#include "screens/screens.h"
#include "screens/state.h"

namespace kalvo {

class Console;
class Printer;

// Edits the four output titles in place; Esc ends.
void EditOutputTitles(Console& con, OutputTitles& titles);

// Opens the print window, waits for the key that says the paper is at the top
// of a page and leaves the window showing that printing is under way; it
// stays open while the result lives.
[[nodiscard]] ScopedWindow ShowPrintWindow(Console& con);

// The reports on the given printer. A printer fault stops the report, shows
// the program error window and comes back to the main menu; the network and
// what was printed so far are kept.
void PrintDataListing(Console& con, ProgramState& st, Printer& printer);
Next PrintResults(Console& con, ProgramState& st, Printer& printer);

}  // namespace kalvo
