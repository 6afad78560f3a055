// The INP export: IDs and their substitutes, each law against EPANET's own
// formulas evaluated on the numbers written, and the networks it refuses.
#include "exchange/inp_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "core/numtext.h"
#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
#include "exchange/network_json.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "support/examples.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

// The fields of the line of a section that starts with id.
std::vector<std::string> Fields(const std::string& text, const std::string& section, const std::string& id) {
  std::istringstream in(text);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // The header must match the whole line, and any other header ends the section, so the same
      // id in two sections is not confused.
      inSection = line == section;
      continue;
    }
    if (!inSection) continue;
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    // Only the first matching line counts. Fields are split at white space, so index 0 is the id
    // and the numbers follow in the column order of the section.
    if (!f.empty() && f[0] == id) return f;
  }
  ADD_FAILURE() << "no line " << id << " in " << section;
  return {};
}

// Collects the points of one curve in the order written, as pairs of flow in gpm and head in ft.
// An unknown id gives an empty list without a failure, so callers check the size before relying on
// the loop over the points.
std::vector<std::vector<double>> CurvePoints(const std::string& text, const std::string& id) {
  std::istringstream in(text);
  std::string line;
  bool inSection = false;
  std::vector<std::vector<double>> points;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') inSection = line == "[CURVES]";
    std::istringstream words(line);
    std::string first;
    double x = 0, y = 0;
    // Headers, comments and blank lines drop out because the two numeric reads fail on them.
    if (inSection && words >> first >> x >> y && first == id) points.push_back({x, y});
  }
  return points;
}

double Option(const std::string& text, const std::string& name) {
  // The leading newline and trailing space tie the match to a whole option name at the start of a
  // line.
  const auto at = text.find("\n" + name + " ");
  EXPECT_NE(at, std::string::npos) << name;
  // The 2 skips that newline and space. std::stod stops at the first character that is not part of
  // the number, so the rest of the file does no harm.
  return std::stod(text.substr(at + name.size() + 2));
}

TEST(InpId, ValidNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"P1", true},           {"a-b_c.d/e", true},    {std::string(31, 'x'), true},
      {std::string(32, 'x'), false}, {"", false},    {"A B", false},
      {"A;B", false},         {"A\"B", false},        {"[X", false},
      {"X[", true},           {"A\tB", false},        {"\x81", false},
  };
  // The limit is 31 characters. White space, a semicolon, a quote and bytes above 127 are refused
  // anywhere, while an opening bracket matters only in first place, where it would begin a section
  // header.
  for (const Case& c : cases) EXPECT_EQ(IsValidInpId(c.name), c.valid) << c.name;
}

TEST(InpId, SubstitutesAreValidUniqueAndListed) {
  const std::string longName(40, 'L');
  auto net = NetBuilder()
                 .InOut("IN", "A B", 50)
                 .Pipe("PUMP 1", "A B", "x;y", 4, 100)
                 .Pipe("PUMP_1", "x;y", "x_y", 4, 100)
                 .Pipe(longName, "x_y", "[z", 4, 100)
                 .Pipe("pump_1", "[z", "OUT", 4, 100)
                 .InOut("OUT", "OUT", 10)
                 .Node("A B").Node("x;y").Node("x_y").Node("[z").Node("OUT")
                 .Compiled();
  const InpExport ex = ExportInp(*net, false);
  std::vector<std::string> ids;
  for (int j = 1; j <= net->NumEquip; ++j) ids.push_back(ex.linkId[j]);
  // Links and nodes have separate name spaces, so one id may serve in both; the prefix keeps the
  // two kinds apart in this joint list and is cut off again below.
  for (int n = 1; n <= net->Comp.NumCompNodes; ++n) ids.push_back("node:" + ex.nodeId[n]);
  for (const std::string& id : ids) EXPECT_TRUE(IsValidInpId(id.substr(id.starts_with("node:") ? 5 : 0))) << id;

  // Compiling can reorder the records, so ids are looked up by name and not by the order in which
  // the network was built.
  auto link = [&](const std::string& name) {
    for (int j = 1; j <= net->NumEquip; ++j) {
      if (net->Equip[j].EName == name) return ex.linkId[j];
    }
    return std::string("?");
  };
  auto node = [&](const std::string& name) {
    for (int n = 1; n <= net->Comp.NumCompNodes; ++n) {
      if (net->Comp.NodeTab[n] == name) return ex.nodeId[n];
    }
    return std::string("?");
  };
  // A valid name keeps itself; the first case-insensitive twin in the table
  // keeps its name, the later one gets a number, and a substitute never
  // takes a name the network uses.
  EXPECT_EQ(link("PUMP_1"), "PUMP_1");
  // The space becomes an underscore, but PUMP_1 is the name of another pipe, so a number is added.
  EXPECT_EQ(link("PUMP 1"), "PUMP_1~2");
  // EPANET ids are compared here without regard to case, so pump_1 clashes with PUMP_1; ~2 is
  // already given away, which leaves ~3.
  EXPECT_EQ(link("pump_1"), "pump_1~3");
  // Forty characters are cut to the 31 allowed, and no suffix is needed because nothing else has
  // that name.
  EXPECT_EQ(link(longName), std::string(31, 'L'));
  EXPECT_EQ(node("x_y"), "x_y");
  EXPECT_EQ(node("x;y"), "x_y~2");
  EXPECT_EQ(node("A B"), "A_B");
  EXPECT_EQ(node("[z"), "_z");
  EXPECT_NE(ex.text.find("; link \"PUMP 1\" -> PUMP_1~2\n"), std::string::npos);
  EXPECT_NE(ex.text.find("; node \"x;y\" -> x_y~2\n"), std::string::npos);
  // Three links (PUMP 1, pump_1 and the long name) and three nodes (A B, x;y and [z); names that
  // stay as they are get no entry.
  EXPECT_EQ(ex.substitutes.size(), 6u);
}

