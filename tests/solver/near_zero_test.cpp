// Convergence near zero flow: dead ends, idle branches and items without
// flow, with both methods, on the smallest networks that once failed and on
// a random set of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "support/random_networks.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

RunDetails Solve(Network& net, double tolerance, Method method) {
  return SolveToTolerance(net, RunTolerances{tolerance, kDefaultPressureTolerance}, 1000, {}, method);
}

// Every pipe's and valve's flow is its law's at the solved pressures (the
// chord near zero included), within the tolerance. A pump's flow comes from
// its curve at the flow before (the stopping test bounds the change, not the
// curve at the last flow), so the pumps are not held to it here.
void ExpectFlowsOnTheirLaws(const Network& net, double tolerance) {
  auto copy = std::make_unique<Network>(net);
  int off = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].EType == kPump) continue;
    UpdateFlowLaw(*copy, j);
    const double law = FlowFromPressures(*copy, j);
    if (std::fabs(net.Item[j].Flow - law) > tolerance + 1e-9 * std::fabs(law)) {
      ++off;
      ADD_FAILURE() << net.Equip[j].EName << ": flow " << net.Item[j].Flow << ", by its law " << law;
    }
  }
  EXPECT_EQ(off, 0);
}

// The smallest networks that once cycled, froze or came out singular: each
// converges with both methods, and an item without flow has none.
TEST(NearZeroFlow, SmallestCases) {
  struct Case {
    const char* label;
    std::unique_ptr<Network> (*build)();
    double tolerance;
    const char* idle;  // an item whose exact flow is 0, or null
  };
  const Case cases[] = {
      {"1E-9 gpm through a 4 in pipe",
       [] {
         return NetBuilder().InOut("IO", "A", 50).Pipe("P1", "A", "B", 4, 100, 0.0005 / 12)
             .Node("A").Node("B", 0, 1e-9).Compiled();
       },
       1e-6, nullptr},
      {"a tree without demand",
       [] {
         return NetBuilder().InOut("IO", "A", 50).Pipe("P1", "A", "B", 48, 10).Pipe("P2", "B", "C", 4, 100)
             .Pipe("P3", "B", "D", 12, 1000).Pipe("P4", "D", "E", 48, 1).Pipe("P5", "D", "F", 1, 50)
             .Node("A").Node("B").Node("C").Node("D").Node("E").Node("F").Compiled();
       },
       0.1, "P1"},
      {"a dead-end chain of a large, a long and a valve",
       [] {
         return NetBuilder().InOut("IO", "A", 50).InOut("OUT", "C", 20).Pipe("P1", "A", "B", 4, 100)
             .Pipe("P2", "B", "C", 4, 100).Pipe("P3", "B", "D", 48, 1).Pipe("P4", "D", "E", 1, 5000)
             .Valve("V1", "E", "F", 1000).Node("A").Node("B").Node("C").Node("D").Node("E").Node("F").Compiled();
       },
       0.1, "V1"},
      {"two valves to a dead end beside 52 gpm",
       [] {
         return NetBuilder().InOut("IO", "A", 60).Pipe("P1", "A", "B", 2, 100).Valve("V1", "B", "C", 40)
             .Valve("V2", "C", "D", 40).Node("A").Node("B", 0, 52).Node("C").Node("D").Compiled();
       },
       0.1, "V1"},
  };
  for (const Case& c : cases) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      SCOPED_TRACE(std::string(c.label) + (method == Method::kNewton ? ", Newton" : ", secant"));
      auto net = c.build();
      const RunDetails run = Solve(*net, c.tolerance, method);
      EXPECT_EQ(run.outcome, RunOutcome::kConverged) << net->Sol.MaxErr << " after " << run.iterations;
      EXPECT_LE(net->Sol.MaxErr, c.tolerance);
      if (c.idle != nullptr) {
        EXPECT_NEAR(testing::FlowOf(*net, c.idle), 0, c.tolerance);
      }
    }
  }
}

