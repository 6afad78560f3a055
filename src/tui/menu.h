// Vertical pop-up menus: a menu definition, the menu state shared between
// calls, and the menu engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace kalvo {

class Console;

// A menu of any number of items. An item without its '1' in enabled is
// shown disabled.
struct MenuDef {
  std::vector<std::string> items;
  std::string enabled;  // one '1' or '0' per item

  Int16 Count() const { return static_cast<Int16>(std::min<std::size_t>(items.size(), 32767)); }
  // Item i, counted from 1.
  const std::string& Item(int i) const { return items[static_cast<std::size_t>(i - 1)]; }
};

// The position shared between calls, then the menus' look.
struct MenuState {
  Int16 current = 1;
  Int16 lastPicked = 1;
  std::uint8_t barAttr = 0;
  std::uint8_t letterAttr = 0;
  std::uint8_t disabledAttr = 0;
  Int16 barStyle = 1;  // 1 bar over the width, 2 over the text and a cell each side, 3 a marker
  bool letterHighlight = true;  // first letters coloured, and a letter picks its item
};

// The menu engine, in the open top window: def's items in state's look. A
// menu longer than the window's inner rows scrolls to keep the bar in view.
// Returns the chosen item, 0 for Esc or a menu without an enabled item;
// state.current and state.lastPicked carry the position between calls.
Int16 PopupMenu(Console& con, const MenuDef& def, MenuState& state);

}  // namespace kalvo
