// The results screens over the headless terminal: the output device prompt,
// the results menu and the three paged listings.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "screens/program.h"
#include "screens/screens.h"
#include "screens/results_screen.h"
#include "support/solver_networks.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/screen.h"

namespace kalvo {
namespace {

using CellList = std::initializer_list<std::pair<int, std::string>>;

// A listing row as its 78 interior cells: texts placed at window columns.
std::string Row(CellList cells) {
  std::string row(78, ' ');
  for (const auto& [col, text] : cells) row.replace(col - 1, text.size(), text);
  return row;
}

// Interior of window row r of a window whose frame corner is at screen (5, 1).
std::string WindowRow(const Screen& s, int r, int width = 78) { return s.Text(5 + r, 2, width); }

// Text centred in the frame line of an 80-column window (positions 2 and 5).
int CentredCol(const std::string& text, int width = 80) {
  return 1 + width / 2 - static_cast<int>(text.size()) / 2;
}

// A solved network as the compiler and solver leave it: pumps, pipes, valves,
// then inlet/outlets; nodes N1, N2 solved, IN and OUT fixed.
void FillSolvedNetwork(Network& net) {
  struct Equip {
    const char* name;
    Int16 type;
    const char* up;
    const char* dn;
    Int16 upNo, dnNo;
    double flow;
  };
  const Equip equip[] = {
      {"PU1", kPump, "N2", "N1", 2, 1, 250.06},   {"P1", kPipe, "N1", "N2", 1, 2, 12.34},
      {"P2", kPipe, "N2", "OUT", 2, 4, -12.34},   {"V1", kValve, "N1", "OUT", 1, 4, 100},
      {"IN", kInOut, "X", "IN", 0, 3, -112.34},   {"OUT", kInOut, "Y", "OUT", 0, 4, 87.66},
  };
  net.NumEquip = 0;
  for (const Equip& e : equip) {
    const int i = ++net.NumEquip;
    net.Equip[i].EName = e.name;
    net.Equip[i].EType = e.type;
    net.Equip[i].UpNode = e.up;
    net.Equip[i].DnNode = e.dn;
    net.Comp.UpNodeNo[i] = e.upNo;
    net.Comp.DnNodeNo[i] = e.dnNo;
    net.Item[i].Flow = e.flow;
  }
  net.Comp.NumFlowItems = 4;
  net.Comp.NumCompNodes = 4;
  net.Comp.NumUnknown = 2;
  net.Sol.PsiPerFt = 0.5;
  net.Sol.DatumElev = 10;
  const char* names[] = {"N1", "N2", "IN", "OUT"};
  const double elev[] = {10, 20, 10, 30};
  // Gauge pressures 50.27, 40.19, 60 and -3.45 psig.
  const double press[] = {50.27, 45.19, 60, 6.55};
  const double err[] = {0.00123, -0.5, 7.25, -2};
  for (int n = 1; n <= 4; ++n) {
    net.Comp.NodeTab[n] = names[n - 1];
    net.Node[n].NodeElev = elev[n - 1];
    net.Sol.NodePress[n] = press[n - 1];
    net.Sol.FlowErr[n] = err[n - 1];
  }
}

void FillPipes(Network& net, int count) {
  net.NumEquip = static_cast<Int16>(count);
  for (int i = 1; i <= count; ++i) {
    net.Equip[i].EName = "P" + std::to_string(100 + i).substr(1);
    net.Equip[i].EType = kPipe;
    net.Item[i].Flow = i;
  }
}

class ResultsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowLayer& w = con.win();
    w.SetCurrentAttr(ColorAttr(7, 1));
    w.Locate(1, 1);
    w.Init();
    InitMenus(st.menus, w.VideoMode());
  }

  // Runs a screen until the script runs out; false if it returned first.
  static bool RunsOutOfKeys(const std::function<void()>& screen) {
    try {
      screen();
    } catch (const ScriptEnded&) {
      return true;
    }
    return false;
  }