// Items without flow beside items with it, with both methods: dead ends
// (a pump at shut-off among them) carry exactly none at any tolerance and
// stand at their near node's pressure (a pump's rise above it); an idle loop
// of large pipes behind a small valve carries none to the tolerance, though
// its steep chords sit beside the valve's small coefficient in the node
// equations, and exactly none at 1E-6 gpm.
TEST(NearZeroFlow, ItemsWithoutFlowBesideFlowingOnes) {
  struct Case {
    const char* label;
    std::unique_ptr<Network> (*build)();
    std::vector<const char*> idle;  // items whose exact flow is 0
    bool deadEnds;                  // exactly 0 at every tolerance
  };
  const Case cases[] = {
      {"dead ends off a main",
       [] {
         return NetBuilder().InOut("IO", "A", 60).Pipe("P1", "A", "B", 4, 100).Pipe("P2", "B", "C", 4, 200)
             .Pipe("S1", "B", "D", 0.54, 3.6).Pipe("S2", "D", "E", 44, 27).Valve("S3", "C", "F", 3600)
             .Pump("S4", "F", "G", 50, 48, 42, 30, 100).Pipe("S5", "G", "H", 48, 1)
             .Node("A").Node("B", 10, 30).Node("C", 0, 12).Node("D", 5).Node("E", 20).Node("F").Node("G", 3)
             .Node("H", 40).Compiled();
       },
       {"S1", "S2", "S3", "S4", "S5"}, true},
      {"an idle loop behind a small valve",
       [] {
         return NetBuilder().InOut("IO", "A", 56).Pipe("P1", "A", "B", 4, 100).Valve("V1", "B", "C", 1.6)
             .Pipe("L1", "C", "D", 19, 2.6).Pipe("L2", "D", "E", 0.85, 3.6).Pipe("L3", "C", "E", 30, 1.3)
             .Node("A").Node("B", 0, 20).Node("C", 12).Node("D", 3).Node("E", 7).Compiled();
       },
       {"V1", "L1", "L2", "L3"}, false},
  };
  for (const Case& c : cases) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      for (const double tolerance : {0.1, 1e-6}) {
        SCOPED_TRACE(std::string(c.label) + (method == Method::kNewton ? ", Newton" : ", secant") + " at " +
                     std::to_string(tolerance));
        auto net = c.build();
        const RunDetails run = Solve(*net, tolerance, method);
        EXPECT_EQ(run.outcome, RunOutcome::kConverged) << net->Sol.MaxErr << " after " << run.iterations;
        const bool exact = c.deadEnds || tolerance < 1e-3;
        for (const char* name : c.idle) {
          const int j = testing::Equip(*net, name);
          if (!exact) {
            EXPECT_LE(std::fabs(net->Item[j].Flow), tolerance) << name;
            continue;
          }
          EXPECT_EQ(net->Item[j].Flow, 0) << name;
          const double up = net->Sol.NodePress[net->Comp.UpNodeNo[j]];
          const double dn = net->Sol.NodePress[net->Comp.DnNodeNo[j]];
          const double rise = net->Equip[j].EType == kPump ? net->Equip[j].D1 : 0;
          EXPECT_NEAR(dn - up, rise, 1e-12) << name;
        }
      }
    }
  }
}

