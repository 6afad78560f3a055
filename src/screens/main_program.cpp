// Start-up, the main loop, the main menu and the dispatcher that carries the
// user between the solver, the results and the main menu.
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "screens/program.h"
#include "screens/palette.h"
#include "screens/screens.h"
#include "screens/window_presets.h"
#include "host/data_load.h"
#include "core/places.h"
#include "tui/console.h"
#include "core/numtext.h"

namespace kalvo {

namespace {

constexpr const char* kProductName = "KALVO";
constexpr const char* kProductTitle = "Liquid Piping Network Analysis";

const std::uint8_t kScreenAttr = palette::kScreen;

[[noreturn]] void ExitProgram(Console& con) {
  con.win().CloseAllWindows();
  con.win().FillArea(1, 1, kScreenRows, kScreenCols, ' ', kScreenAttr);
  con.win().Locate(1, 1);
  con.Refresh();
  throw ProgramExit{0};
}

// Carries out one "go to" of the solver and results screens.
Next Dispatch(Next next, Console& con, ProgramState& st) {
  switch (next) {
    case Next::SolveNetwork: return SolveNetwork(con, st);
    case Next::SelectOutputDevice: return SelectOutputDevice(con, st);
    case Next::ShowResultsMenu: return ShowResultsMenu(con, st);
    case Next::PrintResults: return PrintResults(con, st);
    case Next::MainMenu: break;
  }
  return Next::MainMenu;
}

void RunUntilMainMenu(Next next, Console& con, ProgramState& st) {
  while (next != Next::MainMenu) next = Dispatch(next, con, st);
}

// Shows the main menu and carries out the chosen items; returns when the
// user leaves it with Esc or after "File Data".
void MainMenu(Console& con, ProgramState& st) {
  MenuState& ms = st.menus.state;
  for (;;) {
    MenuWindows windows(con, " MAIN MENU ");
    bool reopen = false;
    // An item that takes the screen: the menu's windows close first and
    // open again after it.
    const auto away = [&](auto item) {
      windows.Close();
      item();
      reopen = true;
    };
    while (!reopen) {
      const Int16 remembered = ms.current;
      switch (PopupMenu(con, st.menus.MainMenuDef, ms)) {
        case 1: away([&] { DataEntryMenu(con, st); }); break;
        case 2: away([&] { PrintDataListing(con, st); }); break;
        case 3: CompileModel(con, st); break;
        case 4: away([&] { RunUntilMainMenu(Next::SolveNetwork, con, st); }); break;
        case 5: away([&] { RunUntilMainMenu(Next::SelectOutputDevice, con, st); }); break;
        case 6:
          windows.Close();
          SaveNetwork(con, st);
          return;
        case 7: away([&] { LoadNetwork(con, st); }); break;
        case 8:
          windows.Close();
          ExitProgram(con);
        default:  // Esc
          ms.current = remembered;
          windows.Close();
          return;
      }
    }
  }
}

// Row 25: each function key gets eight columns, its number and the first six
// characters of its label in reverse colours.
void ShowSoftKeys(Console& con) {
  WindowLayer& w = con.win();
  w.FillArea(kScreenRows, 1, 1, kScreenCols, ' ', kScreenAttr);
  for (int k = 1; k <= 10; ++k) {
    const char* label = k == 1 ? "HELP" : k == 4 ? "ORLA" : k == 10 ? "QUIT" : "";
    const int col = (k - 1) * 8 + 1;
    w.PutText(kScreenRows, col, k == 10 ? "0" : std::to_string(k), kScreenAttr);
    std::string text = label;
    text.resize(6, ' ');
    w.PutText(kScreenRows, col + 1, text, palette::kSoftKeyLabel);
  }
}

void HandleHotKey(Console& con, int key) {
  if (key == kF1) HelpScreen(con);
  else if (key == kF4) AboutScreen(con);
  else if (key == kF10) QuitPrompt(con);
}

// Turns a failure of the library into the run-time error it stands for.
RunTimeError AsRunTimeError(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e))
    return RunTimeError(kErrOutOfMemory, program_place::kOutOfMemory);
  if (dynamic_cast<const std::out_of_range*>(&e))
    return RunTimeError(kErrSubscriptOutOfRange, program_place::kSubscriptOutOfRange);
  return RunTimeError(kErrIllegalFunctionCall, program_place::kLibraryFailure);
}

void TopLevelError(Console& con, const RunTimeError& err) {
  if (err.number == kErrFileNotFound || err.number == kErrBadFileName) {
    // The file screens handle these themselves; one that gets here only
    // needs its message.
    FileNameErrorWindow(con);
    return;
  }
  ErrorWindow(con, err);
  con.win().CloseAllWindows();
  throw ProgramRestart{};
}

}  // namespace

ScopedWindow ShowBanner(Console& con) {
  WindowLayer& w = con.win();
  ScopedWindow banner(w, {.row = 1, .col = 1, .height = 4, .width = 80, .bodyAttr = palette::kPaneBody,
                          .frameAttr = palette::kBannerFrame, .frameStyle = frame::kDoubleTop});
  w.PrintCentered(1, std::string(kProductName) + ":  " + kProductTitle);
  w.PrintCentered(2, "by Orla Engineering");
  return banner;
}

// Loads a data file given on the command line, the way "Load Data" does: the
// network changes only once the whole file has been read.
void LoadStartNetwork(ProgramState& st, const std::string& hostPath) { LoadDataFile(hostPath, st.net); }

void MainProgram(Console& con, ProgramState& st) {
  std::string none;
  MainProgram(con, st, none);
}

void MainProgram(Console& con, ProgramState& st, std::string& startNetwork) {
  WindowLayer& w = con.win();
  // Screen colours white on blue, cursor home; the window layer starts empty.
  w.SetCurrentAttr(kScreenAttr);
  w.Locate(1, 1);
  w.Init();
  st.net.NotCompiled = 1;
  st.ListTop = 1;
  InitMenus(st.menus, w.VideoMode());
  con.SetHotKeyHandler([&con](int key) { HandleHotKey(con, key); });
  w.FillArea(1, 1, kScreenRows, kScreenCols, ' ', kScreenAttr);
  bool started = false;
  for (;;) {
    try {
      if (!started) {
        TitleScreen(con);
        w.SetCurrentAttr(kScreenAttr);
        con.EnableHotKeys(true);
        ShowSoftKeys(con);
        started = true;
      }
      if (!startNetwork.empty()) {
        const std::string path = std::exchange(startNetwork, std::string());
        LoadStartNetwork(st, path);
      }
      for (;;) {
        const ScopedWindow banner = ShowBanner(con);
        MainMenu(con, st);
      }
    } catch (const RunTimeError& err) {
      TopLevelError(con, err);
    } catch (const std::exception& e) {
      TopLevelError(con, AsRunTimeError(e));
    }
    // Only a file name error returns here: back to the main menu.
    w.CloseAllWindows();
  }
}

int RunProgram(Terminal& terminal, const StartObserver& onStart) { return RunProgram(terminal, "", onStart); }

int RunProgram(Terminal& terminal, const std::string& hostPath, const StartObserver& onStart) {
  std::string startNetwork = hostPath;
  for (;;) {
    auto st = std::make_unique<ProgramState>();
    Console con(terminal);
    if (onStart) onStart(con, *st);
    try {
      MainProgram(con, *st, startNetwork);
    } catch (const ProgramRestart&) {
      continue;
    } catch (const ProgramExit& e) {
      return e.status;
    } catch (const TerminalEnded& e) {
      return e.ExitStatus();
    }
  }
}

}  // namespace kalvo