  HeadlessTerminal term;
  Console con{term};
  ProgramState st;
};

// ---------------------------------------------------------------------------
// Listings

TEST_F(ResultsScreenTest, EquipmentListingsShowRoundedValuesAndTheDifferenceOfTheShownPressures) {
  FillSolvedNetwork(st.net);
  struct Case {
    Int16 type;
    std::string title;
    std::vector<std::string> rows;
  };
  // P1 runs from 50.27 to 40.19 psig: shown 50.2 and 40.1, so its drop reads
  // 10.1 (not the 10.08 of the unrounded pressures). A pump's difference is
  // the rise downstream minus upstream.
  const Case cases[] = {
      {kPipe,
       " [ PIPING RESULTS ] ",
       {Row({{5, "P1"}, {15, " 12.3"}, {27, "N1"}, {35, " 50.2"}, {47, "N2"}, {55, " 40.1"}, {66, " 10.1"}}),
        Row({{5, "P2"}, {15, "-12.4"}, {27, "N2"}, {35, " 40.1"}, {47, "OUT"}, {55, "-3.5"}, {66, " 43.6"}})}},
      {kValve,
       " [ VALVE RESULTS ] ",
       {Row({{5, "V1"}, {15, " 100"}, {27, "N1"}, {35, " 50.2"}, {47, "OUT"}, {55, "-3.5"}, {66, " 53.7"}})}},
      {kPump,
       " [ PUMP RESULTS ] ",
       {Row({{5, "PU1"}, {15, " 250"}, {27, "N2"}, {35, " 40.1"}, {47, "N1"}, {55, " 50.2"}, {66, " 10.1"}})}},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ASSERT_TRUE(RunsOutOfKeys([&] { ShowEquipmentResults(cn, st.net, c.type); })) << c.type;
    const Screen& s = t.screen();
    EXPECT_EQ(s.Text(5, CentredCol(c.title), c.title.size()), c.title) << c.type;
    EXPECT_EQ(WindowRow(s, 1),
              Row({{5, "EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP"}}));
    EXPECT_EQ(WindowRow(s, 2), Row({{5, std::string(69, '-')}}));
    for (std::size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(WindowRow(s, 3 + k), c.rows[k]) << c.type;
    EXPECT_EQ(WindowRow(s, 3 + c.rows.size()), std::string(78, ' ')) << c.type;
  }
}

TEST_F(ResultsScreenTest, ListingWindowFrameColoursAndPrompt) {
  FillSolvedNetwork(st.net);
  const Screen before = con.screen();
  term.Push({HeadlessTerminal::kSnapshot, ' '});
  ShowEquipmentResults(con, st.net, kPipe);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  // Rows 5..24, full width, double-line frame in white on green.
  EXPECT_EQ(s.At(5, 1).ch, 201);
  EXPECT_EQ(s.At(5, 80).ch, 187);
  EXPECT_EQ(s.At(24, 1).ch, 200);
  EXPECT_EQ(s.At(24, 80).ch, 188);
  EXPECT_EQ(s.At(12, 1).ch, 186);
  EXPECT_EQ(s.At(12, 1).attr, ColorAttr(15, 2));
  // Title in the body colour, window level 1 at the bottom right.
  const std::string title = " [ PIPING RESULTS ] ";
  EXPECT_EQ(s.At(5, CentredCol(title)).attr, ColorAttr(15, 1));
  EXPECT_EQ(s.Text(24, 77, 2), " 1");
  EXPECT_EQ(s.At(24, 77).attr, ColorAttr(15, 2));
  // Heading, rule and rows in bright white on blue.
  for (int col : {6, 16, 36, 67}) {
    EXPECT_EQ(s.At(6, col).attr, ColorAttr(15, 1)) << col;
    EXPECT_EQ(s.At(8, col).attr, ColorAttr(15, 1)) << col;
  }
  const std::string prompt = " Press Any Key to Continue ";
  EXPECT_EQ(s.Text(24, CentredCol(prompt), prompt.size()), prompt);
  EXPECT_EQ(s.At(24, CentredCol(prompt)).attr, ColorAttr(14, 1));
  // The key closes the window and leaves the screen as it was.
  EXPECT_EQ(con.screen(), before);
}

TEST_F(ResultsScreenTest, InletOutletListing) {
  FillSolvedNetwork(st.net);
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowInOutResults(con, st.net); }));
  const Screen& s = term.screen();
  const std::string title = " INLET/OUTLET RESULTS DISPLAY ";
  EXPECT_EQ(s.Text(5, CentredCol(title), title.size()), title);
  EXPECT_EQ(WindowRow(s, 1), Row({{20, "I/O Name    FLOWRATE    DnNode  Pressure"}}));
  EXPECT_EQ(WindowRow(s, 2), Row({{20, std::string(40, '-')}}));
  EXPECT_EQ(WindowRow(s, 3), Row({{20, "IN"}, {31, "-112.4"}, {46, "IN"}, {53, " 60"}}));
  EXPECT_EQ(WindowRow(s, 4), Row({{20, "OUT"}, {31, " 87.6"}, {46, "OUT"}, {53, "-3.5"}}));
  EXPECT_EQ(WindowRow(s, 5), std::string(78, ' '));
}

