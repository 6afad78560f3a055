// The INP reader against what EPANET's reader makes of the same text: a
// small file through every section, the rules by which [DEMANDS] and
// [STATUS] apply, keywords by their leading letters and in any case, the
// values at time 0, and a table of damaged files with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/inp_reader.h"
#include "support/files.h"

namespace kalvo {
namespace {

// Written as EPANET's editor writes files, with a few liberties it takes
// too: lower case, abbreviations, quoted IDs, a node and a link sharing an
// ID, a tab or two.
const std::string kSmall = R"([TITLE]
Small network
 second line

[JUNCTIONS]
;ID  Elev  Demand  Pattern
 J1   100   10      Day      ;first junction
 J2   90.5  0
 "J 3" 80   2.5e0
 P1   85

[RESERVOIRS]
 R1   200
 R2   150  Head

[TANKS]
 T1   120  5  1  20  30  0.5
 T0   110  5  1  20  0

[PIPES]
 P1   R1   J1   1000  12  100
 P2   J1   J2   500   8   120  0.5  Closed
 P3   J2   "J 3" 400 6 110 cv
 P4   J2   T1
 P5   "J 3" P1 300 6 100 1.2

[PUMPS]
 PU1  R2   J2   HEAD Curve1  SPEED 1.1  PATTERN Day

[VALVES]
 V1   J1   P1   6   prv  50
 V2   J2   P1   6   TCV  3  0.2
 V3   T1   J1   6   GPV  Loss

[DEMANDS]
 J1   4    Day   ;Domestic
 J1   2          ;Commercial
 J2   1.5
 R1   99

[EMITTERS]
 "J 3"  0.7

[STATUS]
 PU1  0.9
 V1   OPEN
 V2   4
 P1   closed

[PATTERNS]
;a full-line comment names the pattern
 Day  0.5  1.0  1.5
 Day  2.0
 Head 1.0  0.9

[CURVES]
 Curve1  500  100
 Loss    0  0
 Loss    100  5

[CONTROLS]
 LINK PU1 CLOSED IF NODE T1 ABOVE 19
 LINK PU1 OPEN IF NODE T1 BELOW 6
 LINK P2 OPEN AT TIME 0
 LINK V2 2.5 AT CLOCKTIME 6:00 PM
 LINK P5 0 IF NODE J2 BELOW 30
 LINK V1 60 AT TIME 3 HOURS DISABLED

[RULES]
RULE 1
IF TANK T1 LEVEL > 15
THEN PUMP PU1 STATUS IS CLOSED
ELSE PUMP PU1 SETTING IS 0.8
PRIORITY 3

[QUALITY]
 J1  0.5

[ENERGY]
 Global Price 0.1

[TIMES]
 Duration 24:00
 Pattern Timestep 6:00
 Pattern Start 12:00
 Start ClockTime 6 PM

[OPTIONS]
 Units LPS
 Headloss D-W
 Specific Gravity 0.9
 Viscosity 2
 Demand Multiplier 1.2
 Accuracy 0.0000001
 Demand Model PDA
 Minimum Pressure 10
 Required Pressure 30
 Pressure Exponent 0.6
 Emitter Exponent 0.55

[COORDINATES]
 J1  1  2
 Nowhere 3 4
 J2  x  5

[VERTICES]
 P5  10  20
 P5  11  21

[END]
 anything at all after the end
)";

TEST(InpReader, ReadsEverySectionOfASmallFile) {
  InpModel m = ReadInp(kSmall);
  EXPECT_EQ(m.title, (std::vector<std::string>{"Small network", " second line"}));

  ASSERT_EQ(m.junctions.size(), 4u);
  EXPECT_EQ(m.junctions[0].id, "J1");
  EXPECT_EQ(m.junctions[0].comment, "first junction");
  EXPECT_EQ(m.junctions[1].elevation, 90.5);
  EXPECT_EQ(m.junctions[2].id, "J 3");
  EXPECT_EQ(m.junctions[2].emitterCoefficient, 0.7);
  EXPECT_EQ(m.junctions[3].id, "P1");  // a node and a link may share an ID
  // T0 has no diameter: a reservoir at its elevation, said in a warning.
  ASSERT_EQ(m.reservoirs.size(), 3u);
  EXPECT_EQ(m.reservoirs[2].id, "T0");
  EXPECT_EQ(m.reservoirs[2].elevation, 110);
  EXPECT_EQ(m.reservoirs[1].headPattern, 1);
  ASSERT_EQ(m.tanks.size(), 1u);
  EXPECT_EQ(m.tanks[0].initialLevel, 5);
  EXPECT_EQ(m.tanks[0].diameter, 30);
  EXPECT_EQ(m.tanks[0].minimumVolume, 0.5);

  ASSERT_EQ(m.pipes.size(), 5u);
  EXPECT_EQ(m.pipes[0].status, InpStatus::kClosed);  // by [STATUS]
  EXPECT_EQ(m.pipes[1].minorLoss, 0.5);
  EXPECT_EQ(m.pipes[1].status, InpStatus::kClosed);
  EXPECT_TRUE(m.pipes[2].checkValve);
  EXPECT_EQ(m.Node(m.pipes[2].to).id, "J 3");
  // P4 leaves out length, diameter and roughness: the defaults of the
  // units and formula named so far ([OPTIONS] comes later: US, H-W).
  EXPECT_EQ(m.pipes[3].length, 330);
  EXPECT_EQ(m.pipes[3].diameter, 10);
  EXPECT_EQ(m.pipes[3].roughness, 130);
  EXPECT_EQ(m.pipes[3].to.kind, InpNodeKind::kTank);
  EXPECT_EQ(m.pipes[4].minorLoss, 1.2);
  EXPECT_EQ(m.Node(m.pipes[4].to).id, "P1");

  ASSERT_EQ(m.pumps.size(), 1u);
  EXPECT_EQ(m.pumps[0].kind, InpPumpCurveKind::kHeadCurve);
  EXPECT_EQ(m.curves[m.pumps[0].headCurve].id, "Curve1");
  EXPECT_EQ(m.curves[m.pumps[0].headCurve].type, InpCurveType::kPump);
  EXPECT_EQ(m.pumps[0].speed, 0.9);  // [STATUS] sets the speed
  EXPECT_EQ(m.pumps[0].speedPattern, 0);

  ASSERT_EQ(m.valves.size(), 3u);
  EXPECT_EQ(m.valves[0].type, InpValveType::kPrv);
  EXPECT_EQ(m.valves[0].status, InpStatus::kOpen);  // fixed open by [STATUS]
  EXPECT_EQ(m.valves[0].setting, 50);
  EXPECT_EQ(m.valves[1].status, InpStatus::kActive);
  EXPECT_EQ(m.valves[1].setting, 4);
  EXPECT_EQ(m.valves[1].minorLoss, 0.2);
  EXPECT_EQ(m.valves[2].type, InpValveType::kGpv);
  EXPECT_EQ(m.valves[2].status, InpStatus::kOpen);
  EXPECT_EQ(m.curves[m.valves[2].lossCurve].type, InpCurveType::kHeadLoss);

  // J1: its [JUNCTIONS] demand replaced by the first [DEMANDS] line, then a
  // second category; J2 likewise; "J 3" and P1 keep theirs; R1's is ignored.
  struct Demand {
    std::string node;
    double base;
    int pattern;
    std::string category;
  };
  std::vector<Demand> want = {{"J1", 4, 0, "Domestic"},
                              {"J2", 1.5, -1, ""},
                              {"J 3", 2.5, -1, ""},
                              {"P1", 0, -1, ""},
                              {"J1", 2, -1, "Commercial"}};
  ASSERT_EQ(m.demands.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.junctions[m.demands[i].junction].id, want[i].node);
    EXPECT_EQ(m.demands[i].base, want[i].base);
    EXPECT_EQ(m.demands[i].pattern, want[i].pattern);
    EXPECT_EQ(m.demands[i].category, want[i].category);
  }

