#include "solver/network_solver.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/datafile.h"
#include "core/flow_formulas.h"
#include "solver/flow_laws.h"
#include "support/linear.h"
#include "support/tables.h"
#include "support/examples.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::CompNode;
using testing::Equip;
using testing::FlowOf;
using testing::GaugeOf;
using testing::IslandNetwork;
using testing::NetBuilder;

// --- Independent physics, from the records' own node names -----------------

int NodeRecord(const Network& net, const std::string& name) {
  // A linear search by name that does not rely on compiled numbers, so a mistake in the compiled
  // tables cannot hide itself. Records count from 1.
  for (int n = 1; n <= net.NumNodes; ++n) {
    if (net.Node[n].NodeName == name) return n;
  }
  // ADD_FAILURE does not stop the test: the caller carries on with index 0, and the name logged
  // here tells why its later numbers are meaningless.
  ADD_FAILURE() << "no node record " << name;
  return 0;
}

// An inlet/outlet names its node in DnNode, and that node's pressure is given, not solved for.
bool IsFixedNode(const Network& net, const std::string& name) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType == kInOut && net.Equip[j].DnNode == name) return true;
  }
  return false;
}

// Total head in psi: gauge pressure plus the elevation head.
double Head(const Network& net, const std::string& node) {
  // Density / 144 turns feet of liquid into psi: at 62.4 lb/ft3 it is 0.4333 psi per ft, so 10 ft
  // adds 4.33 psi. Elevations count from zero here, not from the solver's datum; callers take
  // differences, in which the reference level cancels.
  return GaugeOf(net, node) + net.Liquid.Density / 144 * net.Node[NodeRecord(net, node)].NodeElev;
}

// Every solved node takes in what it delivers within the tolerance; an
// inlet/outlet carries exactly the imbalance of its node.
void ExpectBalanced(const Network& net, double tolerance) {
  // Sums the flows at a node from the names in the equipment records. With IN at A carrying -100
  // and a pipe A to N carrying 100, node A gets +100 - 100 = 0, and N gets 100, which must equal
  // its withdrawal NetFlow.
  for (int n = 1; n <= net.NumNodes; ++n) {
    const std::string& name = net.Node[n].NodeName;
    double in = 0;
    for (int j = 1; j <= net.NumEquip; ++j) {
      if (net.Equip[j].EType == kInOut) {
        // An inlet/outlet's flow is positive when liquid leaves the network, hence the minus sign.
        if (net.Equip[j].DnNode == name) in -= net.Item[j].Flow;
        // Without this the item would also pass the DnNode test below, which would add back what
        // was just taken off.
        continue;
      }
      if (net.Equip[j].DnNode == name) in += net.Item[j].Flow;
      if (net.Equip[j].UpNode == name) in -= net.Item[j].Flow;
    }
    if (IsFixedNode(net, name)) {
      // The bound is near rounding size, not the solve's tolerance, because the inlet/outlet's
      // flow is set from the node's sum and not iterated towards it.
      EXPECT_NEAR(in, 0, 1e-9 * (1 + std::fabs(in))) << name;
    } else {
      // A positive NetFlow is a withdrawal, so inflow must exceed outflow by that amount.
      EXPECT_NEAR(in, net.Node[n].NetFlow, tolerance) << name;
    }
  }
}

// Darcy-Weisbach with the Swamee-Jain friction factor and the true relative
// roughness (D3 is ft of roughness per inch of diameter).
double DarcyDrop(const Network& net, int j, double q) {
  const double d = net.Equip[j].D1, len = net.Equip[j].D2, rho = net.Liquid.Density, mu = net.Liquid.Viscosity;
  // Twelve inches to the foot make this ft per ft: 0.0000375 x 12 = 0.00045, the same as 0.00015
  // ft of roughness in a 4 in pipe, 0.00015 / (4 / 12).
  const double eps = 12 * net.Equip[j].D3;
  const double re = 50.6 * std::fabs(q) * rho / (d * mu);
  const double f = 0.25 / std::pow(std::log10(eps / 3.7 + 5.74 / std::pow(re, 0.9)), 2);
  // The square loses the direction, so copysign gives a reverse flow a negative drop, as the head
  // difference from UpNode to DnNode has.
  return std::copysign(0.00021577 * f * len * rho * q * q / std::pow(d, 5), q);
}

// Compares the solved head loss along each pipe with the friction formula at the solved flow. This
// tests pressures and flows together: either one being wrong breaks the agreement.
void ExpectPipeDropsAgree(const Network& net) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType != kPipe) continue;
    const double drop = Head(net, net.Equip[j].UpNode) - Head(net, net.Equip[j].DnNode);
    const double expected = DarcyDrop(net, j, net.Item[j].Flow);
    // The bound is 0.1 % of the drop; the extra 1E-6 psi keeps it above rounding when the drop
    // itself is almost nothing.
    EXPECT_NEAR(drop, expected, 1e-3 * std::fabs(expected) + 1e-6) << net.Equip[j].EName;
    // The law switches to a fixed Reynolds number below about 5000.
    EXPECT_GT(50.6 * std::fabs(net.Item[j].Flow) * net.Liquid.Density / (net.Equip[j].D1 * net.Liquid.Viscosity), 5000)
        << net.Equip[j].EName;
  }
}

// For a valve D1 is the Cv, the flow in gpm that loses 1 psi at density 62.4. At that density 80
// gpm through a Cv of 40 loses (80 / 40) squared = 4 psi.
void ExpectValveDropsAgree(const Network& net) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType != kValve) continue;
    const double drop = Head(net, net.Equip[j].UpNode) - Head(net, net.Equip[j].DnNode);
    const double q = net.Item[j].Flow / net.Equip[j].D1;
    const double expected = std::copysign(net.Liquid.Density / 62.4 * q * q, q);
    EXPECT_NEAR(drop, expected, 1e-3 * std::fabs(expected) + 1e-6) << net.Equip[j].EName;
  }
}