TEST_F(ResultsScreenTest, NodeListingShiftsFixedNodesAndShowsNoErrorForThem) {
  FillSolvedNetwork(st.net);
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowNodeResults(con, st.net); }));
  const Screen& s = term.screen();
  const std::string title = " NODE NET FLOWRATE DISPLAY ";
  EXPECT_EQ(s.Text(5, CentredCol(title), title.size()), title);
  EXPECT_EQ(WindowRow(s, 1), Row({{10, "Node Name    Pressure          Flowrate Error"}}));
  EXPECT_EQ(WindowRow(s, 2), Row({{10, std::string(64, '-')}}));
  // Solved nodes: error unrounded. Fixed nodes: pressure two columns right,
  // error 0 whatever FlowErr holds.
  EXPECT_EQ(WindowRow(s, 3), Row({{10, "N1"}, {23, " 50.2"}, {40, " .00123"}}));
  EXPECT_EQ(WindowRow(s, 4), Row({{10, "N2"}, {23, " 40.1"}, {40, "-.5"}}));
  EXPECT_EQ(WindowRow(s, 5), Row({{10, "IN"}, {25, " 60"}, {40, " 0"}}));
  EXPECT_EQ(WindowRow(s, 6), Row({{10, "OUT"}, {25, "-3.5"}, {40, " 0"}}));
  EXPECT_EQ(WindowRow(s, 7), std::string(78, ' '));
}

// Flows and pressures rounded down to one decimal, written as that decimal:
// 87.6 has no exact binary form and must not come out as 87.59999999999999.
TEST_F(ResultsScreenTest, RoundedValuesReadAsOneDecimal) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {12.34, " 12.3"}, {-12.34, "-12.4"}, {87.66, " 87.6"}, {0.55, " .5"},  {-0.05, "-.1"},
      {0.04, " 0"},     {-3.45, "-3.5"},   {100, " 100"},    {-0.0, " 0"},   {1e20, " 1E+020"},
  };
  Network& net = st.net;
  FillPipes(net, static_cast<int>(std::size(cases)));
  net.Sol.PsiPerFt = 0;
  for (int i = 1; i <= net.NumEquip; ++i) {
    net.Item[i].Flow = cases[i - 1].value;
    // Up end at node i with this gauge pressure, down end at node 0 (0 psig).
    net.Comp.UpNodeNo[i] = static_cast<Int16>(i);
    net.Sol.NodePress[i] = cases[i - 1].value;
  }
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowEquipmentResults(con, net, kPipe); }));
  const Screen& s = term.screen();
  for (int i = 1; i <= net.NumEquip; ++i) {
    const std::string& want = cases[i - 1].text;
    const double v = cases[i - 1].value;
    EXPECT_EQ(s.Text(7 + i, 16, 12), want + std::string(12 - want.size(), ' ')) << v;
    EXPECT_EQ(s.Text(7 + i, 36, 12), want + std::string(12 - want.size(), ' ')) << v;
    EXPECT_EQ(s.Text(7 + i, 67, want.size()), want) << v;  // drop to 0 psig
  }
}

