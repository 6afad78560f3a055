// The printed data and results listings as the printer receives them: golden
// files byte for byte, the page header, the page breaks and the row layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "report/printer.h"
#include "report/report.h"
#include "support/report_networks.h"

namespace kalvo {
namespace {

using testnet::AddEquip;
using testnet::AddNode;

using ReportFn = std::function<void(PrintOutput&, const Network&, const OutputTitles&)>;

std::string Print(const ReportFn& report, const Network& net, const OutputTitles& titles) {
  MemoryPrinter printer;
  PrintOutput out(printer);
  report(out, net, titles);
  return printer.data();
}

std::string DataListing(const Network& net, const OutputTitles& titles = {}) {
  return Print(WriteDataListing, net, titles);
}

std::string ResultsListing(const Network& net, const OutputTitles& titles = {}) {
  return Print(WriteResultsListing, net, titles);
}

// The printed lines without their CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The pages of a report: the text between form feed lines.
std::vector<std::string> Pages(const std::string& text) {
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\f\r\n", start)) != std::string::npos; start = end + 3)
    pages.push_back(text.substr(start, end - start));
  pages.push_back(text.substr(start));
  return pages;
}

// A line of blanks with texts at print columns.
std::string At(std::initializer_list<std::pair<int, std::string>> items) {
  std::string line;
  for (const auto& [col, text] : items) {
    line.resize(static_cast<std::size_t>(col - 1), ' ');
    line += text;
  }
  return line;
}

// Whether the listing holds the line; on failure the message shows the
// listing.
testing::AssertionResult HasLine(const std::vector<std::string>& lines, const std::string& line) {
  if (std::find(lines.begin(), lines.end(), line) != lines.end()) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure();
  failure << "no line\n[" << line << "]\nin\n";
  for (const std::string& l : lines) failure << "[" << l << "]\n";
  return failure;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Golden files --------------------------------------------------------

struct GoldenCase {
  const char* file;
  Network (*network)();
  OutputTitles (*titles)();
  bool results;
};

TEST(ReportGolden, MatchesByteForByte) {
  const GoldenCase cases[] = {
      {"SMALL_DATA.PRN", testnet::SmallNetwork, testnet::SmallTitles, false},
      {"SMALL_RESULTS.PRN", testnet::SmallNetwork, testnet::SmallTitles, true},
      {"LONG_DATA.PRN", testnet::LongNetwork, testnet::LongTitles, false},
      {"LONG_RESULTS.PRN", testnet::LongNetwork, testnet::LongTitles, true},
  };
  const bool write = std::getenv("KALVO_WRITE_GOLDEN") != nullptr;
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Network net = c.network();
    const std::string actual =
        c.results ? ResultsListing(net, c.titles()) : DataListing(net, c.titles());
    const std::string golden = std::string(KALVO_SOURCE_DIR) + "/tests/golden/" + c.file;
    if (write) {
      // Writing the goldens is never a pass: the new files are to be read
      // and committed, then the test run again without the variable.
      std::ofstream(golden, std::ios::binary) << actual;
      ADD_FAILURE() << "wrote " << golden << " (KALVO_WRITE_GOLDEN is set)";
      continue;
    }
    const std::string expected = ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << "missing " << golden;
    if (actual == expected) continue;
    std::ofstream(std::string(KALVO_BINARY_DIR) + "/" + c.file, std::ios::binary) << actual;
    const auto a = Lines(actual), e = Lines(expected);
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i)
      ASSERT_EQ(a[i], e[i]) << "first difference on line " << i + 1;
    FAIL() << "line counts differ: " << a.size() << " printed, " << e.size() << " expected";
  }
}

// ---- Page header ----------------------------------------------------------

TEST(ReportHeader, ListsOnlyTheNonEmptyTitles) {
  struct Case {
    OutputTitles titles;
    std::vector<std::string> titleLines;
  };
  const std::string kEng = At({{20, "ENGINEER:"}, {40, "J. SMITH"}});
  const std::string kProj = At({{20, "PROJECT TITLE:"}, {40, "P7"}});
  const std::string kNet = At({{20, "NETWORK TITLE:"}, {40, "NORTH LOOP"}});
  const std::string kOther = At({{20, "OTHER TITLE:"}, {40, "12345678901234567890"}});
  const Case cases[] = {
      {{}, {}},                                                       // four lines
      {{"J. SMITH", "P7", "NORTH LOOP", "12345678901234567890"}, {kEng, kProj, kNet, kOther}},
      {{"J. SMITH", "", "NORTH LOOP", "12345678901234567890"}, {kEng, kNet, kOther}},
      {{"", "", "", "12345678901234567890"}, {kOther}},
  };
  for (const Case& c : cases) {
    for (bool results : {false, true}) {
      const auto lines = Lines(results ? ResultsListing({}, c.titles) : DataListing({}, c.titles));
      std::vector<std::string> expected = {At({{20, "KALVO, LIQUID PIPING NETWORK ANALYSIS"}}), ""};
      expected.insert(expected.end(), c.titleLines.begin(), c.titleLines.end());
      expected.insert(expected.end(), {"", ""});
      ASSERT_GE(lines.size(), expected.size() + 1);
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
      // The first section title follows the header directly.
      EXPECT_NE(lines[expected.size()].find(results ? "NODE FLOWRATE ERROR" : "LIQUID DATA"),
                std::string::npos);
    }
  }
}

TEST(ReportHeader, FirstPageHasNoFormFeedAndLaterPagesStartWithOne) {
  const std::string text = DataListing(testnet::LongNetwork(), testnet::LongTitles());
  EXPECT_EQ(text.rfind("                   KALVO, LIQUID", 0), 0u);
  const auto pages = Pages(text);
  ASSERT_GE(pages.size(), 3u);
  for (std::size_t p = 1; p + 1 < pages.size(); ++p)
    EXPECT_EQ(pages[p].rfind("                   KALVO, LIQUID PIPING NETWORK ANALYSIS\r\n\r\n", 0), 0u)
        << "page " << p + 1;
  // The report ends with its footer and a form feed line.
  EXPECT_EQ(pages.back(), "");
  EXPECT_NE(pages[pages.size() - 2].find(At({{10, kReportFooter}}) + "\r\n"), std::string::npos);
}

// ---- Data listing ----------------------------------------------------------

TEST(DataListing, LiquidSectionAlone) {
  Network net;
  net.Liquid.LiquidName = "WATER";
  net.Liquid.Density = 62.4;
  net.Liquid.Viscosity = 1.0027345;  // only " 1.002" fits the column
  const auto lines = Lines(DataListing(net));
  const std::vector<std::string> expected = {
      At({{20, "KALVO, LIQUID PIPING NETWORK ANALYSIS"}}),
      "",
      "",
      "",
      At({{34, "LIQUID DATA"}}),
      At({{34, "-----------"}}),
      "",
      At({{10, "LIQUID"}, {30, "DENSITY [LB/FT3]"}, {56, "VISCOSITY [CP]"}}),
      At({{10, std::string(64, '-')}}),
      At({{10, "WATER"}, {33, " 62.4 "}, {56, " 1.002"}}),
      "\n\n",
  };
  // No equipment and no nodes: nothing after the liquid section, not even the
  // footer or a form feed.
  EXPECT_EQ(lines, expected);
}

TEST(DataListing, EndsAfterTheEquipmentWhenThereAreNoNodes) {
  Network net = testnet::SmallNetwork();
  net.NumNodes = 0;
  const std::string text = DataListing(net);
  EXPECT_EQ(text.find('\f'), std::string::npos);
  EXPECT_EQ(text.find("KALVO -"), std::string::npos);
  const std::string tail = At({{25, "DRAIN"}, {34, "OUT"}, {46, " 0"}}) + "\r\n\n\n\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DataListing, RowsOfEachEquipmentType) {
  Network net;
  AddEquip(net, "P1", kPipe, "A", "B", 4, 100, 0.0000375);
  AddEquip(net, "V1", kValve, "B", "C", 123.456789);
  AddEquip(net, "PU1", kPump, "C", "D", 75, 70.5, 60, 42, 150);
  AddEquip(net, "IO1", kInOut, "", "D", -14.696);
  const auto lines = Lines(DataListing(net));
  auto has = [&](const std::string& line) { return HasLine(lines, line); };
  EXPECT_TRUE(has(At({{10, "P1"}, {20, "A"}, {30, "B"}, {40, " 4 "}, {50, " 100 "}, {62, " .00045"}})));
  EXPECT_TRUE(has(At({{10, "V1"}, {20, "B"}, {30, "C"}, {40, " 123.456"}})));
  EXPECT_TRUE(has(At({{10, "PU1"}, {18, "C"}, {26, "D"}, {34, " 75 "}, {42, " 70.5 "},
                      {50, " 60 "}, {59, " 42 "}, {70, " 150 "}})));
  EXPECT_TRUE(has(At({{25, "IO1"}, {34, "D"}, {46, "-14.696"}})));
  // The inlet/outlet underline ends in character 30.
  EXPECT_TRUE(has(At({{32, std::string(14, '-') + "\x1e"}})));
  EXPECT_TRUE(has(At({{10, "NAME"}, {18, "UpNode"}, {26, "DnNode"}, {34, "P(0%)"}, {42, "P(50%)"},
                      {50, "P(100%)"}, {58, " P(150%)"}, {68, "Rated Flow"}})));
}

// Where the data listing breaks pages. With no titles the first page leaves
// 47 lines after the liquid section; a section starts on a new page when at
// most 6 are left, and a row that uses the last line brings a new page and
// the heading again, even after the section's last row.
TEST(DataListing, PageBreaks) {
  struct Case {
    int pipes, valves, nodes;
    std::vector<std::string> pageStarts;  // first section line after each header
  };
  const Case cases[] = {
      {41, 0, 0, {"PIPE DATA"}},
      {42, 0, 0, {"PIPE DATA", "PIPE DATA"}},       // heading with no rows under it
      {32, 1, 0, {"PIPE DATA"}},                    // 7 lines left: valves follow
      {32, 2, 0, {"PIPE DATA", "VALVE DATA"}},      // the second valve takes the last line
      {33, 1, 0, {"PIPE DATA", "VALVE DATA"}},      // 6 lines left: new page first
      {0, 0, 41, {"NODE DATA"}},
      {0, 0, 42, {"NODE DATA", "NODE DATA"}},
      {0, 0, 43, {"NODE DATA", "NODE DATA"}},
      {32, 0, 1, {"PIPE DATA"}},                    // 7 lines left: nodes follow
      {33, 0, 1, {"PIPE DATA", "NODE DATA"}},       // 6 lines left
      {39, 0, 1, {"PIPE DATA", "NODE DATA"}},       // 0 lines left after the line feeds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pipes << " pipes, " << c.valves << " valves, " << c.nodes
                                    << " nodes");
    Network net;
    for (int i = 0; i < c.pipes; ++i) AddEquip(net, "P", kPipe, "A", "B", 1, 1, 0);
    for (int i = 0; i < c.valves; ++i) AddEquip(net, "V", kValve, "A", "B", 1);
    for (int i = 0; i < c.nodes; ++i) AddNode(net, "N", 0, 0);
    const auto pages = Pages(DataListing(net));
    std::vector<std::string> firsts;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const auto lines = Lines(pages[p]);
      const std::size_t at = p == 0 ? 11 : 4;  // after the header (and the liquid section)
      if (lines.size() <= at) continue;
      const std::string& l = lines[at];
      firsts.push_back(l.substr(std::min(l.find_first_not_of(' '), l.size())));
    }
    EXPECT_EQ(firsts, c.pageStarts);
  }
}

