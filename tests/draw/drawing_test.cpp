// The drawing: what it names and marks, one layout for solved and unsolved,
// a run that did not converge, a network that does not compile, names that
// XML would misread or that are too long, pages and PDF, the layout of a
// large graph, and Graphviz kept off stderr.
#include "draw/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "solver/network_solver.h"
#include "support/examples.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

// Draws small and large networks and searches the resulting SVG or PDF text for what must and must
// not appear. Most tests build a network, in some cases compile or solve it, pass it to
// DrawNetwork with options, and look for exact fragments of markup. Layouts are compared through
// Positions, which reduces a drawing to its coordinates so that values, colours and units can
// differ while the map stays the same. SmallBuilder supplies the shared network, made anew for
// each caller, so a test may reorder or solve its copy freely.
NetBuilder SmallBuilder() {
  NetBuilder b;
  // The names are awkward on purpose: one holds XML's special characters, one a literal backslash
  // and n that Graphviz could take for a line break, and one a code page 437 byte that is not
  // valid UTF-8.
  b.InOut("IN", "A", 50)
      .Pump("PU", "A", "B", 100, 95, 80, 55, 200)
      .Pipe("P<1>&", "B", "C", 4, 300)
      .Valve("V\\n", "C", "D\x81", 40)
      .InOut("OUT", "D\x81", 20)
      .Node("A").Node("B").Node("C").Node("D\x81");
  return b;
}

std::unique_ptr<Network> Small() { return SmallBuilder().Compiled(); }

// The positions of the marks and lines, as written.
std::vector<std::string> Positions(const std::string& svg) {
  std::vector<std::string> out;
  // Three kinds of geometry are picked up: the coordinates of marks, the points of lines and the
  // boxes of labels. A renamed attribute or class would silently drop out of the comparison.
  const std::regex re(R"re((data-x="[^"]*" data-y="[^"]*")|(class="line" points="[^"]*")|(class="label" data-box="[^"]*"))re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    // Matches are kept in document order, so equal lists mean the elements are also written in the
    // same sequence.
    out.push_back(it->str());
  }
  return out;
}

