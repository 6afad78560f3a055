// Place numbers carried by RunTimeError and shown in the error window. Each
// range belongs to one concern, and each raising site has its own number in
// it, so a reported place points at one site. The numbers are what users see
// and report: they keep their values when code moves between folders, which
// is why a range can serve more than one folder.
#pragma once

namespace kalvo::place {
constexpr int kApp = 1000;      // 1000..1999 the program shell (screens/program.h)
constexpr int kModel = 2000;    // 2000..2999 data files: core/datafile, host/safe_write,
                                //            the file screens (screens/file_screen)
constexpr int kEntry = 3000;    // 3000..3999 the data entry screens (screens/entry.h)
constexpr int kCompile = 4000;  // 4000..4999 compile/
constexpr int kSolver = 5000;   // 5000..5999 solver/
constexpr int kOutput = 6000;   // 6000..6999 printing: report/printer, host/file_printer
constexpr int kTui = 7000;      // 7000..7999 tui/ (tui/window.h)
}  // namespace kalvo::place
