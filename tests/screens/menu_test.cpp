#include "screens/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/console.h"
#include "term/headless_terminal.h"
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

// A menu state at current and lastPicked in the test colours.
MenuState Look(Int16 current, Int16 lastPicked, Int16 barStyle) {
  return {current, lastPicked, kBar, kLetter, kDisabled, barStyle, true};
}

// A menu window at rows 5..14, columns 10..30 (interior 6..13 x 11..29), as
// the main menu screen opens one.
constexpr int kTop = 5, kLeft = 10, kHeight = 10, kWidth = 21;

class MenuTest : public ::testing::Test {
 protected:
  MenuTest() : con(term) {
    InitMenus(menus, 3);
    con.win().Init();
    con.win().OpenWindow(kTop, kLeft, kHeight, kWidth, kBody, kFrame, 1);
  }

  // Runs the menu over def with the shared state; false when the script ran
  // out while the menu waited (the screen is then as it was at that wait).
  bool Run(const MenuDef& def) {
    try {
      PopupMenu(con, def, menus.state);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  const Screen& screen() { return con.screen(); }
  // Item i of a 17-character menu starts at column 10 + 21 \ 2 - 17 \ 2 = 12.
  static int ItemRow(int i) { return kTop + i; }
  // The row on which the style-1 bar stands, or 0.
  int BarRow() {
    int found = 0;
    for (int r = kTop + 1; r < kTop + kHeight - 1; ++r) {
      bool all = true;
      for (int c = kLeft + 1; c < kLeft + kWidth - 1; ++c) all = all && screen().At(r, c).attr == kBar;
      if (all) {
        EXPECT_EQ(found, 0) << "two bars";
        found = r;
      }
    }
    return found;
  }

  HeadlessTerminal term;
  Console con;
  Menus menus;
};

TEST(InitMenus, DefinitionsAndSharedState) {
  Menus m;
  InitMenus(m, 3);
  struct Expect {
    const MenuDef* def;
    Int16 count;
    const char* enabled;
    std::size_t length;
    const char* first;
    const char* last;
  };
  const Expect table[] = {
      {&m.MainMenuDef, 8, "11111111", 17, "Data Entry/Edit  ", "Exit             "},
      {&m.DataEntryMenuDef, 4, "1111", 17, "Equipment Data   ", "Go to Main Menu  "},
      {&m.SolutionMenuDef, 4, "1111", 22, "Display Solution      ", "Exit                  "},
      {&m.ResultsMenuDef, 8, "11111111", 18, "List Pipe         ", "Go to Main Menu   "},
  };
  for (const auto& e : table) {
    EXPECT_EQ(e.def->Count(), e.count);
    EXPECT_EQ(e.def->enabled, e.enabled);
    EXPECT_EQ(e.def->Item(1), e.first);
    EXPECT_EQ(e.def->Item(e.count), e.last);
    std::string letters;
    for (int i = 1; i <= e.count; ++i) {
      EXPECT_EQ(e.def->Item(i).size(), e.length) << e.def->Item(i);
      letters += e.def->Item(i)[0];
    }
    // Every item can be chosen by its letter.
    for (std::size_t i = 0; i < letters.size(); ++i)
      EXPECT_EQ(letters.find(letters[i]), i) << "letter repeated in " << e.first;
  }
  EXPECT_EQ(m.MainMenuDef.Item(3), "Compile Model    ");
  EXPECT_EQ(m.SolutionMenuDef.Item(3), "Revise Error Tolerance");
  EXPECT_EQ(m.ResultsMenuDef.Item(5), "Node Net Flowrate ");
  EXPECT_EQ(m.state.current, 1);
  EXPECT_EQ(m.state.lastPicked, 1);
  EXPECT_EQ(m.state.barAttr, kBar);
  EXPECT_EQ(m.state.letterAttr, kLetter);
  EXPECT_EQ(m.state.disabledAttr, kDisabled);
  EXPECT_EQ(m.state.barStyle, 1);
  EXPECT_TRUE(m.state.letterHighlight);

  Menus mono;
  InitMenus(mono, 7);
  EXPECT_EQ(mono.state.disabledAttr, ColorAttr(0, 0));
}

TEST_F(MenuTest, DrawsCentredItemsLettersAndBarInsideTheWindowOnly) {
  const Screen before = screen();
  ASSERT_FALSE(Run(menus.MainMenuDef));
  for (int i = 1; i <= 8; ++i) {
    const int r = ItemRow(i);
    EXPECT_EQ(screen().Text(r, 12, 17), menus.MainMenuDef.Item(i));
    if (i == 1) continue;  // under the bar
    EXPECT_EQ(screen().At(r, 12).attr, kLetter) << "item " << i;
    for (int c = 13; c < 29; ++c) EXPECT_EQ(screen().At(r, c).attr, kBody) << "item " << i << " col " << c;
    EXPECT_EQ(screen().At(r, 11).attr, kBody);
  }
  EXPECT_EQ(BarRow(), ItemRow(1));
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool inside = r > kTop && r < kTop + kHeight - 1 && c > kLeft && c < kLeft + kWidth - 1;
      if (!inside) {
        EXPECT_EQ(screen().At(r, c), before.At(r, c)) << r << "," << c;
      }
    }
  }
}