  ASSERT_EQ(m.patterns.size(), 2u);
  EXPECT_EQ(m.patterns[0].multipliers, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
  EXPECT_EQ(m.patterns[0].comment, "a full-line comment names the pattern");

  ASSERT_EQ(m.controls.size(), 6u);
  EXPECT_EQ(m.controls[0].type, InpControlType::kHighLevel);
  EXPECT_EQ(m.controls[0].level, 19);
  EXPECT_EQ(m.controls[3].type, InpControlType::kClockTime);
  EXPECT_EQ(m.controls[3].time, 18 * 3600);
  EXPECT_EQ(m.controls[3].setting, 2.5);
  EXPECT_EQ(m.controls[4].status, InpStatus::kClosed);  // a pipe's setting 0
  EXPECT_FALSE(m.controls[5].enabled);
  EXPECT_EQ(m.controls[5].time, 3 * 3600);

  ASSERT_EQ(m.rules.size(), 1u);
  EXPECT_EQ(m.rules[0].label, "1");
  ASSERT_EQ(m.rules[0].premises.size(), 1u);
  EXPECT_EQ(m.rules[0].premises[0].relation, ">");
  EXPECT_EQ(m.rules[0].premises[0].number, 15);
  ASSERT_EQ(m.rules[0].elseActions.size(), 1u);
  EXPECT_EQ(m.rules[0].elseActions[0].setting, 0.8);
  EXPECT_EQ(m.rules[0].priority, 3);

  const InpOptions& o = m.options;
  EXPECT_EQ(o.flowUnits, InpFlowUnits::kLps);
  EXPECT_EQ(o.headLoss, InpHeadLoss::kDarcyWeisbach);
  EXPECT_EQ(o.specificGravity, 0.9);
  EXPECT_EQ(KinematicViscosityFt2s(o), 2 * kInpWaterViscosityFt2s);  // above 1E-3: relative
  EXPECT_EQ(o.demandMultiplier, 1.2);
  EXPECT_EQ(o.accuracy, 1E-5);  // clamped
  EXPECT_EQ(o.demandModel, InpDemandModel::kPressureDriven);
  EXPECT_EQ(o.minimumPressure, 10);
  EXPECT_EQ(o.requiredPressure, 30);
  EXPECT_EQ(o.pressureExponent, 0.6);
  EXPECT_EQ(o.emitterExponent, 0.55);
  EXPECT_EQ(m.times.duration, 24 * 3600);
  EXPECT_EQ(m.times.startClock, 18 * 3600);

  EXPECT_TRUE(m.junctions[0].hasCoordinates);
  EXPECT_EQ(m.junctions[0].y, 2);
  EXPECT_FALSE(m.junctions[1].hasCoordinates);
  ASSERT_EQ(m.vertices.size(), 2u);
  EXPECT_EQ(m.Link(m.vertices[1].link).id, "P5");
  EXPECT_EQ(m.vertices[1].x, 11);

  // Quality and energy kept as lines; [TIMES], [CONTROLS] and [RULES] both
  // parsed and kept.
  std::vector<std::string> raw;
  for (const InpRawLine& r : m.rawLines) raw.push_back(std::string(InpSectionName(r.section)) + r.text);
  ASSERT_GE(raw.size(), 4u);
  EXPECT_EQ(raw.front(), "[CONTROLS] LINK PU1 CLOSED IF NODE T1 ABOVE 19");
  EXPECT_NE(std::find(raw.begin(), raw.end(), "[QUALITY] J1  0.5"), raw.end());
  EXPECT_NE(std::find(raw.begin(), raw.end(), "[ENERGY] Global Price 0.1"), raw.end());
  EXPECT_TRUE(std::any_of(raw.begin(), raw.end(), [](const std::string& l) { return l.starts_with("[RULES]"); }));
  EXPECT_EQ(raw.back(), "[TIMES] Start ClockTime 6 PM");

  // What the product does not do, each said once with its line.
  std::vector<std::string> warnings;
  for (const InpWarning& w : m.warnings)
    warnings.push_back(std::to_string(w.line) + " " + std::string(InpSectionName(w.section)) + " " + w.text);
  std::vector<std::string> expected = {
      "0 [TIMES] only time 0 is solved; the later times the file asks for are kept",
      "18 [TANKS] tank T0 has diameter 0: a reservoir at its elevation, as EPANET takes it",
      "39 [DEMANDS] a demand at reservoir or tank R1 is ignored, as EPANET ignores it",
      "70 [RULES] EPANET checks rules only after the solution at time 0; they are kept and do not "
      "change it",
      "77 [QUALITY] water quality is not analysed; the section is kept",
      "80 [ENERGY] energy use and cost are not reckoned; the section is kept",
      "103 [COORDINATES] node Nowhere is not defined; its position is ignored",
      "104 [COORDINATES] the position of node J2 is not two numbers; ignored",
  };
  EXPECT_EQ(warnings, expected);
}

TEST(InpReader, ValuesAtTimeZero) {
  InpModel m = ReadInp(kSmall);
  // Pattern start 12:00 with 6-hour steps: period 2 of Day (0.5 1 1.5 2).
  EXPECT_EQ(PatternMultiplierAtStart(m, 0), 1.5);
  EXPECT_EQ(PatternMultiplierAtStart(m, 1), 1.0);              // Head: period 2 of 2 is period 0
  EXPECT_EQ(PatternMultiplierAtStart(m, kInpNoPattern), 1.0);  // no pattern "1"
  // The tank starts at 5: above 19 no, below 6 yes; the timer at 0 and the
  // clock time at the start clock (6 PM) act; a junction's pressure is
  // decided in the solution; a disabled control never acts.
  std::vector<InpAtStart> want = {InpAtStart::kDoesNotApply, InpAtStart::kApplies,        InpAtStart::kApplies,
                                  InpAtStart::kApplies,      InpAtStart::kDuringSolution, InpAtStart::kDoesNotApply};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ControlAtStart(m, m.controls[i]), want[i]) << i;