// Darcy-Weisbach as EPANET evaluates it (Swamee-Jain above Re 4000), on the
// fields of the pipe line: head loss in ft for a flow in gpm.
double EpanetPipeHead(const std::vector<std::string>& pipe, double nuRel, double gpm) {
  // The pipe line gives length in ft, diameter in inches and roughness in thousandths of a foot;
  // all are brought to feet.
  const double len = std::stod(pipe[3]), dFt = std::stod(pipe[4]) / 12, eFt = std::stod(pipe[5]) / 1000;
  // 448.831 gpm make one cubic foot per second, and the viscosity option is relative to 1.1E-5
  // ft2/s.
  const double q = gpm / 448.831, nu = nuRel * 1.1E-5;
  const double re = 4 * q / (std::numbers::pi * dFt * nu);
  // The friction formula below holds only for turbulent flow, so a lower Reynolds number would
  // make the comparison meaningless.
  EXPECT_GT(re, 4000);
  const double f = 0.25 / std::pow(std::log10(eFt / dFt / 3.7 + 5.74 / std::pow(re, 0.9)), 2);
  // This is f L/D v^2/2g with v = 4q / (pi D^2) put in, which turns the diameter into a fifth
  // power; g is 32.2 ft/s2.
  return f * 8 * len * q * q / (32.2 * std::numbers::pi * std::numbers::pi * std::pow(dFt, 5));
}

TEST(InpLaws, PipeValveAndPumpMatchKalvosLawsOnTheNumbersWritten) {
  for (double density : {62.37, 50.0}) {
    for (double roughness : {0.0, 0.00015 / 4, 0.002}) {
      auto net = NetBuilder()
                     .Liquid(density, 3.5)
                     .InOut("IN", "A", 60)
                     .Pipe("P", "A", "B", 4, 250, roughness)
                     .Valve("V", "B", "C", 30)
                     .Pump("PU", "C", "D", 100, 95, 80, 55, 200)
                     .InOut("OUT", "D", 10)
                     .Node("A").Node("B").Node("C").Node("D")
                     .Compiled();
      const std::string inp = WriteInp(*net, false);
      const double ftPerPsi = 144 / density;
      EXPECT_NEAR(Option(inp, "SPECIFIC GRAVITY") * 0.4333, density / 144, 1E-15);
      const double nuRel = Option(inp, "VISCOSITY");
      int j = 1;
      while (net->Equip[j].EType != kPipe) ++j;
      int v = 1;
      while (net->Equip[v].EType != kValve) ++v;
      int p = 1;
      while (net->Equip[p].EType != kPump) ++p;
      InitFlowLaw(*net, j);
      InitFlowLaw(*net, v);
      InitFlowLaw(*net, p);
      net->Sol.LawFloorDrop = 1e-12;
      const auto pipe = Fields(inp, "[PIPES]", "P");
      const auto valve = Fields(inp, "[VALVES]", "V");
      // EPANET refuses a roughness of 0: a smooth pipe gets a positive one.
      EXPECT_GT(std::stod(pipe[5]), 0);
      for (double q : {net->Item[j].WorkD5 * 1.2, 40.0, 400.0, 4000.0}) {
        net->Item[j].Flow = q;
        UpdateFlowLaw(*net, j);
        const double kalvoFt = q * q / net->Item[j].Conduct * ftPerPsi;
        EXPECT_NEAR(EpanetPipeHead(pipe, nuRel, q) / kalvoFt, 1, 3E-6) << q << " gpm, e " << roughness;
        const double km = 0.02517 * std::stod(valve[5]) / std::pow(std::stod(valve[3]) / 12, 4);
        const double valveFt = km * std::pow(q / 448.831, 2);
        EXPECT_NEAR(valveFt / (q * q / net->Item[v].Conduct * ftPerPsi), 1, 1E-12);
      }
      // Every sample lies on KALVO's pump law, the 0.1 R clamp included.
      const auto points = CurvePoints(inp, "PU");
      ASSERT_EQ(points.size(), PumpSampleFlows(*net, p).size());
      for (const auto& pt : points) {
        net->Item[p].Flow = pt[0];
        UpdateFlowLaw(*net, p);
        const double gain = pt[0] == 0 ? net->Equip[p].D1 : net->Equip[p].D1 - pt[0] * pt[0] / net->Item[p].Conduct;
        EXPECT_NEAR(pt[1], gain * ftPerPsi, 1E-9 * std::fabs(gain * ftPerPsi) + 1E-12) << pt[0];
      }
    }
  }
}

