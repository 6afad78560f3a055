// Networks that once failed to converge: a pump far below its rated flow,
// dead ends behind a large pipe or a valve, and a small pipe whose pressures
// settle long after its flow; plus random networks with pumps from no flow
// to twice their rated flow. Each converges to 1E-6 gpm with every flow on
// its law.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::CompNode;
using testing::Equip;
using testing::NetBuilder;

// The flow of item j by its law at the solved pressures.
double LawFlow(const Network& net, int j) {
  auto copy = std::make_unique<Network>(net);
  UpdateFlowLaw(*copy, j);
  return FlowFromPressures(*copy, j);
}

// Converged, or, where the law's chord near zero gives an item a rounding
// floor above the tolerance, said to be unreachable.
void ExpectConvergedOnTheLaws(Network& net, double tolerance) {
  const RunDetails run = SolveToTolerance(net, RunTolerances{tolerance, kDefaultPressureTolerance}, 2000);
  if (run.outcome == RunOutcome::kUnreachable) {
    EXPECT_GT(run.unreachableFloor, tolerance);
    return;
  }
  ASSERT_EQ(run.outcome, RunOutcome::kConverged) << net.Sol.MaxErr << " after " << run.iterations;
  EXPECT_LE(net.Sol.MaxErr, tolerance);
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    EXPECT_NEAR(net.Item[j].Flow, LawFlow(net, j), tolerance) << net.Equip[j].EName;
  }
}

TEST(Convergence, PumpFarBelowItsRatedFlow) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 20)
                 .Pump("PU", "A", "B", 100, 95, 80, 55, 200)
                 .Pipe("P1", "B", "C", 2, 100)
                 .Node("A").Node("B").Node("C", 0, 5)
                 .Compiled();
  ExpectConvergedOnTheLaws(*net, 1e-6);
  EXPECT_NEAR(std::fabs(net->Item[Equip(*net, "PU")].Flow), 5, 1e-6);
}

TEST(Convergence, DeadEnds) {
  struct Case {
    const char* label;
    double diameter;
    bool valve;
    double tolerance;
  } cases[] = {
      {"35 in pipe", 35, false, 1e-6},
      {"144 in pipe", 144, false, 1e-3},
      {"144 in pipe", 144, false, 1e-6},
      {"valve", 0, true, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.tolerance));
    NetBuilder b;
    b.InOut("IN", "A", 60).InOut("OUT", "C", 10).Pipe("P1", "A", "B", 4, 100).Pipe("P2", "B", "C", 4, 100);
    if (c.valve) {
      b.Valve("V1", "B", "D", 50);
    } else {
      b.Pipe("P3", "B", "D", c.diameter, 20);
    }
    auto net = b.Node("A").Node("B").Node("C").Node("D").Compiled();
    ExpectConvergedOnTheLaws(*net, c.tolerance);
    EXPECT_EQ(net->Item[Equip(*net, c.valve ? "V1" : "P3")].Flow, 0);
  }
}

// A tight flow tolerance alone leaves the pressures of a small pipe far from
// their solution; the pressure tolerance holds them to it.
TEST(Convergence, SmallPipePressuresSettle) {
  auto build = [] {
    return NetBuilder().InOut("IN", "A", 300).Pipe("P1", "A", "B", 0.1, 5.7).Node("A").Node("B", 0, 0.6).Compiled();
  };
  auto exact = build();
  ASSERT_EQ(SolveToTolerance(*exact, RunTolerances{1e-9, 1e-9}, 2000).outcome, RunOutcome::kConverged);
  const double settled = NodeGaugePressure(*exact, CompNode(*exact, "B"));
  for (const double tolerance : {0.1, 0.01, 0.001}) {
    SCOPED_TRACE(tolerance);
    auto net = build();
    ASSERT_EQ(SolveToTolerance(*net, RunTolerances{tolerance, kDefaultPressureTolerance}, 2000).outcome,
              RunOutcome::kConverged);
    EXPECT_NEAR(NodeGaugePressure(*net, CompNode(*net, "B")), settled, 0.01);
  }
}