  InpModel d = ReadInp("[JUNCTIONS]\nJ 1 1\n[PATTERNS]\n1 0.7 2\nX 3\n[OPTIONS]\nPATTERN X\n");
  EXPECT_EQ(PatternMultiplierAtStart(d, kInpNoPattern), 3.0);  // the PATTERN option's
  d = ReadInp("[JUNCTIONS]\nJ 1 1\n[PATTERNS]\n1 0.7 2\n");
  EXPECT_EQ(PatternMultiplierAtStart(d, kInpNoPattern), 0.7);  // pattern "1" by default
}

// Keywords by their leading letters, in any case; the flow units and
// formulas by their words, in any order of the sections.
TEST(InpReader, KeywordsAsTheReferenceSolverMatchesThem) {
  struct Case {
    std::string options;
    InpFlowUnits units;
    InpHeadLoss formula;
  };
  const std::vector<Case> cases = {
      {"UNITS CFS", InpFlowUnits::kCfs, InpHeadLoss::kHazenWilliams},
      {"units gpm\nheadloss c-m", InpFlowUnits::kGpm, InpHeadLoss::kChezyManning},
      {"Units MGD", InpFlowUnits::kMgd, InpHeadLoss::kHazenWilliams},
      {"UNITS IMGD", InpFlowUnits::kImgd, InpHeadLoss::kHazenWilliams},
      {"UNITS afd", InpFlowUnits::kAfd, InpHeadLoss::kHazenWilliams},
      {"UNITS SI", InpFlowUnits::kLps, InpHeadLoss::kHazenWilliams},
      {"UNITS LPM\nHEADL D-W", InpFlowUnits::kLpm, InpHeadLoss::kDarcyWeisbach},
      {"UNITSX MLD", InpFlowUnits::kMld, InpHeadLoss::kHazenWilliams},
      {"UNIT CMH", InpFlowUnits::kCmh, InpHeadLoss::kHazenWilliams},
      {"Units CMD", InpFlowUnits::kCmd, InpHeadLoss::kHazenWilliams},
      {"Units CMS", InpFlowUnits::kCms, InpHeadLoss::kHazenWilliams},
      {"Units", InpFlowUnits::kGpm, InpHeadLoss::kHazenWilliams},  // no value: passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    InpModel m = ReadInp("[options]\n" + c.options + "\n[Junctions]\nJ1\n[RESERVOIRS]\nR 1\n[PIPES]\nP R J1\n");
    EXPECT_EQ(m.options.flowUnits, c.units);
    EXPECT_EQ(m.options.headLoss, c.formula);
    // The pipe's defaults follow the units and formula named before it.
    bool si = IsSiFlowUnits(c.units);
    EXPECT_EQ(m.pipes[0].length, si ? 100 : 330);
    EXPECT_EQ(m.pipes[0].diameter, si ? 254 : 10);
    EXPECT_EQ(m.pipes[0].roughness, c.formula == InpHeadLoss::kHazenWilliams   ? 130
                                    : c.formula == InpHeadLoss::kDarcyWeisbach ? 0.0005
                                                                               : 0.01);
  }
  // Statuses, valve types and pump keywords by their leading letters.
  InpModel m = ReadInp(
      "[JUNCTIONS]\nA\nB\nC\n[PIPES]\nP1 A B 1 1 1 OPENED\nP2 B C 1 1 1 0 cvx\n"
      "[VALVES]\nV A C 1 fcvalve 5\n[PUMPS]\nU C A Powerful 3 SPEEDY 2\n");
  EXPECT_EQ(m.pipes[0].status, InpStatus::kOpen);
  EXPECT_TRUE(m.pipes[1].checkValve);
  EXPECT_EQ(m.valves[0].type, InpValveType::kFcv);
  EXPECT_EQ(m.pumps[0].kind, InpPumpCurveKind::kConstantPower);
  EXPECT_EQ(m.pumps[0].power, 3);
  EXPECT_EQ(m.pumps[0].speed, 2);
}

