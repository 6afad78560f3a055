// Print Data and the printed results: titles, the printer-ready window, the
// report on the printer, and back to the main menu.
#include "screens/print_screen.h"
#include "screens/palette.h"

#include "core/errors.h"
#include "host/file_printer.h"
#include "report/printer.h"
#include "report/report.h"
#include "screens/window_presets.h"
#include "tui/console.h"

namespace kalvo {

namespace {

// Prints one report; a printer fault ends it with the program error window.
// Either way the print window closes and the network is left as it was.
using Report = void (*)(PrintOutput&, const Network&, const OutputTitles&);

void PrintReport(Console& con, ProgramState& st, Printer& printer, Report report) {
  EditOutputTitles(con, st.titles);
  const ScopedWindow printWindow = ShowPrintWindow(con);
  con.Refresh();
  try {
    PrintOutput out(printer);
    report(out, st.net, st.titles);
    printer.Finish();
  } catch (const RunTimeError& err) {
    ErrorWindow(con, err);
  }
}

}  // namespace

ScopedWindow ShowPrintWindow(Console& con) {
  WindowLayer& w = con.win();
  ScopedWindow printWindow = OpenTitledWindow(w, kFormWindow, " PRINT WINDOW ", palette::kFormTitle);
  w.PrintCentered(2, "HIT ANY KEY WHEN PRINTER");
  w.PrintCentered(3, "HAS BEEN SET TO TOP OF PAGE");
  con.WaitKey();
  w.ClearWindow();
  w.PrintCentered(2, "PLEASE WAIT");
  w.PrintCentered(4, "PRINTING...");
  return printWindow;
}

void PrintDataListing(Console& con, ProgramState& st, Printer& printer) {
  PrintReport(con, st, printer, WriteDataListing);
}

Next PrintResults(Console& con, ProgramState& st, Printer& printer) {
  PrintReport(con, st, printer, WriteResultsListing);
  return Next::MainMenu;
}

void PrintDataListing(Console& con, ProgramState& st) {
  FilePrinter printer;
  PrintDataListing(con, st, printer);
}

Next PrintResults(Console& con, ProgramState& st) {
  FilePrinter printer;
  return PrintResults(con, st, printer);
}

}  // namespace kalvo
