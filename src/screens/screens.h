// The functions the main menu reaches, and how screens that "go to" another
// screen hand that on: they return where to go next and the dispatcher in
// MainMenu carries it out, so the call stack never grows.
#pragma once

#include "screens/state.h"
#include "core/errors.h"
#include "tui/window.h"

namespace kalvo {

class Console;

enum class Next {
  MainMenu,            // show the main menu again
  SolveNetwork,        // run the solver (a fresh run)
  SelectOutputDevice,  // the output device prompt
  ShowResultsMenu,     // the results menu
  PrintResults,        // the printed results listing
};

// The program shell, its hot keys and its error windows.
void MainProgram(Console& con, ProgramState& st);
// MainProgram that first loads the data file at startNetwork (when not
// empty) and then empties it, so a restart does not load it again.
void MainProgram(Console& con, ProgramState& st, std::string& startNetwork);
// The product banner over rows 1-4, open while the result lives.
[[nodiscard]] ScopedWindow ShowBanner(Console& con);
void TitleScreen(Console& con);
void HelpScreen(Console& con);
void AboutScreen(Console& con);
// Returns only for an empty answer or Esc; X raises ProgramExit, any other
// answer ProgramRestart.
void QuitPrompt(Console& con);
void FileNameErrorWindow(Console& con);
void ErrorWindow(Console& con, const RunTimeError& err);

// Data entry.
void DataEntryMenu(Console& con, ProgramState& st);
// Saving and loading the data file.
void SaveNetwork(Console& con, ProgramState& st);
void LoadNetwork(Console& con, ProgramState& st);
// Compiling the network.
void CompileModel(Console& con, ProgramState& st);
// Solving the network.
Next SolveNetwork(Console& con, ProgramState& st);
// The output device prompt, the results on the screen and the printed
// reports.
Next SelectOutputDevice(Console& con, ProgramState& st);
Next ShowResultsMenu(Console& con, ProgramState& st);
Next PrintResults(Console& con, ProgramState& st);
void PrintDataListing(Console& con, ProgramState& st);

}  // namespace kalvo
