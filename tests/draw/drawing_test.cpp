// The drawing: what it names and marks, one layout for solved and unsolved,
// a run that did not converge, a network that does not compile, names that
// XML would misread or that are too long, pages and PDF, the layout of a
// large graph, and Graphviz kept off stderr.
#include "draw/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compile/compiler.h"
#include "core/datafile.h"  // kAnyCount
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

// A coordinate as the SVG writes it.
std::string C2(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::round(x * 100) / 100 + 0.0);
  return buf;
}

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
  EXPECT_NE(svg.find(">V\\n<"), std::string::npos);
  EXPECT_NE(svg.find(">D\xC3\xBC<"), std::string::npos);
  EXPECT_EQ(svg.find(" gpm</text>"), std::string::npos);
  EXPECT_EQ(svg.find(" psig</text>"), std::string::npos);
  EXPECT_EQ(svg.find("\ngauge pressure "), std::string::npos);
  EXPECT_NE(svg.find("\nelevation 0.00 ft\n"), std::string::npos);  // the records' own values are shown
  EXPECT_EQ(svg.find("NOT CONVERGED"), std::string::npos);
  // Tooltips carry names, never internal keys.
  EXPECT_NE(svg.find("<title>pump PU\nfrom A to B</title>"), std::string::npos);
  EXPECT_EQ(svg.find("--"), std::string::npos);
}

// A closed item is drawn dashed in grey, and the legend shows that line
// only where the drawing has one.
TEST(Drawing, AClosedItemIsDashedGreyWithItsLegendEntry) {
  const std::string entry = ">closed item: no flow, out of the node equations<";
  const std::string dashed = "stroke=\"#9a9a9a\" stroke-width=\"2.00\" stroke-linejoin=\"round\" stroke-dasharray=\"6 4\"";
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    auto net = Small();
    for (int j = 1; j <= net->NumEquip; ++j) {
      if (closed && net->Equip[j].EType == kValve) net->Equip[j].Status = ItemStatus::kClosed;
    }
    const std::string svg = DrawNetwork(*net, {});
    EXPECT_EQ(svg.find(entry) != std::string::npos, closed);
    EXPECT_EQ(svg.find("stroke=\"#9a9a9a\"") != std::string::npos, closed);
    const std::size_t valve = svg.find("data-type=\"valve\"");
    ASSERT_NE(valve, std::string::npos);
    EXPECT_EQ(svg.substr(valve, svg.find("</g>", valve) - valve).find(dashed) != std::string::npos, closed);
  }
}