TEST(InpLaws, SolvedPumpCurvePassesThroughTheOperatingPoint) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 20)
                 .Pump("PU", "A", "B", 100, 95, 80, 55, 200)
                 .Pipe("P", "B", "C", 4, 500)
                 .InOut("OUT", "C", 30)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  // The operating point exists only after a converged run, so nothing below makes sense without
  // it.
  ASSERT_EQ(SolveToTolerance(*net, 1E-3, 200), RunOutcome::kConverged);
  int p = 1;
  while (net->Equip[p].EType != kPump) ++p;
  const double q = net->Item[p].Flow;
  const auto points = CurvePoints(WriteInp(*net, true), "PU");
  bool found = false;
  // Compared exactly: the flow must be written with enough digits to read back as the same double.
  for (const auto& pt : points) found = found || pt[0] == q;
  EXPECT_TRUE(found) << q;
  // The operating point is added to the regular samples and replaces none of them.
  EXPECT_EQ(points.size(), PumpSampleFlows(*net, p).size() + 1);
}

// A data-file pump whose cubic rises from no flow (a flat top: 98 % of the
// block pressure at half the rated flow) has no falling curve from 0 to
// 2 R: what falls is written, and the export says where it stops; a
// falling one is written whole, without a word. A curve pump's own points
// are written as they are, with its speed.
TEST(InpLaws, PumpCurveThatStopsFallingIsSaid) {
  struct Case {
    double p50;
    bool said;
  } cases[] = {{49, true}, {47, false}};
  for (const Case& c : cases) {
    auto net = NetBuilder()
                   .InOut("IN", "A", 5)
                   .Pump("PU", "A", "B", 50, c.p50, 40, 25, 200)
                   .Pipe("P", "B", "C", 4, 500)
                   .InOut("OUT", "C", 30)
                   .Node("A").Node("B").Node("C")
                   .Compiled();
    const InpExport ex = ExportInp(*net, false);
    ASSERT_EQ(ex.warnings.size(), c.said ? 1u : 0u) << c.p50;
    const auto points = CurvePoints(ex.text, "PU");
    if (c.said) {
      EXPECT_NE(ex.warnings[0].find("pump PU's curve stops falling at " + ShortestNumber(points.back()[0]) + " gpm"),
                std::string::npos)
          << ex.warnings[0];
    } else {
      EXPECT_EQ(points.back()[0], 400);
    }
  }
  auto curve = NetBuilder()
                   .InOut("IN", "A", 5)
                   .CurvePump("PU", "A", "B", {{0, 120}, {150, 100}, {300, 40}}, 0, 0.9)
                   .Pipe("P", "B", "C", 4, 500)
                   .InOut("OUT", "C", 30)
                   .Node("A").Node("B").Node("C")
                   .Compiled();
  const InpExport ex = ExportInp(*curve, false);
  EXPECT_TRUE(ex.warnings.empty());
  EXPECT_EQ(CurvePoints(ex.text, "PU"), (std::vector<std::vector<double>>{{0, 120}, {150, 100}, {300, 40}}));
  EXPECT_NE(ex.text.find("PU A B HEAD PU SPEED 0.9\n"), std::string::npos);
}

