#include "tui/menu.h"

#include <string_view>

#include "core/text.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {

namespace {

constexpr std::uint8_t kMarker = 205;  // "═" in code page 437

// Everything the drawing steps need about one menu call.
class MenuDrawing {
 public:
  MenuDrawing(WindowLayer& win, const std::array<std::string, 9>& items,
              const std::string& enabled, Int16 count, std::uint8_t barAttr,
              std::uint8_t letterAttr, std::uint8_t disabledAttr, Int16 barStyle,
              bool letterHighlight)
      : win_(win),
        items_(items),
        enabled_(enabled),
        count_(count),
        barAttr_(barAttr),
        letterAttr_(letterAttr),
        disabledAttr_(disabledAttr),
        barStyle_(barStyle),
        letterHighlight_(letterHighlight) {
    if (const WindowRecord* top = win.Top()) {
      row_ = top->row;
      col_ = top->col;
      width_ = top->width;
      bodyAttr_ = top->bodyAttr;
    } else {
      // No window open: the whole screen stands in for one, so nothing is
      // written outside it.
      row_ = 0;
      col_ = 0;
      width_ = kScreenCols + 2;
      bodyAttr_ = win.CurrentAttr();
    }
  }

  bool Enabled(int i) const {
    return i >= 1 && i <= count_ && static_cast<std::size_t>(i) <= enabled_.size() &&
           enabled_[static_cast<std::size_t>(i - 1)] == '1';
  }

  const std::string& Item(int i) const { return items_[static_cast<std::size_t>(i)]; }
  int Length(int i) const { return static_cast<int>(Item(i).size()); }
  int Row(int i) const { return row_ + i; }
  // Centred with integer halves, as PrintCentered does.
  int Column(int i) const { return col_ + width_ / 2 - Length(i) / 2; }

  void DrawItems() {
    for (int i = 1; i <= count_; ++i) {
      if (!Enabled(i)) {
        Put(Row(i), Column(i), Item(i), disabledAttr_);
        continue;
      }
      Put(Row(i), Column(i), Item(i), bodyAttr_);
      if (letterHighlight_) Paint(Row(i), Column(i), 1, letterAttr_);
    }
  }

  void Highlight(int i) {
    switch (barStyle_) {
      case 2: Paint(Row(i), Column(i) - 1, Length(i) + 2, barAttr_); break;
      case 3: Put(Row(i), Column(i) - 2, std::string(1, static_cast<char>(kMarker)), barAttr_); break;
      default: Paint(Row(i), col_ + 1, width_ - 2, barAttr_); break;
    }
  }

  void Unhighlight(int i) {
    if (barStyle_ == 3) {
      Put(Row(i), Column(i) - 2, "  ", bodyAttr_);
      return;
    }
    Paint(Row(i), col_ + 1, width_ - 2, bodyAttr_);
    if (letterHighlight_) Paint(Row(i), Column(i), 1, letterAttr_);
  }

 private:
  // Writing is clipped to the screen so that an oversized menu can never
  // reach outside it.
  void Put(int row, int col, std::string_view text, std::uint8_t attr) {
    if (row < 1 || row > kScreenRows) return;
    if (col < 1) {
      const auto skip = static_cast<std::size_t>(1 - col);
      if (skip >= text.size()) return;
      text.remove_prefix(skip);
      col = 1;
    }
    if (col > kScreenCols) return;
    const auto room = static_cast<std::size_t>(kScreenCols - col + 1);
    if (text.size() > room) text = text.substr(0, room);
    win_.PutText(row, col, text, attr);
  }

  void Paint(int row, int col, int count, std::uint8_t attr) {
    if (row < 1 || row > kScreenRows) return;
    if (col < 1) {
      count -= 1 - col;
      col = 1;
    }
    if (col + count - 1 > kScreenCols) count = kScreenCols - col + 1;
    if (count > 0) win_.Recolor(row, col, count, attr);
  }

  WindowLayer& win_;
  const std::array<std::string, 9>& items_;
  const std::string& enabled_;
  Int16 count_;
  std::uint8_t barAttr_, letterAttr_, disabledAttr_;
  Int16 barStyle_;
  bool letterHighlight_;
  int row_ = 0, col_ = 0, width_ = 0;
  std::uint8_t bodyAttr_ = 0;
};

}  // namespace

void PopupMenu(Console& con, const std::array<std::string, 9>& items, const std::string& enabled,
               Int16 count, Int16& current, Int16& lastPicked, std::uint8_t barAttr,
               std::uint8_t letterAttr, std::uint8_t disabledAttr, Int16 barStyle,
               bool letterHighlight) {
  // The item table holds eight items; a larger count cannot be drawn.
  const Int16 maxItems = static_cast<Int16>(items.size() - 1);
  if (count > maxItems) count = maxItems;
  if (count < 0) count = 0;

  MenuDrawing menu(con.win(), items, enabled, count, barAttr, letterAttr, disabledAttr, barStyle,
                   letterHighlight);

  // Start item. The shared position may be past this menu's items (left by a
  // larger menu); the menu then opens on its first item rather than
  // returning unseen as if Esc had been pressed. Only a menu without any
  // enabled item returns at once.
  if (current == 0) current = lastPicked != 0 ? lastPicked : 1;
  if (current < 1 || current > count) current = 1;
  while (current <= count && !menu.Enabled(current)) ++current;
  if (current > count) {
    current = 1;
    while (current <= count && !menu.Enabled(current)) ++current;
  }
  if (current > count) {
    current = 0;
    lastPicked = 0;
    return;
  }

  menu.DrawItems();

  // Steps from item i by delta (+1 or -1) with wrap-around until an enabled
  // item is reached; the start item is enabled, so one lies within count steps.
  auto step = [&](int i, int delta) {
    for (int n = 0; n < count; ++n) {
      i += delta;
      if (i < 1) i = count;
      if (i > count) i = 1;
      if (menu.Enabled(i)) break;
    }
    return static_cast<Int16>(i);
  };

  bool finished = false;
  while (!finished) {
    menu.Highlight(current);
    const int key = con.WaitKey();

    if (key == kUp || key == kDown || key == kHome || key == kEnd) {
      menu.Unhighlight(current);
      if (key == kUp) current = step(current, -1);
      if (key == kDown) current = step(current, +1);
      if (key == kHome) current = menu.Enabled(1) ? Int16{1} : step(1, +1);
      if (key == kEnd) current = menu.Enabled(count) ? count : step(count, -1);
      continue;
    }

    if (letterHighlight && key >= 0 && key < kExtended) {
      const char k = static_cast<char>(Upper(key));
      for (Int16 i = 1; i <= count; ++i) {
        if (!menu.Enabled(i) || menu.Item(i).empty() || Upper(menu.Item(i)[0]) != k) continue;
        menu.Unhighlight(current);
        current = i;
        lastPicked = i;
        menu.Highlight(current);
        finished = true;
      }
    }

    if (key == kEnter) finished = true;
    if (key == kEsc) {
      current = 0;
      finished = true;
    }
  }
}

Int16 PopupMenu(Console& con, const MenuDef& def, MenuState& state) {
  PopupMenu(con, def.items, def.enabled, def.count, state.current, state.lastPicked,
            state.barAttr, state.letterAttr, state.disabledAttr, state.barStyle,
            state.letterHighlight);
  return state.current;
}

}  // namespace kalvo
