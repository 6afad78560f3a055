// Results on the screen: the output device prompt, the results menu and the
// three paged listings (equipment of one type, inlet/outlets, nodes).
#include "screens/results_screen.h"
#include "screens/palette.h"
#include "screens/window_presets.h"

#include <string>
#include <string_view>

#include "screens/screens.h"
#include "report/listing_lines.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/menu.h"

namespace kalvo {

namespace {

const std::uint8_t kBodyAttr = palette::kPaneBody;
const std::uint8_t kFrameAttr = palette::kPaneFrame;
const std::uint8_t kPromptAttr = palette::kTitle;

constexpr std::string_view kAnyKeyPrompt = " Press Any Key to Continue ";

// One listing in its window: title, heading with its rule, rows counted into
// pages of 16 (a key wait with no prompt, then a cleared window with the
// continuation heading), and the closing key prompt.
void ShowListing(Console& con, const ResultsListing& list) {
  WindowLayer& w = con.win();
  const std::string rule(static_cast<std::size_t>(list.ruleLength), '-');
  // Each cell is cut at the right edge of the interior, so that an overlong
  // name or number never overwrites the frame.
  auto write = [&w](int row, int col, std::string_view text) {
    if (col > kListingInnerWidth) return;
    w.PrintInWindow(row, col, ClipToListing(col, text));
  };
  auto heading = [&](const std::string& text) {
    write(1, list.headingCol, text);
    write(2, list.headingCol, rule);
  };
  const ScopedWindow window(w, {.row = 5, .col = 1, .height = 20, .width = 80, .bodyAttr = kBodyAttr,
                                .frameAttr = kFrameAttr, .frameStyle = frame::kDouble});
  w.FrameTitle(2, kBodyAttr, list.title);
  w.WindowLevel(kFrameAttr);
  heading(list.heading);
  int counter = 0;
  for (const ListingRow& row : list.rows) {
    if (++counter == kResultRowsPerPage + 1) {
      counter = 1;
      con.WaitKey();
      w.ClearWindow();
      heading(list.nextHeading);
    }
    for (const ListingCell& cell : row) write(2 + counter, cell.col, cell.text);
  }
  w.FrameTitle(5, kPromptAttr, kAnyKeyPrompt);
  con.WaitKey();
}

}  // namespace

void ShowEquipmentResults(Console& con, const Network& net, int type) {
  ShowListing(con, EquipmentResultsListing(net, type));
}

void ShowInOutResults(Console& con, const Network& net) { ShowListing(con, InOutResultsListing(net)); }

void ShowNodeResults(Console& con, const Network& net) { ShowListing(con, NodeResultsListing(net)); }

Next SelectOutputDevice(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  ScopedWindow window(w, kFormWindow);
  w.FrameTitle(2, kBodyAttr, " DISPLAY / PRINT RESULTS ");
  w.WindowLevel(kFrameAttr);
  w.PrintInWindow(2, 2, "Select Output Device");
  w.PrintInWindow(3, 2, "Video or Printer [V/P]");
  EditUntilEnterOrEsc(
      [&] { return EditChoiceField(con, kExitUpDownEnterEsc, {8, 30}, st.OutputDeviceText, "VPvp"); });
  window.Close();
  const std::string& answer = st.OutputDeviceText;
  return answer == "V" || answer == "v" ? Next::ShowResultsMenu : Next::PrintResults;
}

Next ShowResultsMenu(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  for (;;) {
    ScopedWindow window(w, kFormWindow);
    w.FrameTitle(2, kBodyAttr, " DATA LISTING OUTPUT MENU ");
    w.WindowLevel(kFrameAttr);
    const Int16 choice = PopupMenu(con, st.menus.ResultsMenuDef, st.menus.state);
    window.Close();
    switch (choice) {
      case 1: ShowEquipmentResults(con, st.net, kPipe); break;
      case 2: ShowEquipmentResults(con, st.net, kValve); break;
      case 3: ShowEquipmentResults(con, st.net, kPump); break;
      case 4: ShowInOutResults(con, st.net); break;
      case 5: ShowNodeResults(con, st.net); break;
      case 6: return Next::SolveNetwork;
      case 7: return Next::PrintResults;
      default: return Next::MainMenu;  // "Go to Main Menu" or Esc
    }
  }
}

}  // namespace kalvo