TEST_F(MenuTest, ItemColumnUsesIntegerHalves) {
  struct Case {
    int width;
    int length;
    int column;  // window at column 10
  };
  const Case cases[] = {{30, 17, 17}, {31, 17, 17}, {30, 18, 16}, {31, 22, 14}, {24, 5, 20}, {25, 4, 20}};
  for (const auto& c : cases) {
    HeadlessTerminal t;
    Console k(t);
    k.win().Init();
    k.win().OpenWindow(3, 10, 6, c.width, kBody, kFrame, 2);
    const std::vector<std::string> items{std::string(static_cast<std::size_t>(c.length), 'Q')};
    MenuState state = Look(1, 1, 2);
    t.Push(kEnter);
    PopupMenu(k, MenuDef{items, "1"}, state);
    // Style 2 puts the bar one cell either side of the text.
    EXPECT_EQ(k.screen().At(4, c.column).ch, 'Q') << c.width << "/" << c.length;
    EXPECT_EQ(k.screen().At(4, c.column - 1).ch, ' ');
    EXPECT_EQ(k.screen().At(4, c.column - 1).attr, kBar);
    EXPECT_EQ(k.screen().At(4, c.column + c.length).attr, kBar);
    EXPECT_EQ(k.screen().At(4, c.column - 2).attr, kBody);
  }
}

TEST_F(MenuTest, LetterChoosesAtOnceAndSetsLastPicked) {
  term.Type("c");  // no Enter
  ASSERT_TRUE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 3);
  EXPECT_EQ(menus.state.lastPicked, 3);
  EXPECT_EQ(BarRow(), ItemRow(3));
  // The item left behind has its letter colour back.
  EXPECT_EQ(screen().At(ItemRow(1), 12).attr, kLetter);
  EXPECT_EQ(screen().At(ItemRow(1), 11).attr, kBody);
  EXPECT_TRUE(term.ScriptEmpty());
}

TEST_F(MenuTest, KeysMoveTheHighlight) {
  struct Case {
    Int16 start;
    std::vector<int> keys;
    Int16 result;
  };
  const Case cases[] = {
      {1, {kUp, kEnter}, 8},
      {8, {kDown, kEnter}, 1},
      {3, {kDown, kDown, kUp, kEnter}, 4},
      {5, {kHome, kEnter}, 1},
      {2, {kEnd, kEnter}, 8},
      {4, {kLeft, kRight, kPgUp, kPgDn, FKey(2), kIns, 'z', '9', kEnter}, 4},
      {4, {'s'}, 4},  // lower case letter, upper-cased item letter
      {2, {kDown, 'E'}, 8},
  };
  for (const auto& c : cases) {
    menus.state.current = c.start;
    menus.state.lastPicked = 1;
    for (int k : c.keys) term.Push(k);
    ASSERT_TRUE(Run(menus.MainMenuDef));
    EXPECT_EQ(menus.state.current, c.result) << "start " << c.start;
    EXPECT_EQ(BarRow(), ItemRow(c.result)) << "start " << c.start;
    const bool byLetter = c.keys.back() != kEnter;
    EXPECT_EQ(menus.state.lastPicked, byLetter ? c.result : 1) << "start " << c.start;
  }
}