// A tank (an inlet/outlet by its level), a reservoir (by its head) and a
// node with a nozzle each have their own mark, sized for the layout's
// room, and their legend entry only where the drawing has one; the
// nozzle's tooltip gives its outflow once solved.
TEST(Drawing, TanksReservoirsAndNozzlesHaveTheirMarksAndLegendEntries) {
  const std::string tank = ">tank: an inlet/outlet by its level above its node (level_ft)<";
  const std::string reservoir = ">reservoir: an inlet/outlet by its surface head (head_ft)<";
  const std::string nozzle = ">node with a nozzle or sprinkler (emitter_k): K p^n out at its pressure<";
  struct Case {
    const char* what;
    FixedBy in, out;
    bool nozzle;
  };
  const Case cases[] = {{"pressures only", FixedBy::kPressure, FixedBy::kPressure, false},
                        {"a tank and a nozzle", FixedBy::kLevel, FixedBy::kPressure, true},
                        {"a reservoir", FixedBy::kPressure, FixedBy::kHead, false},
                        {"both and a nozzle", FixedBy::kLevel, FixedBy::kHead, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = Small();
    for (int j = 1; j <= net->NumEquip; ++j) {
      if (net->Equip[j].EName == "IN") net->Equip[j].Fixed = c.in;
      if (net->Equip[j].EName == "OUT") net->Equip[j].Fixed = c.out;
    }
    for (int m = 1; m <= net->NumNodes; ++m) {
      if (net->Node[m].NodeName == "C") net->Node[m].EmitterK = c.nozzle ? 2 : 0;
    }
    const std::string svg = DrawNetwork(*net, {});
    const bool tanks = c.in == FixedBy::kLevel, reservoirs = c.out == FixedBy::kHead;
    EXPECT_EQ(svg.find(tank) != std::string::npos, tanks);
    EXPECT_EQ(svg.find(reservoir) != std::string::npos, reservoirs);
    EXPECT_EQ(svg.find(nozzle) != std::string::npos, c.nozzle);
    // The terminals' room: a tank's or a reservoir's is wider than a
    // triangle's, and a nozzle's node takes its ticks' reach.
    std::multiset<std::string> terminals;
    const std::regex terminal(R"re(class="terminal" data-x="[^"]*" data-y="[^"]*" data-r="([^"]*)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), terminal); it != std::sregex_iterator(); ++it) {
      terminals.insert((*it)[1]);
    }
    EXPECT_EQ(terminals.count("6.00"), (tanks ? 1u : 0u) + (reservoirs ? 1u : 0u));
    EXPECT_EQ(terminals.count("4.50"), 2u - terminals.count("6.00"));
    const std::size_t at = svg.find("data-name=\"C\" data-x=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string group = svg.substr(at, svg.find("</g>", at) - at);
    EXPECT_EQ(group.find("data-r=\"7.50\"") != std::string::npos, c.nozzle) << group;
    std::size_t ticks = 0;
    for (std::size_t k = group.find("class=\"nozzle\""); k != std::string::npos; k = group.find("class=\"nozzle\"", k + 1)) ++ticks;
    EXPECT_EQ(ticks, c.nozzle ? 8u : 0u);
    if (c.nozzle) {
      ASSERT_EQ(SolveToTolerance(*net, 0.001, 200), RunOutcome::kConverged);
      const std::string solved = DrawNetwork(*net, {.solved = true});
      EXPECT_NE(solved.find("\nnozzle: emitter_k 2, exponent 0.5\nnozzle outflow "), std::string::npos);
    }
  }
}

// A node that the check valves the run closed cut off has no pressure: no
// colour and no value, its outline dashed, its tooltip saying why, and the
// legend's entry for it only where there is one.
TEST(Drawing, ANodeTheClosedCheckValvesCutOffHasNoPressure) {
  const std::string entry = ">node the closed check valves cut off: no flow, no pressure<";
  for (const bool cutOff : {true, false}) {
    SCOPED_TRACE(cutOff);
    auto net = NetBuilder()
                   .InOut("IN", "A", 50).Pipe("P1", "A", "B", 4, 100).Pipe("P3", "B", "E", 4, 100)
                   .Pipe("P2", "D", "E", 4, 100).Pipe("CV1", "C", "B", 4, 100)
                   .Pipe("CV2", cutOff ? "D" : "C", cutOff ? "C" : "D", 4, 100).InOut("OUT", "E", 10)
                   .Node("A").Node("B").Node("C").Node("D").Node("E")
                   .Compiled();
    for (int j = 1; j <= net->NumEquip; ++j) net->Equip[j].CheckValve = net->Equip[j].EName.starts_with("CV");
    ASSERT_EQ(SolveToTolerance(*net, 1E-6, 200), RunOutcome::kConverged);
    const std::string svg = DrawNetwork(*net, {.solved = true});
    EXPECT_EQ(svg.find(entry) != std::string::npos, cutOff);
    const std::size_t at = svg.find("data-name=\"C\" data-x=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string group = svg.substr(at, svg.find("</g>", at) - at);
    EXPECT_EQ(group.find("stroke-dasharray=\"2 1.6\"") != std::string::npos, cutOff) << group;
    EXPECT_EQ(group.find("\ngauge pressure ") == std::string::npos, cutOff) << group;
    EXPECT_EQ(group.find("\nno pressure: cut off from every fixed pressure") != std::string::npos, cutOff) << group;
    EXPECT_EQ(group.find("fill=\"white\"") != std::string::npos, cutOff) << group;
    // The page's node table leaves its pressure cell empty.
    const std::string page = DrawNetwork(*net, {.solved = true, .format = DrawFormat::kHtml});
    const std::size_t row = page.find("<tr><td>C</td>");
    ASSERT_NE(row, std::string::npos);
    const std::string cells = page.substr(row, page.find("</tr>", row) - row);
    EXPECT_EQ(cells.ends_with("<td></td>"), cutOff) << cells;
  }
}

TEST(Drawing, SolvedIsTheUnsolvedMapWithValuesAndSaysWhenItDidNotConverge) {
  auto net = Small();
  const std::string unsolved = DrawNetwork(*net, {.title = "SMALL.NET"});
  const RunOutcome outcome = SolveToTolerance(*net, 1E-9, 3);
  ASSERT_EQ(outcome, RunOutcome::kIterationLimit);
  DrawOptions options{.title = "SMALL.NET", .solved = true, .converged = false, .tolerance = 1E-9};
  const std::string svg = DrawNetwork(*net, options);
  EXPECT_EQ(Positions(svg), Positions(unsolved));
  EXPECT_GT(Positions(svg).size(), 10u);
  EXPECT_NE(svg.find("NOT CONVERGED"), std::string::npos);
  EXPECT_NE(svg.find(" gpm</text>"), std::string::npos);
  EXPECT_NE(svg.find(" psig</text>"), std::string::npos);
  EXPECT_NE(svg.find("5th to 95th percentile"), std::string::npos);
  EXPECT_NE(svg.find("class=\"arrow\""), std::string::npos);

  options.converged = true;
  EXPECT_EQ(DrawNetwork(*net, options).find("NOT CONVERGED"), std::string::npos);
}

// Every value shown with its unit: the tooltips' and labels' "12.34 psig",
// the legend's "1.00 to 2.00 gpm;", its bare scale numbers (flow, then
// pressure) and the title's tolerance; in order of the drawing.
struct ShownValue {
  std::string what;  // the quantity's word, or its unit for a label
  double value;
  int decimals;
  std::string unit;
};

std::vector<ShownValue> ShownValues(const std::string& svg) {
  std::vector<ShownValue> out;
  auto decimals = [](const std::string& number) {
    const std::size_t dot = number.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
  };
  const std::string num = R"((-?\d+(?:\.\d+)?))", unit = "(gpm|psig|ft|m3/h|kPa|m)";
  const std::regex re("(?:\n(flow|elevation|withdrawn|gauge pressure) " + num + " " + unit + ")|(?:>" + num + " " + unit +
                      "</text>)|(?:, " + num + " to " + num + " " + unit + ";)|(?:font-size=\"9.00\">" + num +
                      "</text>)|(?:solved to " + num + " " + unit + ")");
  int bare = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    auto add = [&](std::string what, int group, std::string u) {
      out.push_back({std::move(what), std::stod(m[group].str()), decimals(m[group].str()), std::move(u)});
    };
    if (m[1].matched) add(m[1], 2, m[3]);
    if (m[4].matched) add("label", 4, m[5]);
    if (m[6].matched) {
      add("scale end", 6, m[8]);
      add("scale end", 7, m[8]);
    }
    if (m[9].matched) add("scale", 9, bare++ < 5 ? "flow" : "pressure");
    if (m[10].matched) add("tolerance", 10, m[11]);
  }
  return out;
}

TEST(Drawing, InSiEveryValueIsTheUsValueConvertedOnTheSameLayout) {
  // The factors from the definitions: 1 US gal = 3.785411784 L, 1 ft =
  // 0.3048 m, 1 psi = 0.45359237 kg x 9.80665 m/s2 on (0.0254 m)^2.
  const double m3hPerGpm = 3.785411784 / 1000 * 60;
  const double kpaPerPsi = 0.45359237 * 9.80665 / (0.0254 * 0.0254) / 1000;
  struct Pair {
    const char* us;
    const char* si;
    double factor;
  };
  const std::vector<Pair> pairs = {{"gpm", "m3/h", m3hPerGpm}, {"psig", "kPa", kpaPerPsi}, {"ft", "m", 0.3048},
                                   {"flow", "flow", m3hPerGpm}, {"pressure", "pressure", kpaPerPsi}};
  auto check = [&](Network& net, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(SolveToTolerance(net, 1E-6, 100), RunOutcome::kConverged);
    DrawOptions options{.title = what, .solved = true, .tolerance = 1E-6};
    const std::string us = DrawNetwork(net, options);
    options.units = DrawUnits(units::System::kSi);
    const std::string si = DrawNetwork(net, options);
    // The same map, page and colours: only the texts differ.
    EXPECT_EQ(Positions(si), Positions(us));
    auto attributes = [](const std::string& svg) {
      std::vector<std::string> out;
      const std::regex re(R"re((viewBox|width|height|data-box|transform|stroke|fill|stroke-width|r)="[^"]*")re");
      for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
      }
      return out;
    };
    EXPECT_EQ(attributes(si), attributes(us));
    const std::vector<ShownValue> a = ShownValues(us), b = ShownValues(si);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(a.size(), 20u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.us == a[i].unit; });
      ASSERT_NE(pair, pairs.end()) << a[i].unit;
      EXPECT_EQ(b[i].unit, pair->si);
      EXPECT_EQ(b[i].what, a[i].what);
      // Each is rounded to its decimals: they agree to the two roundings.
      const double slack = 0.5 * std::pow(10, -b[i].decimals) + 0.5 * std::pow(10, -a[i].decimals) * pair->factor;
      EXPECT_NEAR(b[i].value, a[i].value * pair->factor, slack * (1 + 1E-9))
          << i << ": " << a[i].what << " " << a[i].value << " " << a[i].unit << " against " << b[i].value << " " << b[i].unit;
    }
  };
  check(*Small(), "SMALL");
  auto example = testing::LoadExample("LOOP.NET");
  testing::SilentReporter out;
  ASSERT_EQ(CompileModel(*example, out), CompileOutcome::Compiled);
  check(*example, "LOOP.NET");
}

TEST(Drawing, TheLegendNamesTheUnitsOfEveryHeadingInBothSystems) {
  auto net = Small();
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 100), RunOutcome::kConverged);
  struct Case {
    units::System system;
    std::vector<std::string> shown, absent;
  };
  const std::vector<Case> cases = {
      {units::System::kUs,
       {">Line: |flow|, gpm (colour and width)<", ">Node: gauge pressure, psig<", ">Units: US customary<",
        ">flow gpm, gauge pressure psig, elevation ft<", " gpm</text>", " psig</text>", "\nelevation 0.00 ft\n",
        "solved to 0.0000 gpm"},
       {"m3/h", "kPa", " m\n"}},
      {units::System::kSi,
       {">Line: |flow|, m3/h (colour and width)<", ">Node: gauge pressure, kPa<", ">Units: SI<",
        ">flow m3/h, gauge pressure kPa, elevation m<", " m3/h</text>", " kPa</text>", "\nelevation 0.000 m\n",
        "solved to 0.00000 m3/h"},
       {"gpm", "psi", " ft"}},
  };
  for (const Case& c : cases) {
    const std::string svg = DrawNetwork(*net, {.solved = true, .tolerance = 1E-6, .units = DrawUnits(c.system)});
    for (const std::string& text : c.shown) EXPECT_NE(svg.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(svg.find(text), std::string::npos) << text;
    // Unsolved, the legend still says the units of the tooltips.
    const std::string plain = DrawNetwork(*net, {.units = DrawUnits(c.system)});
    EXPECT_NE(plain.find(c.shown[3]), std::string::npos) << c.shown[3];
    EXPECT_EQ(plain.find(c.shown[0]), std::string::npos) << c.shown[0];
  }
}

TEST(Drawing, AValueTooLongForItsLabelLosesDecimalsNotItsRoom) {
  // A flow of thousands of m3/h at two decimals would overrun the eleven
  // characters kept for a value.
  auto net = NetBuilder()
                 .InOut("IN", "A", 1000)
                 .Pipe("P1", "A", "B", 12, 10)
                 .Pipe("P2", "B", "C", 12, 10)
                 .InOut("OUT", "C", 0)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 100), RunOutcome::kConverged);
  const std::string si = DrawNetwork(*net, {.solved = true, .units = DrawUnits(units::System::kSi)});
  const std::regex value(R"(>(-?[\d.]+ (m3/h|kPa))</text>)");
  int labels = 0;
  for (auto it = std::sregex_iterator(si.begin(), si.end(), value); it != std::sregex_iterator(); ++it) {
    EXPECT_LE((*it)[1].length(), 11) << (*it)[1];
    ++labels;
  }
  EXPECT_EQ(labels, 7);  // three nodes, four items
  EXPECT_NE(si.find(">6894.8 kPa</text>"), std::string::npos);  // 1,000 psi fits with its decimal
  EXPECT_TRUE(std::regex_search(si, std::regex(R"(>\d{5} m3/h</text>)"))) << "tens of thousands of m3/h, whole";
  // A flow label is |Q|: the inflow, negative as a value, carries no sign.
  EXPECT_FALSE(std::regex_search(si, std::regex(R"(>-[\d.]+ m3/h</text>)")));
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

