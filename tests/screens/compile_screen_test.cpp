// The compile window over the main menu and the messages shown in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/program.h"
#include "screens/screens.h"
#include "screens/state.h"
#include "support/compile_rig.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace kalvo {
namespace {

using testing::MakeNetwork;
using testing::Rec;

constexpr int kTop = 5, kBottom = 14, kLeft = 1, kRight = 40;

bool InsideWindow(int row, int col) {
  return row >= kTop && row <= kBottom && col >= kLeft && col <= kRight;
}

// The cells outside the compile window in which two screens differ.
std::string ChangesOutsideWindow(const Screen& a, const Screen& b) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      if (!InsideWindow(r, c) && !(a.At(r, c) == b.At(r, c))) {
        out += " (" + std::to_string(r) + "," + std::to_string(c) + ")";
      }
    }
  }
  return out;
}

// Column at which the window centres a text of len characters.
int Centred(std::size_t len) { return kLeft + 40 / 2 - static_cast<int>(len) / 2; }

void ExpectFrame(const Screen& s) {
  EXPECT_EQ(s.At(kTop, kLeft).ch, 201);
  EXPECT_EQ(s.At(kTop, kRight).ch, 187);
  EXPECT_EQ(s.At(kBottom, kLeft).ch, 200);
  EXPECT_EQ(s.At(kBottom, kRight).ch, 188);
  EXPECT_EQ(s.At(kTop + 3, kLeft).ch, 186);
  EXPECT_EQ(s.At(kTop, kLeft).attr, ColorAttr(15, 2));
  const std::string title = " COMPILING MODEL ";
  EXPECT_EQ(s.Text(kTop, Centred(title.size()), title.size()), title);
  EXPECT_EQ(s.At(kTop, Centred(title.size())).attr, ColorAttr(14, 1));
  const std::string prompt = " Press Any Key to Continue ";
  EXPECT_EQ(s.Text(kBottom, Centred(prompt.size()), prompt.size()), prompt);
  EXPECT_EQ(s.At(kBottom, Centred(prompt.size())).attr, ColorAttr(14, 1));
}