// Before any compilation every listing shows only its heading and rule.
TEST_F(ResultsScreenTest, EmptyListingsShowHeadingRuleAndPrompt) {
  struct Case {
    std::function<void(Console&, const Network&)> show;
    int col;
    std::string heading;
    int rule;
  };
  const std::string equip = "EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP";
  const Case cases[] = {
      {[](Console& c, const Network& n) { ShowEquipmentResults(c, n, kPipe); }, 5, equip, 69},
      {[](Console& c, const Network& n) { ShowEquipmentResults(c, n, kPump); }, 5, equip, 69},
      {ShowInOutResults, 20, "I/O Name    FLOWRATE    DnNode  Pressure", 40},
      {ShowNodeResults, 10, "Node Name    Pressure          Flowrate Error", 64},
  };
  // Equipment present but of other types must not appear either.
  st.net.NumEquip = 1;
  st.net.Equip[1].EName = "V9";
  st.net.Equip[1].EType = kValve;
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ASSERT_TRUE(RunsOutOfKeys([&] { c.show(cn, st.net); })) << c.heading;
    const Screen& s = t.screen();
    EXPECT_EQ(WindowRow(s, 1), Row({{c.col, c.heading}}));
    EXPECT_EQ(WindowRow(s, 2), Row({{c.col, std::string(c.rule, '-')}}));
    EXPECT_EQ(WindowRow(s, 3), std::string(78, ' ')) << c.heading;
    EXPECT_NE(s.RowText(24).find(" Press Any Key to Continue "), std::string::npos);
  }
}

TEST_F(ResultsScreenTest, PagesHoldSixteenRows) {
  for (int count : {16, 17}) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    Network& net = st.net;
    FillPipes(net, count);
    t.Push(HeadlessTerminal::kSnapshot);
    if (count > 16) t.Push({' ', HeadlessTerminal::kSnapshot});
    ASSERT_TRUE(RunsOutOfKeys([&] { ShowEquipmentResults(cn, net, kPipe); })) << count;
    const Screen& first = t.snapshots()[0];
    EXPECT_EQ(WindowRow(first, 1, 16), "    EName    Flo");
    for (int r = 1; r <= 16; ++r) EXPECT_EQ(first.Text(7 + r, 6, 3), net.Equip[r].EName) << count << " " << r;
    const bool prompted = first.RowText(24).find("Press Any Key") != std::string::npos;
    if (count == 16) {
      // One page: the first wait is already the final one.
      EXPECT_TRUE(prompted);
      EXPECT_EQ(t.snapshots().size(), 1u);
      continue;
    }
    // The 17th row waits without a prompt, then starts a cleared page with
    // the continuation heading.
    EXPECT_FALSE(prompted);
    ASSERT_EQ(t.snapshots().size(), 2u);
    const Screen& second = t.snapshots()[1];
    EXPECT_EQ(WindowRow(second, 1),
              Row({{5, "EName    FLOWRATE    UpNode  Pressure    DnNode  Pressure    DeltaP"}}));
    EXPECT_EQ(WindowRow(second, 2), Row({{5, std::string(69, '-')}}));
    EXPECT_EQ(second.Text(8, 6, 3), "P17");
    EXPECT_EQ(second.Text(8, 16, 3), " 17");
    for (int r = 4; r <= 18; ++r) EXPECT_EQ(WindowRow(second, r), std::string(78, ' ')) << r;
    EXPECT_NE(second.RowText(24).find(" Press Any Key to Continue "), std::string::npos);
  }
}