// Each node's drawn centre by name, y upwards as the network's map has it.
std::map<std::string, MapPoint> NodeCentres(const std::string& svg) {
  std::map<std::string, MapPoint> out;
  const std::regex re(R"re(class="node" data-name="([^"]*)" data-x="([^"]*)" data-y="([^"]*)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    out[(*it)[1]] = {std::stod((*it)[2]), -std::stod((*it)[3])};
  }
  return out;
}

// A ring of four nodes and a tail, fed at A; positions for some or all.
NetBuilder RingBuilder() {
  NetBuilder b;
  b.InOut("IN", "A", 50)
      .Pipe("AB", "A", "B", 4, 300).Pipe("BC", "B", "C", 4, 300).Pipe("CD", "C", "D", 4, 300)
      .Pipe("DA", "D", "A", 4, 300).Pipe("CE", "C", "E", 4, 300)
      .InOut("OUT", "E", 20)
      .Node("A").Node("B").Node("C").Node("D").Node("E");
  return b;
}

TEST(Drawing, GivenPositionsAreDrawnAsTheyStandScaledAlike) {
  auto net = RingBuilder().Compiled();
  // An irregular map, in feet: the drawing keeps its shape exactly.
  const std::map<std::string, MapPoint> given = {
      {"A", {0, 0}}, {"B", {1000, 150}}, {"C", {1300, 900}}, {"D", {-200, 700}}, {"E", {2500, 950}}};
  for (const auto& [name, at] : given) net->Positions.node[name] = at;
  net->Positions.vertices["CE"] = {{1900, 1400}};
  const std::string svg = DrawNetwork(*net, {});
  const auto drawn = NodeCentres(svg);
  ASSERT_EQ(drawn.size(), given.size());
  const double scale = (drawn.at("B").x - drawn.at("A").x) / 1000;
  ASSERT_GT(scale, 0);
  for (const auto& [name, at] : given) {
    // Points are written to 1/100 pt.
    EXPECT_NEAR(drawn.at(name).x - drawn.at("A").x, at.x * scale, 0.02) << name;
    EXPECT_NEAR(drawn.at(name).y - drawn.at("A").y, at.y * scale, 0.02) << name;
  }
  // The item's own bend is on its line, scaled alike.
  const std::string bend = C2(drawn.at("A").x + 1900 * scale) + "," + C2(-(drawn.at("A").y + 1400 * scale));
  EXPECT_NE(svg.find(bend), std::string::npos) << bend;
  EXPECT_NE(svg.find("layout: the network&apos;s own positions<"), std::string::npos);
  // The map the INP export writes is in the network's own units, as given.
  const NetworkMap map = MapNetwork(*net);
  for (std::size_t i = 0; i < map.nodeNames.size(); ++i) EXPECT_EQ(map.nodeAt[i], given.at(map.nodeNames[i])) << map.nodeNames[i];
  bool bends = false;
  for (const std::vector<MapPoint>& b : map.bends) bends |= b == std::vector<MapPoint>{{1900, 1400}};
  EXPECT_TRUE(bends);
}

TEST(Drawing, PointsWithoutAPositionArePlacedAroundThoseWithOne) {
  auto net = RingBuilder().Compiled();
  net->Positions.node = {{"A", {0, 0}}, {"B", {100, 0}}, {"C", {100, 100}}};
  const std::string svg = DrawNetwork(*net, {});
  const auto drawn = NodeCentres(svg);
  const double scale = (drawn.at("B").x - drawn.at("A").x) / 100;
  EXPECT_NEAR(drawn.at("C").x - drawn.at("A").x, 100 * scale, 0.02);
  EXPECT_NEAR(drawn.at("C").y - drawn.at("A").y, 100 * scale, 0.02);
  // D and E stand apart from every other node.
  for (const char* placed : {"D", "E"}) {
    for (const auto& [name, at] : drawn) {
      if (name != placed) {
        EXPECT_GT(std::hypot(at.x - drawn.at(placed).x, at.y - drawn.at(placed).y), 10) << placed << name;
      }
    }
  }
  EXPECT_NE(svg.find("layout: the network&apos;s own positions, 2 nodes placed around them<"), std::string::npos);
}

TEST(Drawing, ARegularGridWithoutPositionsIsDrawnAsRowsAndColumns) {
  NetBuilder b;
  const int cols = 5, rows = 3;
  auto node = [](int x, int y) { return "G" + std::to_string(x) + "_" + std::to_string(y); };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      b.Node(node(x, y));
      if (x + 1 < cols) b.Pipe("H" + node(x, y), node(x, y), node(x + 1, y), 4, 300);
      if (y + 1 < rows) b.Pipe("V" + node(x, y), node(x, y), node(x, y + 1), 4, 300);
    }
  }
  b.InOut("IN", node(0, 0), 50).InOut("OUT", node(cols - 1, rows - 1), 20);
  const auto drawn = NodeCentres(DrawNetwork(*b.Compiled(), {}));
  std::set<double> xs, ys;
  for (const auto& [name, at] : drawn) xs.insert(at.x), ys.insert(at.y);
  EXPECT_EQ(xs.size(), static_cast<std::size_t>(cols));
  EXPECT_EQ(ys.size(), static_cast<std::size_t>(rows));
  // Neighbours in a row share a y, in a column an x.
  EXPECT_EQ(drawn.at(node(0, 1)).y, drawn.at(node(4, 1)).y);
  EXPECT_EQ(drawn.at(node(2, 0)).x, drawn.at(node(2, 2)).x);
}

