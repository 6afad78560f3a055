// Vertical pop-up menus: a menu definition, the menu state shared between
// calls, and the menu engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/types.h"

namespace kalvo {

class Console;

struct MenuDef {
  std::array<std::string, 9> items{};  // 1-based
  Int16 count = 0;
  std::string enabled;  // one '1' or '0' per item
};

struct MenuState {
  Int16 current = 1;
  Int16 lastPicked = 1;
  std::uint8_t barAttr = 0;
  std::uint8_t letterAttr = 0;
  std::uint8_t disabledAttr = 0;
  Int16 barStyle = 1;
  bool letterHighlight = true;
};

// The menu engine, in the open top window. current and lastPicked are in-out.
void PopupMenu(Console& con, const std::array<std::string, 9>& items, const std::string& enabled,
               Int16 count, Int16& current, Int16& lastPicked, std::uint8_t barAttr,
               std::uint8_t letterAttr, std::uint8_t disabledAttr, Int16 barStyle,
               bool letterHighlight);

// PopupMenu with one definition and the shared state; returns state.current.
Int16 PopupMenu(Console& con, const MenuDef& def, MenuState& state);

}  // namespace kalvo