TEST(DataListing, BreakAfterTheLastRowRepeatsTheHeadingBeforeTheLineFeeds) {
  Network net;
  for (int i = 0; i < 42; ++i) AddEquip(net, "P", kPipe, "A", "B", 1, 1, 0);
  const auto pages = Pages(DataListing(net));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Lines(pages[1]), (std::vector<std::string>{
                                 At({{20, "KALVO, LIQUID PIPING NETWORK ANALYSIS"}}),
                                 "",
                                 "",
                                 "",
                                 At({{35, "PIPE DATA"}}),
                                 At({{35, "---------"}}),
                                 "",
                                 At({{10, "NAME"}, {20, "UpNode"}, {30, "DnNode"}, {38, "DIAM [in]"},
                                     {48, "LENGTH [ft]"}, {62, "REL. ROUGH."}}),
                                 At({{10, std::string(64, '-')}}),
                                 "\n\n",
                             }));
}

// ---- Results listing ---------------------------------------------------

std::vector<std::string> SectionTitles(const std::string& text) {
  std::vector<std::string> titles;
  for (const std::string& l : Lines(text)) {
    for (const char* t : {"PUMP FLOWRATES", "INLET/OUTLET FLOWRATES", "PIPE FLOWRATES",
                          "VALVE FLOWRATES", "NODE FLOWRATE ERROR", "PIPE DATA", "VALVE DATA",
                          "PUMP DATA", "IN/OUTLET DATA", "NODE DATA", "LIQUID DATA"}) {
      const std::size_t at = l.find_first_not_of(' ');
      if (at != std::string::npos && l.substr(at) == t) titles.push_back(t);
    }
  }
  return titles;
}