// [STATUS] for a range of links: by number when both ends are numbers,
// else by ID in byte order; a check valve keeps its status.
TEST(InpReader, StatusRanges) {
  const std::string net =
      "[JUNCTIONS]\nA\nB\n[PIPES]\n5 A B\n12 A B\n40 A B\nab A B\nb A B 1 1 1 CV\nc A B\n[STATUS]\n";
  struct Case {
    std::string line;
    std::string closed;  // the pipes closed, in order
  };
  const std::vector<Case> cases = {
      {"5 12 CLOSED", "5 12 "},  // numerically 5..12; 40 is not in it
      {"1 100 closed", "5 12 40 "},
      {"a bz CLOSED", "ab "},  // byte order: ab, and b (a check valve, left)
      {"12 Closed", "12 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InpModel m = ReadInp(net + c.line + "\n");
    std::string closed;
    for (const InpPipe& p : m.pipes)
      if (p.status == InpStatus::kClosed) closed += p.id + " ";
    EXPECT_EQ(closed, c.closed);
  }
}

TEST(InpReader, HoursAsTheReferenceSolverReadsThem) {
  struct Case {
    std::string time, units;
    double hours;
  };
  const std::vector<Case> cases = {
      {"6", "", 6},
      {"6:30", "", 6.5},
      {"6:30:36", "", 6.51},
      {"90", "MIN", 1.5},
      {"5400", "seconds", 1.5},
      {"2", "days", 48},
      {"1.5", "Hours", 1.5},
      {"12", "AM", 0},
      {"12:30", "am", 0.5},
      {"12", "PM", 12},
      {"1:15", "pm", 13.25},
      {"13", "PM", -1},
      {"6", "FORTNIGHTS", -1},
      {"x", "", -1},
      {"1:2:3:4", "", -1},
      {"1::30", "", 1.5},
      {"", "", -1},
  };
  for (const Case& c : cases) EXPECT_NEAR(InpHours(c.time, c.units), c.hours, 1E-12) << c.time << " " << c.units;
}

TEST(InpReader, TellsInpFilesFromOthers) {
  EXPECT_TRUE(LooksLikeInp("[TITLE]\nx\n"));
  EXPECT_TRUE(LooksLikeInp("\xEF\xBB\xBF; a comment\n\n  [junctions]\n"));
  EXPECT_TRUE(LooksLikeInp("\t[PIPES]\r\n"));
  EXPECT_FALSE(LooksLikeInp("3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n"));
  EXPECT_FALSE(LooksLikeInp("{\"nodes\": []}"));
  EXPECT_FALSE(LooksLikeInp("[NOT A SECTION]\n"));
  EXPECT_FALSE(LooksLikeInp(""));
}

// Damaged files, each with the message that names its line, section, ID
// and field.
TEST(InpReader, RefusesDamagedFilesNamingWhere) {
  const std::string nodes = "[JUNCTIONS]\nJ1 10\nJ2 20\n[RESERVOIRS]\nR1 100\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {nodes + "[PIPES]\nP12 J1 J2 100 1O 100\n", "line 7, [PIPES] P12, diameter: \"1O\" is not a number"},
      {nodes + "[PIPES]\nP1 J1 J2 -5\n", "line 7, [PIPES] P1, length: \"-5\" is not above 0"},
      {nodes + "[PIPES]\nP1 J1 J2 1 1 1 -1\n", "line 7, [PIPES] P1, minor loss: \"-1\" is below 0"},
      {nodes + "[PIPES]\nP1 J1 J2 1 1 1 0 SHUT\n", "line 7, [PIPES] P1, status: \"SHUT\" is not OPEN, CLOSED or CV"},
      {nodes + "[PIPES]\nP1 J1 J9\n", "line 7, [PIPES] P1, end node: node \"J9\" is not defined"},
      {nodes + "[PIPES]\nP1 J1 J1\n", "line 7, [PIPES] P1, end node: the same node as the start"},
      {nodes + "[PIPES]\nP1 J1\n", "line 7, [PIPES] P1: a link needs a start and an end node"},
      {nodes + "[PIPES]\nP1 J1 J2\nP1 J2 R1\n", "line 8, [PIPES] P1: the ID of another link (line 7)"},
      {nodes + "[TANKS]\nJ2 1 1 1 1 1\n", "line 7, [TANKS] J2: the ID of another node (line 3)"},
      {nodes + "[TANKS]\nT1 1 1 1 1\n",
       "line 7, [TANKS] T1: a tank needs elevation, initial, minimum and maximum level and diameter"},
      {nodes + "[TANKS]\nT1 1 9 1 5 10\n",
       "line 7, [TANKS] T1, initial level: the levels are not minimum <= initial <= maximum"},
      {nodes + "[TANKS]\nT1 1 1 1 5 10 0 * maybe\n", "line 7, [TANKS] T1, overflow: \"maybe\" is neither YES nor NO"},
      {nodes + "[JUNCTIONS]\nJ3 1 1 Nopat\n",
       "line 7, [JUNCTIONS] J3, pattern: pattern \"Nopat\" is not in [PATTERNS]"},
      {nodes + "[JUNCTIONS]\nAbcdefghijklmnopqrstuvwxyz0123456\n",
       "line 7, [JUNCTIONS] Abcdefghijklmnopqrstuvwxyz0123456: an ID longer than 31 characters"},
      {nodes + "[PUMPS]\nU J1 J2 HEAD\n", "line 7, [PUMPS] U, HEAD: no value after the keyword"},
      {nodes + "[PUMPS]\nU J1 J2 FLOW 3\n", "line 7, [PUMPS] U: \"FLOW\" is not HEAD, POWER, SPEED or PATTERN"},
      {nodes + "[PUMPS]\nU J1 J2\n", "line 7, [PUMPS] U: a pump needs a HEAD curve or a POWER"},
      {nodes + "[PUMPS]\nU J1 J2 HEAD C9\n", "line 7, [PUMPS] U, curve: curve \"C9\" is not in [CURVES]"},
      {nodes + "[VALVES]\nV J1 J2 6 XYZ 1\n",
       "line 7, [VALVES] V, type: \"XYZ\" is not PRV, PSV, PBV, FCV, TCV, GPV or PCV"},
      {nodes + "[VALVES]\nV R1 J2 6 PRV 1\n",
       "line 7, [VALVES] V, start node: a PRV, PSV or FCV cannot join a reservoir or tank"},
      {nodes + "[JUNCTIONS]\nJ3\n[VALVES]\nV1 J1 J2 6 PRV 1\nV2 J3 J2 6 PRV 1\n",
       "line 10, [VALVES] V2: it and valve V1 (line 9) control the same node"},
      {nodes + "[CURVES]\nC 1 1\nC 1 2\n", "line 8, [CURVES] C, x value: \"1\" does not increase along the curve"},
      {nodes + "[CURVES]\nC 1\n", "line 7, [CURVES] C: a curve point needs an x and a y value"},
      {nodes + "[PATTERNS]\nP\n", "line 7, [PATTERNS] P: a pattern line needs at least one multiplier"},
      {nodes + "[DEMANDS]\nJ9 1\n", "line 7, [DEMANDS] J9, node: node \"J9\" is not defined"},
      {nodes + "[EMITTERS]\nJ1 -1\n", "line 7, [EMITTERS] J1, coefficient: \"-1\" is below 0"},
      {nodes + "[PIPES]\nP1 J1 J2\n[STATUS]\nP9 OPEN\n", "line 9, [STATUS] P9: link \"P9\" is not defined"},
      {nodes + "[PIPES]\nP1 J1 J2 1 1 1 CV\n[STATUS]\nP1 OPEN\n",
       "line 9, [STATUS] P1, status: the status of a check valve cannot be set"},
      {nodes + "[PIPES]\nP1 J1 J2\n[CONTROLS]\nLINK P1 OPEN AT TIME 25 O'CLOCK\n",
       "line 9, [CONTROLS] P1, time: \"25\" is not a time"},
      {nodes + "[PIPES]\nP1 J1 J2\n[CONTROLS]\nLINK P1 -1 AT TIME 2\n",
       "line 9, [CONTROLS] P1, setting: a setting below 0"},
      {nodes + "[PIPES]\nP1 J1 J2\n[CONTROLS]\nLINK P1 OPEN IF NODE J1 NEAR 2\n",
       "line 9, [CONTROLS] P1: \"NEAR\" is neither ABOVE nor BELOW"},
      {nodes + "[RULES]\nRULE 1\nTHEN PIPE P1 STATUS IS OPEN\n",
       "line 8, [RULES] THEN: this clause is out of place in the rule"},
      {nodes + "[RULES]\nDISABLED\n", "line 7, [RULES] DISABLED: a clause before the first RULE"},
      {nodes + "[RULES]\nPRIORITY 2\n", "line 7, [RULES] PRIORITY: a clause before the first RULE"},
      {nodes + "[RULES]\nRULE 1\nIF JUNCTION J1 COLOUR = 2\n",
       "line 8, [RULES] 1: \"COLOUR\" is not a variable of a rule"},
      {nodes + "[RULES]\nRULE 1\nIF JUNCTION J9 HEAD = 2\nTHEN PIPE P1 STATUS IS OPEN\n",
       "line 8, [RULES] J9: node \"J9\" is not defined"},
      {nodes + "[OPTIONS]\nUNITS GALLONS\n",
       "line 7, [OPTIONS] UNITS, units: \"GALLONS\" is not one of CFS, GPM, MGD, IMGD, AFD, LPS, LPM, MLD, CMH, CMD, "
       "CMS"},
      {nodes + "[OPTIONS]\nSPECIFIC GRAVITY 0\n", "line 7, [OPTIONS] SPECIFIC: \"0\" is not above 0"},
      {nodes + "[OPTIONS]\nVISCOSITY thick\n", "line 7, [OPTIONS] VISCOSITY, value: \"thick\" is not a number"},
      {nodes + "[OPTIONS]\nCOLOUR 3\n", "line 7, [OPTIONS] COLOUR: \"COLOUR\" is not an option"},
      {nodes + "[OPTIONS]\nREQUIRED PRESSURE 20\nMINIMUM PRESSURE 19.95\n",
       "line 8, [OPTIONS] MINIMUM: the minimum pressure is not 0.1 below the required pressure"},
      {nodes + "[TIMES]\nSTART CLOCKTIME 13:00 PM\n",
       "line 7, [TIMES] START: \"13:00 PM\" is not a time EPANET reads"},
      {nodes + "[TIMES]\nPATTERN EVERY 2\n", "line 7, [TIMES] PATTERN: \"EVERY\" is neither TIMESTEP nor START"},
      {nodes + "[JUNK]\nx\n", "line 6: \"[JUNK]\" is not a section of an INP file"},
      {"just some text\n", "no section heading such as [JUNCTIONS]: not an INP file"},
      {std::string("[JUNCTIONS]\nJ1 1\0 2\n", 20), "line 2, [JUNCTIONS]: the line holds a NUL byte: not an INP text"},
      // Numbers as the reference solver reads them, but never infinite,
      // not a number or hexadecimal.
      {"[JUNCTIONS]\nJ1 inf\n", "line 2, [JUNCTIONS] J1, elevation: \"inf\" is not a number"},
      {"[JUNCTIONS]\nJ1 nan\n", "line 2, [JUNCTIONS] J1, elevation: \"nan\" is not a number"},
      {"[JUNCTIONS]\nJ1 0x10\n", "line 2, [JUNCTIONS] J1, elevation: \"0x10\" is not a number"},
      {"[JUNCTIONS]\nJ1 1e999\n", "line 2, [JUNCTIONS] J1, elevation: \"1e999\" is not a number"},
      {"[JUNCTIONS]\nJ1 +-1\n", "line 2, [JUNCTIONS] J1, elevation: \"+-1\" is not a number"},
      {"[JUNCTIONS]\nJ1 1,5\n", "line 2, [JUNCTIONS] J1, elevation: \"1,5\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ReadInp(c.text);
      ADD_FAILURE() << "read";
    } catch (const InpReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The parts of the message apart, for callers that place them otherwise.
  try {
    ReadInp(nodes + "[PIPES]\nP12 J1 J2 100 1O 100\n");
  } catch (const InpReadError& e) {
    EXPECT_EQ(e.line, 7);
    EXPECT_EQ(e.section, "[PIPES]");
    EXPECT_EQ(e.id, "P12");
    EXPECT_EQ(e.field, "diameter");
    EXPECT_EQ(e.problem, "\"1O\" is not a number");
  }
  // A kept line longer than a name may be is kept whole: the JSON network
  // carries kept lines at any length.
  const std::string longest = "PAGE 0 ;" + std::string(600, 'x');
  const InpModel m = ReadInp(nodes + "[REPORT]\n" + longest + "\n");
  ASSERT_EQ(m.rawLines.size(), 1u);
  EXPECT_EQ(m.rawLines[0].text, longest);
}

// What the reference solver reads whatever: numbers with a sign or
// without digits before the point, lines ending CR LF, a byte-order mark,
// tokens in quotes, comments anywhere, text before the first section.
TEST(InpReader, ReadsWhatTheReferenceSolverReads) {
  InpModel m = ReadInp(
      "\xEF\xBB\xBF"
      "stray text\r\n[JUNCTIONS]\r\n\"A;B\" +5\r\nJ2\t.5e1\t-0.\r\n  ; only a comment\r\n"
      "[pipes]\r\nP1 J2 \"A\r\n");
  // A ';' ends the line's data even inside quotes, as the reference solver
  // reads it: the junction's ID is "A.
  ASSERT_EQ(m.junctions.size(), 2u);
  EXPECT_EQ(m.junctions[0].id, "A");
  EXPECT_EQ(m.junctions[0].comment, "B\" +5");
  EXPECT_EQ(m.junctions[1].elevation, 5);
  EXPECT_EQ(m.demands[1].base, 0);
  EXPECT_EQ(m.Node(m.pipes[0].to).id, "A");
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_EQ(m.warnings[0].text, "text before the first section heading is ignored");

  // Links, positions and demands before the nodes they name: read, with the
  // reason the reference solver would refuse the file said once.
  m = ReadInp("[PIPES]\nP A B\n[COORDINATES]\nB 1 2\n[DEMANDS]\nA 3\n[JUNCTIONS]\nA\nB\n");
  EXPECT_EQ(m.Node(m.pipes[0].to).id, "B");
  EXPECT_EQ(m.junctions[1].x, 1);
  EXPECT_EQ(m.demands[0].base, 3);
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_EQ(m.warnings[0].line, 2);
  EXPECT_EQ(m.warnings[0].text, "node A is defined further on, which EPANET refuses; read as if before");
  // Positions and vertices on both sides of what they name keep the file's
  // order: a node's last position stands, a link's vertices run as listed.
  m = ReadInp("[COORDINATES]\nA 4 4\n[JUNCTIONS]\nA\n[PIPES]\nP A B\nQ B A\n[VERTICES]\nP 1 1\nR 9 9\nP 2 2\n[COORDINATES]\nB 1 1\n"
              "A 5 5\nB 2 2\n[VERTICES]\nP 3 3\nR 8 8\n[PIPES]\nR A B\n[JUNCTIONS]\nB\n");
  std::vector<std::pair<std::string, double>> bends;
  for (const InpVertex& v : m.vertices) bends.emplace_back(m.Link(v.link).id, v.x);
  EXPECT_EQ(bends, (std::vector<std::pair<std::string, double>>{{"P", 1}, {"R", 9}, {"P", 2}, {"P", 3}, {"R", 8}}));
  EXPECT_EQ(m.junctions[1].x, 2);
  EXPECT_EQ(m.junctions[0].x, 5);

  // More than the 40 fields the reference solver reads of a line, and a
  // line longer than its 1023 characters: all read, each said once.
  std::string many = "[PATTERNS]\nP";
  for (int i = 0; i < 300; ++i) many += " 1.25";
  m = ReadInp(many + "\n" + many.substr(11) + "\n");
  EXPECT_EQ(m.patterns[0].multipliers.size(), 600u);
  ASSERT_EQ(m.warnings.size(), 2u);
  EXPECT_EQ(m.warnings[0].text,
            "a line of more than 40 fields, of which EPANET reads the first 40; all are read");
  EXPECT_EQ(m.warnings[1].text, "a line longer than 1023 characters, which EPANET refuses; read whole");
}

// Numbers read by the short decimals' own path and by the general one give
// the bits strtod gives: at the limits of the short path (2^53 in digits,
// 22 after the point, 19 digits) and beyond them, signs, a point at
// either end, exponents.
TEST(InpReader, NumbersAsStrtodReadsThem) {
  const std::vector<std::string> texts = {
      "0", "-0", "-0.", ".5", "5.", "+7", "1.25", "0.1", "0.3", "-12.75", "00012.5000", "130", "3.14159265358979",
      "9007199254740992", "9007199254740993", "9007199254740993.5", "123456789012345678", "1234567890123456789",
      "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001", "1.7976931348623157", "4.9e-3",
      "1E5", "2.5e+300", "0.000000000000000000000000000000123", "99999999999999999.9", "0.1000000000000000055511"};
  std::string text = "[JUNCTIONS]\n";
  for (std::size_t i = 0; i < texts.size(); ++i) text += "J" + std::to_string(i) + " " + texts[i] + "\n";
  const InpModel m = ReadInp(text);
  ASSERT_EQ(m.junctions.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const double want = std::strtod(texts[i].c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.junctions[i].elevation), std::bit_cast<std::uint64_t>(want)) << texts[i];
  }
}

// The fuzzer's seeds (generated files with every section in two units, a
// plain one, one of what KALVO's kinds hold, one with controls and rules
// at time 0, one with tanks full and empty, one with general purpose valves,
// three small public networks)
// read with what they hold.
TEST(InpReader, ReadsTheFuzzSeeds) {
  const std::filesystem::path dir = std::filesystem::path(KALVO_SOURCE_DIR) / "tests/fuzz/inp_seeds";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    InpModel m = ReadInp(testing::ReadFile(entry.path()));
    EXPECT_GE(m.junctions.size(), 4u);
    EXPECT_GE(m.reservoirs.size(), 1u);
    EXPECT_FALSE(m.pipes.empty());
    ++files;
  }
  EXPECT_EQ(files, 11);
}

}  // namespace
}  // namespace kalvo