TEST_F(ResultsScreenTest, NodeListingRepeatsItsHeadingOnTheNextPage) {
  Network& net = st.net;
  net.Comp.NumCompNodes = 18;
  net.Comp.NumUnknown = 17;
  for (int n = 1; n <= 18; ++n) net.Comp.NodeTab[n] = "J" + std::to_string(n);
  term.Push({' ', HeadlessTerminal::kSnapshot});
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowNodeResults(con, net); }));
  const Screen& s = term.snapshots()[0];
  EXPECT_EQ(WindowRow(s, 1), Row({{10, "Node Name    Pressure          Flowrate Error"}}));
  EXPECT_EQ(WindowRow(s, 3), Row({{10, "J17"}, {23, " 0"}, {40, " 0"}}));
  EXPECT_EQ(WindowRow(s, 4), Row({{10, "J18"}, {25, " 0"}, {40, " 0"}}));
}

// A name loaded from a file may be far longer than the window; it is cut at
// the interior so the frame stays intact.
TEST_F(ResultsScreenTest, OverlongTextsStopAtTheFrame) {
  Network& net = st.net;
  FillPipes(net, 1);
  net.Equip[1].EName = std::string(120, 'A');
  net.Equip[1].DnNode = std::string(60, 'B');
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowEquipmentResults(con, net, kPipe); }));
  const Screen& s = term.screen();
  EXPECT_EQ(s.Text(8, 6, 10), std::string(10, 'A'));
  EXPECT_EQ(s.Text(8, 48, 7), std::string(7, 'B'));
  EXPECT_EQ(s.At(8, 79).ch, 'B');
  EXPECT_EQ(s.At(8, 80).ch, 186);
  EXPECT_EQ(s.At(8, 80).attr, ColorAttr(15, 2));
}

// ---------------------------------------------------------------------------
// Output device prompt

TEST_F(ResultsScreenTest, DevicePromptLayout) {
  st.OutputDeviceText = "P";
  const Screen before = con.screen();
  term.Push({HeadlessTerminal::kSnapshot, kEnter});
  EXPECT_EQ(SelectOutputDevice(con, st), Next::PrintResults);
  const Screen& s = term.snapshots()[0];
  // Rows 5..14, columns 1..40, double-vertical frame.
  EXPECT_EQ(s.At(5, 1).ch, 214);
  EXPECT_EQ(s.At(14, 40).ch, 189);
  EXPECT_EQ(s.At(5, 1).attr, ColorAttr(15, 2));
  const std::string title = " DISPLAY / PRINT RESULTS ";
  EXPECT_EQ(s.Text(5, CentredCol(title, 40), title.size()), title);
  EXPECT_EQ(s.At(5, CentredCol(title, 40)).attr, ColorAttr(15, 1));
  EXPECT_EQ(s.Text(14, 37, 2), " 1");
  EXPECT_EQ(s.Text(7, 3, 20), "Select Output Device");
  EXPECT_EQ(s.Text(8, 3, 22), "Video or Printer [V/P]");
  // The field at row 8, column 30 starts with the remembered answer.
  EXPECT_EQ(s.At(8, 30).ch, 'P');
  EXPECT_EQ(s.At(8, 30).attr, ColorAttr(1, 7));
  EXPECT_EQ(con.screen(), before);
}