TEST(ResultsListing, SectionOrderWhateverTheOrderOfEntry) {
  Network net;
  AddEquip(net, "V1", kValve, "A", "B", 1);
  AddEquip(net, "IO1", kInOut, "", "A", 1);
  AddEquip(net, "P1", kPipe, "A", "B", 1, 1, 0);
  AddEquip(net, "PU1", kPump, "A", "B", 1, 1, 1, 1, 1);
  AddNode(net, "A", 0, 0);
  EXPECT_EQ(SectionTitles(ResultsListing(net)),
            (std::vector<std::string>{"PUMP FLOWRATES", "INLET/OUTLET FLOWRATES", "PIPE FLOWRATES",
                                      "VALVE FLOWRATES", "NODE FLOWRATE ERROR"}));
  EXPECT_EQ(SectionTitles(DataListing(net)),
            (std::vector<std::string>{"LIQUID DATA", "PIPE DATA", "VALVE DATA", "PUMP DATA",
                                      "IN/OUTLET DATA", "NODE DATA"}));
}

TEST(ResultsListing, NoCompiledNodesStillPrintsTheNodeHeading) {
  const auto lines = Lines(ResultsListing({}));
  const std::vector<std::string> expected = {
      At({{20, "KALVO, LIQUID PIPING NETWORK ANALYSIS"}}),
      "",
      "",
      "",
      At({{32, "NODE FLOWRATE ERROR"}}),
      At({{32, std::string(19, '-')}}),
      "",
      At({{20, "NODE"}, {30, "PRESSURE"}, {45, "NODE FLOWRATE ERROR"}}),
      At({{20, std::string(50, '-')}}),
      "",
      At({{10, kReportFooter}}),
      "\f",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ResultsListing, RowsUseRoundedPressuresAndTheirDifference) {
  Network net;
  AddEquip(net, "PU1", kPump, "A", "B", 0);
  AddEquip(net, "P1", kPipe, "B", "A", 0);
  AddEquip(net, "IO1", kInOut, "", "A", 0);
  net.Comp.NumCompNodes = 2;
  net.Comp.NumUnknown = 1;
  net.Comp.NodeTab[1] = "B";
  net.Comp.NodeTab[2] = "A";
  net.Node[1].NodeElev = 20;
  net.Node[2].NodeElev = 10;
  net.Sol.PsiPerFt = 0.5;
  net.Sol.DatumElev = 10;
  net.Sol.NodePress[1] = 12.34 + 5;  // gauge 12.34 psig shown as 12.3
  net.Sol.NodePress[2] = 4.66;       // gauge 4.66 shown as 4.6
  net.Sol.FlowErr[1] = -0.00125;
  net.Sol.FlowErr[2] = 99;  // inlet/outlet node: printed as 0
  net.Comp.UpNodeNo[1] = 2, net.Comp.DnNodeNo[1] = 1;
  net.Comp.UpNodeNo[2] = 1, net.Comp.DnNodeNo[2] = 2;
  net.Comp.DnNodeNo[3] = 2;
  net.Item[1].Flow = 12.34;
  net.Item[2].Flow = -12.34;
  net.Item[3].Flow = -0.05;
  const auto lines = Lines(ResultsListing(net));
  auto has = [&](const std::string& line) { return HasLine(lines, line); };
  // The pump shows the rise down - up, the pipe the drop up - down, both taken
  // between the printed tenths (7.7, not 7.700000000000001).
  EXPECT_TRUE(has(At({{5, "PU1"}, {15, " 12.3 "}, {30, "A ="}, {40, " 4.6 "}, {50, "B ="},
                      {60, " 12.3 "}, {70, " 7.7 "}})));
  EXPECT_TRUE(has(At({{5, "P1"}, {15, "-12.4 "}, {30, "B ="}, {40, " 12.3 "}, {50, "A ="},
                      {60, " 4.6 "}, {70, " 7.7 "}})));
  EXPECT_TRUE(has(At({{15, "IO1"}, {30, "-.1 "}, {45, "A ="}, {54, " 4.6 "}})));
  EXPECT_TRUE(has(At({{20, "B"}, {30, " 12.3 "}, {45, "-.00125 "}})));
  EXPECT_TRUE(has(At({{20, "A"}, {30, " 4.6 "}, {45, " 0 "}})));
  EXPECT_TRUE(has(At({{5, "PUMP"}, {15, "FLOWRATE"}, {30, "UpNode PRESSURE"},
                      {50, "DnNode PRESSURE"}, {70, "DELTA-P"}})));
}

// With no titles 56 lines are left under the first header. An equipment
// section starts a new page when fewer than 6 are left; a row that uses the
// last line brings a new page; a node row finding no line left starts one.
TEST(ResultsListing, PageBreaks) {
  struct Case {
    int pumps, inOuts, nodes;
    int pages;
    const char* page2First;  // first section line of page 2
  };
  const Case cases[] = {
      {42, 1, 0, 2, "INLET/OUTLET FLOWRATES"},  // 6 left: heading, row, then new page
      {43, 1, 0, 2, "INLET/OUTLET FLOWRATES"},  // 5 left: new page before the section
      {51, 0, 0, 2, "PUMP FLOWRATES"},          // the last line used: heading again
      {41, 0, 0, 1, ""},                        // 7 left for the node section
      {42, 0, 0, 2, "NODE FLOWRATE ERROR"},     // 6 left: at most 6 breaks here
      {0, 0, 51, 1, ""},
      {0, 0, 52, 2, "NODE FLOWRATE ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pumps << " pumps, " << c.inOuts << " inlet/outlets, "
                                    << c.nodes << " nodes");
    Network net;
    for (int i = 0; i < c.pumps; ++i) AddEquip(net, "PU", kPump, "A", "B", 0);
    for (int i = 0; i < c.inOuts; ++i) AddEquip(net, "IO", kInOut, "", "B", 0);
    net.Comp.NumCompNodes = static_cast<Int16>(c.nodes);
    net.Comp.NumUnknown = static_cast<Int16>(c.nodes);
    for (int n = 1; n <= c.nodes; ++n) net.Comp.NodeTab[n] = "N";
    const auto pages = Pages(ResultsListing(net));
    ASSERT_EQ(static_cast<int>(pages.size()) - 1, c.pages);  // the closing form feed
    if (c.pages < 2) continue;
    const auto lines = Lines(pages[1]);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[4].substr(lines[4].find_first_not_of(' ')), c.page2First);
  }
  // 6 left: the inlet/outlet heading and its row end page 1.
  Network net;
  for (int i = 0; i < 42; ++i) AddEquip(net, "PU", kPump, "A", "B", 0);
  AddEquip(net, "IO", kInOut, "", "B", 0);
  const auto page1 = Lines(Pages(ResultsListing(net))[0]);
  EXPECT_EQ(page1.back(), At({{15, "IO"}, {30, " 0 "}, {45, "B ="}, {54, " 0 "}}));
}