// The pump's rise equals the curve through its four points (Lagrange form,
// exact fractions) at the pump's flow.
void ExpectPumpRisesAgree(const Network& net) {
  // D1 to D4 are the rises at 0, 0.5, 1 and 1.5 times the rated flow D5. For 100, 95, 80, 55 and a
  // rated flow of 200, the curve at 150 gpm gives 88.75 psi.
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType != kPump) continue;
    const double r = net.Equip[j].D5, q = net.Item[j].Flow;
    const double x[4] = {0, 0.5 * r, r, 1.5 * r};
    const double y[4] = {net.Equip[j].D1, net.Equip[j].D2, net.Equip[j].D3, net.Equip[j].D4};
    double h = 0;
    for (int a = 0; a < 4; ++a) {
      double term = y[a];
      // Each term is y[a] times factors that are 1 at x[a] and 0 at the other three points, so the
      // sum passes through all four. A rated flow of 0 would make the points coincide and divide
      // by zero.
      for (int b = 0; b < 4; ++b) {
        if (b != a) term *= (q - x[b]) / (x[a] - x[b]);
      }
      h += term;
    }
    // Below a tenth of the rated flow the program holds Conduct at its value there, so the curve
    // no longer describes the pump. This also rules out a pump driven backwards. A failure leaves
    // this helper, not the whole test.
    ASSERT_GT(q, 0.1 * r) << net.Equip[j].EName;
    const double rise = Head(net, net.Equip[j].DnNode) - Head(net, net.Equip[j].UpNode);
    // The rise runs from UpNode to DnNode, the opposite of a pipe's drop. The bound is 0.1 % of
    // the shutoff pressure D1, wide enough for the rounded curve coefficients of the program's
    // law.
    EXPECT_NEAR(rise, h, 1e-3 * net.Equip[j].D1) << net.Equip[j].EName;
  }
}

// Fits networks whose pipes run above the Reynolds limit and whose pumps run above a tenth of
// their rated flow. Tests with small or zero flows use ExpectBalanced and ExpectFlowsObeyTheirLaws
// instead.
void ExpectPhysics(const Network& net, double tolerance) {
  ExpectBalanced(net, tolerance);
  ExpectPipeDropsAgree(net);
  ExpectValveDropsAgree(net);
  ExpectPumpRisesAgree(net);
}

void ExpectFiniteSolution(const Network& net) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    EXPECT_TRUE(std::isfinite(net.Item[j].Flow)) << j;
    EXPECT_TRUE(std::isfinite(net.Item[j].WorkD4)) << j;
    EXPECT_TRUE(std::isfinite(net.Item[j].WorkD5)) << j;
  }
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    EXPECT_TRUE(std::isfinite(net.Sol.NodePress[n])) << n;
    EXPECT_TRUE(std::isfinite(net.Sol.FlowErr[n])) << n;
  }
}

// The limit of 500 iterations turns a run that does not converge into a failed outcome instead of
// an endless test.
RunOutcome Solve(Network& net, double tolerance) { return SolveToTolerance(net, tolerance, 500); }

// --- Networks ---------------------------------------------------------------

TEST(NetworkPhysics, ConvergedNetworksObeyTheLaws) {
  struct Case {
    const char* label;
    std::unique_ptr<Network> net;
  };
  // When adding a network, choose sizes and pressures that keep pipes above the Reynolds limit and
  // pumps above a tenth of rated flow, since ExpectPhysics demands both.
  Case cases[] = {
      {"series",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Pipe("P1", "A", "N1", 4, 300)
           .Pipe("P2", "N1", "N2", 3, 200)
           .Pipe("P3", "N2", "B", 4, 150)
           .InOut("OUT", "B", 10)
           .Node("A").Node("N1").Node("N2", 0, 25).Node("B")
           .Compiled()},
      {"parallel pipes between solved nodes",
       NetBuilder()
           .InOut("IN", "A", 50)
           .Pipe("P1", "A", "N1", 6, 100)
           .Pipe("PA", "N1", "N2", 3, 400)
           .Pipe("PB", "N1", "N2", 4, 250)
           .Pipe("P4", "N2", "B", 6, 100)
           .InOut("OUT", "B", 5)
           .Node("A").Node("N1").Node("N2").Node("B")
           .Compiled()},
      {"pipe with bypass valve",
       NetBuilder()
           .InOut("IN", "A", 40)
           .Pipe("P1", "A", "N1", 4, 100)
           .Pipe("P2", "N1", "N2", 3, 300)
           .Valve("BYPASS", "N1", "N2", 40)
           .Pipe("P3", "N2", "B", 4, 100)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N1").Node("N2").Node("B")
           .Compiled()},
      {"loop with withdrawals",
       NetBuilder()
           .InOut("SUPPLY", "S", 70)
           .Pipe("P1", "S", "A", 8, 500)
           .Pipe("P2", "A", "B", 6, 800)
           .Pipe("P3", "B", "C", 4, 600)
           .Pipe("P4", "A", "D", 6, 700)
           .Pipe("P5", "D", "C", 4, 650)
           .Pipe("P6", "B", "D", 3, 400)
           .InOut("DRAIN", "E", 20)
           .Pipe("P7", "C", "E", 4, 200)
           .Node("S").Node("A").Node("B", 0, 50).Node("C", 0, 100).Node("D", 0, 300).Node("E")
           .Compiled()},
      {"pump from an inlet node",
       NetBuilder()
           .InOut("TANK", "S", 5)
           .Pump("PU1", "S", "D", 100, 95, 80, 55, 200)
           .Pipe("P1", "D", "N", 4, 500)
           .Pipe("P2", "N", "OUTN", 4, 500)
           .InOut("OUT", "OUTN", 20)
           .Node("S").Node("D").Node("N").Node("OUTN")
           .Compiled()},
      {"pump between solved nodes and into an outlet",
       NetBuilder()
           .InOut("TANK", "T", 10)
           .Pipe("P1", "T", "S", 6, 50)
           .Pump("PU1", "S", "D", 80, 76, 65, 45, 300)
           .Pipe("P2", "D", "M", 5, 400)
           .Pump("PU2", "M", "OUTN", 40, 38, 32, 22, 300)
           .InOut("OUT", "OUTN", 60)
           .Node("T").Node("S").Node("D").Node("M").Node("OUTN")
           .Compiled()},
      {"valves in series and parallel",
       NetBuilder()
           .InOut("IN", "A", 45)
           .Valve("V1", "A", "N1", 60)
           .Pipe("P1", "N1", "N2", 4, 200)
           .Valve("V2", "N2", "B", 80)
           .Valve("V3", "N2", "B", 20)
           .InOut("OUT", "B", 5)
           .Node("A").Node("N1").Node("N2").Node("B")
           .Compiled()},
      {"elevations",
       NetBuilder()
           .Liquid(62.4, 1.0)
           .InOut("TANK", "HIGH", 0)
           .Pipe("P1", "HIGH", "MID", 4, 300)
           .Pipe("P2", "MID", "LOW", 3, 300)
           .InOut("OUT", "LOW", 0)
           .Node("HIGH", 120).Node("MID", 60, 20).Node("LOW", 5)
           .Compiled()},
  };
  // Taken by reference, as a Case owns its network through a unique_ptr and cannot be copied.
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Network& net = *c.net;
    ASSERT_EQ(Solve(net, 0.001), RunOutcome::kConverged);
    EXPECT_LE(net.Sol.MaxErr, 0.001);
    ExpectFiniteSolution(net);
    ExpectPhysics(net, 0.001);
  }
}

