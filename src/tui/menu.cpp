#include "tui/menu.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {

namespace {

constexpr std::uint8_t kMarker = 205;  // "═" in code page 437

// One menu call: the definition, the look, and the top window's place.
class MenuDrawing {
 public:
  MenuDrawing(WindowLayer& win, const MenuDef& def, const MenuState& look, Int16 count)
      : win_(win), def_(def), look_(look), count_(count) {
    if (const WindowRecord* top = win.Top()) {
      row_ = top->row;
      col_ = top->col;
      width_ = top->width;
      rows_ = top->height - 2;
      bodyAttr_ = top->bodyAttr;
    } else {
      // No window open: the whole screen stands in for one, so nothing is
      // written outside it.
      row_ = 0;
      col_ = 0;
      width_ = kScreenCols + 2;
      rows_ = kScreenRows;
      bodyAttr_ = win.CurrentAttr();
    }
    // A menu that fits is drawn from the window's first inner row on; a
    // longer one shows rows_ items at a time.
    scrolls_ = rows_ >= 1 && count_ > rows_;
  }

  Int16 Count() const { return count_; }

  bool Enabled(int i) const {
    return i >= 1 && i <= count_ && static_cast<std::size_t>(i) <= def_.enabled.size() &&
           def_.enabled[static_cast<std::size_t>(i - 1)] == '1';
  }

  const std::string& Item(int i) const { return def_.Item(i); }
  int Length(int i) const { return static_cast<int>(Item(i).size()); }
  int Row(int i) const { return row_ + i - first_ + 1; }
  bool Shown(int i) const { return !scrolls_ || (i >= first_ && i < first_ + rows_); }
  // Centred with integer halves, as PrintCentered does.
  int Column(int i) const { return col_ + width_ / 2 - Length(i) / 2; }

  // Steps from item i by delta (+1 or -1) with wrap-around until an enabled
  // item is reached, at most count steps.
  Int16 Step(int i, int delta) const {
    for (int n = 0; n < count_; ++n) {
      i += delta;
      if (i < 1) i = count_;
      if (i > count_) i = 1;
      if (Enabled(i)) break;
    }
    return static_cast<Int16>(i);
  }

  // Scrolls a long menu so that item i is shown; true when it moved.
  bool Reveal(int i) {
    if (Shown(i)) return false;
    first_ = i < first_ ? i : i - rows_ + 1;
    return true;
  }

  void DrawItems() {
    if (scrolls_) {
      for (int r = 1; r <= rows_; ++r)
        win_.PutText(row_ + r, col_ + 1, std::string(static_cast<std::size_t>(std::max(width_ - 2, 0)), ' '),
                     bodyAttr_);
    }
    for (int i = 1; i <= count_; ++i) {
      if (!Shown(i)) continue;
      if (!Enabled(i)) {
        win_.PutText(Row(i), Column(i), Item(i), look_.disabledAttr);
        continue;
      }
      win_.PutText(Row(i), Column(i), Item(i), bodyAttr_);
      if (look_.letterHighlight) win_.Recolor(Row(i), Column(i), 1, look_.letterAttr);
    }
  }

  void Highlight(int i) {
    if (Reveal(i)) DrawItems();
    switch (look_.barStyle) {
      case 2: win_.Recolor(Row(i), Column(i) - 1, Length(i) + 2, look_.barAttr); break;
      case 3:
        win_.PutText(Row(i), Column(i) - 2, std::string(1, static_cast<char>(kMarker)), look_.barAttr);
        break;
      default: win_.Recolor(Row(i), col_ + 1, width_ - 2, look_.barAttr); break;
    }
  }

  void Unhighlight(int i) {
    if (!Shown(i)) return;
    if (look_.barStyle == 3) {
      win_.PutText(Row(i), Column(i) - 2, "  ", bodyAttr_);
      return;
    }
    win_.Recolor(Row(i), col_ + 1, width_ - 2, bodyAttr_);
    if (look_.letterHighlight) win_.Recolor(Row(i), Column(i), 1, look_.letterAttr);
  }

 private:
  WindowLayer& win_;
  const MenuDef& def_;
  const MenuState& look_;
  Int16 count_;
  int row_ = 0, col_ = 0, width_ = 0, rows_ = 0;
  bool scrolls_ = false;
  int first_ = 1;  // the first item shown
  std::uint8_t bodyAttr_ = 0;
};

// The item the menu opens on: the current one, or after a pick the last
// picked. The shared position may be past this menu's items (left by a
// larger menu); the menu then opens on its first enabled item rather than
// returning unseen as if Esc had been pressed. 0 when no item is enabled.
Int16 StartItem(const MenuDrawing& menu, const MenuState& state) {
  const Int16 count = menu.Count();
  Int16 current = state.current;
  if (current == 0) current = state.lastPicked != 0 ? state.lastPicked : 1;
  if (current < 1 || current > count) current = 1;
  while (current <= count && !menu.Enabled(current)) ++current;
  if (current > count) {
    current = 1;
    while (current <= count && !menu.Enabled(current)) ++current;
  }
  return current > count ? Int16{0} : current;
}

// Up, Down, Home and End move the bar over the enabled items; true when key
// was one of them.
bool MoveBar(MenuDrawing& menu, MenuState& state, int key) {
  if (key != kUp && key != kDown && key != kHome && key != kEnd) return false;
  const Int16 count = menu.Count();
  menu.Unhighlight(state.current);
  if (key == kUp) state.current = menu.Step(state.current, -1);
  if (key == kDown) state.current = menu.Step(state.current, +1);
  if (key == kHome) state.current = menu.Enabled(1) ? Int16{1} : menu.Step(1, +1);
  if (key == kEnd) state.current = menu.Enabled(count) ? count : menu.Step(count, -1);
  return true;
}

// A letter picks the enabled item it starts (the last one when several do),
// highlighting each on the way; true when one was picked.
bool PickByLetter(MenuDrawing& menu, MenuState& state, int key) {
  if (!state.letterHighlight || key < 0 || key >= kExtended) return false;
  const char k = static_cast<char>(Upper(key));
  bool picked = false;
  for (Int16 i = 1; i <= menu.Count(); ++i) {
    if (!menu.Enabled(i) || menu.Item(i).empty() || Upper(menu.Item(i)[0]) != k) continue;
    menu.Unhighlight(state.current);
    state.current = i;
    state.lastPicked = i;
    menu.Highlight(state.current);
    picked = true;
  }
  return picked;
}

}  // namespace

Int16 PopupMenu(Console& con, const MenuDef& def, MenuState& state) {
  MenuDrawing menu(con.win(), def, state, def.Count());

  state.current = StartItem(menu, state);
  if (state.current == 0) {
    state.lastPicked = 0;
    return 0;
  }
  menu.Reveal(state.current);
  menu.DrawItems();

  for (;;) {
    menu.Highlight(state.current);
    const int key = con.WaitKey();
    if (MoveBar(menu, state, key)) continue;
    const bool picked = PickByLetter(menu, state, key);
    if (key == kEsc) {
      state.current = 0;
      return 0;
    }
    if (picked || key == kEnter) return state.current;
  }
}

}  // namespace kalvo