TEST(Drawing, TheHtmlPageHoldsTheDrawingTablesAndLinkedWarningsAndFetchesNothing) {
  auto net = Small();
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 100), RunOutcome::kConverged);
  DrawOptions options{.title = "SMALL.NET", .solved = true, .format = DrawFormat::kHtml};
  options.warnings = {{"PIPE P<1>& FLOW BELOW THE LAW'S RANGE", "P<1>&", false}, {"NODE B LOW", "B", false}};
  const std::string html = DrawNetwork(*net, options);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("<svg xmlns"), std::string::npos);
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  // The tables, sortable, with the solution; each warning a link to what it names.
  EXPECT_NE(html.find("<table class=\"sortable\" id=\"items\">"), std::string::npos);
  EXPECT_NE(html.find("<th>gauge pressure, psig</th>"), std::string::npos);
  EXPECT_NE(html.find("class=\"goto\" data-kind=\"item\" data-name=\"P&lt;1&gt;&amp;\""), std::string::npos);
  EXPECT_NE(html.find("class=\"goto\" data-kind=\"node\" data-name=\"B\""), std::string::npos);
  // Nothing to fetch: no source or link attribute, and a policy that allows none.
  for (const char* fetch : {" src=", "<link", "@import", "fetch(", "XMLHttpRequest"}) {
    EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
  }
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