TEST(NetworkSolver, MidpointBetweenTwoFixedPressures) {
  auto net = NetBuilder()
                 .InOut("IA", "A", 50)
                 .InOut("IB", "B", 20)
                 .Pipe("P1", "A", "N", 4, 200)
                 .Pipe("P2", "N", "B", 4, 200)
                 .Node("A").Node("N").Node("B")
                 .Compiled();
  ASSERT_EQ(Solve(*net, 0.0001), RunOutcome::kConverged);
  // Two equal pipes in series at one level carry the same flow and so lose the same pressure: half
  // of 50 - 20 = 30 psi each, which leaves 50 - 15 = 35 at N.
  EXPECT_NEAR(GaugeOf(*net, "N"), 35, 1e-4);
  EXPECT_NEAR(FlowOf(*net, "P1"), FlowOf(*net, "P2"), 1e-4);
  EXPECT_GT(FlowOf(*net, "P1"), 0);
  EXPECT_NEAR(FlowOf(*net, "IA"), -FlowOf(*net, "IB"), 1e-4);
  EXPECT_LT(FlowOf(*net, "IA"), 0);  // liquid enters at A
}

// The flow the program's own law gives for the solved pressures, with the
// friction of the solved flow: what a converged flow must agree with.
double LawFlow(const Network& net, int j) {
  // UpdateFlowLaw writes Conduct and LinCoef, so it works on a copy and the solution under test
  // stays as the solver left it. The update must come first: FlowFromPressures uses the Conduct it
  // finds.
  auto copy = std::make_unique<Network>(net);
  UpdateFlowLaw(*copy, j);
  return FlowFromPressures(*copy, j);
}

void ExpectFlowsObeyTheirLaws(const Network& net, double tolerance) {
  // Stops at NumFlowItems because the inlet/outlets sort behind the flow items and have no law of
  // their own.
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    EXPECT_NEAR(net.Item[j].Flow, LawFlow(net, j), tolerance) << net.Equip[j].EName;
  }
}

// Symmetry balances node N from the first iteration; the run must go on
// until the flows stop changing.
TEST(NetworkSolver, SymmetricInletsConvergeToThePipeLaw) {
  auto net = NetBuilder()
                 .InOut("IA", "A", 50)
                 .InOut("IB", "B", 20)
                 .Pipe("P1", "A", "N", 4, 250, 0.0000375)
                 .Pipe("P2", "N", "B", 4, 250, 0.0000375)
                 .Node("A").Node("N").Node("B")
                 .Compiled();
  ASSERT_EQ(Solve(*net, 0.1), RunOutcome::kConverged);
  // A rule that looked at the node error alone would stop at count 1, with friction still taken at
  // the starting flows.
  EXPECT_GT(net->Sol.IterCount, 1);
  // The flow whose Darcy drop over a pipe is 15 psi, by bisection.
  const int p1 = Equip(*net, "P1");
  // The drop grows with the flow, so the halving keeps the answer between lo and hi. A hundred
  // halvings of this range go past the resolution of a double.
  double lo = 1, hi = 2000;
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (DarcyDrop(*net, p1, mid) < 15 ? lo : hi) = mid;
  }
  EXPECT_NEAR(lo, 506.2, 0.1);
  EXPECT_NEAR(FlowOf(*net, "P1"), lo, 0.1);
  EXPECT_NEAR(FlowOf(*net, "P2"), lo, 0.1);
  ExpectFlowsObeyTheirLaws(*net, 0.1);
}

// Pipes below D5 (7.1 gpm in a 4 in pipe): a branch carrying 1 gpm and a
// dead end with no demand converge to any tolerance, and their flows are
// the law's flows for the solved pressures.
TEST(NetworkSolver, LowFlowPipesConverge) {
  auto build = [] {
    return NetBuilder()
        .InOut("IN", "A", 60)
        .Pipe("MAIN", "A", "B", 6, 400)
        .InOut("OUT", "B", 10)
        .Pipe("BRANCH", "A", "C", 4, 300)
        .Pipe("DEAD", "B", "D", 4, 200)
        .Node("A").Node("B").Node("C", 0, 1).Node("D")
        .Compiled();
  };
  for (double tolerance : {0.1, 1e-6}) {
    SCOPED_TRACE(tolerance);
    auto net = build();
    ASSERT_EQ(Solve(*net, tolerance), RunOutcome::kConverged);
    EXPECT_LT(net->Sol.IterCount, 60);
    EXPECT_LE(net->Sol.MaxErr, tolerance);
    EXPECT_LT(FlowOf(*net, "BRANCH"), net->Item[Equip(*net, "BRANCH")].WorkD5);
    EXPECT_NEAR(FlowOf(*net, "BRANCH"), 1, tolerance);
    EXPECT_NEAR(FlowOf(*net, "DEAD"), 0, tolerance);
    ExpectBalanced(*net, tolerance);
    ExpectFlowsObeyTheirLaws(*net, tolerance);
  }
}

TEST(NetworkSolver, InletSupplyingAWithdrawal) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N", 4, 100)
                 .Node("A").Node("N", 0, 100)
                 .Compiled();
  ASSERT_EQ(Solve(*net, 0.001), RunOutcome::kConverged);
  // With a single fixed pressure the demand alone sets the flow: all 100 gpm come in at A,
  // negative because liquid enters.
  EXPECT_NEAR(FlowOf(*net, "IN"), -100, 0.001);
  EXPECT_NEAR(FlowOf(*net, "P1"), 100, 0.001);
}

// A nozzle on a fixed-pressure node lets out K p^n at that pressure, none at
// or below 0 psig; the node's inlet/outlet supplies it beside what the
// items bring, and the items' flows are those of the fixed pressures alone.
TEST(NetworkSolver, EmittersOnFixedNodesAreSuppliedByTheirInletOutlets) {
  struct Case {
    const char* what;
    double upPsig, downPsig, upK, downK, exponent;
  };
  const Case cases[] = {
      {"both ends", 50, 20, 1.0, 2.0, 0.5},
      {"downstream only, exponent 1", 50, 20, 0, 3.0, 1.0},
      {"below 0 psig lets out nothing", 50, -5, 0, 4.0, 0.5},
      {"at 0 psig lets out nothing", 0, 30, 2.0, 0, 0.5},
  };
  for (const Method method : {Method::kSecant, Method::kNewton}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (method == Method::kNewton ? ", Newton" : ", secant"));
      auto plain = NetBuilder()
                       .InOut("IN", "A", c.upPsig)
                       .Pipe("P1", "A", "M", 4, 100)
                       .Pipe("P2", "M", "B", 4, 100)
                       .InOut("OUT", "B", c.downPsig)
                       .Node("A").Node("M").Node("B")
                       .Compiled();
      auto net = std::make_unique<Network>(*plain);
      for (int m = 1; m <= net->NumNodes; ++m) {
        const std::string& name = net->Node[m].NodeName;
        net->Node[m].EmitterK = name == "A" ? c.upK : name == "B" ? c.downK : 0;
        net->Node[m].EmitterExp = c.exponent;
      }
      const RunTolerances tight{1E-9, 1E-9};
      ASSERT_EQ(SolveToTolerance(*plain, tight, 100, {}, method).outcome, RunOutcome::kConverged);
      ASSERT_EQ(SolveToTolerance(*net, tight, 100, {}, method).outcome, RunOutcome::kConverged);
      const double q = FlowOf(*plain, "P1");
      EXPECT_EQ(FlowOf(*net, "P1"), q);
      auto out = [&](double k, double psig) { return psig > 0 ? k * std::pow(psig, c.exponent) : 0.0; };
      EXPECT_NEAR(FlowOf(*net, "IN"), -q - out(c.upK, c.upPsig), 1E-9);
      EXPECT_NEAR(FlowOf(*net, "OUT"), q - out(c.downK, c.downPsig), 1E-9);
    }
  }
}