TEST_F(ResultsScreenTest, DevicePromptAnswers) {
  struct Case {
    std::string remembered;
    std::vector<int> keys;
    Next next;
    std::string kept;
    int beeps;
  };
  const Case cases[] = {
      {"", {'V', kEnter}, Next::ShowResultsMenu, "V", 0},
      {"", {'v', kEnter}, Next::ShowResultsMenu, "v", 0},
      {"", {'P', kEnter}, Next::PrintResults, "P", 0},
      {"", {'p', kEsc}, Next::PrintResults, "p", 0},
      {"", {kEnter}, Next::PrintResults, "", 0},
      {"", {kEsc}, Next::PrintResults, "", 0},
      // Up and Down only repeat the field.
      {"", {kUp, 'v', kDown, kEnter}, Next::ShowResultsMenu, "v", 0},
      // An invalid letter is cleared with a beep and the field asks again.
      {"", {'x', kEnter, 'V', kEnter}, Next::ShowResultsMenu, "V", 1},
      // Enter at once repeats the previous choice.
      {"V", {kEnter}, Next::ShowResultsMenu, "V", 0},
      {"v", {kEsc}, Next::ShowResultsMenu, "v", 0},
      // A held answer takes a new one only after Backspace.
      {"V", {'P', kEnter}, Next::ShowResultsMenu, "V", 1},
      {"V", {kBackspace, 'P', kEnter}, Next::PrintResults, "P", 0},
      {"V", {kBackspace, kEnter}, Next::PrintResults, "", 0},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    for (int k : c.keys) t.Push(k);
    st.OutputDeviceText = c.remembered;
    const std::string label = "'" + c.remembered + "' + " + std::to_string(c.keys.size()) + " keys";
    EXPECT_EQ(SelectOutputDevice(cn, st), c.next) << label;
    EXPECT_EQ(st.OutputDeviceText, c.kept) << label;
    EXPECT_EQ(t.beeps(), c.beeps) << label;
    EXPECT_TRUE(t.ScriptEmpty()) << label;
  }
}

// ---------------------------------------------------------------------------
// Results menu

TEST_F(ResultsScreenTest, ResultsMenuLayout) {
  ASSERT_TRUE(RunsOutOfKeys([&] { ShowResultsMenu(con, st); }));
  const Screen& s = term.screen();
  EXPECT_EQ(s.At(5, 1).ch, 214);
  const std::string title = " DATA LISTING OUTPUT MENU ";
  EXPECT_EQ(s.Text(5, CentredCol(title, 40), title.size()), title);
  EXPECT_EQ(s.Text(14, 37, 2), " 1");
  const char* items[] = {"List Pipe",         "Valve Listing",  "Pump Listing",  "Inlet/Outlet",
                         "Node Net Flowrate", "Continue Solution", "Results Print", "Go to Main Menu"};
  // 18-character items centred in the 40-column window: column 1 + 20 - 9.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Text(6 + i, 12, std::string(items[i]).size()), items[i]);
  EXPECT_EQ(s.At(6, 2).attr, ColorAttr(1, 7));
}

TEST_F(ResultsScreenTest, ResultsMenuLeavesForSolverPrinterOrMainMenu) {
  struct Case {
    std::vector<int> keys;
    Next next;
  };
  const Case cases[] = {
      {{'c'}, Next::SolveNetwork},
      {{'r'}, Next::PrintResults},
      {{'g'}, Next::MainMenu},
      {{kEsc}, Next::MainMenu},
      {{kUp, kEnter}, Next::MainMenu},
      {{kDown, kDown, kDown, kDown, kDown, kEnter}, Next::SolveNetwork},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    const Screen before = cn.screen();
    for (int k : c.keys) t.Push(k);
    st.menus.state.current = 1;
    EXPECT_EQ(ShowResultsMenu(cn, st), c.next) << c.keys.size() << " keys, first " << c.keys[0];
    EXPECT_EQ(cn.screen(), before);
  }
}