// "Tolerance unreachable" against the floor: one pipe feeding a demand,
// whose flow moves by its rounding floor when the inlet's pressure moves by
// one rounding unit. Far below the floor the run says so, naming the pipe
// and its floor; above it the run converges, with both methods. A large
// dead end at the demand, whose chord is steep but which carries no flow,
// has no floor of its own: it changes neither side.
TEST(NearZeroFlow, UnreachableVerdictAgainstTheFloor) {
  struct Case {
    double d, len, demand;
    bool deadEnd;
  } cases[] = {{48, 1, 10, false}, {48, 1, 500, false}, {24, 10, 50, false}, {12, 100, 5, false},
               {4, 100, 20, false}, {1, 1000, 2, false}, {4, 100, 20, true}, {1, 1000, 2, true}};
  for (const Case& c : cases) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      SCOPED_TRACE(std::to_string(c.d) + " in x " + std::to_string(c.len) + " ft, " + std::to_string(c.demand) +
                   " gpm" + (c.deadEnd ? " and a dead end" : "") + (method == Method::kNewton ? ", Newton" : ", secant"));
      auto build = [&] {
        NetBuilder b;
        b.InOut("IO", "A", 50).Pipe("P1", "A", "B", c.d, c.len).Node("A").Node("B", 0, c.demand);
        if (c.deadEnd) b.Pipe("S1", "B", "C", 48, 1).Node("C", 30);
        return b.Compiled();
      };
      auto settled = build();
      ASSERT_EQ(Solve(*settled, 1e-3, method).outcome, RunOutcome::kConverged);
      const double floor = RoundingFlow(*settled, testing::Equip(*settled, "P1"));
      ASSERT_GT(floor, 0);
      auto below = build();
      const RunDetails far = Solve(*below, floor / 100, method);
      EXPECT_EQ(far.outcome, RunOutcome::kUnreachable) << floor;
      if (far.outcome == RunOutcome::kUnreachable) {
        EXPECT_EQ(far.unreachableItem, testing::Equip(*below, "P1"));
        EXPECT_GT(far.unreachableFloor, floor / 100);
        EXPECT_NEAR(far.unreachableFloor, floor, 0.01 * floor);
      }
      auto above = build();
      const RunDetails near = Solve(*above, 10 * floor, method);
      EXPECT_EQ(near.outcome, RunOutcome::kConverged) << floor;
      EXPECT_LE(above->Sol.MaxErr, 10 * floor);
    }
  }
}

// The random set, with both methods at .1 and 1E-6 gpm: every run ends
// converged, or unreachable where the item it names has a rounding floor
// above the tolerance and the network, settled, has an item whose floor
// is; at .1 gpm every run converges.
TEST(NearZeroFlow, RandomSet) {
  testing::RandomNetworkMaker maker(29);
  int idle = 0, stubs = 0;
  for (int k = 0; k < 420; ++k) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      for (const double tolerance : {0.1, 1e-6}) {
        testing::RandomNetworkTraits traits;
        auto net = maker.Make(k, &traits);
        if (method == Method::kSecant && tolerance == 0.1) {
          idle += traits.idleBranch;
          stubs += traits.stubs;
        }
        testing::SilentReporter out;
        ASSERT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << k << " " << out.last;
        SCOPED_TRACE("network " + std::to_string(k) + (method == Method::kNewton ? " Newton" : " secant") + " at " +
                     std::to_string(tolerance));
        const RunDetails run = Solve(*net, tolerance, method);
        if (tolerance == 0.1) {
          EXPECT_EQ(run.outcome, RunOutcome::kConverged) << net->Sol.MaxErr;
        } else if (run.outcome == RunOutcome::kUnreachable) {
          EXPECT_GT(run.unreachableFloor, tolerance);
          EXPECT_NE(run.unreachableItem, 0);
          // Settled to a tolerance it reaches, the network has an item that
          // one rounding unit of pressure moves by more than this one.
          auto settled = maker.Make(k);
          ASSERT_EQ(CompileModel(*settled, out, kAnyCount), CompileOutcome::Compiled);
          ASSERT_EQ(Solve(*settled, 0.1, method).outcome, RunOutcome::kConverged);
          double floor = 0;
          for (int j = 1; j <= settled->Comp.NumFlowItems; ++j) floor = std::max(floor, RoundingFlow(*settled, j));
          EXPECT_GT(floor, tolerance);
          continue;
        } else {
          EXPECT_EQ(run.outcome, RunOutcome::kConverged) << net->Sol.MaxErr;
        }
        if (run.outcome == RunOutcome::kConverged) {
          EXPECT_LE(net->Sol.MaxErr, tolerance);
          ExpectFlowsOnTheirLaws(*net, tolerance);
        }
      }
    }
  }
  // The set has the kinds it is for.
  EXPECT_GT(idle, 250);
  EXPECT_GT(stubs, 250);
}

}  // namespace
}  // namespace kalvo