TEST(NetworkSolver, DatumAndFixedPressures) {
  auto net = NetBuilder()
                 .Liquid(62.4, 1)
                 .InOut("IN", "C", 15)
                 .Pipe("P1", "C", "B", 4, 100)
                 .Pipe("P2", "B", "A", 4, 100)
                 .InOut("OUT", "A", 0)
                 .Node("A", 10).Node("B", 20).Node("C", 30)
                 .Compiled();
  // Has to precede SetFixedPressures: it brings the node records into compiled order, so that a
  // node's number finds its own elevation.
  ASSERT_EQ(MatchNodes(*net), 0);
  SetFixedPressures(*net);
  // The datum is the lowest elevation, that of A. Internal pressures are heads above it.
  EXPECT_EQ(net->Sol.DatumElev, 10);
  EXPECT_EQ(net->Sol.PsiPerFt, 62.4 / 144);
  // C lies 30 - 10 = 20 ft above the datum: 15 + 20 x 62.4 / 144 = 15 + 8.667 = 23.667 psi.
  EXPECT_NEAR(net->Sol.NodePress[CompNode(*net, "C")], 23.667, 0.0005);
  EXPECT_EQ(net->Sol.NodePress[CompNode(*net, "A")], 0);
  // The shown gauge pressure of a fixed node is what its inlet/outlet says.
  EXPECT_NEAR(GaugeOf(*net, "C"), 15, 1e-12);
}

TEST(NetworkSolver, ChecksInOrder) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N", 4, 100)
                 .InOut("OUT", "N", 0)
                 .Pipe("P2", "N", "M", 4, 100)
                 .Node("A").Node("N").Node("M")
                 .Compiled();
  EXPECT_EQ(CheckSolvable(*net), Refusal::kNone);

  // Three faults at once: the refusals must appear in a fixed order as the faults are mended one
  // by one.
  net->NotCompiled = 1;
  net->Liquid.LiquidEntered = 0;
  net->NumNodes = 1;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kNotCompiled);
  net->NotCompiled = 0;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kInsufficientNodeData);
  net->NumNodes = 3;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kLiquidNotEntered);
  net->Liquid.LiquidEntered = 1;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kNone);

  // Compiled tables that would index outside the tables are refused.
  const Int16 count = net->Comp.ItemCount[1];
  net->Comp.ItemCount[1] = 300;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kCompiledTablesOutOfRange);
  // Put back so that the next refusal can come only from the negative node number.
  net->Comp.ItemCount[1] = count;
  net->Comp.UpNodeNo[1] = -1;
  EXPECT_EQ(CheckSolvable(*net), Refusal::kCompiledTablesOutOfRange);

  EXPECT_EQ(RefusalText(Refusal::kNotCompiled), "MODEL NOT COMPILED");
  EXPECT_EQ(RefusalText(Refusal::kInsufficientNodeData), "INSUFFICIENT NODE DATA");
  EXPECT_EQ(RefusalText(Refusal::kLiquidNotEntered), "LIQUID DATA NOT ENTERED");
}

TEST(NetworkSolver, NodeRecordsFollowTheCompiledOrder) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N", 4, 100)
                 .Pipe("P2", "N", "M", 4, 100)
                 .InOut("OUT", "M", 0)
                 .Node("SPARE", 99, 0)  // no item joins it: only a warning without a flow
                 .Node("M", 3, 0)
                 .Node("A", 1, 0)
                 .Node("N", 2, 40)
                 .Compiled();
  ASSERT_EQ(MatchNodes(*net), 0);
  for (int n = 1; n <= net->Comp.NumCompNodes; ++n) EXPECT_EQ(net->Node[n].NodeName, net->Comp.NodeTab[n]);
  EXPECT_EQ(net->Node[4].NodeName, "SPARE");
  const int n = CompNode(*net, "N");
  EXPECT_EQ(net->Node[n].NodeElev, 2);
  EXPECT_EQ(net->Node[n].NetFlow, 40);
  EXPECT_EQ(net->Sol.PsiPerFt, net->Liquid.Density / 144);
}

TEST(NetworkSolver, MissingNodeRecordKeepsTheExchangesMade) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N", 4, 100)
                 .Pipe("P2", "N", "M", 4, 100)
                 .InOut("OUT", "M", 0)
                 .Node("A").Node("N").Node("X")
                 .Compiled();
  // Compiled order: N (solved), then A and M (inlet/outlet nodes); M has no
  // record.
  ASSERT_EQ(net->Comp.NodeTab[1], "N");
  ASSERT_EQ(net->Comp.NodeTab[2], "A");
  // The result is the compiled number of the first node without a record; 0 means all were found.
  // N is exchanged into place 1, which leaves A in place 2, and then no record is found for M in
  // place 3.
  EXPECT_EQ(MatchNodes(*net), 3);
  EXPECT_EQ(net->Node[1].NodeName, "N");
  EXPECT_EQ(net->Node[2].NodeName, "A");
  EXPECT_EQ(net->Node[3].NodeName, "X");
}

