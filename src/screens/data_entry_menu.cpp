// The data entry/edit menu, and the pieces the entry screens share.
#include <algorithm>
#include <string>

#include "screens/screens.h"
#include "screens/palette.h"
#include "screens/entry.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/window.h"

namespace kalvo {

namespace {
// Runs the menu loop that opens the equipment, node and liquid screens, and draws the scrolling
// list. The shared state is ListTop: ScrollListTop moves it on a page key, and ForEachListRow
// clamps it, blanks the rows and hands each slot to the caller's function to draw.
constexpr std::uint8_t kListAttr = palette::kScreen;
constexpr int kListFirstRow = 18;
}  // namespace

void ListText(WindowLayer& win, int row, int col, std::string_view text) {
  win.PutText(row, col, text, kListAttr);
}

void ListName(WindowLayer& win, int row, int col, std::string_view name) {
  constexpr int kLastListColumn = 79;
  if (col > kLastListColumn) return;
  // Both end columns count: at column 70 the name keeps 79 - 70 + 1 = 10 characters. The return
  // above stops a negative count from becoming a huge length in the cast.
  ListText(win, row, col, name.substr(0, static_cast<std::size_t>(kLastListColumn - col + 1)));
}

void BlankListRows(WindowLayer& win) {
  // From column 2, 78 blanks end at column 79, the last one ListName fills.
  const std::string blanks(78, ' ');
  for (int row = kListFirstRow; row < kListFirstRow + kListRows; ++row)
    win.PutText(row, 2, blanks, kListAttr);
}

void ForEachListRow(WindowLayer& win, ProgramState& st, const std::function<void(int, int)>& row) {
  st.ListTop = std::clamp<Int16>(st.ListTop, 1, kListTopMax);
  BlankListRows(win);
  // The function gets the slot number, then its screen row: with ListTop 21, slot 22 goes to row
  // 19.
  for (int i = st.ListTop; i < st.ListTop + kListRows; ++i) row(i, kListFirstRow + (i - st.ListTop));
}

bool ScrollListTop(ProgramState& st, char exitKey) {
  if (exitKey == exit_key::kPgUp) {
    st.ListTop = static_cast<Int16>(std::max(st.ListTop - kListRows, 1));
  } else if (exitKey == exit_key::kPgDn) {
    st.ListTop = static_cast<Int16>(std::min(st.ListTop + kListRows, int{kListTopMax}));
  } else {
    return false;
  }
  // True for either page key, even when ListTop was already at its limit.
  return true;
}

void TableFullWindow(Console& con, std::string_view message) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, {.row = 8, .col = 21, .height = 7, .width = 40, .bodyAttr = palette::kMessageText,
                                .frameAttr = palette::kMessageFrame, .frameStyle = frame::kDouble});
  w.FrameTitle(2, palette::kMessageText, " Table Full ");
  w.FrameTitle(5, palette::kMessageFrame, " Press Any Key to Continue ");
  w.PrintCentered(2, message);
  w.PrintCentered(3, "All 100 slots are in use.");
  w.PrintCentered(4, "Edit or delete a record instead.");
  con.WaitKey();
}

void DataEntryMenu(Console& con, ProgramState& st) {
  const MenuWindows windows(con, " DATA ENTRY / EDIT MENU ");

  MenuState& ms = st.menus.state;
  for (;;) {
    const Int16 remembered = ms.current;
    switch (PopupMenu(con, st.menus.DataEntryMenuDef, ms)) {
      case 1: EquipmentListing(con, st); break;
      case 2: NodeListing(con, st); break;
      case 3: LiquidScreen(con, st); break;
      case 0:
        // Leaving with 0 undoes any change this popup made to the remembered choice; leaving with
        // 4 keeps it.
        ms.current = remembered;
        [[fallthrough]];
      default:  // 4, "Go to Main Menu"
        return;
    }
  }
}

}  // namespace kalvo
