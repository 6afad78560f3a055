// The printed reports as the user meets them: the output titles screen, the
// print window, printing to KALVO.PRN, and printer faults that end in the
// program error window and the main menu with the network kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "screens/program.h"
#include "screens/screens.h"
#include "core/errors.h"
#include "screens/print_screen.h"
#include "host/file_printer.h"
#include "report/printer.h"
#include "report/report.h"
#include "support/report_networks.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"
#include "support/files.h"

namespace kalvo {
namespace {

using testing::ReadFile;

namespace fs = std::filesystem;

constexpr int kSnap = HeadlessTerminal::kSnapshot;

bool RowHas(const Screen& s, int row, const std::string& text) {
  return s.RowText(row).find(text) != std::string::npos;
}

std::string Listing(void (*report)(PrintOutput&, const Network&, const OutputTitles&),
                    const Network& net, const OutputTitles& titles) {
  MemoryPrinter printer;
  PrintOutput out(printer);
  report(out, net, titles);
  return printer.data();
}

// What the network holds, as far as any report shows it.
std::string Digest(const ProgramState& st) {
  return Listing(WriteDataListing, st.net, st.titles) + Listing(WriteResultsListing, st.net, st.titles) +
         std::to_string(st.net.NotCompiled);
}

// Runs in a directory of its own, so KALVO.PRN is the test's.
class PrintScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowLayer& w = con.win();
    w.SetCurrentAttr(ColorAttr(7, 1));
    w.Locate(1, 1);
    w.Init();
    InitMenus(st.menus, w.VideoMode());
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("kalvo_print_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  HeadlessTerminal term;
  Console con{term};
  ProgramState st;
  fs::path home_, dir_;
};

// ---- Output titles ----------------------------------------------------------

TEST_F(PrintScreenTest, TitlesWindowLayout) {
  st.titles = {"ENG", "PROJ", "NET", "OTHER"};
  term.Push({kSnap, kEsc});
  const Screen before = con.screen();
  EditOutputTitles(con, st.titles);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  // Rows 5..14, columns 1..40, double-line frame in white on green.
  EXPECT_EQ(s.At(5, 1).ch, 201);
  EXPECT_EQ(s.At(14, 40).ch, 188);
  EXPECT_EQ(s.At(9, 1).attr, ColorAttr(15, 2));
  EXPECT_TRUE(RowHas(s, 5, " Output Titles "));
  EXPECT_TRUE(RowHas(s, 14, " Press [ESC] to Continue "));
  const int titleCol = static_cast<int>(s.RowText(5).find(" Output Titles ")) + 1;
  EXPECT_EQ(s.At(5, titleCol).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(14, 37, 2), " 1");
  const std::string labels[] = {"Engineer", "Project", "Network Title", "Other"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(s.Text(7 + n, 3, static_cast<int>(labels[n].size())), labels[n]);
  // Every field shows its title from the start, 20 cells from screen column
  // 20: the titles are kept from the last report and printed as they stand.
  EXPECT_EQ(s.Text(7, 20, 20), "ENG" + std::string(17, ' '));
  EXPECT_EQ(s.Text(8, 20, 20), "PROJ" + std::string(16, ' '));
  EXPECT_EQ(s.Text(10, 20, 20), "OTHER" + std::string(15, ' '));
  EXPECT_EQ(s.At(7, 20).attr, ColorAttr(1, 7));  // being edited
  EXPECT_EQ(s.At(8, 20).attr, ColorAttr(7, 1));
  // Esc at once changes nothing and restores the screen.
  EXPECT_EQ(st.titles.TitleEngineer, "ENG");
  EXPECT_EQ(st.titles.TitleOther, "OTHER");
  EXPECT_EQ(con.screen(), before);
}

TEST_F(PrintScreenTest, TitlesFieldMovement) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    OutputTitles expected;
  };
  const Case cases[] = {
      {"Esc at once", {kEsc}, {"E", "P", "N", "O"}},
      {"Down and Enter move on", {'1', kDown, '2', kEnter, '3', kEsc}, {"E1", "P2", "N3", "O"}},
      {"Up on the first field goes to Other", {kUp, 'x', kEsc}, {"E", "P", "N", "Ox"}},
      {"Enter on Other returns to Engineer",
       {kEnter, kEnter, kEnter, 'o', kEnter, 'e', kEsc}, {"Ee", "P", "N", "Oo"}},
      {"Down on Other returns to Engineer", {kUp, kDown, 'e', kEsc}, {"Ee", "P", "N", "O"}},
      {"PgUp and PgDn stay on the field", {'a', kPgUp, 'b', kPgDn, 'c', kEsc}, {"Eabc", "P", "N", "O"}},
      {"a title cleared to empty", {kDown, kBackspace, kEsc}, {"E", "", "N", "O"}},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    OutputTitles titles{"E", "P", "N", "O"};
    for (int k : c.keys) t.Push(k);
    EditOutputTitles(cn, titles);
    EXPECT_EQ(titles.TitleEngineer, c.expected.TitleEngineer) << c.what;
    EXPECT_EQ(titles.TitleProject, c.expected.TitleProject) << c.what;
    EXPECT_EQ(titles.TitleNetwork, c.expected.TitleNetwork) << c.what;
    EXPECT_EQ(titles.TitleOther, c.expected.TitleOther) << c.what;
    EXPECT_EQ(cn.win().Depth(), 0) << c.what;
  }
}

TEST_F(PrintScreenTest, TitlesAreKeptForTheNextReportAndAClearedOneIsNotPrinted) {
  st.net = testnet::SmallNetwork();
  MemoryPrinter first, second;
  term.Push({kDown, 'P', '7', kEsc, ' '});
  PrintDataListing(con, st, first);
  EXPECT_NE(first.data().find("PROJECT TITLE:      P7\r\n"), std::string::npos);
  // The second report starts from the titles left by the first; clearing the
  // project title drops its header line.
  term.Push({kDown, kBackspace, kBackspace, kEsc, ' '});
  PrintDataListing(con, st, second);
  EXPECT_EQ(st.titles.TitleProject, "");
  EXPECT_EQ(second.data().find("PROJECT TITLE:"), std::string::npos);
  EXPECT_EQ(second.data(), Listing(WriteDataListing, st.net, st.titles));
}

// ---- Print window and printing -------------------------------------------

// Records what the screen shows when the first byte reaches the printer.
class WatchingPrinter : public MemoryPrinter {
 public:
  explicit WatchingPrinter(Console& con) : con_(con) {}
  void Write(std::string_view bytes) override {
    if (data().empty()) seen_ = con_.screen();
    MemoryPrinter::Write(bytes);
  }
  Screen seen_;