TEST(NetworkSolver, StoppingRule) {
  Network net;
  auto run = std::make_unique<SolverRun>();
  constexpr GoOn kStop = GoOn::kStop, kErr = GoOn::kNodeError, kFlow = GoOn::kFlowChange,
                 kPress = GoOn::kPressureChange, kZero = GoOn::kZeroError;
  // The reasons rank: node error, flow change, pressure change, then an error of exactly zero.
  // Errors 0.05, 0.2 and 5 against limits 0.1, 0.1 and 0.001 give kFlow, since the node error
  // passes. A value equal to its limit passes. A zero error with nothing else open goes on up to
  // iteration 8 and stops at 9.
  struct Case {
    double tolerance, maxErr, change, pressChange;
    Int16 iter;
    GoOn why;
  } cases[] = {
      {0.1, 0.2, 0, 0, 1, kErr},      {0.1, 0.1, 0, 0, 1, kStop},      {0.1, 0.05, 0.01, 0, 1, kStop},
      {0, 0, 0, 0, 1, kZero},         {0, 0, 0, 0, 8, kZero},          {0, 0, 0, 0, 9, kStop},
      {0.1, 0, 0, 0, 3, kZero},       {0, 1e-300, 0, 0, 50, kErr},     {-1, 0, 0, 0, 20, kErr},
      {0.1, 0.05, 0.2, 0, 1, kFlow},  {0.1, 0.1, 0.1, 0, 2, kStop},    {0.1, 1e-14, 4.8, 0, 1, kFlow},
      {0, 0, 1e-300, 0, 20, kFlow},   {0.1, 0.05, 0.01, 0.002, 9, kPress},
      {0.1, 0.05, 0.01, 0.001, 9, kStop}, {0.1, 0.2, 0.2, 5, 9, kErr}, {0.1, 0.05, 0.2, 5, 9, kFlow},
      {0.1, 0, 0, 0.01, 3, kPress},
  };
  for (const Case& c : cases) {
    // The rule reads just these four values and the tolerances, so they are set directly and no
    // network is solved.
    net.Sol.MaxErr = c.maxErr;
    net.Sol.IterCount = c.iter;
    run->MaxFlowChange = c.change;
    run->MaxPressChange = c.pressChange;
    EXPECT_EQ(WhyGoOn(net, *run, {c.tolerance, 0.001}), c.why)
        << c.tolerance << " " << c.maxErr << " " << c.change << " " << c.pressChange << " " << c.iter;
  }
}

TEST(NetworkSolver, MaxErrorNodeIsTheFirstLargest) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N1", 4, 100)
                 .Pipe("P2", "N1", "N2", 4, 100)
                 .InOut("OUT", "N2", 0)
                 .Node("A").Node("N1").Node("N2")
                 .Compiled();
  ASSERT_EQ(MatchNodes(*net), 0);
  SetFixedPressures(*net);
  InitFlowLaws(*net);
  // Iterate adds to the count and does not reset it; a caller driving the steps by hand has to
  // start it at 0.
  net->Sol.IterCount = 0;
  ASSERT_EQ(Iterate(*net), IterationResult::kDone);
  double largest = 0;
  int at = 0;
  // Fixed nodes are numbered behind the unknowns and stay out of the search: their FlowErr is the
  // flow of an inlet/outlet, not an error.
  for (int i = 1; i <= net->Comp.NumUnknown; ++i) {
    // The strict comparison keeps the lowest-numbered node when two errors are equal.
    if (std::fabs(net->Sol.FlowErr[i]) > largest) {
      largest = std::fabs(net->Sol.FlowErr[i]);
      at = i;
    }
  }
  EXPECT_EQ(net->Sol.MaxErr, largest);
  EXPECT_EQ(net->Sol.MaxErrNode, at);
  EXPECT_EQ(net->Sol.IterCount, 1);
  for (int n = net->Comp.NumUnknown + 1; n <= net->Comp.NumCompNodes; ++n) {
    // An inlet/outlet's flow is the imbalance at its node.
    for (int j = net->Comp.NumFlowItems + 1; j <= net->NumEquip; ++j) {
      if (net->Comp.DnNodeNo[j] == n) {
        EXPECT_EQ(net->Item[j].Flow, net->Sol.FlowErr[n]);
      }
    }
  }
}

TEST(NetworkSolver, ParallelItemsAddTheirCoefficients) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 40)
                 .Pipe("P1", "A", "N1", 4, 100)
                 .Pipe("P2", "N1", "N2", 3, 300)
                 .Valve("BYPASS", "N1", "N2", 40)
                 .Pipe("P3", "N2", "B", 4, 100)
                 .InOut("OUT", "B", 0)
                 .Node("A").Node("N1").Node("N2").Node("B")
                 .Compiled();
  ASSERT_EQ(MatchNodes(*net), 0);
  SetFixedPressures(*net);
  InitFlowLaws(*net);
  // The equations are assembled from LinCoef, so the laws have to be updated first.
  UpdateFlowLaws(*net);
  auto ref = std::make_unique<ReferenceSystem>();
  AssembleEquations(*net, *ref);
  const int n1 = CompNode(*net, "N1"), n2 = CompNode(*net, "N2");
  // P2 and BYPASS join the same two nodes and share one matrix entry. Storing the second over the
  // first, in place of adding, would lose a path.
  const double g = net->Item[Equip(*net, "P2")].LinCoef + net->Item[Equip(*net, "BYPASS")].LinCoef;
  // Mat is indexed by column, then row. It holds single precision, hence the relative bound of
  // 1E-6.
  EXPECT_NEAR(ref->Mat[n2][n1], g, 1e-6 * g);
  EXPECT_NEAR(ref->Mat[n1][n2], g, 1e-6 * g);
  // The diagonal sums the coefficients at N1, P1 included. P1 leads to the fixed node A, which has
  // no column among the unknowns.
  const double diag =
      net->Item[Equip(*net, "P1")].LinCoef + net->Item[Equip(*net, "P2")].LinCoef +
      net->Item[Equip(*net, "BYPASS")].LinCoef;
  EXPECT_NEAR(ref->Mat[n1][n1], -diag, 1e-6 * diag);
}

