// Check valves: flow only forward; with none, closed for the run, holding
// back the pressure difference against them. Alone, in series and in
// parallel, many in a ring; a part they cut off for good is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "solver/network_solver.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

// The tolerance every run here is held to, gpm.
constexpr double kTight = 1E-6;

std::unique_ptr<Network> Compiled(std::unique_ptr<Network> net) {
  testing::SilentReporter out;
  EXPECT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << out.last;
  return net;
}

void Set(Network& net, const std::string& name, bool check, ItemStatus status = ItemStatus::kOpen) {
  const int j = testing::Equip(net, name);
  ASSERT_GT(j, 0) << name;
  net.Equip[j].CheckValve = check;
  net.Equip[j].Status = status;
}

RunDetails Solve(Network& net) { return SolveToTolerance(net, RunTolerances{kTight, 1E-9}, 1000); }

bool Shut(const Network& net, const std::string& name) { return net.Item[testing::Equip(net, name)].Shut; }

// One item with a check valve between two fixed pressures, each way round:
// forward it carries the flow of its law, open; reverse it carries none,
// closed, and holds back the whole difference.
TEST(CheckValve, OneItemEachWayRound) {
  struct Case {
    const char* what;
    bool valve;
    double up, down;
    bool shut;
  };
  const Case cases[] = {
      {"pipe forward", false, 60, 40, false},
      {"pipe reverse", false, 40, 60, true},
      {"valve forward", true, 60, 40, false},
      {"valve reverse", true, 40, 60, true},
      {"pipe level", false, 50, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetBuilder b;
    b.InOut("IN", "A", c.up).InOut("OUT", "B", c.down).Node("A").Node("B").Node("M");
    if (c.valve) {
      b.Valve("X", "A", "M", 40);
    } else {
      b.Pipe("X", "A", "M", 3, 200);
    }
    b.Pipe("P", "M", "B", 4, 100);
    auto net = b.Uncompiled();
    Set(*net, "X", true);
    net = Compiled(std::move(net));
    ASSERT_EQ(Solve(*net).outcome, RunOutcome::kConverged);
    EXPECT_EQ(Shut(*net, "X"), c.shut);
    const double q = testing::FlowOf(*net, "X");
    if (c.shut) {
      EXPECT_EQ(q, 0);
      // The middle node takes the downstream pressure: the valve holds the
      // difference.
      EXPECT_NEAR(testing::GaugeOf(*net, "M"), c.down, 1E-6);
    } else if (c.up == c.down) {
      EXPECT_NEAR(q, 0, kTight);
    } else {
      EXPECT_GT(q, 1);
    }
  }
}

// A branch fed through check valves in series and in parallel, with one
// pointing back against the flow: the run converges to 1E-6 gpm and equals
// the same network with that one closed and the others plain items.
TEST(CheckValve, SeriesAndParallelBranchEqualsItsStaticStatuses) {
  auto build = [] {
    return NetBuilder()
        .InOut("IN", "A", 80)
        .InOut("OUT", "C", 30)
        .Pipe("S1", "A", "M1", 3, 100)
        .Pipe("S2", "M1", "M2", 3, 100)
        .Pipe("S3", "M2", "B", 3, 100)
        .Pipe("Q1", "A", "N1", 2, 150)
        .Valve("Q2", "N1", "B", 30)
        .Pipe("BACK", "B", "A", 4, 50)
        .Pipe("OUTLET", "B", "C", 6, 300)
        .Node("A").Node("B").Node("C").Node("M1").Node("M2").Node("N1", 0, 25)
        .Uncompiled();
  };
  auto checked = build();
  for (const char* name : {"S1", "S2", "S3", "Q1", "Q2", "BACK"}) Set(*checked, name, true);
  checked = Compiled(std::move(checked));
  auto fixed = build();
  Set(*fixed, "BACK", false, ItemStatus::kClosed);
  fixed = Compiled(std::move(fixed));
  ASSERT_EQ(Solve(*checked).outcome, RunOutcome::kConverged);
  ASSERT_EQ(Solve(*fixed).outcome, RunOutcome::kConverged);
  EXPECT_TRUE(Shut(*checked, "BACK"));
  for (const char* name : {"S1", "S2", "S3", "Q1", "Q2", "OUTLET"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Shut(*checked, name));
    EXPECT_NEAR(testing::FlowOf(*checked, name), testing::FlowOf(*fixed, name), 1E-5);
    EXPECT_GT(testing::FlowOf(*checked, name), 1);
  }
  for (const char* node : {"B", "M1", "M2", "N1"}) {
    EXPECT_NEAR(testing::GaugeOf(*checked, node), testing::GaugeOf(*fixed, node), 1E-6) << node;
  }
}

// A ring of 50 pipes, every one a check valve pointing the same way round,
// fed at two points and drawn from at others: the flows that would run
// against the ring's direction close their valves. Converged to 1E-6 gpm,
// and every check valve as its flow and pressures call for: open ones carry
// no reverse flow, closed ones hold back a difference against them.
TEST(CheckValve, RingOfFiftyConvergesToConsistentStatuses) {
  for (const bool newton : {false, true}) {
    SCOPED_TRACE(newton ? "newton" : "secant");
    NetBuilder b;
    constexpr int kRing = 50;
    auto node = [](int i) { return "R" + std::to_string(i % kRing); };
    for (int i = 0; i < kRing; ++i) {
      b.Node(node(i), (i * 7) % 13, i % 5 == 2 ? 20.0 : 0.0);
      b.Pipe("C" + std::to_string(i), node(i), node(i + 1), 3 + i % 3, 100 + 10 * (i % 7));
    }
    b.InOut("IN1", "R0", 70).InOut("IN2", "R25", 65).InOut("IN3", "R40", 60);
    auto net = b.Uncompiled();
    for (int i = 0; i < kRing; ++i) Set(*net, "C" + std::to_string(i), true);
    net = Compiled(std::move(net));
    const RunDetails run = SolveToTolerance(*net, RunTolerances{kTight, 1E-9}, 1000, {},
                                            newton ? Method::kNewton : Method::kSecant);
    ASSERT_EQ(run.outcome, RunOutcome::kConverged);
    EXPECT_LE(net->Sol.MaxErr, kTight);
    int shut = 0;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const double pu = net->Sol.NodePress[net->Comp.UpNodeNo[j]], pv = net->Sol.NodePress[net->Comp.DnNodeNo[j]];
      if (net->Item[j].Shut) {
        ++shut;
        EXPECT_LE(pu - pv, 1E-6) << net->Equip[j].EName;
      } else {
        EXPECT_GE(net->Item[j].Flow, -kTight) << net->Equip[j].EName;
      }
    }
    // Three supplies into a one-way ring: each closes the valve just
    // upstream of it or one near it.
    EXPECT_GE(shut, 2);
  }
}

