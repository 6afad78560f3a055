// An INP model held in the network: the records and their units, and a
// table of what the kinds cannot hold yet, refused by name.
#include "exchange/inp_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/inp_reader.h"
#include "exchange/inp_units.h"
#include "core/equipment_types.h"
#include "core/pump_curves.h"
#include "core/flow_formulas.h"

namespace kalvo {
namespace {

Network Convert(const std::string& text, std::vector<InpWarning>* warnings = nullptr) {
  InpModel m = ReadInp(text);
  Network net;
  std::vector<InpWarning> w;
  InpToNetwork(m, net, w);
  if (warnings) *warnings = w;
  return net;
}

TEST(InpNetwork, RecordsInUsUnits) {
  std::vector<InpWarning> warnings;
  // An SI file: m, mm, L/s; the demand at time 0 by its pattern and the
  // multiplier; a reservoir by its head pattern, a tank at its level.
  Network net = Convert(
      "[JUNCTIONS]\nN 10 2 Pat\n[RESERVOIRS]\nR 100 Pat\n[TANKS]\nT 50 4 1 9 10\n"
      "[PIPES]\nP R N 1000 300 0.15\n[VALVES]\nV N T 200 TCV 8\n[PATTERNS]\nPat 0.5 1.5\n"
      "[TIMES]\nPATTERN START 1:00\n[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\nDEMAND MULTIPLIER 2\nSPECIFIC GRAVITY 0.8\n",
      &warnings);
  ASSERT_EQ(net.NumNodes, 3);
  EXPECT_EQ(net.Node[1].NodeName, "N");
  EXPECT_DOUBLE_EQ(net.Node[1].NodeElev, 10 / 0.3048);
  EXPECT_DOUBLE_EQ(net.Node[1].NetFlow, 2 * 1.5 * 2 * kInpGpmPerCfs / 28.317);
  EXPECT_DOUBLE_EQ(net.Node[2].NodeElev, 150 / 0.3048);
  // The tank's node at its bottom, its inlet/outlet at its level there;
  // the reservoir's by its head.
  EXPECT_DOUBLE_EQ(net.Node[3].NodeElev, 50 / 0.3048);
  ASSERT_EQ(net.NumEquip, 4);
  EXPECT_EQ(net.NumPipes, 1);
  EXPECT_EQ(net.NumValves, 1);
  EXPECT_EQ(net.NumInOut, 2);
  const EquipRecord& p = net.Equip[1];
  EXPECT_EQ(p.EType, kPipe);
  EXPECT_DOUBLE_EQ(p.D1, 300 / 25.4);
  EXPECT_DOUBLE_EQ(p.D2, 1000 / 0.3048);
  EXPECT_DOUBLE_EQ(p.D3, 0.15 / 304.8 / p.D1);
  EXPECT_EQ(p.Law, PipeLaw::kDarcyWeisbach);
  const EquipRecord& v = net.Equip[2];
  EXPECT_EQ(v.EType, kValve);
  // The same loss: (144 / 62.4) (Q / Cv)^2 ft = 0.02517 K q^2 / D^4.
  const double dFt = 200 / 304.8, q = 1.0;
  EXPECT_NEAR(144 / 62.4 * (q * kInpGpmPerCfs / v.D1) * (q * kInpGpmPerCfs / v.D1),
              0.02517 * 8 * q * q / (dFt * dFt * dFt * dFt), 1E-12);
  EXPECT_EQ(net.Equip[3].EType, kInOut);
  EXPECT_EQ(net.Equip[3].DnNode, "R");
  EXPECT_EQ(net.Equip[4].DnNode, "T");
  EXPECT_EQ(net.Equip[3].Fixed, FixedBy::kHead);
  EXPECT_DOUBLE_EQ(net.Equip[3].FixedFt, 150 / 0.3048);
  EXPECT_EQ(net.Equip[3].D1, 0);
  EXPECT_EQ(net.Equip[4].Fixed, FixedBy::kLevel);
  EXPECT_DOUBLE_EQ(net.Equip[4].FixedFt, 4 / 0.3048);
  EXPECT_DOUBLE_EQ(net.Equip[4].D1, law::TankPressurePsig(4 / 0.3048, 0, net.Liquid.Density));
  EXPECT_DOUBLE_EQ(net.Liquid.Density, 0.8 * 144 * 0.4333);
  EXPECT_EQ(net.NotCompiled, 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "tanks are held at their level at time 0, as fixed heads");
}

// A pipe's check valve, its closed status and its minor loss are held: the
// minor loss as the K that gives the reference solver's drop,
// 0.02517 K q^2 / D^4 ft (D ft, q cfs).
TEST(InpNetwork, PipesCheckValvesClosedAndMinorLosses) {
  const std::string nodes = "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n";
  const std::string dw = "[OPTIONS]\nHEADLOSS D-W\n";
  const Network cv = Convert(nodes + "[PIPES]\nP R J1 1 1 1 0 CV\n" + dw);
  EXPECT_TRUE(cv.Equip[1].CheckValve);
  EXPECT_EQ(cv.Equip[1].Status, ItemStatus::kOpen);
  const Network closed = Convert(nodes + "[PIPES]\nP R J1 1 1 1 0 CLOSED\nQ R J1 1 1 1\n" + dw);
  EXPECT_EQ(closed.Equip[1].Status, ItemStatus::kClosed);
  EXPECT_FALSE(closed.Equip[1].CheckValve);
  const Network minor = Convert(nodes + "[PIPES]\nP R J1 1 6 1 0.5\n" + dw);
  const double m = law::MinorLossCoefficient(minor.Equip[1].MinorLossK, 6, minor.Liquid.Density);
  const double q = 100, dFt = 0.5;  // gpm, ft
  EXPECT_NEAR(m * q * q * law::FtPerPsi(minor.Liquid.Density),
              0.02517 * 0.5 * (q / kInpGpmPerCfs) * (q / kInpGpmPerCfs) / (dFt * dFt * dFt * dFt), 1E-12);
}

// A GPV: its diameter and its head loss curve in gpm and ft (here of an SI
// file), closed by [STATUS]; its minor loss, which the reference solver
// does not apply, is said and dropped.
TEST(InpNetwork, GeneralPurposeValves) {
  std::vector<InpWarning> warnings;
  const Network net = Convert(
      "[JUNCTIONS]\nJ1 0 1\nJ2 0\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1\n[VALVES]\nV J1 J2 150 GPV C 2\n"
      "W J2 J1 100 GPV C\n[STATUS]\nW CLOSED\n[CURVES]\nC 0 0\nC 10 2\n[OPTIONS]\nUNITS LPS\n",
      &warnings);
  int v = 0, w = 0;
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EName == "V") v = j;
    if (net.Equip[j].EName == "W") w = j;
  }
  ASSERT_GT(v, 0);
  ASSERT_GT(w, 0);
  EXPECT_EQ(net.Equip[v].EType, kGpv);
  EXPECT_NEAR(net.Equip[v].D1, 150 * kInpInPerMm, 1E-12);
  ASSERT_EQ(net.Equip[v].LossCurve->size(), 2u);
  EXPECT_NEAR((*net.Equip[v].LossCurve)[1].flow, 10 * GpmPerInpFlow(InpFlowUnits::kLps), 1E-9);
  EXPECT_NEAR((*net.Equip[v].LossCurve)[1].value, 2 * kInpFtPerM, 1E-12);
  EXPECT_EQ(net.Equip[v].Status, ItemStatus::kOpen);
  EXPECT_EQ(net.Equip[w].Status, ItemStatus::kClosed);
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const InpWarning& x) {
    return x.text == "GPV V's minor loss is not applied, as EPANET applies none";
  }));
}