TEST(Drawing, UnsolvedNamesEveryNodeAndItemWithALegendAndNoResults) {
  auto net = Small();
  const std::string svg = DrawNetwork(*net, {.title = "SMALL.NET"});
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  for (const char* text : {">A<", ">B<", ">C<", ">IN<", ">PU<", ">OUT<", "SMALL.NET", ">Legend<",
                           "data-name=\"PU\" data-type=\"pump\""}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // XML escapes: the names come out as typed, the code page 437 byte as its character.
  EXPECT_NE(svg.find(">P&lt;1&gt;&amp;<"), std::string::npos);
  // The C++ literal is V, a backslash and n; the label must show these three characters and not
  // break the line.
  EXPECT_NE(svg.find(">V\\n<"), std::string::npos);
  // Byte 0x81 is u with diaeresis in code page 437, which is C3 BC in UTF-8.
  EXPECT_NE(svg.find(">D\xC3\xBC<"), std::string::npos);
  EXPECT_EQ(svg.find(" gpm</text>"), std::string::npos);
  EXPECT_EQ(svg.find("psig"), std::string::npos);
  EXPECT_EQ(svg.find("NOT CONVERGED"), std::string::npos);
  // Tooltips carry names, never internal keys.
  EXPECT_NE(svg.find("<title>pump PU\nfrom A to B</title>"), std::string::npos);
  // The search covers the whole SVG, so an XML comment would fail it too, as would a name with two
  // hyphens added to the shared network.
  EXPECT_EQ(svg.find("--"), std::string::npos);
}

TEST(Drawing, SolvedIsTheUnsolvedMapWithValuesAndSaysWhenItDidNotConverge) {
  auto net = Small();
  const std::string unsolved = DrawNetwork(*net, {.title = "SMALL.NET"});
  // Three iterations are too few for a tolerance of 1E-9, so the run stops at its limit but leaves
  // flows and pressures to draw.
  const RunOutcome outcome = SolveToTolerance(*net, 1E-9, 3);
  ASSERT_EQ(outcome, RunOutcome::kIterationLimit);
  DrawOptions options{.title = "SMALL.NET", .solved = true, .converged = false, .tolerance = 1E-9};
  const std::string svg = DrawNetwork(*net, options);
  EXPECT_EQ(Positions(svg), Positions(unsolved));
  // Guards the comparison above, which two empty lists would also pass.
  EXPECT_GT(Positions(svg).size(), 10u);
  EXPECT_NE(svg.find("NOT CONVERGED"), std::string::npos);
  EXPECT_NE(svg.find(" gpm</text>"), std::string::npos);
  EXPECT_NE(svg.find(" psig</text>"), std::string::npos);
  EXPECT_NE(svg.find("Line: |flow|, gpm"), std::string::npos);  // the legend names its units
  EXPECT_NE(svg.find("Node: pressure, psig"), std::string::npos);
  EXPECT_NE(svg.find("5th to 95th percentile"), std::string::npos);
  EXPECT_NE(svg.find("class=\"arrow\""), std::string::npos);

  // Only the flag changes, not the network: the warning follows the option the caller sets.
  options.converged = true;
  EXPECT_EQ(DrawNetwork(*net, options).find("NOT CONVERGED"), std::string::npos);

  // The unit texts come from one place.
  options.units = {.flow = "L/min", .flowFactor = 3.785411784, .pressure = "kPa", .pressureFactor = 6.894757,
                   .length = "m", .lengthFactor = 0.3048, .system = "SI units"};
  const std::string si = DrawNetwork(*net, options);
  EXPECT_EQ(si.find("gpm"), std::string::npos);
  EXPECT_EQ(si.find("psig"), std::string::npos);
  EXPECT_NE(si.find(" L/min</text>"), std::string::npos);
  EXPECT_NE(si.find("Node: pressure, kPa"), std::string::npos);
  EXPECT_NE(si.find("\nelevation 0.00 m\n"), std::string::npos);
  // Catches a leftover foot unit anywhere, tooltips included, since lengths go through the same
  // unit options as flow and pressure.
  EXPECT_EQ(si.find(" ft"), std::string::npos);
}

TEST(Drawing, GraphvizWritesNothingToStderrAndTheDrawingRepeats) {
  auto net = testing::LoadExample("LARGE.NET");
  testing::SilentReporter out;
  ASSERT_EQ(CompileModel(*net, out), CompileOutcome::Compiled);
  ::testing::internal::CaptureStderr();
  const std::string first = DrawNetwork(*net, {});
  // Drawn a second time in the same process, so state left behind by the first layout would show
  // as a difference.
  const std::string second = DrawNetwork(*net, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(first, second);
}

TEST(Drawing, TheLayoutDependsOnTopologyAndNamesNotOnTheOrderOfTheRecords) {
  auto net = SmallBuilder().Uncompiled();
  auto reversed = SmallBuilder().Uncompiled();
  // Records are numbered from 1, so element 0 stays in place and the range ends one past the last
  // record. With five items, 1 swaps with 5 and 2 with 4. Both networks stay uncompiled, as
  // compiling would sort the records again.
  std::reverse(reversed->Equip.begin() + 1, reversed->Equip.begin() + 1 + reversed->NumEquip);
  std::reverse(reversed->Node.begin() + 1, reversed->Node.begin() + 1 + reversed->NumNodes);
  EXPECT_EQ(Positions(DrawNetwork(*net, {})), Positions(DrawNetwork(*reversed, {})));
  // And the compiled network (its records sorted by the compiler) is the same map.
  auto compiled = Small();
  EXPECT_EQ(Positions(DrawNetwork(*net, {})), Positions(DrawNetwork(*compiled, {})));
}

TEST(Drawing, ANetworkThatDoesNotCompileIsDrawnWithItsMessagesMarked) {
  // P2 has an empty downstream name, so one end of its line hangs free; the drawing must cope
  // without a second node.
  auto net = NetBuilder().InOut("IN", "A", 50).Pipe("P1", "A", "B", 4, 300).Pipe("P2", "B", "", 4, 300).Uncompiled();
  DrawOptions options;
  // Each message holds its text, the name of the item or node it concerns, and whether it is an
  // error. With false, the listed text gains the prefix "warning: ".
  options.messages = {{"ITEM P2 HAS NO DOWNSTREAM NODE", "P2", true}, {"NODE A HAS ONLY ONE ITEM", "A", false}};
  const std::string svg = DrawNetwork(*net, options);
  EXPECT_NE(svg.find("NOT COMPILED"), std::string::npos);
  EXPECT_NE(svg.find("1. ITEM P2 HAS NO DOWNSTREAM NODE"), std::string::npos);
  EXPECT_NE(svg.find("2. warning: NODE A HAS ONLY ONE ITEM"), std::string::npos);
  EXPECT_NE(svg.find("pipe P2\nfrom B to (no node)\nnamed by the compiler&apos;s messages"), std::string::npos);
  EXPECT_NE(svg.find("fixed-pressure node A\nnamed by the compiler&apos;s messages"), std::string::npos);
  EXPECT_NE(svg.find("class=\"loose\""), std::string::npos);
  // B is named by no message, so its tooltip must not carry the mark, although it sits between two
  // marked neighbours.
  EXPECT_EQ(svg.find("B\nnamed by"), std::string::npos);
}

TEST(Drawing, ANetworkWithoutRecordsIsATitleAndALegend) {
  Network net;
  const std::string svg = DrawNetwork(net, {.title = "EMPTY.NET", .messages = {{"NO DATA", "", true}}});
  // With nothing placed, the corner of the view is fixed. The pattern stops before the width and
  // height, which may change with the legend and messages.
  EXPECT_NE(svg.find("viewBox=\"-18.00 -62.00 "), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("1. NO DATA"), std::string::npos);
}

TEST(Drawing, LongNamesAreShortenedWithTheWholeNameInTheTooltip) {
  const std::string name = "A-PIPE-NAME-OF-THIRTY-EIGHT-CHARACTERS";
  // Checks the fixture itself: the name must stay well over the length at which labels are cut.
  ASSERT_EQ(name.size(), 38u);
  auto net = NetBuilder()
                 .InOut("IN", "A", 50)
                 .Pipe(name, "A", "B", 4, 300)
                 .Pipe("P2", "B", "C", 4, 300)
                 .InOut("OUT", "C", 20)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  const std::string svg = DrawNetwork(*net, {});
  EXPECT_NE(svg.find(">A-PIPE-NAME-OF-\xE2\x80\xA6</text>"), std::string::npos);  // 15 characters and an ellipsis
  EXPECT_NE(svg.find("<title>pipe " + name + "\n"), std::string::npos);
  // Programs that read the SVG find the item by this attribute, so it keeps the full name as well.
  EXPECT_NE(svg.find("data-name=\"" + name + "\""), std::string::npos);
}

TEST(Drawing, PagesScaleTheDrawingInAViewBoxAndPdfPrintsIt) {
  auto net = testing::LoadExample("BIG.NET");
  testing::SilentReporter out;
  ASSERT_EQ(CompileModel(*net, out), CompileOutcome::Compiled);
  const std::string fit = DrawNetwork(*net, {});
  EXPECT_NE(fit.find("data-page=\"fit\""), std::string::npos);
  struct Case {
    DrawPage page;
    const char* portrait;
    const char* landscape;
  };
  // Sizes are in points of 1/72 inch: Letter is 8.5 * 72 = 612 wide, A4 210 / 25.4 * 72 = 595.28.
  for (const Case& c : {Case{DrawPage::kLetter, "width=\"612.00pt\" height=\"792.00pt\"", "width=\"792.00pt\" height=\"612.00pt\""},
                        Case{DrawPage::kA4, "width=\"595.28pt\" height=\"841.89pt\"", "width=\"841.89pt\" height=\"595.28pt\""},
                        Case{DrawPage::kA3, "width=\"841.89pt\" height=\"1190.55pt\"", "width=\"1190.55pt\" height=\"841.89pt\""}}) {
    const std::string svg = DrawNetwork(*net, {.page = c.page});
    // Either orientation is accepted, so the test does not depend on the proportions of the map.
    EXPECT_TRUE(svg.find(c.portrait) != std::string::npos || svg.find(c.landscape) != std::string::npos)
        << svg.substr(0, 300);
    EXPECT_EQ(Positions(svg), Positions(fit));  // the page scales the view, not the map
  }
  const std::string pdf = DrawNetwork(*net, {.page = DrawPage::kLetter, .format = DrawFormat::kPdf});
  EXPECT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 10);
  // The end marker shows that the PDF was written to its end and not cut short.
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

TEST(Drawing, LargeGraphsAreLaidOutByTheMultilevelLayout) {
  // A ring of rings, over the stress layout's limit.
  const int count = kStressLimit + 500;
  std::vector<std::pair<int, int>> edges;
  // Nodes form rings of 50: 0 to 49 in sequence, then 49 back to 0, and likewise 50 to 99. The
  // count has to be a multiple of 50, or the last node's edge would point one past the end.
  for (int i = 0; i < count; ++i) edges.emplace_back(i, i % 50 == 49 ? i - 49 : i + 1);
  // The first nodes of neighbouring rings are joined, 0 to 50 to 100, which makes the graph one
  // connected piece.
  for (int i = 0; i + 50 < count; i += 50) edges.emplace_back(i, i + 50);
  std::string method;
  const std::vector<MapPoint> at = PlaceGraph(count, edges, {}, method);
  ASSERT_EQ(at.size(), static_cast<std::size_t>(count));
  EXPECT_NE(method.find("sfdp"), std::string::npos) << method;
  std::vector<std::pair<double, double>> distinct;
  for (const MapPoint& p : at) distinct.emplace_back(p.x, p.y);
  std::sort(distinct.begin(), distinct.end());
  // After sorting, equal points are neighbours, so std::unique returns the end only when there was
  // nothing to remove.
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());  // no two points on one spot
  // The same string is passed again and must be overwritten. This graph has ten nodes and one
  // edge, so nodes without a connection are covered too.
  PlaceGraph(10, {{0, 1}}, {}, method);
  EXPECT_NE(method.find("neato"), std::string::npos) << method;
}

TEST(Drawing, ScaleEnds) {
  EXPECT_EQ(Viridis(0), "#440154");
  EXPECT_EQ(Viridis(1), "#fde725");
  // Values outside 0 to 1 are clamped to the nearest end, so outliers beyond the scale still get a
  // valid colour.
  EXPECT_EQ(Viridis(-3), Viridis(0));
  EXPECT_EQ(Cividis(2), Cividis(1));
  EXPECT_EQ(Cividis(0), "#00224e");
}

}  // namespace
}  // namespace kalvo
