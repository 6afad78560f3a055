// The menu engine with menus of any length: a ninth item and beyond, and a
// menu longer than its window, which scrolls to keep the bar in view.
#include "tui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/headless_terminal.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {
namespace {

constexpr std::uint8_t kBody = ColorAttr(15, 1);
constexpr std::uint8_t kFrame = ColorAttr(15, 2);
constexpr std::uint8_t kBar = ColorAttr(1, 7);
constexpr std::uint8_t kLetter = ColorAttr(4, 7);
constexpr std::uint8_t kDisabled = ColorAttr(8, 1);
constexpr int kTop = 5, kLeft = 10, kWidth = 21;

// Items "A item 01" .. named by letter and number, all enabled.
MenuDef Items(int n) {
  MenuDef def;
  for (int i = 1; i <= n; ++i) {
    def.items.push_back(std::string(1, static_cast<char>('A' + i - 1)) + " item " + (i < 10 ? "0" : "") +
                        std::to_string(i));
  }
  def.enabled.assign(def.items.size(), '1');
  return def;
}

struct Rig {
  explicit Rig(int height) : con(term) {
    con.win().Init();
    con.win().OpenWindow(kTop, kLeft, height, kWidth, kBody, kFrame, 1);
  }
  Int16 Run(const MenuDef& def, std::initializer_list<int> keys) {
    term.Push(keys);
    return PopupMenu(con, def, state);
  }
  // The text of inner row r (1-based) where the items stand.
  std::string Row(int r) { return con.screen().Text(kTop + r, 16, 9); }
  bool BarOn(int r) { return con.screen().At(kTop + r, kLeft + 1).attr == kBar; }

  HeadlessTerminal term;
  Console con;
  MenuState state{1, 1, kBar, kLetter, kDisabled, 1, true};
};

TEST(MenuEngine, NinthAndLaterItemsAreDrawnAndChosen) {
  Rig rig(14);  // twelve inner rows
  const MenuDef def = Items(12);
  EXPECT_EQ(rig.Run(def, {kEnd, kEnter}), 12);
  EXPECT_EQ(rig.Row(9), "I item 09");
  EXPECT_EQ(rig.Row(12), "L item 12");
  EXPECT_TRUE(rig.BarOn(12));
  EXPECT_EQ(rig.Run(def, {'j'}), 10);  // a letter reaches past the eighth item
  EXPECT_TRUE(rig.BarOn(10));
}

TEST(MenuEngine, LongerThanTheWindowScrollsWithTheBar) {
  Rig rig(6);  // four inner rows
  const MenuDef def = Items(12);
  struct Case {
    std::initializer_list<int> keys;
    Int16 chosen;
    const char* firstShown;
    int barRow;
  };
  const Case cases[] = {
      {{kEnter}, 1, "A item 01", 1},
      {{kDown, kDown, kDown, kDown, kEnter}, 5, "B item 02", 4},
      {{kEnd, kEnter}, 12, "I item 09", 4},
      {{kEnd, kUp, kUp, kUp, kUp, kEnter}, 8, "H item 08", 1},
      {{kHome, kUp, kEnter}, 12, "I item 09", 4},  // wraps round to the last
      {{'k'}, 11, "H item 08", 4},
  };
  for (const Case& c : cases) {
    rig.state.current = 1;
    EXPECT_EQ(rig.Run(def, c.keys), c.chosen);
    EXPECT_EQ(rig.Row(1), c.firstShown) << c.chosen;
    EXPECT_TRUE(rig.BarOn(c.barRow)) << c.chosen;
    // Nothing is written over the frame.
    EXPECT_EQ(rig.con.screen().At(kTop + 5, kLeft + 6).attr, kFrame) << c.chosen;
  }
}

TEST(MenuEngine, LongMenuOpensOnItsCurrentItem) {
  Rig rig(6);
  const MenuDef def = Items(10);
  rig.state.current = 10;
  rig.term.Push(kEnter);
  EXPECT_EQ(PopupMenu(rig.con, def, rig.state), 10);
  EXPECT_EQ(rig.Row(4), "J item 10");
  EXPECT_TRUE(rig.BarOn(4));
}

}  // namespace
}  // namespace kalvo