// A grid of cols x rows nodes fed at one corner, drained at the other.
std::unique_ptr<Network> Grid(int cols, int rows) {
  NetBuilder b;
  auto node = [](int x, int y) { return "G" + std::to_string(x) + "_" + std::to_string(y); };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      b.Node(node(x, y));
      if (x + 1 < cols) b.Pipe("H" + node(x, y), node(x, y), node(x + 1, y), 4, 300);
      if (y + 1 < rows) b.Pipe("V" + node(x, y), node(x, y), node(x, y + 1), 4, 300);
    }
  }
  b.InOut("IN", node(0, 0), 50).InOut("OUT", node(cols - 1, rows - 1), 20);
  auto net = b.Uncompiled();
  testing::SilentReporter out;
  EXPECT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << out.last;
  return net;
}

// The smallest text of a page in points: each font size times the scale of
// the nested map it stands in (its width over its view box's), or of the
// scaled group it stands in.
double SmallestText(const std::string& page) {
  double smallest = 1e9, scale = 1;
  const std::regex token(R"re(<svg x="[^"]*" y="[^"]*" width="([^"]*)" height="[^"]*" viewBox="[^ ]* [^ ]* ([^ ]*) [^"]*"|</svg>|scale\(([^)]*)\)">|font-size="([^"]*)")re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), token); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) scale = std::stod(m[1]) / std::stod(m[2]);
    else if (m[3].matched) scale = std::stod(m[3]);
    else if (m[4].matched) smallest = std::min(smallest, std::stod(m[4]) * scale);
    else scale = 1;
  }
  return smallest;
}