// The interior rows 1..8 as shown, trailing blanks removed.
std::vector<std::string> Interior(const Screen& s) {
  std::vector<std::string> rows;
  for (int r = kTop + 1; r < kBottom; ++r) {
    std::string text = s.Text(r, kLeft + 1, 38);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// A row of text as the window centres it, seen from the first interior column.
std::string C(const std::string& text) {
  return std::string(static_cast<std::size_t>(Centred(text.size()) - kLeft - 1), ' ') + text;
}

int RunScript(HeadlessTerminal& term) {
  try {
    return RunProgram(term);
  } catch (const ScriptEnded&) {
    return -1;
  }
}

TEST(CompileScreenTest, FromTheMainMenuWithNoDataAndBack) {
  HeadlessTerminal term;
  term.Push({' ', 'C', HeadlessTerminal::kSnapshot, 'x', HeadlessTerminal::kSnapshot, 'C', 'x',
             HeadlessTerminal::kSnapshot});
  ASSERT_EQ(RunScript(term), -1);
  ASSERT_EQ(term.snapshots().size(), 3u);
  const Screen& window = term.snapshots()[0];
  const Screen& menu = term.snapshots()[1];
  ExpectFrame(window);
  EXPECT_EQ(window.Text(kBottom, 37, 2), " 4");  // banner, help, menu, compile
  EXPECT_EQ(window.Text(7, Centred(7), 7), "NO DATA");
  EXPECT_EQ(window.Text(8, Centred(24), 24), "Enter equipment and node");
  EXPECT_EQ(window.Text(9, Centred(24), 24), "data and try to Compile.");
  EXPECT_EQ(window.At(7, Centred(7)).attr, ColorAttr(15, 1));
  // The menu is back and the rest of the screen never changed.
  EXPECT_NE(menu.RowText(5).find(" MAIN MENU "), std::string::npos);
  EXPECT_EQ(menu.Text(8, 13, 13), "Compile Model");
  EXPECT_EQ(ChangesOutsideWindow(window, menu), "");
  // Compiling again from the same menu comes back to the same screen.
  EXPECT_EQ(term.snapshots()[2], menu);
}

// Drives the compile screen directly over a prepared network.
struct ScreenRig {
  HeadlessTerminal term;
  Console con{term};
  ProgramState st;
  ScreenRig() {
    con.win().Init();
    // Something to cover and restore: a window where the main menu would be.
    con.win().OpenWindow(4, 1, 12, 40, ColorAttr(15, 1), ColorAttr(15, 2), 1);
    con.win().PrintCentered(4, "UNDERNEATH");
  }
};

TEST(CompileScreenTest, ShowsEachReportAndRestoresTheScreen) {
  const std::string longNode(255, 'N');
  struct ScreenCase {
    const char* what;
    std::vector<Rec> recs;
    std::vector<std::vector<std::string>> waits;  // interior rows at each wait
    Int16 notCompiled;
  };
  const std::vector<ScreenCase> cases = {
      {"dead end, then compiled",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "N"}, {"P2", kPipe, "N", "B"},
        {"P3", kPipe, "N", "END"}, {"I2", kInOut, "", "B"}},
       {{"", C("NODE END HAS ONLY ONE ITEM"), "", "", "", "", "", ""},
        {"", C("MODEL COMPILED"), "", "", "", "", "", ""}},
       0},
      {"no inlet/outlet",
       {{"P1", kPipe, "A", "B"}},
       {{"", C("NO IN/OUTLETS"), "", "", "", "", "", ""}},
       1},
      {"long node name split over rows",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", longNode}, {"V1", kValve, longNode, longNode},
        {"P2", kPipe, longNode, "B"}, {"I2", kInOut, "", "B"}},
       {{"", C("NODE DATA ERROR AT NODE"), C(std::string(35, 'N') + "..."), "", "", "", "", ""}},
       1},
      {"inlet/outlet upstream node",
       {{"I1", kInOut, "B", "A"}, {"P1", kPipe, "A", "B"}, {"P2", kPipe, "B", "C"},
        {"I2", kInOut, "", "C"}},
       {{"", C("IN/OUTLET I1"), C("UPSTREAM NODE IS A NETWORK NODE"), "", "", "", "", ""}},
       1},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRig rig;
    rig.st.net = MakeNetwork(c.recs);
    const Screen before = rig.con.screen();
    const int depth = rig.con.win().Depth();
    for (std::size_t k = 0; k < c.waits.size(); ++k) rig.term.Push({HeadlessTerminal::kSnapshot, ' '});
    CompileModel(rig.con, rig.st);
    ASSERT_EQ(rig.term.snapshots().size(), c.waits.size());
    for (std::size_t k = 0; k < c.waits.size(); ++k) {
      const Screen& s = rig.term.snapshots()[k];
      ExpectFrame(s);
      EXPECT_EQ(Interior(s), c.waits[k]) << "wait " << k;
      EXPECT_EQ(ChangesOutsideWindow(s, before), "");
    }
    EXPECT_TRUE(rig.term.ScriptEmpty());
    EXPECT_EQ(rig.con.win().Depth(), depth);
    EXPECT_EQ(rig.con.screen().cells, before.cells);
    EXPECT_EQ(rig.st.net.NotCompiled, c.notCompiled);
  }
}

// A global key that restarts the program while a message waits still takes
// the compile window off the stack.
TEST(CompileScreenTest, RestartWhileWaitingClosesTheWindow) {
  ScreenRig rig;
  rig.st.net = MakeNetwork({{"P1", kPipe, "A", "B"}});
  const int depth = rig.con.win().Depth();
  rig.con.SetHotKeyHandler([](int) { throw ProgramRestart{}; });
  rig.con.EnableHotKeys(true);
  rig.term.Push(kF10);
  EXPECT_THROW(CompileModel(rig.con, rig.st), ProgramRestart);
  EXPECT_EQ(rig.con.win().Depth(), depth);
  EXPECT_EQ(rig.st.net.NotCompiled, 1);
}

}  // namespace
}  // namespace kalvo