// A record without a type has no flow law; it sorts behind the flow items,
// where no flow law is updated, yet it is an item at its nodes. Whatever
// coefficient its slot held from an earlier run (a pipe sat there before the
// records were regrouped) must not open a path through it, and its D1 is no
// fixed pressure even when it sorts ahead of the inlet/outlet at its node.
TEST(NetworkSolver, RecordWithoutATypeCarriesNoFlow) {
  auto build = [] {
    auto net = NetBuilder()
                   .InOut("IN", "A", 60)
                   .Pipe("P1", "A", "N1", 4, 300)
                   .Pipe("P2", "N1", "B", 3, 200)
                   .InOut("OUT", "B", 10)
                   .Node("A").Node("N1").Node("B")
                   .Uncompiled();
    // The record is appended before compiling, so that the compiler sorts it and numbers its nodes
    // along with the others.
    const int j = ++net->NumEquip;
    net->Equip[j].EName = "AX";
    net->Equip[j].EType = kNoType;
    net->Equip[j].D1 = 99;
    net->Equip[j].UpNode = "N1";
    net->Equip[j].DnNode = "B";
    testing::SilentReporter out;
    // EXPECT and not ASSERT: ASSERT returns without a value, which a lambda that returns a network
    // does not allow.
    EXPECT_EQ(CompileModel(*net, out), CompileOutcome::Compiled) << out.last;
    return net;
  };
  auto clean = build();
  ASSERT_EQ(Solve(*clean, 0.001), RunOutcome::kConverged);
  EXPECT_NEAR(FlowOf(*clean, "P1"), FlowOf(*clean, "P2"), 0.001);
  // Guards the setup: AX must stand ahead of OUT, so that a search for the inlet/outlet at B that
  // ignored the type would meet AX and its D1 of 99 first.
  EXPECT_LT(Equip(*clean, "AX"), Equip(*clean, "OUT"));
  EXPECT_DOUBLE_EQ(GaugeOf(*clean, "B"), 10);

  for (const double stale : {1.0, 500.0}) {
    SCOPED_TRACE(stale);
    auto net = build();
    const int x = Equip(*net, "AX");
    // Set after compiling and before solving, as a leftover coefficient would be found by a new
    // run.
    net->Item[x].LinCoef = stale;
    net->Item[x].Conduct = stale * 100;
    ASSERT_EQ(Solve(*net, 0.001), RunOutcome::kConverged);
    // Exact equality, not closeness: the stale coefficient must not enter the arithmetic at all.
    EXPECT_EQ(net->Item[Equip(*net, "P1")].Flow, clean->Item[Equip(*clean, "P1")].Flow);
    EXPECT_EQ(net->Sol.NodePress, clean->Sol.NodePress);
  }
}

TEST(NetworkSolver, EveryRunStartsFromTheInitialGuesses) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 60)
                 .Pipe("P1", "A", "N1", 4, 300)
                 .Pipe("P2", "N1", "B", 3, 200)
                 .InOut("OUT", "B", 10)
                 .Node("A").Node("N1").Node("B")
                 .Compiled();
  ASSERT_EQ(Solve(*net, 0.1), RunOutcome::kConverged);
  // The column is a copy, so later iterations do not change it.
  const Table<double> first = testing::Column(net->Item, &ItemState::Flow);
  const Int16 iterations = net->Sol.IterCount;
  // Continuing from the current flows lowers the error further...
  const double err = net->Sol.MaxErr;
  // Iterate alone goes on from the flows in the network; the fresh start belongs to
  // SolveToTolerance.
  ASSERT_EQ(Iterate(*net), IterationResult::kDone);
  EXPECT_LT(net->Sol.MaxErr, err);
  EXPECT_EQ(net->Sol.IterCount, iterations + 1);
  // ...while a new run repeats the first one exactly.
  ASSERT_EQ(Solve(*net, 0.1), RunOutcome::kConverged);
  EXPECT_EQ(testing::Column(net->Item, &ItemState::Flow), first);
  EXPECT_EQ(net->Sol.IterCount, iterations);
}

TEST(NetworkSolver, IterationCountStopsAtItsLargestValue) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 60)
                 .Pipe("P1", "A", "N1", 4, 300)
                 .InOut("OUT", "B", 10)
                 .Pipe("P2", "N1", "B", 4, 300)
                 .Node("A").Node("N1").Node("B")
                 .Compiled();
  ASSERT_EQ(Solve(*net, 0.1), RunOutcome::kConverged);
  // 32767 is the largest Int16. One more would not fit, and a count turned negative would upset
  // the stopping rule, which compares it.
  net->Sol.IterCount = 32767;
  ASSERT_EQ(Iterate(*net), IterationResult::kDone);
  EXPECT_EQ(net->Sol.IterCount, 32767);
  // With limits this wide nothing else is left to go on for, so a count at its ceiling must still
  // allow a stop.
  EXPECT_EQ(WhyGoOn(*net, SolverRun{}, {1e9, 1e9}), GoOn::kStop);
}

TEST(NetworkSolver, SingularSystemKeepsFlowsAndPressures) {
  auto net = IslandNetwork();  // N1 and N2 form an island
  ASSERT_EQ(MatchNodes(*net), 0);
  SetFixedPressures(*net);
  InitFlowLaws(*net);
  // A recognisable value, so that an overwritten pressure would show up in the comparison below.
  net->Sol.NodePress[CompNode(*net, "N1")] = 7;
  const Table<double> flow = testing::Column(net->Item, &ItemState::Flow), press = net->Sol.NodePress;
  // No path leads from the island to a fixed pressure, so its level is undetermined and the
  // equations have no single solution.
  EXPECT_EQ(Iterate(*net), IterationResult::kSingular);
  EXPECT_EQ(net->Sol.Singular, 1);
  EXPECT_EQ(testing::Column(net->Item, &ItemState::Flow), flow);
  EXPECT_EQ(net->Sol.NodePress, press);
}