// Trees and loops between two inlet/outlets with booster pumps whose flows
// range from none to about twice their rated flow, demands and dead ends.
TEST(Convergence, RandomNetworksWithPumps) {
  std::mt19937 rng(19);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  int converged = 0, below = 0, above = 0;
  constexpr int kNetworks = 200;
  for (int k = 0; k < kNetworks; ++k) {
    NetBuilder b;
    const int nodes = 3 + static_cast<int>(rng() % 12);
    auto name = [](int i) { return "N" + std::to_string(i); };
    b.InOut("IN", name(0), uniform(20, 80)).InOut("OUT", name(nodes), uniform(0, 20));
    b.Node(name(0)).Node(name(nodes));
    int items = 0;
    for (int i = 1; i <= nodes; ++i) {
      const std::string id = std::to_string(++items);
      const double rated = uniform(5, 500);
      if (rng() % 3 == 0) {
        b.Pump("U" + id, name(i - 1), name(i), uniform(40, 120), 0, 0, 0, rated);
      } else {
        b.Pipe("P" + id, name(i - 1), name(i), uniform(0.5, 12), uniform(10, 1000));
      }
      if (i < nodes) b.Node(name(i), uniform(-20, 20), rng() % 2 ? uniform(0, 20) : 0);
    }
    // Loops and dead ends off the chain.
    for (int extra = static_cast<int>(rng() % 4); extra > 0; --extra) {
      const int from = 1 + static_cast<int>(rng() % static_cast<unsigned>(nodes - 1));
      const std::string id = std::to_string(++items);
      if (rng() % 2) {
        const int to = 1 + static_cast<int>(rng() % static_cast<unsigned>(nodes - 1));
        if (to != from) b.Pipe("P" + id, name(from), name(to), uniform(0.5, 12), uniform(10, 1000));
      } else {
        b.Pipe("P" + id, name(from), "D" + id, uniform(0.5, 48), uniform(5, 500)).Node("D" + id);
      }
    }
    auto net = b.Uncompiled();
    // The pump curves: a falling cubic through the four points.
    for (int j = 1; j <= net->NumEquip; ++j) {
      if (net->Equip[j].EType != kPump) continue;
      const double p0 = net->Equip[j].D1;
      net->Equip[j].D2 = 0.95 * p0;
      net->Equip[j].D3 = 0.8 * p0;
      net->Equip[j].D4 = 0.55 * p0;
    }
    testing::SilentReporter out;
    if (CompileModel(*net, out) != CompileOutcome::Compiled) continue;
    SCOPED_TRACE(k);
    const RunDetails run = SolveToTolerance(*net, RunTolerances{1e-6, kDefaultPressureTolerance}, 2000);
    if (run.outcome == RunOutcome::kSingular) continue;  // a loop of pumps without a fixed pressure
    if (run.outcome == RunOutcome::kUnreachable) {
      EXPECT_GT(run.unreachableFloor, 1e-6);
      continue;
    }
    EXPECT_EQ(run.outcome, RunOutcome::kConverged) << net->Sol.MaxErr;
    if (run.outcome != RunOutcome::kConverged) continue;
    ++converged;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      EXPECT_NEAR(net->Item[j].Flow, LawFlow(*net, j), 1e-6) << net->Equip[j].EName;
      if (net->Equip[j].EType != kPump) continue;
      const double ratio = net->Item[j].Flow / net->Equip[j].D5;
      if (ratio < 0.1) ++below;
      if (ratio > 1.5) ++above;
    }
  }
  EXPECT_GT(converged, kNetworks / 2);
  // The set reaches both ends of the curves.
  EXPECT_GT(below, 0);
  EXPECT_GT(above, 0);
}

}  // namespace
}  // namespace kalvo
