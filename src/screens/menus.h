// The program's four menus and the one menu state they share.
#pragma once

#include "tui/menu.h"

namespace kalvo {

struct Menus {
  MenuDef MainMenuDef, DataEntryMenuDef, SolutionMenuDef, ResultsMenuDef;
  MenuState state;
};

// Fills the four definitions and the shared state; videoMode 7 is monochrome.
void InitMenus(Menus& menus, int videoMode);

}  // namespace kalvo
