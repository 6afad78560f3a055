// The application shell driven through the headless terminal: title screen,
// main menu, global keys, quit prompt and restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/program.h"
#include "screens/state.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace kalvo {
namespace {

constexpr std::uint8_t kBlock = 219;

// Runs the program until its script ends (or it exits); returns the exit
// status, or -1 when the script ran out.
int RunScript(HeadlessTerminal& term) {
  try {
    return RunProgram(term);
  } catch (const ScriptEnded&) {
    return -1;
  }
}

std::string Row(const Screen& s, int row) { return s.RowText(row); }

bool ShowsTitleScreen(const Screen& s) {
  return s.Text(12, 26, 30) == "Liquid Piping Network Analysis" && s.At(4, 10).ch == kBlock;
}

bool ShowsMainMenu(const Screen& s) { return Row(s, 5).find(" MAIN MENU ") != std::string::npos; }

TEST(TitleScreen, LogoFrameAndPrompt) {
  HeadlessTerminal term;
  ASSERT_EQ(RunScript(term), -1);
  const Screen& s = term.screen();
  EXPECT_TRUE(ShowsTitleScreen(s));
  // Double frame in white on red over rows 1..24.
  EXPECT_EQ(s.At(1, 1).ch, 201);
  EXPECT_EQ(s.At(24, 80).ch, 188);
  EXPECT_EQ(s.At(1, 1).attr, ColorAttr(7, 4));
  // The logo covers rows 4..10, columns 10..72: K's stem and O's right edge.
  for (int r = 4; r <= 10; ++r) EXPECT_EQ(s.At(r, 10).ch, kBlock) << r;
  EXPECT_EQ(s.At(7, 72).ch, kBlock);
  EXPECT_EQ(s.At(4, 9).ch, ' ');
  EXPECT_EQ(s.At(7, 73).ch, ' ');
  EXPECT_EQ(s.Text(13, 40, 2), "by");
  EXPECT_EQ(s.Text(15, 33, 16), "Orla Engineering");
  // Blinking prompt centred in the bottom frame line, no window level.
  const std::string prompt = " Hit Any Key to Continue ";
  const int col = 1 + 80 / 2 - static_cast<int>(prompt.size()) / 2;
  EXPECT_EQ(s.Text(24, col, prompt.size()), prompt);
  EXPECT_EQ(s.At(24, col).attr, ColorAttr(23, 1));
  EXPECT_EQ(s.At(24, 77).ch, 205);
  EXPECT_EQ(s.At(24, 78).ch, 205);
}

TEST(MainMenu, BannerMenuHelpAndSoftKeys) {
  HeadlessTerminal term;
  term.Push(' ');
  ASSERT_EQ(RunScript(term), -1);
  const Screen& s = term.screen();
  EXPECT_EQ(s.Text(2, 22, 38), "KALVO:  Liquid Piping Network Analysis");
  EXPECT_NE(Row(s, 3).find("by Orla Engineering"), std::string::npos);
  EXPECT_EQ(s.At(1, 1).ch, 213);  // style 3 banner frame
  EXPECT_TRUE(ShowsMainMenu(s));
  EXPECT_NE(Row(s, 5).find(" Menu Help Screen "), std::string::npos);
  EXPECT_EQ(s.Text(6, 43, 34), "Enter the first letter of the menu");
  // Items centred in the 40-column menu window: column 1 + 20 - 17 \ 2.
  const char* items[] = {"Data Entry/Edit", "Print Data", "Compile Model", "Solve System",
                         "Results Print",   "File Data",  "Load Data",     "Exit"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Text(6 + i, 13, std::string(items[i]).size()), items[i]);
  // Highlight bar on item 1 across the interior; red first letters elsewhere.
  EXPECT_EQ(s.At(6, 2).attr, ColorAttr(1, 7));
  EXPECT_EQ(s.At(6, 39).attr, ColorAttr(1, 7));
  EXPECT_EQ(s.At(7, 13).attr, ColorAttr(4, 7));
  EXPECT_EQ(s.At(7, 14).attr, ColorAttr(15, 1));
  // Window levels: banner 1, help 2, menu 3.
  EXPECT_EQ(s.Text(14, 37, 2), " 3");
  EXPECT_EQ(s.Text(14, 77, 2), " 2");
  // Soft-key line.
  EXPECT_EQ(s.Text(25, 1, 7), "1HELP  ");
  EXPECT_EQ(s.Text(25, 25, 7), "4ORLA  ");
  EXPECT_EQ(s.Text(25, 73, 7), "0QUIT  ");
  EXPECT_EQ(s.At(25, 2).attr, ColorAttr(0, 7));
}

TEST(MainMenu, ExitEndsAtOnce) {
  HeadlessTerminal term;
  term.Push({' ', 'e'});
  EXPECT_EQ(RunScript(term), 0);
  HeadlessTerminal viaArrows;
  viaArrows.Push({' ', kUp, kEnter});
  EXPECT_EQ(RunScript(viaArrows), 0);
}

TEST(MainMenu, EscRedrawsWithTheHighlightWhereItWas) {
  HeadlessTerminal term;
  term.Push({' ', kDown, kDown, kEsc});
  ASSERT_EQ(RunScript(term), -1);
  const Screen& s = term.screen();
  EXPECT_TRUE(ShowsMainMenu(s));
  // Esc restores the item remembered on entry to the menu call.
  EXPECT_EQ(s.At(6, 2).attr, ColorAttr(1, 7));
  EXPECT_EQ(s.At(8, 2).attr, ColorAttr(15, 1));
}

TEST(GlobalKeys, HelpAndAboutLeaveTheScreenExactlyAsItWas) {
  for (int key : {kF1, kF4}) {
    HeadlessTerminal term;
    term.Push({' ', kDown, HeadlessTerminal::kSnapshot, key, HeadlessTerminal::kSnapshot, 'z'});
    ASSERT_EQ(RunScript(term), -1);
    ASSERT_EQ(term.snapshots().size(), 2u);
    const Screen& during = term.snapshots()[1];
    if (key == kF1) {
      EXPECT_NE(Row(during, 5).find(" HELP SCREEN "), std::string::npos);
      EXPECT_EQ(during.At(6, 2).attr, ColorAttr(0, 3));
    } else {
      EXPECT_NE(Row(during, 5).find(" ORLA ENGINEERING "), std::string::npos);
      EXPECT_NE(Row(during, 17).find("555"), std::string::npos);
    }
    EXPECT_EQ(term.screen(), term.snapshots()[0]) << key;
  }
}

TEST(GlobalKeys, QuitPromptAnswers) {
  enum Outcome { kContinues, kExits, kRestarts };
  struct Case {
    std::vector<int> keys;
    Outcome outcome;
  };
  const Case cases[] = {
      {{kEnter}, kContinues},
      {{kEsc}, kContinues},
      {{'q', kEsc}, kContinues},  // Esc drops what was typed
      {{',', 'x', kEnter}, kContinues},  // the answer ends at the comma: empty
      {{'x', kEnter}, kExits},
      {{'X', kEnter}, kExits},
      {{'x', ',', 'y', kEnter}, kExits},
      {{'x', 'x', kEnter}, kContinues},
      {{'q', kEnter}, kContinues},
      {{' ', kEnter}, kContinues},
      {{'N', kEnter}, kContinues},  // "no" continues, as the prompt says
      {{'n', 'o', kEnter}, kContinues},
      {{'C', kEnter}, kContinues},
      {{'n', 'e', 'w', kEnter}, kRestarts},
      {{'N', 'e', 'W', kEnter}, kRestarts},
      {{'N', 'E', 'W', kEnter}, kRestarts},
      {{'n', 'e', 'w', 's', kEnter}, kContinues},
  };
  for (const Case& c : cases) {
    HeadlessTerminal term;
    int starts = 0;
    term.Push({' ', kDown, kDown, HeadlessTerminal::kSnapshot, kF10, HeadlessTerminal::kSnapshot});
    for (int k : c.keys) term.Push(k);
    term.Push(HeadlessTerminal::kSnapshot);
    int status = -1;
    try {
      status = RunProgram(term, [&](Console&, ProgramState&) { ++starts; });
    } catch (const ScriptEnded&) {
    }
    const std::string trace = ::testing::PrintToString(c.keys);
    const auto& shots = term.snapshots();
    ASSERT_GE(shots.size(), 2u) << trace;
    const Screen& prompt = shots[1];
    EXPECT_EQ(prompt.Text(19, 25, 30), "Enter 'X' to EXIT program, or ") << trace;
    EXPECT_EQ(prompt.Text(20, 55, 2), "? ") << trace;
    switch (c.outcome) {
      case kContinues:
        // The menu waits again, the screen and cursor exactly as before F10.
        EXPECT_EQ(status, -1) << trace;
        EXPECT_EQ(starts, 1) << trace;
        ASSERT_EQ(shots.size(), 3u) << trace;
        EXPECT_EQ(shots[2], shots[0]) << trace;
        EXPECT_EQ(shots[2].cursorRow, shots[0].cursorRow) << trace;
        EXPECT_EQ(shots[2].cursorCol, shots[0].cursorCol) << trace;
        break;
      case kExits:
        EXPECT_EQ(status, 0) << trace;
        break;
      case kRestarts:
        EXPECT_EQ(status, -1) << trace;
        EXPECT_EQ(starts, 2) << trace;
        EXPECT_TRUE(ShowsTitleScreen(term.screen())) << trace;
        break;
    }
  }
}

// The old trap as reported: F10 and Enter in the middle of typing a node
// threw the network away. Now Enter and Esc go back into the field being
// typed, and a later NEW starts a new network.
TEST(GlobalKeys, QuitPromptKeepsTheNetworkUntilAnsweredOtherwise) {
  HeadlessTerminal term;
  int starts = 0;
  term.Push({' ', 'd', 'n'});
  term.Type("A");
  term.Push({kEnter, '1', HeadlessTerminal::kSnapshot, kF10, kEnter, HeadlessTerminal::kSnapshot, '0',
             kF10, kEsc, '0', kEsc});
  term.Type("B");
  // B, then an empty name ends the node entry; the node screens again.
  term.Push({kEsc, kEsc, 'n', HeadlessTerminal::kSnapshot, kEsc, kEsc});
  term.Push({kF10, 'n', 'e', 'w', kEnter, ' ', HeadlessTerminal::kSnapshot, kF10, 'X', kEnter});
  int status = -1;
  try {
    status = RunProgram(term, [&](Console&, ProgramState&) { ++starts; });
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(starts, 2);
  const auto& shots = term.snapshots();
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[1], shots[0]);  // the field, its help and the listing as they were
  EXPECT_EQ(shots[1].cursorCol, shots[0].cursorCol);
  // A at 100 and B, with the elevation carried over, at 100 too: nothing
  // typed around the two prompts was lost.
  const Screen& listing = shots[2];
  EXPECT_EQ(listing.Text(18, 6, 1), "A");
  EXPECT_EQ(listing.Text(18, 20, 5), " 100 ");
  EXPECT_EQ(listing.Text(19, 6, 1), "B");
  EXPECT_EQ(listing.Text(19, 20, 5), " 100 ");
  EXPECT_TRUE(ShowsMainMenu(shots[3]));  // after the restart
}

// The answer is echoed inside the prompt window only: seven cells between
// the "? " and the right frame line. A long answer beeps instead of
// overwriting the frame and the screen beside it.
TEST(GlobalKeys, QuitPromptAnswerStaysInTheWindow) {
  HeadlessTerminal term;
  term.Push({' ', kF10});
  term.Type(std::string(46, 'a'));
  term.Push(HeadlessTerminal::kSnapshot);
  try {
    RunProgram(term);
  } catch (const ScriptEnded&) {
  }
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  EXPECT_EQ(s.Text(20, 55, 9), "? aaaaaaa");
  EXPECT_EQ(s.At(20, 64).ch, 179);  // the frame's right line
  EXPECT_EQ(s.Text(20, 65, 16), std::string(16, ' '));
  EXPECT_EQ(term.beeps(), 46 - 7);
}

// A restart from the quit prompt drops the network and the menu position:
// the first start gets a network with records and the highlight moves to
// item 3; after F10 and NEW the menu opens on item 1 and compiling finds
// no data.
TEST(GlobalKeys, RestartReturnsNetworkAndMenuToStartUp) {
  HeadlessTerminal term;
  int starts = 0;
  term.Push({' ', kDown, kDown, HeadlessTerminal::kSnapshot, kF10, 'n', 'e', 'w', kEnter, ' ',
             HeadlessTerminal::kSnapshot, 'c', HeadlessTerminal::kSnapshot});
  try {
    RunProgram(term, [&](Console&, ProgramState& st) {
      if (++starts > 1) return;
      st.net.NumEquip = 1;
      st.net.Equip[1].EName = "P1";
      st.net.NumPipes = 1;
      st.net.NumNodes = 2;
      st.net.Node[1].NodeName = "A";
      st.net.Node[2].NodeName = "B";
    });
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(starts, 2);
  ASSERT_EQ(term.snapshots().size(), 3u);
  EXPECT_EQ(term.snapshots()[0].At(8, 2).attr, ColorAttr(1, 7));  // item 3 before
  const Screen& after = term.snapshots()[1];
  EXPECT_TRUE(ShowsMainMenu(after));
  EXPECT_EQ(after.At(6, 2).attr, ColorAttr(1, 7));
  EXPECT_EQ(after.At(8, 2).attr, ColorAttr(15, 1));
  EXPECT_NE(Row(term.snapshots()[2], 7).find("NO DATA"), std::string::npos);
}

TEST(GlobalKeys, HotKeysAreOffOnTheTitleScreen) {
  HeadlessTerminal term;
  term.Push(kF1);  // dismisses the title screen like any key
  ASSERT_EQ(RunScript(term), -1);
  EXPECT_TRUE(ShowsMainMenu(term.screen()));
}

}  // namespace
}  // namespace kalvo