// Arithmetic failures in a run leave the network as it was before the
// failing step, with nothing infinite or NaN in it.
TEST(NetworkSolver, ArithmeticFailuresLeaveTheNetworkAsItWas) {
  struct Case {
    const char* label;
    std::unique_ptr<Network> net;
    const char* where;
    const char* cause;
  };
  Case cases[] = {
      {"pipe of length 0 at the start",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Pipe("PA", "A", "N", 4, 100)
           .Pipe("PB", "N", "B", 4, 0)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .Compiled(),
       "AT PIPE PB", "LENGTH IS 0"},
      {"valve of Cv 0 in the first iteration",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Valve("V1", "A", "N", 50)
           .Pipe("PB", "N", "B", 4, 100)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .CompiledThenSet("V1", &EquipRecord::D1, 0),
       "AT VALVE V1", "CV IS 0"},
      {"negative length found from the pressures",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Pipe("PA", "A", "N", 4, 100)
           .Pipe("PNEG", "N", "B", 4, 300)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .CompiledThenSet("PNEG", &EquipRecord::D2, -300),
       "AT PIPE PNEG", "LENGTH IS NEGATIVE"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Network& net = *c.net;
    // Values from an earlier solution, as a user would have them.
    for (int j = 1; j <= net.NumEquip; ++j) {
      net.Item[j].Flow = 11 * j;
      net.Item[j].WorkD4 = net.Equip[j].EType == kPipe ? 3 : 0;
      net.Item[j].WorkD5 = net.Equip[j].EType == kPipe ? 4 : 0;
    }
    for (int n = 1; n <= net.Comp.NumCompNodes; ++n) net.Sol.NodePress[n] = n;
    ASSERT_EQ(MatchNodes(net), 0);
    SetFixedPressures(net);
    Table<double> flow = testing::Column(net.Item, &ItemState::Flow), press = net.Sol.NodePress, err = net.Sol.FlowErr;
    Table<double> d4 = testing::Column(net.Item, &ItemState::WorkD4), d5 = testing::Column(net.Item, &ItemState::WorkD5);
    const Table<EquipRecord> records = net.Equip;
    try {
      InitFlowLaws(net);
      d4 = testing::Column(net.Item, &ItemState::WorkD4);
      d5 = testing::Column(net.Item, &ItemState::WorkD5);
      flow = testing::Column(net.Item, &ItemState::Flow);
      press = net.Sol.NodePress;
      err = net.Sol.FlowErr;
      net.Sol.IterCount = 0;
      Iterate(net);
      ADD_FAILURE() << "no failure";
    } catch (const ArithmeticFailure& e) {
      EXPECT_EQ(e.where, c.where);
      EXPECT_EQ(e.cause, c.cause);
    }
    EXPECT_EQ(testing::Column(net.Item, &ItemState::Flow), flow);
    EXPECT_EQ(net.Sol.NodePress, press);
    EXPECT_EQ(net.Sol.FlowErr, err);
    // A failure of the initial flow laws leaves every pipe's working D4 and
    // D5, also those of the pipes before the failing one; no run writes the
    // records.
    EXPECT_EQ(testing::Column(net.Item, &ItemState::WorkD4), d4);
    EXPECT_EQ(testing::Column(net.Item, &ItemState::WorkD5), d5);
    EXPECT_EQ(net.Equip, records);
    ExpectFiniteSolution(net);
  }
}

TEST(NetworkSolver, NonFiniteFixedPressureIsReported) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 1e308)
                 .Pipe("P1", "A", "N", 4, 100)
                 .Pipe("P2", "N", "B", 4, 100)
                 .InOut("OUT", "B", 0)
                 .Node("A", 1e308).Node("N").Node("B", -1e308)
                 .Compiled();
  ASSERT_EQ(MatchNodes(*net), 0);
  try {
    // A lies 1E308 - (-1E308) = 2E308 ft above the lowest node, beyond the largest double of about
    // 1.8E308.
    SetFixedPressures(*net);
    ADD_FAILURE() << "no failure";
  } catch (const ArithmeticFailure& e) {
    EXPECT_EQ(e.number, kErrOverflow);
    EXPECT_EQ(e.where, "AT IN/OUTLET IN");
  }
  // The overflow must be noticed before it is stored: no infinite pressure may remain.
  ExpectFiniteSolution(*net);
}

TEST(ExampleNetworks, LargeNetworksConvergeAndObeyTheLaws) {
  struct Case {
    const char* file;
    Int16 equipment, solvedNodes;
  } cases[] = {{"LARGE.NET", 100, 90}, {"GRID.NET", 99, 54}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = testing::ReadExample(c.file);
    auto net = std::make_unique<Network>();
    ApplyDataFile(ParseDataFile(bytes), *net);
    // Shipped in the canonical form the program writes.
    EXPECT_EQ(FormatDataFile(*net), bytes);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*net, out), CompileOutcome::Compiled);
    EXPECT_EQ(out.last, "MODEL COMPILED");  // no dead-end warnings
    EXPECT_EQ(net->NumEquip, c.equipment);
    EXPECT_EQ(net->Comp.NumUnknown, c.solvedNodes);
    ASSERT_EQ(Solve(*net, 0.1), RunOutcome::kConverged);
    EXPECT_LT(net->Sol.IterCount, 30);
    ExpectFiniteSolution(*net);
    ExpectPhysics(*net, 0.1);
    // A tight tolerance is reachable: the solve is no longer floored by
    // rounding.
    ASSERT_EQ(Solve(*net, 1e-6), RunOutcome::kConverged);
    EXPECT_LT(net->Sol.IterCount, 60);
    EXPECT_LE(net->Sol.MaxErr, 1e-6);
    ExpectBalanced(*net, 1e-6);
    ExpectFlowsObeyTheirLaws(*net, 1e-6);
  }
}

// Newton's step ends by the same stopping test at the answer of the screens'
// iteration: on every example with a pump, a valve or a mesh, in fewer
// iterations, with pressures within what the tolerance lets flows differ by,
// and every inlet/outlet carrying the imbalance of the flows reported.
TEST(NewtonMethod, ReachesTheSecantAnswerInFewerIterations) {
  for (const char* file : {"LOOP.NET", "BIG.NET", "LARGE.NET", "GRID.NET"}) {
    SCOPED_TRACE(file);
    auto exact = testing::LoadExample(file);
    auto newton = testing::LoadExample(file);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*exact, out), CompileOutcome::Compiled);
    ASSERT_EQ(CompileModel(*newton, out), CompileOutcome::Compiled);
    ASSERT_EQ(SolveToTolerance(*exact, 1e-6, 200), RunOutcome::kConverged);
    const int secantIterations = exact->Sol.IterCount;
    ASSERT_EQ(SolveToTolerance(*newton, RunTolerances{1e-6, kDefaultPressureTolerance}, 200, {}, Method::kNewton).outcome,
              RunOutcome::kConverged);
    EXPECT_LT(newton->Sol.IterCount, secantIterations);
    // Every law by its derivative, the pumps' curves included: as few
    // iterations as EPANET's own Newton's method takes on these files (6 to
    // 11 at .1 gpm), also at 1E-6 gpm.
    EXPECT_LE(newton->Sol.IterCount, 10);
    EXPECT_LE(newton->Sol.MaxErr, 1e-6);
    ExpectBalanced(*newton, 1e-6);
    for (int n = 1; n <= newton->Comp.NumCompNodes; ++n) {
      EXPECT_NEAR(newton->Sol.NodePress[n], exact->Sol.NodePress[n], 1e-4) << newton->Comp.NodeTab[n];
    }
    for (int j = 1; j <= newton->NumEquip; ++j) {
      EXPECT_NEAR(newton->Item[j].Flow, exact->Item[j].Flow, 1e-4 + 1e-6 * std::fabs(exact->Item[j].Flow))
          << newton->Equip[j].EName;
    }
  }
}