// Between the samples EPANET interpolates linearly: that line stays within
// 0.001 psi of KALVO's law (evaluated by the solver's flow law) over the
// whole range written, for curves flat and steep, and the title says the
// spacing.
TEST(InpLaws, PumpCurveSamplesInterpolateWithinATenthOfAHundredthOfAPsi) {
  struct Case {
    // Pump pressures at 0, 50, 100 and 150 percent of the rated flow, followed by that flow in
    // gpm.
    double p0, p50, p100, p150, rated;
  };
  for (const Case& c : {Case{100, 95, 80, 55, 200}, Case{250, 240, 200, 20, 50}, Case{60, 59.9, 59.5, 40, 3000},
                        Case{150, 120, 80, 30, 10}}) {
    auto net = NetBuilder()
                   .InOut("IN", "A", 20)
                   .Pump("PU", "A", "B", c.p0, c.p50, c.p100, c.p150, c.rated)
                   .Pipe("P", "B", "C", 4, 500)
                   .InOut("OUT", "C", 30)
                   .Node("A").Node("B").Node("C")
                   .Compiled();
    int p = 1;
    while (net->Equip[p].EType != kPump) ++p;
    InitFlowLaw(*net, p);
    // Evaluates the pump's gain in psi at a given flow. It overwrites the flow and Conduct stored
    // for the pump, so the export below must not depend on them; it is asked for the unsolved
    // curve.
    auto law = [&](double q) {
      net->Item[p].Flow = q;
      UpdateFlowLaw(*net, p);
      return q == 0 ? net->Equip[p].D1 : net->Equip[p].D1 - q * q / net->Item[p].Conduct;
    };
    const std::string inp = WriteInp(*net, false);
    const auto points = CurvePoints(inp, "PU");
    ASSERT_GT(points.size(), 40u);
    const double ftPerPsi = 144 / net->Liquid.Density;
    double worst = 0;
    // Written as k + 1 < size because size - 1 would wrap around for an empty list.
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      // Only points inside an interval are tried, since at its ends the line meets the samples
      // themselves.
      for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const double q = points[k][0] + (points[k + 1][0] - points[k][0]) * t;
        // The line is drawn between heads in feet and then turned into psi, the unit of the
        // tolerance.
        const double line = (points[k][1] + (points[k + 1][1] - points[k][1]) * t) / ftPerPsi;
        worst = std::max(worst, std::fabs(line - law(q)));
      }
    }
    EXPECT_LE(worst, kPumpCurveTolerancePsi) << c.p0 << " psi, R " << c.rated;
    int intervals = 0;
    // Asks for the number of intervals through the optional last argument; the title must quote
    // the same count. With R = 200 and 100 intervals, for example, the spacing would be 4 gpm.
    PumpSampleFlows(*net, p, &intervals);
    EXPECT_NE(inp.find("Pump PU: curve sampled every "), std::string::npos);
    EXPECT_NE(inp.find("(2 R / " + std::to_string(intervals) + ")"), std::string::npos);
  }
}

// Against a flat system curve the flow is where the pump's head meets it:
// the flow at which the written curve reaches KALVO's head at Q stays within
// .05 gpm + 1E-4 Q of Q, near shut-off too, where the curve's slope vanishes
// (a pump rated 10,000 gpm running at 0.02 R once missed by 1.2 gpm).
TEST(InpLaws, PumpCurveSamplesKeepTheFlowAgainstAFlatSystem) {
  struct Case {
    double p0, p50, p100, p150, rated;
  };
  for (const Case& c : {Case{100, 95, 80, 55, 10000}, Case{100, 95, 80, 55, 200}, Case{60, 59.9, 59.5, 40, 3000},
                        Case{150, 120, 80, 30, 10}}) {
    SCOPED_TRACE(c.rated);
    auto net = NetBuilder()
                   .InOut("IN", "A", 20)
                   .Pump("PU", "A", "B", c.p0, c.p50, c.p100, c.p150, c.rated)
                   .Pipe("P", "B", "C", 4, 500)
                   .InOut("OUT", "C", 30)
                   .Node("A").Node("B").Node("C")
                   .Compiled();
    int p = 1;
    while (net->Equip[p].EType != kPump) ++p;
    const double ftPerPsi = 144 / net->Liquid.Density;
    const auto points = CurvePoints(WriteInp(*net, false), "PU");
    ASSERT_GT(points.size(), 2u);
    const double last = points.back()[0];
    double worst = 0;
    for (int k = 1; k < 4000; ++k) {
      // Denser near shut-off, where the curve is flattest.
      const double q = last * std::pow(k / 4000.0, 3);
      const double head = PumpGainPsi(*net, p, q) * ftPerPsi;
      std::size_t i = 0;
      while (i + 2 < points.size() && points[i + 1][1] > head) ++i;
      const double t = (points[i][1] - head) / (points[i][1] - points[i + 1][1]);
      const double written = points[i][0] + (points[i + 1][0] - points[i][0]) * t;
      worst = std::max(worst, std::fabs(written - q) / (kPumpCurveFlowGpm + kPumpCurveFlowFraction * q));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(InpMap, CoordinatesAndVerticesComeFromTheMapGiven) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 50)
                 .Pipe("P1", "A", "B", 4, 100)
                 .Pipe("P2", "B", "C", 4, 100)
                 .InOut("OUT", "C", 20)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  // Without a map the section is left out altogether, not written empty.
  EXPECT_EQ(WriteInp(*net, false).find("[COORDINATES]"), std::string::npos);
  InpMap map;
  // Nodes are keyed by name and given here out of order, while vertices are keyed by the link's
  // index in the compiled table.
  map.nodes = {{"C", {30, -5}}, {"A", {0, 0.5}}, {"B", {10, 2}}};
  int p2 = 1;
  while (net->Equip[p2].EName != "P2") ++p2;
  map.vertices[p2] = {{15, 8}, {20, 9}};
  const std::string inp = ExportInp(*net, false, &map).text;
  // The fields are compared as text, so numbers must come out in their shortest form, without
  // trailing zeros.
  EXPECT_EQ(Fields(inp, "[COORDINATES]", "A"), (std::vector<std::string>{"A", "0", "0.5"}));
  EXPECT_EQ(Fields(inp, "[COORDINATES]", "C"), (std::vector<std::string>{"C", "30", "-5"}));
  EXPECT_NE(inp.find("[VERTICES]\n;Link X-Coord Y-Coord\nP2 15 8\nP2 20 9\n"), std::string::npos);
}

}  // namespace