// A tank at a limit of its level keeps it on its inlet/outlet (full only
// where it may not overflow), for the run's way rules; between them it has
// none.
TEST(InpNetwork, TanksFullOrEmptyAtTimeZero) {
  const std::string nodes = "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1\nQ T J1\n";
  const struct {
    const char* tank;
    TankLimit limit;
  } cases[] = {
      {"T 0 9 1 9 10", TankLimit::kFull},
      {"T 0 9 1 9 10 0 * YES", TankLimit::kNone},
      {"T 0 1 1 9 10", TankLimit::kEmpty},
      {"T 0 5 1 9 10", TankLimit::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tank);
    const Network net = Convert(nodes + "[TANKS]\n" + c.tank + "\n");
    int tank = 0;
    for (int j = 1; j <= net.NumEquip; ++j) if (net.Equip[j].EName == "T") tank = j;
    ASSERT_GT(tank, 0);
    EXPECT_EQ(net.Equip[tank].Limit, c.limit);
  }
}

// The map as the file gives it: positions by node ID in the file's own
// units (not converted with the lengths), a link's vertices in file order
// wherever its lines stand, nothing for a node the file places nowhere.
TEST(InpNetwork, MapAsTheFileGivesIt) {
  const Network net = Convert(
      "[VERTICES]\nV 5 6\n[COORDINATES]\nT -1.5 2E3\n"
      "[JUNCTIONS]\nN 10\nM 11\n[RESERVOIRS]\nR 100\n[TANKS]\nT 50 4 1 9 10\n"
      "[PIPES]\nP R N 1000 300 0.15\nQ N M 10 100 0.1\n[VALVES]\nV N T 200 TCV 8\n"
      "[COORDINATES]\nN 0.25 -7\nR 100 200\n[VERTICES]\nP 3 4\nP 1 2\nV 7 8\n"
      "[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\n");
  const std::map<std::string, MapPoint> nodes = {{"N", {0.25, -7}}, {"R", {100, 200}}, {"T", {-1.5, 2000}}};
  EXPECT_EQ(net.Positions.node, nodes);
  const std::map<std::string, std::vector<MapPoint>> vertices = {{"P", {{3, 4}, {1, 2}}}, {"V", {{5, 6}, {7, 8}}}};
  EXPECT_EQ(net.Positions.vertices, vertices);
  // A file without a map gives a network without positions.
  EXPECT_TRUE(Convert("[JUNCTIONS]\nN 10\n[RESERVOIRS]\nR 100\n[PIPES]\nP R N 1 1 1\n[OPTIONS]\nHEADLOSS D-W\n")
                  .Positions.Empty());
}