 private:
  Console& con_;
};

TEST_F(PrintScreenTest, PrintWindowWaitsForTheKeyThenShowsPrinting) {
  st.net = testnet::SmallNetwork();
  WatchingPrinter printer(con);
  const Screen before = con.screen();
  term.Push({kEsc, kSnap, ' '});
  EXPECT_EQ(PrintResults(con, st, printer), Next::MainMenu);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  EXPECT_EQ(s.At(5, 1).ch, 214);  // double vertical frame
  EXPECT_TRUE(RowHas(s, 5, " PRINT WINDOW "));
  EXPECT_TRUE(RowHas(s, 7, "HIT ANY KEY WHEN PRINTER"));
  EXPECT_TRUE(RowHas(s, 8, "HAS BEEN SET TO TOP OF PAGE"));
  // While printing: the cleared window says so.
  EXPECT_TRUE(RowHas(printer.seen_, 7, "PLEASE WAIT"));
  EXPECT_TRUE(RowHas(printer.seen_, 9, "PRINTING..."));
  EXPECT_FALSE(RowHas(printer.seen_, 8, "HAS BEEN SET"));
  // The whole listing went to the printer and the screen is as it was.
  EXPECT_EQ(printer.data(), Listing(WriteResultsListing, st.net, st.titles));
  EXPECT_EQ(con.win().Depth(), 0);
  EXPECT_EQ(con.screen(), before);
}

TEST_F(PrintScreenTest, ReportsAreAppendedToKalvoPrn) {
  st.net = testnet::SmallNetwork();
  st.titles = testnet::SmallTitles();
  term.Push({kEsc, ' ', kEsc, ' '});
  PrintDataListing(con, st);
  EXPECT_EQ(PrintResults(con, st), Next::MainMenu);
  EXPECT_EQ(ReadFile(dir_ / "KALVO.PRN"),
            Listing(WriteDataListing, st.net, st.titles) + Listing(WriteResultsListing, st.net, st.titles));
}

// ---- Printer faults --------------------------------------------------------

TEST_F(PrintScreenTest, FaultShowsTheErrorWindowAndKeepsTheNetwork) {
  struct Case {
    bool results;
    std::size_t failAt;
    Int16 number;
  };
  const std::size_t dataSize = Listing(WriteDataListing, testnet::LongNetwork(), testnet::LongTitles()).size();
  const Case cases[] = {
      {false, 0, kErrOutOfPaper},          // the first byte
      {false, 30, kErrDeviceIO},           // inside the page header
      {false, 2000, kErrDeviceTimeout},    // inside the pipe section
      {false, 6000, kErrOutOfPaper},       // after a page break
      {false, dataSize - 1, kErrDeviceIO},  // the closing form feed line
      {false, dataSize, kErrOutOfPaper},   // all printed, the printer fails at the end
      {true, 0, kErrDeviceIO},
      {true, 4000, kErrOutOfPaper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.results ? "results" : "data") << " at byte " << c.failAt
                                    << ", error " << c.number);
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ProgramState state;
    state.net = testnet::LongNetwork();
    state.titles = testnet::LongTitles();
    state.net.NotCompiled = 0;
    const std::string digest = Digest(state);
    const Screen before = cn.screen();

    MemoryPrinter paper;
    FaultyPrinter printer(paper, c.failAt, c.number);
    t.Push({kEsc, ' ', kSnap, ' '});
    if (c.results) {
      EXPECT_EQ(PrintResults(cn, state, printer), Next::MainMenu);
    } else {
      PrintDataListing(cn, state, printer);
    }
    ASSERT_EQ(t.snapshots().size(), 1u);
    const Screen& s = t.snapshots()[0];
    EXPECT_TRUE(RowHas(s, 5, "Program Error Window"));
    EXPECT_TRUE(RowHas(s, 6, "An Error of Type " + NumText(c.number)));
    // The print window is still under the error window.
    EXPECT_EQ(s.At(5, 1).ch, 214);
    // After the key: nothing more printed, every window closed, the
    // network and titles as they were.
    EXPECT_TRUE(t.ScriptEmpty());
    const std::string full = Listing(c.results ? WriteResultsListing : WriteDataListing, state.net,
                                     state.titles);
    EXPECT_EQ(paper.data(), full.substr(0, c.failAt));
    EXPECT_EQ(cn.win().Depth(), 0);
    EXPECT_EQ(cn.screen(), before);
    EXPECT_EQ(Digest(state), digest);
  }
}