void PrintTo(const KeptSection& k, std::ostream* os) {
  *os << k.heading;
  for (const std::string& line : k.lines) *os << " | " << line;
}

namespace {

// The sections kept from an INP file come after KALVO's own, each line as
// it was, then [END]; a kept [TIMES] or [REPORT] stands in place of KALVO's,
// so that the file read again keeps the very same sections.
// Controls and rules kept from the file read stand as comments: the file
// written is the network at time 0, which they would change again.
TEST(InpMap, KeptControlsAndRulesAreComments) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 50)
                 .Pipe("P1", "A", "B", 4, 100)
                 .Pipe("P2", "B", "C", 4, 100)
                 .InOut("OUT", "C", 20)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  net->Source.sections = {{"[CONTROLS]", {"LINK P1 CLOSED AT TIME 0"}},
                          {"[RULES]", {"RULE 1", "IF SYSTEM TIME >= 0", "THEN PIPE P1 STATUS IS CLOSED"}}};
  const std::string inp = WriteInp(*net, false);
  EXPECT_NE(inp.find("\n[CONTROLS]\n;Kept from the file read, as comments: the values above are those at time 0\n"
                     ";LINK P1 CLOSED AT TIME 0\n"),
            std::string::npos)
      << inp;
  EXPECT_NE(inp.find(";RULE 1\n;IF SYSTEM TIME >= 0\n;THEN PIPE P1 STATUS IS CLOSED\n"), std::string::npos);
  // Read again, the pipe stays open: no control acts.
  Network back;
  std::vector<InpWarning> warnings;
  InpToNetwork(ReadInp(inp), back, warnings);
  for (int j = 1; j <= back.NumEquip; ++j) EXPECT_EQ(back.Equip[j].Status, ItemStatus::kOpen);
}

TEST(InpMap, KeptSectionsAreWrittenAfterKalvosOwn) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 50)
                 .Pipe("P1", "A", "B", 4, 100)
                 .Pipe("P2", "B", "C", 4, 100)
                 .InOut("OUT", "C", 20)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  EXPECT_TRUE(WriteInp(*net, false).ends_with("\n[TIMES]\nDURATION 0\n\n[REPORT]\nSTATUS NO\nSUMMARY NO\n\n[END]\n"));
  const std::vector<std::vector<KeptSection>> cases = {
      {{"[REPORT]", {"Nodes All"}}, {"[ENERGY]", {"Global Price\t0.1 ;cost", "Demand Charge 0"}}},
      {{"[TIMES]", {"Duration 24:00"}}, {"[TAGS]", {"NODE A corner"}}, {"[BACKDROP]", {"UNITS None"}}},
  };
  for (const std::vector<KeptSection>& kept : cases) {
    net->Source.sections = kept;
    const std::string inp = WriteInp(*net, false);
    std::string tail;
    for (const KeptSection& k : kept) {
      tail += "\n" + k.heading + "\n";
      for (const std::string& line : k.lines) tail += line + "\n";
    }
    EXPECT_TRUE(inp.ends_with(tail + "\n[END]\n")) << inp;
    const std::size_t own = inp.find("\n[OPTIONS]\n");
    EXPECT_EQ(inp.find("\n[TIMES]\n", own), inp.rfind("\n[TIMES]\n")) << "one [TIMES]";
    EXPECT_EQ(inp.find("\n[REPORT]\n", own), inp.rfind("\n[REPORT]\n")) << "one [REPORT]";
    Network back;
    std::vector<InpWarning> warnings;
    InpToNetwork(ReadInp(inp), back, warnings);
    std::vector<KeptSection> expected = kept;
    // KALVO's own [TIMES] or [REPORT], where none was kept, is read as kept.
    if (kept[0].heading == "[REPORT]") expected.insert(expected.begin(), {"[TIMES]", {"DURATION 0"}});
    if (kept[0].heading == "[TIMES]") expected.insert(expected.begin(), {"[REPORT]", {"STATUS NO", "SUMMARY NO"}});
    EXPECT_EQ(back.Source.sections, expected);
    // And written again, it reads back the same.
    net->Source.sections = back.Source.sections;
    Network again;
    InpToNetwork(ReadInp(WriteInp(*net, false)), again, warnings);
    EXPECT_EQ(again.Source.sections, expected);
  }
}