// The results' unit system by the file's flow unit: US for the five US
// customary units, SI for the six others; a file that names none is GPM. An
// explicit choice wins either way.
TEST(InpNetwork, ResultsInTheFilesOwnUnitSystem) {
  struct Case {
    const char* units;  // the UNITS line's word, as a file may spell it
    const char* word;   // as the network keeps it
    units::System system;
  };
  const Case cases[] = {
      {"CFS", "CFS", units::System::kUs},  {"gpm", "GPM", units::System::kUs},  {"MGD", "MGD", units::System::kUs},
      {"IMGD", "IMGD", units::System::kUs}, {"AFD", "AFD", units::System::kUs},  {"lps", "LPS", units::System::kSi},
      {"LPM", "LPM", units::System::kSi},  {"MLD", "MLD", units::System::kSi},  {"CMH", "CMH", units::System::kSi},
      {"CMD", "CMD", units::System::kSi},  {"CMS", "CMS", units::System::kSi},  {nullptr, "GPM", units::System::kUs},
  };
  for (const Case& c : cases) {
    std::string text = "[JUNCTIONS]\nN 10 1\n[RESERVOIRS]\nR 100\n[PIPES]\nP R N 1000 300 0.15\n[OPTIONS]\nHEADLOSS D-W\n";
    if (c.units != nullptr) text += std::string("UNITS ") + c.units + "\n";
    const Network net = Convert(text);
    EXPECT_EQ(net.Source.flowUnit, c.word) << c.word;
    EXPECT_EQ(ResultsSystem(net.Source, std::nullopt), c.system) << c.word;
    for (const units::System chosen : {units::System::kUs, units::System::kSi}) {
      EXPECT_EQ(ResultsSystem(net.Source, chosen), chosen) << c.word;
    }
  }
  // A network from no INP file: US unless chosen.
  EXPECT_EQ(ResultsSystem(Network{}.Source, std::nullopt), units::System::kUs);
  EXPECT_EQ(ResultsSystem(Network{}.Source, units::System::kSi), units::System::kSi);
}