TEST(Drawing, APrintedPageTooSmallForItsTextBecomesAnOverviewAndTiles) {
  auto net = Grid(24, 18);
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 200), RunOutcome::kConverged);
  const DrawOptions a4{.solved = true, .page = DrawPage::kA4, .format = DrawFormat::kPdf};
  const std::vector<std::string> pages = DrawPages(*net, a4);
  ASSERT_GT(pages.size(), 2u);
  EXPECT_NE(pages[0].find("data-sheet=\"overview\""), std::string::npos);
  bool crossed = false, acrossNamed = false;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    EXPECT_GE(SmallestText(pages[k]), 6.0) << "page " << k + 1;
    EXPECT_NE(pages[k].find("width=\"841.89pt\" height=\"595.28pt\""), std::string::npos) << "page " << k + 1;
    if (k == 0) continue;
    // Each tile is placed on the overview, by name, and names what crosses its edges.
    std::smatch tile;
    ASSERT_TRUE(std::regex_search(pages[k], tile, std::regex(R"re(data-sheet="tile ([A-Z]+[0-9]+)")re"))) << "page " << k + 1;
    EXPECT_NE(pages[0].find(">" + tile[1].str() + "</text>"), std::string::npos) << tile[1];
    crossed |= pages[k].find("Crossing the edges: none") == std::string::npos;
    // A tile's page holds what shows in it, not the whole map: fewer items
    // than the network, and each item named as crossing its edges.
    const std::regex item(R"(<g class="item")");
    EXPECT_LT(std::distance(std::sregex_iterator(pages[k].begin(), pages[k].end(), item), std::sregex_iterator()),
              static_cast<long>(net->NumEquip)) << "page " << k + 1;
    std::smatch across;
    if (std::regex_search(pages[k], across, std::regex(R"(Crossing the edges: ([A-Z0-9_]+)[,<])"))) {
      acrossNamed = true;
      EXPECT_NE(pages[k].find("data-name=\"" + across[1].str() + "\""), std::string::npos) << across[1];
    }
  }
  EXPECT_TRUE(crossed);
  EXPECT_TRUE(acrossNamed);
  const std::string pdf = DrawNetwork(*net, a4);
  const std::regex pageObject(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pageObject), std::sregex_iterator()),
            static_cast<long>(pages.size()));
  // The page fit keeps one page, the drawing's own size; so does a network whose text prints large enough.
  EXPECT_EQ(DrawPages(*net, {.solved = true, .page = DrawPage::kFit, .format = DrawFormat::kPdf}).size(), 1u);
  const std::vector<std::string> small = DrawPages(*Small(), {.page = DrawPage::kA4, .format = DrawFormat::kPdf});
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].find("data-sheet"), std::string::npos);
}

