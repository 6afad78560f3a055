// "Solve System": the solver window. Checks the model, matches the node
// records, asks for the flowrate error tolerance, iterates with its status
// lines until the error is within the tolerance or H is pressed, then offers
// the solution menu. Every way out returns where to go next.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/equipment_types.h"
#include "screens/screens.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "report/report.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "screens/solve_screen.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {

namespace {

constexpr std::uint8_t kFrame = palette::kPaneFrame;
constexpr std::uint8_t kTitle = palette::kTitle;
constexpr int kInterior = 38;  // columns inside the 40-column window
constexpr const char* kPressAnyKey = " Press Any Key to Continue ";

// The text cut so that, written from column col, it stays inside the window.
std::string Fit(std::string_view text, int col = 1) {
  const std::size_t room = static_cast<std::size_t>(std::max(0, kInterior - col + 1));
  return std::string(text.substr(0, std::min(text.size(), room)));
}

class SolverWindow {
 public:
  SolverWindow(Console& con, ProgramState& st) : con_(con), win_(con.win()), st_(st), net_(st.net) {}

  Next Run() {
    // Every way out of the run leaves with this window closed.
    const ScopedWindow window(win_, kDataWindow);
    win_.FrameTitle(2, kTitle, " SOLVING MODEL ");
    win_.WindowLevel(kFrame);

    const RunStart start = StartRun(net_, run_, [&] { win_.PrintCentered(2, "INITIALIZING VARIABLES"); });
    switch (start.refusal) {
      case Refusal::kNone: break;
      case Refusal::kMissingNode:
        win_.ClearWindow();
        win_.PrintInWindow(2, 6, Fit(StartText(net_, start), 6));
        return PromptAndLeave();
      case Refusal::kArithmetic: return Fail({start.failure->kind, start.failure->where, start.failure->cause});
      case Refusal::kInsufficientNodeData:
        // The first node without a record on a line of its own, where it fits.
        if (!start.nodes.empty() && 5 + net_.Comp.NodeTab[start.nodes.front()].size() <= kInterior) {
          return Fail({RefusalText(start.refusal), "NODE " + net_.Comp.NodeTab[start.nodes.front()]});
        }
        return Fail({RefusalText(start.refusal)});
      default: return Fail({RefusalText(start.refusal)});
    }
    // Every run that starts writes a pipe's D4 and D5 into its record.
    StoreWorkingValues(net_);
    win_.ClearWindow();
    win_.PrintInWindow(2, 2, "Enter Flowrate Error");
    win_.PrintInWindow(3, 2, "Tolerance...........");
    EditTolerance(8);
    win_.PrintInWindow(2, 1, std::string(kInterior, ' '));
    win_.PrintInWindow(3, 1, std::string(kInterior, ' '));

    for (;;) {
      if (const auto failed = Iterations(); failed) return *failed;
      // End-of-run display and solution menu, until one of them leaves.
      for (;;) {
        EndOfRunDisplay();
        ScopedWindow menu(win_, kDataWindow.WithRow(10).WithHeight(6));
        win_.WindowLevel(kFrame);
        const Int16 choice = PopupMenu(con_, st_.menus.SolutionMenuDef, st_.menus.state);
        menu.Close();
        if (choice == 1) return Next::SelectOutputDevice;
        if (choice == 2) break;  // continue from the current flows
        if (choice == 3) {
          ReviseTolerance();
          continue;
        }
        return Next::MainMenu;  // Exit or Esc
      }
    }
  }

 private:
  // Iterates until the tolerance is met or H is pressed; a value when the
  // run had to end in a failure message.
  std::optional<Next> Iterations() {
    auto status = [this](IterationStage s) {
      switch (s) {
        case IterationStage::kCoefficients: win_.PrintCentered(3, "CALCULATING  COEFFICIENTS"); break;
        case IterationStage::kFillMatrix: win_.PrintCentered(4, "FILLING MATRIX"); break;
        case IterationStage::kSolveMatrix: win_.PrintCentered(5, "SOLVING MATRIX"); break;
        case IterationStage::kMatrixSolved: win_.PrintCentered(8, "HOLD DOWN <H> TO HALT"); break;
      }
    };
    for (;;) {
      IterationResult result;
      try {
        SetRunTolerance(run_, st_.Tolerance);
        result = Iterate(net_, run_, status);
      } catch (const ArithmeticFailure& e) {
        return Fail({e.kind, e.where, e.cause});
      }
      if (result == IterationResult::kSingular) {
        win_.ClearWindow();
        win_.PrintCentered(2, "SINGULAR SYSTEM");
        con_.WaitKey();
        return Next::MainMenu;
      }
      // One key per iteration; only an upper-case H halts.
      if (con_.InKey() == 'H') return std::nullopt;
      // The status lines show what keeps the run going: the node error, the
      // largest flow change, or the largest pressure change.
      // The window has no iteration limit: a tolerance below the rounding
      // level runs on, as any other, until H.
      switch (WhyGoOn(net_, run_, {st_.Tolerance, kDefaultPressureTolerance})) {
        case GoOn::kUnreachable:
          if (st_.Tolerance < net_.Sol.MaxErr) {
            StatusLines("Flowrate Error = ", net_.Sol.MaxErr, "at Node " + MaxErrNodeName(net_));
          } else {
            StatusLines("Flowrate Change = ", run_.MaxFlowChange, "in " + ChangeItemText());
          }
          break;
        case GoOn::kNodeError:
          StatusLines("Flowrate Error = ", net_.Sol.MaxErr, "at Node " + MaxErrNodeName(net_));
          break;
        case GoOn::kFlowChange:
          StatusLines("Flowrate Change = ", run_.MaxFlowChange, "in " + ChangeItemText());
          break;
        case GoOn::kPressureChange:
          StatusLines("Pressure Change = ", run_.MaxPressChange, "PSI at Node " + CompNodeName(net_, run_.MaxPressNode));
          break;
        case GoOn::kZeroError: break;
        case GoOn::kStop: return std::nullopt;
      }
    }
  }