// The sections the network does not model are kept by heading in order of
// first appearance, a heading given twice gathering its lines in file
// order, comments and blank lines left out; the modelled ones are not kept.
TEST(InpNetwork, SectionsNotModelledAreKeptAsTheirLines) {
  const Network net = Convert(
      "[ENERGY]\nGlobal Price 0.1\n\n; a note\n[JUNCTIONS]\nN 10 1\n[RESERVOIRS]\nR 100\n"
      "[PIPES]\nP R N 1000 300 0.15\n[TIMES]\nDuration\t24:00\n[TAGS]\nNODE N  corner\n"
      "[ENERGY]\nPump PU1 Efficiency E1 ;after\n[OPTIONS]\nHEADLOSS D-W\n");
  const std::vector<KeptSection> kept = {{"[ENERGY]", {"Global Price 0.1", "Pump PU1 Efficiency E1 ;after"}},
                                         {"[TIMES]", {"Duration\t24:00"}},
                                         {"[TAGS]", {"NODE N  corner"}}};
  EXPECT_EQ(net.Source.sections, kept);
  for (const KeptSection& k : net.Source.sections) {
    const auto* at = std::find(std::begin(kInpSectionNames), std::end(kInpSectionNames), k.heading);
    ASSERT_NE(at, std::end(kInpSectionNames));
    EXPECT_TRUE(IsKeptInpSection(static_cast<InpSection>(at - std::begin(kInpSectionNames)))) << k.heading;
  }
}

TEST(InpNetwork, RefusesWhatTheKindsCannotHoldYet) {
  const std::string nodes = "[JUNCTIONS]\nJ1 0\nJ2 0\n[RESERVOIRS]\nR 10\n";
  const std::string dw = "[OPTIONS]\nHEADLOSS D-W\n";
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {nodes + "[PUMPS]\nU R J1 HEAD C\n[CURVES]\nC 10 90\nC 20 95\n" + dw,
       "line 7, [PUMPS] U: its head curve C has heads that do not fall"},
      {nodes + "[PUMPS]\nU R J1 HEAD C\n[CURVES]\nC 0 100\nC 10 100\nC 20 0\n" + dw,
       "line 7, [PUMPS] U: its head curve C has heads that do not fall"},
      {nodes + "[PUMPS]\nU R J1 HEAD C\n[CURVES]\nC 0 0\n" + dw,
       "line 7, [PUMPS] U: its head curve C has one point whose flow and head are not both above 1E-6"},
      {nodes + "[PUMPS]\nU R J1 HEAD C\n[CURVES]\nC 10 90\n[ENERGY]\nPUMP U EFFIC E\n[CURVES]\nE 10 120\n" + dw,
       "line 11, [ENERGY] U: efficiency curve E is not of rising flows from 0 and efficiencies above 0 and at most 100%"},
      {nodes + "[VALVES]\nV J1 J2 6 PCV 50 0 C\n[CURVES]\nC 0 0\nC 100 100\n" + dw,
       "line 7, [VALVES] V: PCV valves cannot be held yet; only PRV, PSV, PBV, FCV, TCV and GPV"},
      {nodes + "[VALVES]\nV J1 J2 6 GPV C\n[CURVES]\nC 0 5\nC 10 5\n" + dw,
       "line 7, [VALVES] V: its head loss curve C has losses that do not rise"},
      {nodes + "[VALVES]\nV J1 J2 6 GPV C\n[CURVES]\nC 10 1\nC 20 5\n" + dw,
       "line 7, [VALVES] V: its head loss curve C gives a loss below 0 at flows below its first"},
      {nodes + "[VALVES]\nV J1 J2 6 GPV C\n[CURVES]\nC 10 1\n" + dw,
       "line 7, [VALVES] V: its head loss curve C has too few points (two at least)"},
      {nodes + "[VALVES]\nV J1 J2 6 GPV\n" + dw, "line 7, [VALVES] V: a GPV without a head loss curve cannot be held"},
      {nodes + "[VALVES]\nV J1 J2 6 FCV -5\n" + dw, "line 7, [VALVES] V: a negative setting cannot be held"},
      {nodes + "[VALVES]\nV J1 J2 6 TCV 0\n" + dw,
       "line 7, [VALVES] V: only a TCV throttling at a loss coefficient above 0 can be held"},
      {nodes + "[TANKS]\nT 0 5 5 5 10\n[PIPES]\nP T J1\n",
       "line 7, [TANKS] T: a tank both full and empty at time 0 (its levels all one) cannot be held"},
      {nodes + "[TANKS]\nT 0 9 1 9 10\n[VALVES]\nV J1 T 6 PBV 5\n",
       "line 9, [VALVES] V: a control valve at a tank full at time 0 cannot be held yet"},
      {nodes + "[TANKS]\nT 0 1 1 9 10\n[VALVES]\nV T J1 6 PBV 5\n",
       "line 9, [VALVES] V: a control valve at a tank empty at time 0 cannot be held yet"},
      {nodes + "[PIPES]\nP R J1\n[CONTROLS]\nLINK P CLOSED IF NODE J2 BELOW 5\n" + dw,
       "line 9, [CONTROLS] P: a control on a junction's pressure, which EPANET applies within its "
       "solution at time 0, cannot be held yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Convert(c.text);
      ADD_FAILURE() << "converted";
    } catch (const InpConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A control that does not act at time 0 is no obstacle, nor are the
  // reference solver's iteration options; both are said.
  std::vector<InpWarning> warnings;
  EXPECT_EQ(Convert(nodes + "[PIPES]\nP R J1\n[CONTROLS]\nLINK P CLOSED AT TIME 2\n" + dw + "TRIALS 40\n", &warnings)
                .NumEquip,
            2);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].text, "controls that do not act at time 0 do not change its solution");
  EXPECT_EQ(warnings[1].section, InpSection::kOptions);
}