TEST_F(MenuTest, IgnoredKeysLeaveTheScreenAsItWas) {
  menus.state.current = 2;
  term.Push({HeadlessTerminal::kSnapshot, kLeft, kRight, FKey(2), 'q', HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 2);
  // Snapshots at the first wait and after the four keys.
  ASSERT_EQ(term.snapshots().size(), 2u);
  EXPECT_EQ(term.snapshots()[0], term.snapshots()[1]);
  EXPECT_EQ(BarRow(), ItemRow(2));
}

TEST_F(MenuTest, StartItemRules) {
  struct Case {
    Int16 current;
    Int16 lastPicked;
    Int16 expect;
  };
  // current 0 starts on lastPicked, or on 1 when that is 0 too.
  const Case cases[] = {{0, 5, 5}, {0, 0, 1}, {3, 5, 3}};
  for (const auto& c : cases) {
    menus.state.current = c.current;
    menus.state.lastPicked = c.lastPicked;
    term.Push(kEnter);
    ASSERT_TRUE(Run(menus.MainMenuDef));
    EXPECT_EQ(menus.state.current, c.expect);
    EXPECT_EQ(menus.state.lastPicked, c.lastPicked);
    EXPECT_EQ(BarRow(), ItemRow(c.expect));
  }
}

TEST_F(MenuTest, EscReturnsZeroAndKeepsLastPicked) {
  menus.state.current = 4;
  menus.state.lastPicked = 6;
  term.Push({kDown, kEsc});
  ASSERT_TRUE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 0);
  EXPECT_EQ(menus.state.lastPicked, 6);
  // The items stay on the screen.
  EXPECT_EQ(screen().Text(ItemRow(8), 12, 17), "Exit             ");
}

// A shared position past the menu's items (left by a larger menu) opens the
// menu on its first enabled item; it used to return unseen as Esc.
TEST_F(MenuTest, CurrentBeyondCountOpensOnTheFirstItem) {
  struct Case {
    const char* enabled;
    Int16 start;
    Int16 result;
  };
  const Case cases[] = {
      {"1111", 6, 1},  // left by the eight-item main or results menu
      {"1111", 5, 1},
      {"0111", 8, 2},  // first enabled item
      {"1100", 3, 1},  // within the items but only disabled ones follow
  };
  for (const Case& c : cases) {
    MenuDef def = menus.DataEntryMenuDef;
    def.enabled = c.enabled;
    menus.state.current = c.start;
    menus.state.lastPicked = 3;
    term.Push({HeadlessTerminal::kSnapshot, kEnter});
    ASSERT_TRUE(Run(def));
    EXPECT_EQ(menus.state.current, c.result) << c.enabled << " from " << c.start;
    EXPECT_EQ(menus.state.lastPicked, 3);
    ASSERT_FALSE(term.snapshots().empty());
    const Screen& shown = term.snapshots().back();
    EXPECT_EQ(shown.At(ItemRow(c.result), kLeft + 1).attr, kBar) << c.enabled << " from " << c.start;
    EXPECT_TRUE(term.ScriptEmpty());  // the menu waited for the key
  }
}