TEST(InpLaws, NodesBecomeJunctionsAndReservoirsAtTheirHeads) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 50)
                 .Pipe("P1", "A", "B", 4, 100)
                 .Pipe("P2", "B", "C", 4, 100)
                 .InOut("OUT", "C", 20)
                 .Node("C", 30).Node("B", 20, 12.5).Node("A", 10)
                 .Compiled();
  const std::string inp = WriteInp(*net, false);
  // A node without a fixed pressure becomes a junction that carries its elevation and demand.
  const auto junction = Fields(inp, "[JUNCTIONS]", "B");
  ASSERT_EQ(junction.size(), 3u);
  EXPECT_EQ(std::stod(junction[1]), 20);
  EXPECT_EQ(std::stod(junction[2]), 12.5);
  // A fixed pressure becomes a reservoir whose head is elevation plus pressure in feet: 10 + 50 *
  // 144 / 62.37 = 125.44. Leaving out the elevation would shift the whole solution.
  EXPECT_DOUBLE_EQ(std::stod(Fields(inp, "[RESERVOIRS]", "A")[1]), 10 + 50 * 144 / 62.37);
  EXPECT_DOUBLE_EQ(std::stod(Fields(inp, "[RESERVOIRS]", "C")[1]), 30 + 20 * 144 / 62.37);
  EXPECT_NE(inp.find("UNITS GPM\nHEADLOSS D-W\n"), std::string::npos);
  EXPECT_TRUE(inp.starts_with("[TITLE]\n"));
  EXPECT_NE(inp.find("D5"), std::string::npos);
  EXPECT_NE(inp.find("within 0.001 psi"), std::string::npos);
}