// Each head loss formula as the file names it: Darcy-Weisbach's roughness
// (mft) as KALVO's D3, the C of Hazen-Williams and the n of Chezy-Manning
// as the pipe's coefficient, the length as it stands.
TEST(InpNetwork, PipesFollowTheFilesFormula) {
  const std::string pipes = "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1 1000 12 ";
  struct Case {
    std::string formula, roughness;
    PipeLaw law;
    double d3, coef;
  };
  for (const Case& c : std::vector<Case>{{"H-W", "130", PipeLaw::kHazenWilliams, 0, 130},
                                         {"C-M", "0.012", PipeLaw::kChezyManning, 0, 0.012},
                                         {"D-W", "0.6", PipeLaw::kDarcyWeisbach, 0.0006 / 12, 0}}) {
    SCOPED_TRACE(c.formula);
    const Network net = Convert(pipes + c.roughness + "\n[OPTIONS]\nHEADLOSS " + c.formula + "\n");
    EXPECT_EQ(net.Equip[1].Law, c.law);
    EXPECT_DOUBLE_EQ(net.Equip[1].D2, 1000);
    EXPECT_DOUBLE_EQ(net.Equip[1].D3, c.d3);
    EXPECT_DOUBLE_EQ(net.Equip[1].LawCoef, c.coef);
  }
}