// Newton's start: pipes at a fifth of the secant's start flow (about 2 ft/s),
// valves and pumps as the secant starts them; the secant's start unchanged.
// From it Newton's step takes at most the iterations EPANET takes on each
// example at .1 gpm.
TEST(NewtonMethod, StartsSlowerAndTakesAtMostEpanetsIterations) {
  const struct {
    const char* file;
    int epanet;
  } cases[] = {{"LOOP.NET", 6}, {"BIG.NET", 7}, {"LARGE.NET", 11}, {"GRID.NET", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto secant = testing::LoadExample(c.file);
    auto newton = testing::LoadExample(c.file);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*secant, out), CompileOutcome::Compiled);
    ASSERT_EQ(CompileModel(*newton, out), CompileOutcome::Compiled);
    SolverRun secantRun, newtonRun;
    SetMethod(newtonRun, Method::kNewton);
    ASSERT_TRUE(StartRun(*secant, secantRun).Started());
    ASSERT_TRUE(StartRun(*newton, newtonRun).Started());
    int pipes = 0;
    for (int j = 1; j <= newton->Comp.NumFlowItems; ++j) {
      const double start = secant->Item[j].Flow;
      if (newton->Equip[j].EType == kPipe) {
        ++pipes;
        EXPECT_DOUBLE_EQ(start, law::PipeStartFlow(newton->Equip[j].D1)) << newton->Equip[j].EName;
        EXPECT_DOUBLE_EQ(newton->Item[j].Flow, 0.2 * start) << newton->Equip[j].EName;
      } else {
        EXPECT_EQ(newton->Item[j].Flow, start) << newton->Equip[j].EName;
      }
    }
    EXPECT_GT(pipes, 0);
    auto run = testing::LoadExample(c.file);
    ASSERT_EQ(CompileModel(*run, out), CompileOutcome::Compiled);
    const RunDetails details = SolveToTolerance(*run, RunTolerances{}, 200, {}, Method::kNewton);
    ASSERT_EQ(details.outcome, RunOutcome::kConverged);
    EXPECT_LE(details.iterations, c.epanet);
  }
}

// Too few node records, one of them named for no compiled node (an edited
// or stale record): the start step names the nodes without a record and
// reads nothing outside its tables.
TEST(StartRun, InsufficientNodeDataNamesTheNodesWithoutRecords) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 30)
                 .Pipe("P1", "A", "N", 4, 100)
                 .Pipe("P2", "N", "M", 4, 100)
                 .InOut("OUT", "M", 0)
                 .Node("STALE").Node("N")
                 .Compiled();
  SolverRun run;
  // Two records stand against three compiled nodes. N has its record and STALE matches no node,
  // which leaves A and M to be named.
  const RunStart start = StartRun(*net, run);
  EXPECT_EQ(start.refusal, Refusal::kInsufficientNodeData);
  std::vector<std::string> names;
  // The nodes are reported as compiled numbers, to be looked up in NodeTab and not in the node
  // records, which lack them.
  for (int n : start.nodes) names.push_back(net->Comp.NodeTab[n]);
  // Sorted so that the test does not depend on the order in which the nodes are reported.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "M"}));
}

}  // namespace

// A run kept between solves of one compiled network, its analysis kept
// while demands and sizes change, gives the bits of a fresh run of each
// change, by either method (the small networks' dense system and the
// sparse one beyond the screens' size).
TEST(KeptRun, SolvesChangedValuesAsAFreshRunDoes) {
  for (const char* file : {"LOOP.NET", "LARGE.NET", "GRID.NET"}) {
    SCOPED_TRACE(file);
    auto kept = testing::LoadExample(file);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*kept, out, kAnyCount), CompileOutcome::Compiled);
    SolverRun run;
    run.keepAnalysis = true;
    for (int step = 0; step < 4; ++step) {
      kept->Node[1 + step % kept->NumNodes].NetFlow += 7.5;
      kept->Equip[kept->NumEquip].D1 *= step % 2 == 0 ? 1.25 : 0.8;
      const Method method = step < 2 ? Method::kSecant : Method::kNewton;
      auto fresh = std::make_unique<Network>(*kept);
      const RunTolerances tolerances{0.1, kDefaultPressureTolerance};
      const RunDetails a = SolveToTolerance(*kept, run, tolerances, 500, {}, method);
      const RunDetails b = SolveToTolerance(*fresh, tolerances, 500, {}, method);
      ASSERT_EQ(a.outcome, b.outcome);
      EXPECT_EQ(kept->Sol.IterCount, fresh->Sol.IterCount);
      for (int n = 1; n <= kept->Comp.NumCompNodes; ++n) EXPECT_EQ(kept->Sol.NodePress[n], fresh->Sol.NodePress[n]);
      for (int j = 1; j <= kept->NumEquip; ++j) EXPECT_EQ(kept->Item[j].Flow, fresh->Item[j].Flow);
    }
  }
}

}  // namespace kalvo

namespace kalvo {
namespace {

using testing::NetBuilder;

// Pressure-driven demand: a node's demand is delivered as its pressure
// allows, none at or below the minimum, in full at the required pressure,
// between them by the exponent; the solution balances each node with the
// demand its own pressure delivers. Pipes of the laws an INP file names
// carry it.
TEST(NetworkSolver, PressureDrivenDemandsBalanceAtTheirPressures) {
  struct Case {
    const char* label;
    PipeLaw law;
    double supplyPsig, minimum, required;
  } cases[] = {
      {"between the pressures", PipeLaw::kHazenWilliams, 60, 10, 80},
      {"above the required pressure", PipeLaw::kDarcyWeisbach, 90, 5, 20},
      {"below the minimum at the far end", PipeLaw::kChezyManning, 30, 25, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto net = NetBuilder()
                   .InOut("IN", "S", c.supplyPsig)
                   .Pipe("P1", "S", "A", 4, 800)
                   .Pipe("P2", "A", "B", 2, 1500)
                   .Node("S").Node("A", 0, 150).Node("B", 20, 60)
                   .Compiled();
    for (int j = 1; j <= net->NumEquip; ++j) {
      EquipRecord& e = net->Equip[j];
      if (e.EType != kPipe) continue;
      e.Law = c.law;
      e.LawCoef = c.law == PipeLaw::kHazenWilliams ? 110 : 0.013;
    }
    net->Demand = {true, c.minimum, c.required, 0.5};
    ASSERT_EQ(Solve(*net, 1E-6), RunOutcome::kConverged);
    ExpectFlowsObeyTheirLaws(*net, 1E-6);
    double delivered = 0, atB = 0;
    for (const char* node : {"A", "B"}) {
      const int n = [&] {
        for (int m = 1; m <= net->Comp.NumCompNodes; ++m)
          if (net->Comp.NodeTab[m] == node) return m;
        return 0;
      }();
      ASSERT_GT(n, 0);
      const double p = GaugeOf(*net, node), full = net->Node[n].NetFlow;
      const double expected = p <= c.minimum    ? 0
                              : p >= c.required ? full
                                                : full * std::sqrt((p - c.minimum) / (c.required - c.minimum));
      const double q = DemandAt(*net, net->Node[n], net->Sol.NodePress[n]);
      EXPECT_NEAR(q, expected, 1E-9 * full) << node;
      delivered += q;
      if (node == std::string("B")) atB = q;
    }
    // What enters at the inlet is what the two demands take.
    EXPECT_NEAR(-FlowOf(*net, "IN"), delivered, 1E-5);
    EXPECT_NEAR(FlowOf(*net, "P2"), atB, 1E-5);
  }
}

}  // namespace
}  // namespace kalvo