// Counts and node numbers out of range (a damaged model) are read inside the
// tables: no crash, at most 100 rows per table.
TEST(ResultsListing, OutOfRangeCountsStayInsideTheTables) {
  Network net = testnet::SmallNetwork();
  net.Comp.UpNodeNo[2] = 999;
  net.Comp.DnNodeNo[2] = -7;
  net.Comp.NumCompNodes = 300;
  net.NumNodes = 300;
  const std::string results = ResultsListing(net);
  const std::string data = DataListing(net);
  EXPECT_NE(results.find(kReportFooter), std::string::npos);
  EXPECT_NE(data.find(kReportFooter), std::string::npos);
  net.NumEquip = -5;
  net.Comp.NumCompNodes = -1;
  net.NumNodes = -1;
  EXPECT_EQ(SectionTitles(ResultsListing(net)).size(), 5u);  // headings only
  EXPECT_EQ(DataListing(net).find("NODE DATA"), std::string::npos);
}

// ---- Number texts of the listings -------------------------------------

TEST(ReportNumbers, ShownDifferenceIsExactInTenths) {
  struct Case {
    double up, down, diff;
  };
  const Case cases[] = {
      {12.3, 4.1, 8.2}, {12.3, 4.6, 7.7}, {4.1, 12.3, -8.2}, {0.3, 0.1, 0.2}, {-3.5, -3.5, 0},
      {100000.7, 0.1, 100000.6}, {1e300, 1, 1e300},  // beyond exact tenths: plain difference
  };
  for (const Case& c : cases) EXPECT_EQ(ShownDifference(c.up, c.down), c.diff) << c.up << " - " << c.down;
}

}  // namespace
}  // namespace kalvo