// A network read from an INP file is written in that file's flow unit, an
// SI one with m, mm and m of head, each value the US one over the factor
// the reader multiplies by; the headings' comments name the units.
TEST(InpUnits, TheFilesOwnUnitsAreWrittenBack) {
  struct Case {
    const char* unit;
    double gpmPer, ftPer, inPer;
    const char* junctions;
    const char* pipes;
  };
  const Case cases[] = {
      {"GPM", 1, 1, 1, ";ID Elevation(ft) Demand(gpm)", ";ID Node1 Node2 Length(ft) Diameter(in) Roughness(mft)"},
      {"MGD", 448.831 / 0.64632, 1, 1, ";ID Elevation(ft) Demand(MGD)", ";ID Node1 Node2 Length(ft) Diameter(in)"},
      {"LPS", 448.831 / 28.317, 1 / 0.3048, 1 / 25.4, ";ID Elevation(m) Demand(LPS)",
       ";ID Node1 Node2 Length(m) Diameter(mm) Roughness(mm)"},
      {"CMH", 448.831 / 101.94, 1 / 0.3048, 1 / 25.4, ";ID Elevation(m) Demand(CMH)", ";ID Node1 Node2 Length(m)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    auto net = NetBuilder()
                   .InOut("IN", "A", 50)
                   .Pipe("P1", "A", "B", 4, 100)
                   .Pipe("P2", "B", "C", 4, 100)
                   .InOut("OUT", "C", 20)
                   .Node("C", 30).Node("B", 20, 12.5).Node("A", 10)
                   .Compiled();
    net->Source.flowUnit = c.unit;
    const std::string inp = WriteInp(*net, false);
    EXPECT_NE(inp.find("UNITS " + std::string(c.unit) + "\nHEADLOSS D-W\n"), std::string::npos);
    EXPECT_NE(inp.find(c.junctions), std::string::npos);
    EXPECT_NE(inp.find(c.pipes), std::string::npos);
    const auto junction = Fields(inp, "[JUNCTIONS]", "B");
    ASSERT_EQ(junction.size(), 3u);
    EXPECT_DOUBLE_EQ(std::stod(junction[1]), 20 / c.ftPer);
    EXPECT_DOUBLE_EQ(std::stod(junction[2]), 12.5 / c.gpmPer);
    EXPECT_DOUBLE_EQ(std::stod(Fields(inp, "[RESERVOIRS]", "A")[1]), (10 + 50 * 144 / 62.37) / c.ftPer);
    EXPECT_DOUBLE_EQ(std::stod(Fields(inp, "[PIPES]", "P1")[4]), 4 / c.inPer);
  }
}

// A nozzle at an inlet/outlet's node is written among the emitters after the
// reservoirs (EPANET reads it and lets nothing out there), and the title
// says how the two programs differ; without one the title says nothing.
TEST(InpUnits, ANozzleAtAReservoirIsWrittenAndSaidToDiffer) {
  for (const bool atReservoir : {false, true}) {
    SCOPED_TRACE(atReservoir);
    auto net = NetBuilder()
                   .InOut("IN", "A", 50)
                   .Pipe("P1", "A", "B", 4, 100)
                   .Pipe("P2", "B", "C", 4, 100)
                   .InOut("OUT", "C", 20)
                   .Node("C").Node("B").Node("A")
                   .Compiled();
    for (int m = 1; m <= net->NumNodes; ++m) {
      if (net->Node[m].NodeName == "B" || (atReservoir && net->Node[m].NodeName == "C")) net->Node[m].EmitterK = 1.5;
    }
    const std::string inp = WriteInp(*net, false);
    EXPECT_GT(inp.find("[EMITTERS]"), inp.find("[RESERVOIRS]"));
    EXPECT_EQ(Fields(inp, "[EMITTERS]", "B"), (std::vector<std::string>{"B", "1.5"}));
    EXPECT_EQ(inp.find("\nC 1.5\n", inp.find("[EMITTERS]")) != std::string::npos, atReservoir);
    EXPECT_EQ(inp.find("Differs: a nozzle at a reservoir lets out nothing here") != std::string::npos, atReservoir);
  }
}

// Closed items keep their rows; a pipe says so in its own, pumps and valves
// in [STATUS], which only a network with one has.
TEST(InpStatus, ClosedItemsAreClosedInEpanet) {
  struct Case {
    std::vector<std::string> closed;
    const char* pipeStatus;   // P3's status field
    bool statusSection;       // [STATUS] present
  };
  const Case cases[] = {{{}, "Open", false}, {{"P3"}, "Closed", false}, {{"P3", "V1", "PUMP1"}, "Closed", true}};
  for (const Case& c : cases) {
    auto net = testing::LoadExample("LOOP.NET");
    for (const std::string& name : c.closed) {
      for (int j = 1; j <= net->NumEquip; ++j) {
        if (net->Equip[j].EName == name) net->Equip[j].Status = ItemStatus::kClosed;
      }
    }
    class Quiet : public CompileReporter {
      void Stage(CompileStage) override {}
      void Message(const CompileMessage&) override {}
    } quiet;
    // Closing the pump cuts DISCH off; the export still writes what it is given.
    CompileModel(*net, quiet);
    const std::string inp = WriteInp(*net, false);
    EXPECT_EQ(Fields(inp, "[PIPES]", "P3").back(), c.pipeStatus);
    EXPECT_EQ(inp.find("[STATUS]") != std::string::npos, c.statusSection);
    if (c.statusSection) {
      EXPECT_EQ(Fields(inp, "[STATUS]", "V1"), (std::vector<std::string>{"V1", "Closed"}));
      EXPECT_EQ(Fields(inp, "[STATUS]", "PUMP1"), (std::vector<std::string>{"PUMP1", "Closed"}));
    }
  }
}

TEST(InpExportRefusals, NetworksEpanetCannotHold) {
  auto uncompiled = NetBuilder().InOut("IN", "A", 50).Pipe("P", "A", "B", 4, 100).InOut("OUT", "B", 0)
                        .Node("A").Node("B").Uncompiled();
  // Refused because compiling was never tried; the next case is a network whose compilation
  // failed.
  EXPECT_THROW(WriteInp(*uncompiled, false), InpExportError);

  auto example = testing::LoadExample("EXAMPLE.NET");
  testing::SilentReporter out;
  EXPECT_NE(CompileModel(*example, out), CompileOutcome::Compiled);
  EXPECT_THROW(WriteInp(*example, false), InpExportError);

  // The pipes name B but no record describes it. This still compiles, so the exporter has to
  // notice that the node has no data.
  auto noNode = NetBuilder().InOut("IN", "A", 50).Pipe("P1", "A", "B", 4, 100).Pipe("P2", "B", "C", 4, 100)
                    .InOut("OUT", "C", 0).Node("A").Node("C").Compiled();
  try {
    WriteInp(*noNode, false);
    // Reached only when nothing was thrown. The try block is used because the message is checked
    // too, and it must name the node.
    ADD_FAILURE() << "no refusal";
  } catch (const InpExportError& e) {
    EXPECT_STREQ(e.what(), "no data for node B");
  }

  // The viscosity is set to zero after compiling, so the compiler cannot reject it and the check
  // falls to the exporter.
  auto noViscosity = NetBuilder().InOut("IN", "A", 50).Pipe("P1", "A", "B", 4, 100)
                         .Pipe("P2", "B", "C", 4, 100).InOut("OUT", "C", 0).Node("A").Node("B").Node("C")
                         .CompiledThenSetLiquid(62.4, 0);
  EXPECT_THROW(WriteInp(*noViscosity, false), InpExportError);

  auto zeroLength = NetBuilder().InOut("IN", "A", 50).Pipe("P1", "A", "B", 4, 0).Valve("V", "B", "C", 50)
                        .InOut("OUT", "C", 0).Node("A").Node("B").Node("C").CompiledThenSet("V", &EquipRecord::D1, 0);
  EXPECT_THROW(WriteInp(*zeroLength, false), InpExportError);
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// A network whose pipes follow one law an INP file names is written with
// that formula, each pipe with its own length and C, n or roughness; one
// mixing Hazen-Williams or Chezy-Manning with another law is refused by
// the two pipes, since EPANET takes one formula for every pipe.
TEST(InpLaws, PipeLawsAsTheFileNamesThem) {
  auto build = [](PipeLaw first, PipeLaw second) {
    auto net = NetBuilder()
                   .InOut("IN", "A", 50)
                   .Pipe("P1", "A", "B", 4, 100)
                   .Pipe("P2", "B", "C", 6, 200)
                   .InOut("OUT", "C", 20)
                   .Node("C").Node("B").Node("A")
                   .Compiled();
    for (int j = 1; j <= net->NumEquip; ++j) {
      EquipRecord& e = net->Equip[j];
      if (e.EType != kPipe) continue;
      e.Law = e.EName == "P1" ? first : second;
      if (PipeLawCoefKey(e.Law) != nullptr) e.D3 = 0, e.LawCoef = e.Law == PipeLaw::kHazenWilliams ? 120 : 0.011;
    }
    return net;
  };
  struct Case {
    PipeLaw law;
    const char* formula;
    double roughness;
  };
  for (const Case& c : {Case{PipeLaw::kHazenWilliams, "H-W", 120}, Case{PipeLaw::kChezyManning, "C-M", 0.011}}) {
    SCOPED_TRACE(c.formula);
    const std::string inp = WriteInp(*build(c.law, c.law), false);
    EXPECT_NE(inp.find(std::string("HEADLOSS ") + c.formula + "\n"), std::string::npos);
    const auto row = Fields(inp, "[PIPES]", "P2");
    ASSERT_GE(row.size(), 6u);
    EXPECT_EQ(std::stod(row[3]), 200);
    EXPECT_EQ(std::stod(row[5]), c.roughness);
  }
  // The reference solver's Darcy-Weisbach beside KALVO's own: one formula,
  // the imported pipe at its own length.
  const std::string dw = WriteInp(*build(PipeLaw::kDarcyWeisbach, PipeLaw::kKalvo), false);
  EXPECT_NE(dw.find("HEADLOSS D-W\n"), std::string::npos);
  EXPECT_EQ(std::stod(Fields(dw, "[PIPES]", "P1")[3]), 100);
  EXPECT_NE(std::stod(Fields(dw, "[PIPES]", "P2")[3]), 200);
  try {
    WriteInp(*build(PipeLaw::kHazenWilliams, PipeLaw::kKalvo), false);
    ADD_FAILURE() << "written";
  } catch (const InpExportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "EPANET takes one head loss formula for every pipe; P1 (hazen-williams) and P2 (kalvo) differ");
  }
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// EPANET takes no PRV, PSV or FCV joined to a reservoir (its error 219),
// which is what a fixed-pressure node is written as: the export refuses
// such a valve by name, and writes a PBV there as it is.
TEST(InpExportRefusals, APressureOrFlowControlValveAtAFixedPressure) {
  const struct {
    std::string item, refusal;
  } cases[] = {
      {R"("name": "V", "type": "psv", "up_node": "A", "down_node": "OUT", "setting_psig": 20)",
       "EPANET joins no PSV to a reservoir, as the fixed-pressure node OUT is written at V"},
      {R"("name": "V", "type": "prv", "up_node": "IN", "down_node": "A", "setting_psig": 20)",
       "EPANET joins no PRV to a reservoir, as the fixed-pressure node IN is written at V"},
      {R"("name": "V", "type": "fcv", "up_node": "A", "down_node": "OUT", "setting_gpm": 20)",
       "EPANET joins no FCV to a reservoir, as the fixed-pressure node OUT is written at V"},
      {R"("name": "V", "type": "pbv", "up_node": "A", "down_node": "OUT", "setting_psi": 5)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Network net;
    ReadNetworkJson(R"({"liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
      "nodes": [{"name": "IN", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "A", "elevation_ft": 0, "net_flow_gpm": 0},
                {"name": "OUT", "elevation_ft": 0, "net_flow_gpm": 0}],
      "equipment": [
        {"name": "S", "type": "inlet/outlet", "up_node": "", "down_node": "IN", "pressure_psig": 80},
        {"name": "E", "type": "inlet/outlet", "up_node": "", "down_node": "OUT", "pressure_psig": 0},
        {"name": "P", "type": "pipe", "up_node": "IN", "down_node": "A", "diameter_in": 4, "length_ft": 100, "relative_roughness": 0.0003},
        {"name": "Q", "type": "pipe", "up_node": "A", "down_node": "OUT", "diameter_in": 4, "length_ft": 100, "relative_roughness": 0.0003},
        {"diameter_in": 4, )" + c.item + R"(}]})",
                    net);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(net, out), CompileOutcome::Compiled);
    if (c.refusal.empty()) {
      EXPECT_NE(WriteInp(net, false).find(" PBV 5 "), std::string::npos);
      continue;
    }
    try {
      WriteInp(net, false);
      ADD_FAILURE() << "no refusal";
    } catch (const InpExportError& e) {
      EXPECT_EQ(e.what(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace kalvo