TEST_F(MenuTest, DisabledItemIsGreyAndNeverChosen) {
  MenuDef def = menus.DataEntryMenuDef;  // Equipment, Node, Liquid, Go to Main
  def.enabled = "1011";

  term.Push({kDown, HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Run(def));
  // Drawn wholly in the disabled colour, first letter included.
  for (int c = 12; c < 12 + 17; ++c) EXPECT_EQ(screen().At(ItemRow(2), c).attr, kDisabled) << c;
  EXPECT_EQ(screen().At(ItemRow(2), 11).attr, kBody);
  EXPECT_EQ(screen().Text(ItemRow(2), 12, 9), "Node Data");
  EXPECT_EQ(BarRow(), ItemRow(3));

  struct Case {
    const char* enabled;
    Int16 start;
    std::vector<int> keys;
    Int16 result;
  };
  const Case cases[] = {
      {"1011", 1, {kDown, kEnter}, 3},
      {"1011", 3, {kUp, kEnter}, 1},
      {"1011", 1, {'n', 'N', kEnter}, 1},  // its letter is not accepted
      {"1011", 2, {kEnter}, 3},            // start moves forward
      {"0111", 3, {kHome, kEnter}, 2},
      {"1110", 1, {kEnd, kEnter}, 3},
      {"0110", 2, {kUp, kEnter}, 3},    // wraps over disabled items
      {"0110", 3, {kDown, kEnter}, 2},
      {"1000", 1, {kDown, kUp, kEnd, kEnter}, 1},
      {"0001", 2, {kHome, kEnter}, 4},
  };
  for (const auto& c : cases) {
    def.enabled = c.enabled;
    menus.state.current = c.start;
    for (int k : c.keys) term.Push(k);
    ASSERT_TRUE(Run(def));
    EXPECT_EQ(menus.state.current, c.result) << c.enabled << " from " << c.start;
  }
}

TEST_F(MenuTest, AllDisabledReturnsZero) {
  MenuDef def = menus.DataEntryMenuDef;
  def.enabled = "0000";
  menus.state.current = 1;
  ASSERT_TRUE(Run(def));
  EXPECT_EQ(menus.state.current, 0);
  EXPECT_EQ(menus.state.lastPicked, 0);
}

TEST_F(MenuTest, LaterOfTwoMatchingItemsIsChosen) {
  const std::vector<std::string> items{"Alpha  ", "Beta   ", "another"};
  MenuState state = Look(2, 1, 1);
  term.Type("a");
  PopupMenu(con, MenuDef{items, "111"}, state);
  EXPECT_EQ(state.current, 3);
  EXPECT_EQ(state.lastPicked, 3);
  EXPECT_EQ(BarRow(), ItemRow(3));
  // Item 1 was highlighted on the way and has been restored.
  EXPECT_EQ(screen().At(ItemRow(1), kLeft + 1).attr, kBody);
  EXPECT_EQ(screen().At(ItemRow(1), 17).attr, kLetter);

  // With the later one disabled, the earlier one is taken.
  state.current = 2;
  term.Type("A");
  PopupMenu(con, MenuDef{items, "110"}, state);
  EXPECT_EQ(state.current, 1);
  EXPECT_EQ(state.lastPicked, 1);
}

TEST_F(MenuTest, WithoutLetterHighlightLettersAreNeitherColouredNorTaken) {
  menus.state.letterHighlight = false;
  term.Push({'c', kDown, kEnter});
  ASSERT_TRUE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 2);
  EXPECT_EQ(menus.state.lastPicked, 1);
  EXPECT_EQ(screen().At(ItemRow(1), 12).attr, kBody);
  EXPECT_EQ(screen().At(ItemRow(5), 12).attr, kBody);
}

TEST_F(MenuTest, BarStyles) {
  // Style 2: text plus one cell either side.
  menus.state.barStyle = 2;
  term.Push({kDown, kEnter});
  ASSERT_TRUE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 2);
  for (int c = 11; c <= 29; ++c) EXPECT_EQ(screen().At(ItemRow(2), c).attr, kBar) << c;
  EXPECT_EQ(screen().At(ItemRow(1), 11).attr, kBody);
  EXPECT_EQ(screen().At(ItemRow(1), 12).attr, kLetter);

  // Style 3: a marker two cells before the text, blanked when the bar moves.
  HeadlessTerminal t;
  Console k(t);
  k.win().Init();
  k.win().OpenWindow(5, 10, 10, 25, kBody, kFrame, 1);  // items at column 14
  t.Push({kDown, kEnter});
  MenuState state = Look(1, 1, 3);
  PopupMenu(k, menus.MainMenuDef, state);
  EXPECT_EQ(state.current, 2);
  EXPECT_EQ(k.screen().At(7, 12).ch, 205);
  EXPECT_EQ(k.screen().At(7, 12).attr, kBar);
  EXPECT_EQ(k.screen().At(6, 12).ch, ' ');
  EXPECT_EQ(k.screen().At(6, 12).attr, kBody);
  EXPECT_EQ(k.screen().At(6, 13).ch, ' ');
  EXPECT_EQ(k.screen().At(6, 14).attr, kLetter);
  EXPECT_EQ(k.screen().At(7, 14).attr, kLetter);  // style 3 leaves the item's colours
}

TEST_F(MenuTest, HotKeysAreServedWhileTheMenuWaits) {
  std::vector<int> served;
  con.SetHotKeyHandler([&](int key) { served.push_back(key); });
  con.EnableHotKeys(true);
  menus.state.current = 2;
  term.Push({kF1, kDown, kF4, kEnter});
  ASSERT_TRUE(Run(menus.MainMenuDef));
  EXPECT_EQ(menus.state.current, 3);
  EXPECT_EQ(served, (std::vector<int>{kF1, kF4}));
}

}  // namespace
}  // namespace kalvo