// Pressure-driven demand's pressures in the file's pressure unit, as psi
// of the liquid: psi as they stand, m (an SI file's own) and ft as heads,
// kPa and bar by their psi.
TEST(InpNetwork, PressureDrivenDemandInTheFilesPressureUnit) {
  const std::string net = "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1\n[OPTIONS]\n"
                          "SPECIFIC GRAVITY 0.9\nDEMAND MODEL PDA\nMINIMUM PRESSURE 10\nREQUIRED PRESSURE 30\n"
                          "PRESSURE EXPONENT 0.7\n";
  struct Case {
    std::string options;
    double psiPerUnit;
  };
  const double psiPerFt = 0.4333 * 0.9;
  for (const Case& c : std::vector<Case>{{"", 1},
                                         {"UNITS LPS\n", psiPerFt / 0.3048},
                                         {"PRESSURE KPA\n", 1 / 6.895},
                                         {"PRESSURE BAR\n", 1 / 0.068948},
                                         {"PRESSURE FEET\n", psiPerFt}}) {
    SCOPED_TRACE(c.options);
    const Network n = Convert(net + c.options);
    EXPECT_TRUE(n.Demand.PressureDriven);
    EXPECT_NEAR(n.Demand.MinimumPsig, 10 * c.psiPerUnit, 1E-12);
    EXPECT_NEAR(n.Demand.RequiredPsig, 30 * c.psiPerUnit, 1E-12);
    EXPECT_EQ(n.Demand.Exponent, 0.7);
  }
  EXPECT_FALSE(Convert("[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1\n").Demand.PressureDriven);
}

// An emitter's coefficient, in the file's flow per its pressure unit to the
// file's exponent, becomes a nozzle's in gpm per psi^n; a junction without
// one has none; the reference solver's backflow into emitters, which KALVO's
// nozzles do not take, is said.
TEST(InpNetwork, EmittersInTheFilesUnits) {
  const std::string net = "[JUNCTIONS]\nJ1 0 1\nJ2 0 0\n[RESERVOIRS]\nR 100\n[PIPES]\nP R J1\nQ J1 J2\n"
                          "[EMITTERS]\nJ1 0.5\n[OPTIONS]\nSPECIFIC GRAVITY 0.9\nEMITTER EXPONENT 0.6\n";
  struct Case {
    std::string options;
    double gpmPerFlow, psiPerUnit;
  };
  const double psiPerFt = 0.4333 * 0.9;
  for (const Case& c : std::vector<Case>{{"", 1, 1},
                                         {"UNITS LPS\n", GpmPerInpFlow(InpFlowUnits::kLps), psiPerFt / 0.3048},
                                         {"PRESSURE KPA\n", 1, 1 / 6.895}}) {
    SCOPED_TRACE(c.options);
    std::vector<InpWarning> w;
    const Network n = Convert(net + c.options, &w);
    EXPECT_NEAR(n.Node[1].EmitterK, 0.5 * c.gpmPerFlow / std::pow(c.psiPerUnit, 0.6), 1E-12);
    EXPECT_EQ(n.Node[1].EmitterExp, 0.6);
    EXPECT_EQ(n.Node[2].EmitterK, 0);
    EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](const InpWarning& x) { return x.text.find("BACKFLOW") != std::string::npos; }));
  }
}

// Controls that act at time 0 set their links as the reference solver sets
// them before its first solution, in order, the last on a link winning:
// by time 0, by the clock time of the start, by a tank's level at time 0,
// by a reservoir's level.
TEST(InpNetwork, ControlsAtTimeZeroApplied) {
  const std::string net = "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[TANKS]\nT 0 5 1 9 10\n"
                          "[PIPES]\nA R J1\nB R J1\nC T J1 1 1 1 0 CLOSED\nD T J1\nE R J1\n[VALVES]\nV R J1 6 TCV 3\n"
                          "[TIMES]\nSTART CLOCKTIME 6 AM\n[CONTROLS]\n"
                          "LINK A CLOSED AT TIME 0\nLINK A OPEN AT TIME 0\nLINK B CLOSED AT CLOCKTIME 6 AM\n"
                          "LINK C OPEN IF NODE T BELOW 6\nLINK D CLOSED IF NODE T ABOVE 6\nLINK V 7 AT TIME 0\n"
                          "LINK E CLOSED IF NODE R ABOVE 500\n"
                          "[OPTIONS]\nHEADLOSS D-W\n";
  std::vector<InpWarning> warnings;
  const Network n = Convert(net, &warnings);
  EXPECT_EQ(n.Equip[1].Status, ItemStatus::kOpen);
  EXPECT_EQ(n.Equip[2].Status, ItemStatus::kClosed);
  EXPECT_EQ(n.Equip[3].Status, ItemStatus::kOpen);
  EXPECT_EQ(n.Equip[4].Status, ItemStatus::kOpen);
  // A reservoir's volume is none at any level: a control on it, above or
  // below, acts.
  EXPECT_EQ(n.Equip[5].Status, ItemStatus::kClosed);
  // The valve's loss coefficient of 7, not 3: Cv goes as 1 / sqrt(K).
  const Network three = Convert(net.substr(0, net.find("[CONTROLS]")) + "[OPTIONS]\nHEADLOSS D-W\n");
  EXPECT_NEAR(n.Equip[6].D1, three.Equip[6].D1 * std::sqrt(3.0 / 7.0), 1E-12 * three.Equip[6].D1);
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const InpWarning& w) {
    return w.text == "controls that act at time 0 are applied to the links they set";
  }));
}