TEST_F(PrintScreenTest, FilePrinterFaultsReachTheErrorWindow) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    Int16 number;
  };
  const Case cases[] = {
      {"KALVO.PRN cannot be written", [] { fs::create_directory("KALVO.PRN"); }, kErrDeviceIO},
      {"the disk is full", [] { fs::create_symlink("/dev/full", "KALVO.PRN"); }, kErrOutOfPaper},
  };
  for (const Case& c : cases) {
    if (c.number == kErrOutOfPaper && !fs::exists("/dev/full")) continue;
    fs::remove_all("KALVO.PRN");
    c.prepare();
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ProgramState state;
    state.net = testnet::SmallNetwork();
    t.Push({kEsc, ' ', kSnap, ' '});
    PrintDataListing(cn, state);
    ASSERT_EQ(t.snapshots().size(), 1u) << c.what;
    EXPECT_TRUE(RowHas(t.snapshots()[0], 6, "An Error of Type " + NumText(c.number))) << c.what;
    EXPECT_EQ(cn.win().Depth(), 0) << c.what;
    EXPECT_EQ(state.net.NumEquip, 6) << c.what;
  }
  fs::remove_all("KALVO.PRN");
}

// ---- From the main menu ------------------------------------------------------

TEST_F(PrintScreenTest, FromTheMainMenuBackToTheMainMenu) {
  // Print Data, then Results Print with an empty device answer (the printer).
  term.Push({' ', 'P', kEsc, ' ', kSnap, 'R', kEnter, kEsc, ' ', kSnap});
  try {
    RunProgram(term);
  } catch (const ScriptEnded&) {
  }
  ASSERT_EQ(term.snapshots().size(), 2u);
  for (const Screen& s : term.snapshots()) EXPECT_TRUE(RowHas(s, 5, " MAIN MENU "));
  const std::string prn = ReadFile(dir_ / "KALVO.PRN");
  EXPECT_EQ(prn, Listing(WriteDataListing, {}, {}) + Listing(WriteResultsListing, {}, {}));
}

TEST_F(PrintScreenTest, PrinterFaultFromTheMainMenuDoesNotRestart) {
  fs::create_directory("KALVO.PRN");
  term.Push({' ', 'P', kEsc, ' ', kSnap, ' ', kSnap});
  try {
    RunProgram(term);
  } catch (const ScriptEnded&) {
  }
  ASSERT_EQ(term.snapshots().size(), 2u);
  EXPECT_TRUE(RowHas(term.snapshots()[0], 5, "Program Error Window"));
  EXPECT_TRUE(RowHas(term.snapshots()[0], 6, "An Error of Type " + NumText(kErrDeviceIO)));
  // The main menu again, not the title screen of a restart.
  EXPECT_TRUE(RowHas(term.snapshots()[1], 5, " MAIN MENU "));
}

}  // namespace
}  // namespace kalvo