TEST_F(ResultsScreenTest, EachListingReturnsToTheMenuOnItsOwnItem) {
  FillSolvedNetwork(st.net);
  struct Case {
    int letter;
    std::string title;
    int item;
  };
  const Case cases[] = {
      {'l', " [ PIPING RESULTS ] ", 1},          {'v', " [ VALVE RESULTS ] ", 2},
      {'p', " [ PUMP RESULTS ] ", 3},            {'i', " INLET/OUTLET RESULTS DISPLAY ", 4},
      {'n', " NODE NET FLOWRATE DISPLAY ", 5},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    t.Push({c.letter, HeadlessTerminal::kSnapshot, ' ', HeadlessTerminal::kSnapshot, 'g'});
    EXPECT_EQ(ShowResultsMenu(cn, st), Next::MainMenu) << c.title;
    ASSERT_EQ(t.snapshots().size(), 2u);
    EXPECT_EQ(t.snapshots()[0].Text(5, CentredCol(c.title), c.title.size()), c.title);
    // The menu comes back with the bar on the item that led to the listing.
    const Screen& menu = t.snapshots()[1];
    EXPECT_EQ(menu.At(5 + c.item, 2).attr, ColorAttr(1, 7)) << c.title;
    EXPECT_NE(menu.At(5 + (c.item % 8) + 1, 2).attr, ColorAttr(1, 7)) << c.title;
  }
}

// The whole way from the main menu: "Results Print", V, the node listing and
// back to the main menu.
TEST_F(ResultsScreenTest, ReachedFromTheMainMenu) {
  HeadlessTerminal t;
  t.Push({' ', 'r', 'v', kEnter, HeadlessTerminal::kSnapshot, 'n', HeadlessTerminal::kSnapshot, ' ',
          'g', HeadlessTerminal::kSnapshot});
  try {
    RunProgram(t);
  } catch (const ScriptEnded&) {
  }
  ASSERT_EQ(t.snapshots().size(), 3u);
  EXPECT_NE(t.snapshots()[0].RowText(5).find(" DATA LISTING OUTPUT MENU "), std::string::npos);
  EXPECT_NE(t.snapshots()[1].RowText(5).find(" NODE NET FLOWRATE DISPLAY "), std::string::npos);
  EXPECT_NE(t.snapshots()[2].RowText(5).find(" MAIN MENU "), std::string::npos);
}

// "Continue Solution" leaves the results menu with the shared position 6,
// past the solution menu's four items. That menu used to return at once as
// Esc, which means Exit: the user landed on the main menu having seen
// nothing. It now opens on "Display Solution", and choosing it shows the
// results again.
TEST_F(ResultsScreenTest, ContinueSolutionReachesDisplaySolution) {
  HeadlessTerminal t;
  auto idle = [&t] {
    for (int i = 0; i < 200; ++i) t.Push(kNoKey);
  };
  t.Push({' ', 'c', ' ', 's'});  // compile, then solve
  t.Type("0.1\r");
  idle();
  t.Push({'d', 'v', kEnter, 'c', kEnter});  // the tolerance prompt again: kept
  idle();
  t.Push(HeadlessTerminal::kSnapshot);
  t.Push({kEnter, 'v', kEnter, HeadlessTerminal::kSnapshot});
  try {
    RunProgram(t, [](Console&, ProgramState& st) {
      st.net = *testing::NetBuilder()
                    .InOut("IN", "A", 60)
                    .Pipe("P1", "A", "N1", 4, 300)
                    .Pipe("P2", "N1", "B", 3, 200)
                    .InOut("OUT", "B", 10)
                    .Node("A").Node("N1", 0, 50).Node("B")
                    .Compiled();
    });
  } catch (const ScriptEnded&) {
  }
  ASSERT_EQ(t.snapshots().size(), 2u);
  const Screen& menu = t.snapshots()[0];
  EXPECT_NE(menu.RowText(5).find(" SOLVING MODEL "), std::string::npos);
  EXPECT_NE(menu.RowText(11).find("Display Solution"), std::string::npos);
  EXPECT_EQ(menu.At(11, 5).attr, ColorAttr(1, 7));  // lit: Enter chooses it
  EXPECT_NE(t.snapshots()[1].RowText(5).find(" DATA LISTING OUTPUT MENU "), std::string::npos);
}

}  // namespace
}  // namespace kalvo