  // Row 6 from column 9: the label, and its value from column 27 to the
  // window's edge; row 7 centred: where it occurs. Both rows are blanked
  // first, as a shorter text must not leave the end of a longer one.
  void StatusLines(const char* label, double value, const std::string& where) {
    win_.PrintInWindow(6, 1, std::string(kInterior, ' '));
    win_.PrintInWindow(6, 9, label);
    win_.PrintInWindow(6, 27, ValueText(value, 27));
    win_.PrintInWindow(7, 1, std::string(kInterior, ' '));
    win_.PrintCentered(7, Fit(where));
  }

  void EndOfRunDisplay() {
    win_.ClearWindow();
    win_.PrintInWindow(3, 2, std::string(kMaxErrWords) + " ");
    win_.PrintInWindow(3, 30, ValueText(net_.Sol.MaxErr, 30));
    win_.PrintInWindow(4, 2, Fit(std::string(kMaxErrNodeWords) + MaxErrNodeName(net_), 2));
  }

  void ReviseTolerance() {
    win_.ClearWindow();
    win_.PrintInWindow(2, 2, "The Flowrate Error Tolerance");
    win_.PrintInWindow(3, 2, "Is Currently Set at ");
    win_.PrintInWindow(3, 23, Fit(NumText(st_.Tolerance), 23));
    win_.PrintInWindow(5, 2, "Enter New Flowrate Error");
    win_.PrintInWindow(6, 2, "Tolerance...........");
    EditTolerance(11);
    win_.ClearWindow();
  }

  // The tolerance field at column 24 of the given screen row; Up and Down
  // only start the edit again, Esc keeps what was typed.
  void EditTolerance(int row) {
    EditUntilEnterOrEsc(
        [&] { return EditTextField(con_, kExitUpDownEnterEsc, 6, {row, 24}, st_.ToleranceText, 0); });
    st_.Tolerance = TextNumber(st_.ToleranceText);
  }

  static std::string ValueText(double value, int col) {
    return ErrorFieldText(value, static_cast<std::size_t>(kInterior - col + 1));
  }

  // "Pipe PA": the flow item with the largest flow change.
  std::string ChangeItemText() const {
    const int j = run_.MaxChangeItem;
    if (j < 1 || j > kMaxRecords) return std::string();
    const EquipType* kind = FindEquipType(net_.Equip[j].EType);
    return std::string(kind ? kind->title : "Item") + " " + net_.Equip[j].EName;
  }

  // Clears the window, writes the lines from row 2 on, waits for a key with
  // the frame prompt and leaves for the main menu.
  Next Fail(std::initializer_list<std::string> lines) {
    win_.ClearWindow();
    int row = 2;
    for (const std::string& line : lines) win_.PrintCentered(row++, Fit(line));
    return PromptAndLeave();
  }

  Next PromptAndLeave() {
    win_.FrameTitle(5, kTitle, kPressAnyKey);
    con_.WaitKey();
    return Next::MainMenu;
  }

  Console& con_;
  WindowLayer& win_;
  ProgramState& st_;
  Network& net_;
  SolverRun run_;
};

}  // namespace

std::string ErrorFieldText(double value, std::size_t room) {
  std::string text = ClippedNumText(value, room);
  if (text.size() <= room || !std::isfinite(value)) return text;
  for (int digits = 15; digits >= 1; --digits) {
    std::string exp = ExponentNumText(value, digits);
    if (exp.size() <= room) return exp;
  }
  return text;
}

Next SolveNetwork(Console& con, ProgramState& st) { return SolverWindow(con, st).Run(); }

}  // namespace kalvo