// A withdrawal that only check valves pointing away from it could feed: no
// solution, and the run names the node and the valves.
TEST(CheckValve, WithdrawalBehindValvesPointingAwayIsNamed) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 60)
                 .Pipe("P", "A", "B", 4, 100)
                 .Pipe("CV1", "D", "B", 3, 100)
                 .Pipe("CV2", "D", "A", 3, 100)
                 .Node("A").Node("B").Node("D", 0, 15)
                 .Uncompiled();
  Set(*net, "CV1", true);
  Set(*net, "CV2", true);
  net = Compiled(std::move(net));
  const RunDetails run = Solve(*net);
  ASSERT_EQ(run.outcome, RunOutcome::kCutOff);
  EXPECT_EQ(net->Comp.NodeTab[run.cutOffNode], "D");
  std::vector<std::string> by;
  for (const int j : run.cutOffBy) by.push_back(net->Equip[j].EName);
  std::sort(by.begin(), by.end());
  EXPECT_EQ(by, (std::vector<std::string>{"CV1", "CV2"}));
}

// The same node fed by a check valve pointing towards it: the valve opens
// and the run converges.
TEST(CheckValve, WithdrawalBehindAValvePointingInOpensIt) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 60)
                 .Pipe("P", "A", "B", 4, 100)
                 .Pipe("CV1", "D", "B", 3, 100)
                 .Pipe("CV2", "A", "D", 3, 100)
                 .Node("A").Node("B").Node("D", 0, 15)
                 .Uncompiled();
  Set(*net, "CV1", true);
  Set(*net, "CV2", true);
  net = Compiled(std::move(net));
  ASSERT_EQ(Solve(*net).outcome, RunOutcome::kConverged);
  EXPECT_FALSE(Shut(*net, "CV2"));
  EXPECT_NEAR(testing::FlowOf(*net, "CV2"), 15 + testing::FlowOf(*net, "CV1"), 1E-5);
}