// A link and a reservoir or tank may share an ID (nodes and links are
// named apart in the file): the inlet/outlet is named after its kind.
TEST(InpNetwork, LinkAndFixedNodeSharingAnId) {
  std::vector<InpWarning> warnings;
  const Network n = Convert("[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\n[PIPES]\nR R J1\n", &warnings);
  ASSERT_EQ(n.NumEquip, 2);
  EXPECT_EQ(n.Equip[1].EName, "R");
  EXPECT_EQ(n.Equip[2].EName, "R reservoir");
  EXPECT_EQ(n.Equip[2].DnNode, "R");
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0].text, "a link shares the ID R; its reservoir's inlet/outlet is named R reservoir");
  // Renamed ones and those after them keep their own names: no later name
  // takes an earlier one's place.
  const Network more = Convert(
      "[JUNCTIONS]\nJ1 0 1\n[RESERVOIRS]\nR 100\nS 90\n[TANKS]\nT 0 5 1 9 10\nU 0 5 1 9 10\n"
      "[PIPES]\nR R J1\nS S J1\nP T J1\nQ U J1\n");
  std::vector<std::string> fixed;
  for (int j = 1; j <= more.NumEquip; ++j) {
    if (more.Equip[j].EType == kInOut) fixed.push_back(more.Equip[j].EName);
  }
  EXPECT_EQ(fixed, (std::vector<std::string>{"R reservoir", "S reservoir", "T", "U"}));
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// Every [PUMPS] row becomes a curve pump: its HEAD curve's points in gpm
// and ft, its POWER, its SPEED (or its PATTERN's multiplier at time 0, or
// its [STATUS] setting), closed by [STATUS] or a speed of 0; its [ENERGY]
// efficiency curve as fractions by gpm, the line the pump took no longer
// kept, GLOBAL EFFIC for the others.
TEST(InpNetwork, PumpsOfEveryRow) {
  std::vector<InpWarning> warnings;
  const Network net = Convert(
      "[JUNCTIONS]\nJ1 0\n[RESERVOIRS]\nR 10\n[PUMPS]\n"
      "U1 R J1 HEAD C1 PATTERN SP\nU2 R J1 HEAD C3 SPEED 1.1\nU3 R J1 HEAD C4\nU4 R J1 POWER 20\n"
      "U5 R J1 HEAD C1\nU6 R J1 HEAD C1 SPEED 0\n"
      "[STATUS]\nU3 0.9\nU5 Closed\n[ENERGY]\nGLOBAL EFFIC 70\nPUMP U1 EFFIC E1\nGLOBAL PRICE 0.1\n"
      "[PATTERNS]\nSP 0.95 1\n[CURVES]\nC1 600 190\nC3 0 250\nC3 500 200\nC3 900 120\n"
      "C4 100 230\nC4 400 210\nC4 700 160\nC4 900 100\nE1 0 40\nE1 600 80\n"
      "[OPTIONS]\nUNITS LPS\nHEADLOSS D-W\n",
      &warnings);
  auto pump = [&](const char* id) -> const EquipRecord& {
    for (int j = 1; j <= net.NumEquip; ++j) {
      if (net.Equip[j].EName == id) return net.Equip[j];
    }
    ADD_FAILURE() << id;
    return net.Equip[0];
  };
  const double gpm = GpmPerInpFlow(InpFlowUnits::kLps), ft = 1 / 0.3048;
  for (const char* id : {"U1", "U2", "U3", "U4", "U5", "U6"}) EXPECT_EQ(pump(id).EType, kCurvePump) << id;
  EXPECT_EQ(pump("U1").Pump->head, (Curve{{600 * gpm, 190 * ft}}));
  EXPECT_DOUBLE_EQ(pump("U1").Pump->speed, 0.95);
  EXPECT_EQ(pump("U1").Pump->efficiencyCurve, (Curve{{0, 0.4}, {600 * gpm, 0.8}}));
  EXPECT_DOUBLE_EQ(pump("U2").Pump->speed, 1.1);
  EXPECT_EQ(pump("U2").Pump->head.size(), 3u);
  EXPECT_DOUBLE_EQ(pump("U2").Pump->efficiency, 0.7);
  EXPECT_DOUBLE_EQ(pump("U3").Pump->speed, 0.9);
  EXPECT_EQ(pump("U3").Pump->head.size(), 4u);
  EXPECT_EQ(pump("U3").Status, ItemStatus::kOpen);
  // 20 kW, in hp, as the power whose head the reference solver's 8.814 P / q
  // gives in water.
  EXPECT_TRUE(pump("U4").Pump->head.empty());
  EXPECT_NEAR(pump("U4").Pump->powerHp, 20 / 0.7457 * 8.814 * 448.831 / HeadFlowPerHp(net.Liquid.Density), 1E-9);
  EXPECT_EQ(pump("U5").Status, ItemStatus::kClosed);
  EXPECT_EQ(pump("U6").Status, ItemStatus::kClosed);
  EXPECT_DOUBLE_EQ(pump("U6").Pump->speed, 1);
  ASSERT_EQ(net.Source.sections.size(), 1u);
  EXPECT_EQ(net.Source.sections[0].lines, (std::vector<std::string>{"GLOBAL EFFIC 70", "GLOBAL PRICE 0.1"}));
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                          [](const InpWarning& w) { return w.text.find("U4's power is read as the kW") != std::string::npos; }));
}