// The overview rings everything the run's warnings name, labels what it
// has room for (no more than 40), beside the largest flows, and counts
// them at its foot; a warning that names nothing is counted only.
TEST(Drawing, TheOverviewRingsAndLabelsWhatTheWarningsName) {
  auto net = Grid(24, 18);
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 200), RunOutcome::kConverged);
  struct Case {
    std::vector<std::string> names;
    std::size_t atMostLabelled;
  };
  std::vector<std::string> many;
  for (int x = 0; x < 23; ++x) {
    for (int y = 0; y < 10; ++y) many.push_back("HG" + std::to_string(x) + "_" + std::to_string(y));
  }
  const std::vector<Case> cases = {{{"HG3_4", "VG10_2", "G5_5", ""}, 3}, {many, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    DrawOptions a4{.solved = true, .page = DrawPage::kA4, .format = DrawFormat::kPdf};
    for (const std::string& n : c.names) a4.warnings.push_back({"low flow", n, false});
    const std::string overview = DrawPages(*net, a4).front();
    const std::size_t named = c.names.size() - (c.names.back().empty() ? 1 : 0);
    const std::regex ring(R"(<circle [^>]*stroke="#d55e00")"), label(R"re(class="overview-label" fill="#d55e00"><rect[^>]*>(?:<text[^>]*>)([^<]*)<)re");
    EXPECT_EQ(std::distance(std::sregex_iterator(overview.begin(), overview.end(), ring), std::sregex_iterator()),
              static_cast<long>(named));
    std::size_t labelled = 0;
    for (auto it = std::sregex_iterator(overview.begin(), overview.end(), label); it != std::sregex_iterator(); ++it) {
      const std::string words = (*it)[1].str();
      EXPECT_NE(std::find(c.names.begin(), c.names.end(), words.substr(0, words.find(' '))), c.names.end()) << words;
      ++labelled;
    }
    EXPECT_GE(labelled, std::min<std::size_t>(named, 10));
    EXPECT_LE(labelled, c.atMostLabelled);
    EXPECT_NE(overview.find(std::to_string(c.names.size()) + " warnings of the run: the " + std::to_string(named) +
                            " items and nodes named ringed in vermilion, " + std::to_string(labelled) + " labelled"),
              std::string::npos);
    // The largest flows are labelled all the same.
    EXPECT_NE(overview.find("class=\"overview-label\" fill=\"#111\">"), std::string::npos);
    EXPECT_GE(SmallestText(overview), 6.0);
  }
}

TEST(Drawing, ANetworkWithoutRecordsIsATitleAndALegend) {
  Network net;
  const std::string svg = DrawNetwork(net, {.title = "EMPTY.NET", .messages = {{"NO DATA", "", true}}});
  EXPECT_NE(svg.find("1. NO DATA (names no item or node)"), std::string::npos);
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

namespace kalvo {
namespace {

// The legend marks each control valve kind's symbol with its letter on the
// symbol's own row, so that no letter reads as the row above's.
TEST(Drawing, TheLegendsControlValveLettersStandOnTheirOwnRows) {
  auto net = Small();
  for (int j = 1; j <= net->NumEquip; ++j) {
    if (net->Equip[j].EType != kValve) continue;
    net->Equip[j].EType = kPrv;
    net->Equip[j].D1 = 4;
    net->Equip[j].D2 = 30;
  }
  const std::string svg = DrawNetwork(*net, {});
  const std::size_t entry = svg.find(">prv: Pressure Reducing Valve<");
  ASSERT_NE(entry, std::string::npos);
  const std::size_t row = svg.rfind("<g transform=\"translate(0,", entry);
  const std::string group = svg.substr(row, entry - row);
  const std::smatch letter = [&] {
    std::smatch m;
    std::regex_search(group, m, std::regex(R"re(<text x="([^"]*)" y="([^"]*)"[^>]*>R</text>)re"));
    return m;
  }();
  ASSERT_FALSE(letter.empty()) << group;
  // The symbol spans x 0..26 and y -5..5 of its row; a letter of 9 points
  // whose baseline is within that band and right of the line stays on it.
  EXPECT_GT(std::stod(letter[1]), 26);
  EXPECT_GE(std::stod(letter[2]), 0);
  EXPECT_LE(std::stod(letter[2]), 5);
}

}  // namespace
}  // namespace kalvo