// Every status change of a run is told with the iteration it follows, with
// its cause.
TEST(CheckValve, StatusChangesAreTold) {
  auto net = NetBuilder()
                 .InOut("IN", "A", 40)
                 .InOut("OUT", "B", 60)
                 .Pipe("X", "A", "M", 3, 200)
                 .Pipe("Y", "M", "B", 3, 200)
                 .Pipe("Z", "A", "M", 3, 200)
                 .Node("A").Node("B").Node("M")
                 .Uncompiled();
  Set(*net, "X", true);
  net = Compiled(std::move(net));
  std::vector<std::string> told;
  const RunDetails run = SolveToTolerance(*net, RunTolerances{kTight, 1E-9}, 1000, [&](const Network& n, const RunDetails& d) {
    for (const StatusChange& c : d.statusChanges) told.push_back(n.Equip[c.item].EName + " " + StatusChangeText(c));
  });
  ASSERT_EQ(run.outcome, RunOutcome::kConverged);
  EXPECT_EQ(told, (std::vector<std::string>{"X closed: reverse flow"}));
}

// A tank full or empty at one end of an item, the other end a fixed
// pressure above or below it: the item carries flow only out of a full
// tank and only into an empty one, a check valve's way with its own, and
// none where the two disagree (shut for the run, at no forward pressure).
TEST(CheckValve, TanksAtTheirLimitsLetFlowOnlyOneWay) {
  struct Case {
    const char* what;
    TankLimit limit;
    bool tankUp;  // the tank at the item's up end
    double other;  // the other end's pressure; the tank's is 50 psig
    bool check;
    bool shut;
  };
  const Case cases[] = {
      {"full, out of it forward", TankLimit::kFull, true, 40, false, false},
      {"full, into it backward", TankLimit::kFull, true, 60, false, true},
      {"full, into it forward", TankLimit::kFull, false, 60, false, true},
      {"full, out of it backward", TankLimit::kFull, false, 40, false, false},
      {"empty, out of it forward", TankLimit::kEmpty, true, 40, false, true},
      {"empty, into it backward", TankLimit::kEmpty, true, 60, false, false},
      {"empty, into it forward", TankLimit::kEmpty, false, 60, false, false},
      {"empty, out of it backward", TankLimit::kEmpty, false, 40, false, true},
      {"full, a check valve out of it", TankLimit::kFull, true, 40, true, false},
      {"full, a check valve into it", TankLimit::kFull, false, 60, true, true},
      {"full, a check valve into it with none to carry", TankLimit::kFull, false, 40, true, true},
      {"no limit, into it", TankLimit::kNone, false, 60, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetBuilder b;
    b.InOut("T", "A", 50).InOut("O", "B", c.other).Node("A").Node("B").Node("M");
    if (c.tankUp) b.Pipe("X", "A", "M", 3, 200).Pipe("P", "M", "B", 4, 100);
    else b.Pipe("P", "B", "M", 4, 100).Pipe("X", "M", "A", 3, 200);
    auto net = b.Uncompiled();
    Set(*net, "X", c.check);
    net->Equip[testing::Equip(*net, "T")].Limit = c.limit;
    net = Compiled(std::move(net));
    ASSERT_EQ(Solve(*net).outcome, RunOutcome::kConverged);
    EXPECT_EQ(Shut(*net, "X"), c.shut);
    const double q = testing::FlowOf(*net, "X");
    if (c.shut) {
      EXPECT_EQ(q, 0);
      EXPECT_NEAR(testing::GaugeOf(*net, "M"), c.other, 1E-6);
    } else {
      EXPECT_GT(std::fabs(q), 1);
    }
  }
}

}  // namespace
}  // namespace kalvo