// An efficiency curve from 0 % at no flow, as published networks draw it,
// is read with that point at 1 % and said; the other points stay.
TEST(InpNetwork, EfficiencyCurveFromZeroPercent) {
  std::vector<InpWarning> warnings;
  const Network net = Convert(
      "[JUNCTIONS]\nJ1 0\n[RESERVOIRS]\nR 10\n[PUMPS]\nU R J1 HEAD C\n[CURVES]\nC 600 190\n"
      "E 0 0\nE 2000 50\nE 4000 65\n[ENERGY]\nPUMP U EFFIC E\n[OPTIONS]\nHEADLOSS D-W\n",
      &warnings);
  ASSERT_EQ(net.NumEquip, 2);
  const EquipRecord& u = net.Equip[1].EName == "U" ? net.Equip[1] : net.Equip[2];
  EXPECT_EQ(u.Pump->efficiencyCurve, (Curve{{0, 0.01}, {2000, 0.5}, {4000, 0.65}}));
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const InpWarning& w) {
    return w.line == 13 && w.text == "efficiency curve E's efficiencies of 0% are taken as 1%, as EPANET takes them";
  }));
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// The default pattern ([OPTIONS] PATTERN, or pattern "1") scales the
// demands without a pattern of their own, never a reservoir's head.
TEST(InpNetwork, TheDefaultPatternLeavesReservoirsAlone) {
  const Network net = Convert(
      "[JUNCTIONS]\nJ1 0 10\n[RESERVOIRS]\nR 100\nQ 80 H\n[PIPES]\nP R J1 100 6 0.1\nP2 Q J1 100 6 0.1\n"
      "[PATTERNS]\n1 1.5\nH 0.5\n[OPTIONS]\nHEADLOSS D-W\n");
  EXPECT_DOUBLE_EQ(net.Node[1].NetFlow, 15);
  EXPECT_DOUBLE_EQ(net.Node[2].NodeElev, 100);
  EXPECT_DOUBLE_EQ(net.Node[3].NodeElev, 40);
}

}  // namespace
}  // namespace kalvo
