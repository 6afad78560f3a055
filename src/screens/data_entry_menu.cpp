// The data entry/edit menu, and the pieces the entry screens share.
#include <algorithm>
#include <string>

#include "screens/screens.h"
#include "screens/entry.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/window.h"

namespace kalvo {

namespace {
constexpr std::uint8_t kListAttr = ColorAttr(7, 1);
constexpr int kListFirstRow = 18;
}  // namespace

void ListText(WindowLayer& win, int row, int col, std::string_view text) {
  win.PutText(row, col, text, kListAttr);
}

void BlankListRows(WindowLayer& win) {
  const std::string blanks(78, ' ');
  for (int row = kListFirstRow; row < kListFirstRow + kListRows; ++row)
    win.PutText(row, 2, blanks, kListAttr);
}

bool ScrollListTop(ProgramState& st, char exitKey) {
  if (exitKey == exit_key::kPgUp) {
    st.ListTop = static_cast<Int16>(std::max(st.ListTop - kListRows, 1));
  } else if (exitKey == exit_key::kPgDn) {
    st.ListTop = static_cast<Int16>(std::min(st.ListTop + kListRows, int{kListTopMax}));
  } else {
    return false;
  }
  return true;
}

void TableFullWindow(Console& con, std::string_view message) {
  WindowLayer& w = con.win();
  w.OpenWindow(8, 21, 7, 40, ColorAttr(7, 4), ColorAttr(15, 4), 2);
  w.FrameTitle(2, ColorAttr(7, 4), " Table Full ");
  w.FrameTitle(5, ColorAttr(15, 4), " Press Any Key to Continue ");
  w.PrintCentered(2, message);
  w.PrintCentered(3, "All 100 slots are in use.");
  w.PrintCentered(4, "Edit or delete a record instead.");
  con.WaitKey();
  w.CloseWindow();
}

void DataEntryMenu(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  w.OpenWindow(5, 41, 10, 40, ColorAttr(0, 2), ColorAttr(0, 2), 2);
  w.FrameTitle(2, ColorAttr(0, 2), " Menu Help Screen ");
  w.WindowLevel(ColorAttr(0, 2));
  w.PrintInWindow(1, 2, "Enter the first letter of the menu");
  w.PrintInWindow(2, 2, "item or use the [Up-Arrow] or");
  w.PrintInWindow(3, 2, "[Down-Arrow] keys to position the");
  w.PrintInWindow(4, 2, "highlight bar over the desired item");
  w.PrintInWindow(5, 2, "and hit [Enter] to execute the");
  w.PrintInWindow(6, 2, "desired function.");

  w.OpenWindow(5, 1, 10, 40, ColorAttr(15, 1), ColorAttr(15, 2), 2);
  w.FrameTitle(2, ColorAttr(14, 1), " DATA ENTRY / EDIT MENU ");
  w.WindowLevel(ColorAttr(15, 2));

  MenuState& ms = st.menus.state;
  for (;;) {
    const Int16 remembered = ms.current;
    switch (PopupMenu(con, st.menus.DataEntryMenuDef, ms)) {
      case 1: EquipmentListing(con, st); break;
      case 2: NodeListing(con, st); break;
      case 3: LiquidScreen(con, st); break;
      case 0:
        ms.current = remembered;
        [[fallthrough]];
      default:  // 4, "Go to Main Menu"
        w.CloseWindow();
        w.CloseWindow();
        return;
    }
  }
}

}  // namespace kalvo
