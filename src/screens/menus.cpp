/*
 * Gives the four menus their item texts and resets the one selection and colour state they share,
 * which MainProgram does before the first menu opens.
 */
#include "screens/menus.h"
#include "screens/palette.h"

#include <initializer_list>

#include "tui/screen.h"

namespace kalvo {

namespace {

void SetMenu(MenuDef& def, std::initializer_list<const char*> items) {
  def.items.assign(items.begin(), items.end());
  // Sized from the items just assigned, so it must come second: eight items give eight '1' marks.
  def.enabled.assign(def.items.size(), '1');
}

}  // namespace

void InitMenus(Menus& menus, int videoMode) {
  // The order matters: MainMenu switches on the 1-based position, so "Load Data", seventh here, is
  // its case 7.
  SetMenu(menus.MainMenuDef,
          {"Data Entry/Edit  ", "Print Data       ", "Compile Model    ", "Solve System     ",
           "Results Print    ", "File Data        ", "Load Data        ", "Exit             "});
  SetMenu(menus.DataEntryMenuDef,
          {"Equipment Data   ", "Node Data        ", "Liquid Data      ", "Go to Main Menu  "});
  SetMenu(menus.SolutionMenuDef, {"Display Solution      ", "Continue Calcs        ",
                                  "Revise Error Tolerance", "Exit                  "});
  SetMenu(menus.ResultsMenuDef,
          {"List Pipe         ", "Valve Listing     ", "Pump Listing      ", "Inlet/Outlet      ",
           "Node Net Flowrate ", "Continue Solution ", "Results Print     ", "Go to Main Menu   "});

  MenuState& s = menus.state;
  s.current = 1;
  s.lastPicked = 1;
  s.barAttr = palette::kMenuBar;
  s.letterAttr = palette::kMenuLetter;
  // Only the disabled colour depends on the video mode; the bar and letter colours are the same in
  // both.
  s.disabledAttr = videoMode == 7 ? palette::kMenuDisabledMono : palette::kMenuDisabled;
  s.barStyle = 1;
  s.letterHighlight = true;
}

}  // namespace kalvo
