// Control valves: each kind active, open and closed by the pressures at its
// ends, and why; many of them and check valves together, converged to 1E-6
// gpm by either method or ended naming the item; the connections no run can
// take refused at the start.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/equipment_types.h"
#include "solver/network_solver.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

constexpr double kTight = 1E-6;

// Turns the valve named name (added as a valve) into a control valve.
void Make(Network& net, const std::string& name, Int16 kind, double setting, ItemStatus status = ItemStatus::kOpen,
          double diameter = 4, double openK = 0) {
  const int j = testing::Equip(net, name);
  ASSERT_GT(j, 0) << name;
  --net.NumValves;
  net.Equip[j].EType = kind;
  net.Equip[j].D1 = diameter;
  net.Equip[j].D2 = setting;
  net.Equip[j].D3 = openK;
  net.Equip[j].Status = status;
}

std::unique_ptr<Network> Compiled(std::unique_ptr<Network> net) {
  testing::SilentReporter out;
  EXPECT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << out.last;
  return net;
}

// Pressures to 1E-7 psi: an active pbv's stiff coefficient moves its ends
// by a few 1E-9 psi from one iteration to the next with the rounding.
RunDetails Solve(Network& net, Method method = Method::kSecant) {
  return SolveToTolerance(net, RunTolerances{kTight, 1E-7}, 2000, {}, method);
}

double Psig(const Network& net, const std::string& node) {
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Comp.NodeTab[n] == node) return NodeGaugePressure(net, n);
  }
  ADD_FAILURE() << node;
  return 0;
}

// One valve V between supply S (through pipe P1) and junction B, which
// withdraws 100 gpm and has a second supply T through pipe P2 of the same
// size: the valve's state follows from the two supply pressures and its
// setting.
TEST(ControlValve, StatusTable) {
  struct Case {
    const char* what;
    Int16 kind;
    double supply, second, setting;
    ItemStatus status;
    ValveState state;
    ValveWhy why;
  };
  using enum ValveState;
  const Case cases[] = {
      {"prv reduces", kPrv, 100, 20, 50, ItemStatus::kOpen, kActive, ValveWhy::kSetting},
      {"prv upstream below setting", kPrv, 45, 20, 50, ItemStatus::kOpen, kOpen, ValveWhy::kUpstreamBelowSetting},
      {"prv reverse flow", kPrv, 30, 90, 50, ItemStatus::kOpen, kClosed, ValveWhy::kReverseFlow},
      {"prv fixed open", kPrv, 100, 20, 50, ItemStatus::kHeldOpen, kOpen, ValveWhy::kFixed},
      {"prv fixed closed", kPrv, 100, 20, 50, ItemStatus::kClosed, kClosed, ValveWhy::kFixed},
      {"psv sustains", kPsv, 60, 20, 59, ItemStatus::kOpen, kActive, ValveWhy::kSetting},
      {"psv downstream above setting", kPsv, 100, 90, 40, ItemStatus::kOpen, kOpen, ValveWhy::kDownstreamAboveSetting},
      {"psv reverse flow", kPsv, 30, 90, 20, ItemStatus::kOpen, kClosed, ValveWhy::kReverseFlow},
      {"pbv drops its setting", kPbv, 100, 20, 10, ItemStatus::kOpen, kActive, ValveWhy::kSetting},
      {"pbv reverse flow", kPbv, 30, 90, 10, ItemStatus::kOpen, kClosed, ValveWhy::kReverseFlow},
      {"fcv limits", kFcv, 100, 20, 60, ItemStatus::kOpen, kActive, ValveWhy::kSetting},
      {"fcv cannot carry its setting", kFcv, 60, 58, 500, ItemStatus::kOpen, kOpen, ValveWhy::kSettingUnreachable},
  };
  for (const Case& c : cases) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      SCOPED_TRACE(std::string(c.what) + (method == Method::kNewton ? ", newton" : ", secant"));
      auto net = NetBuilder()
                     .Node("S")
                     .Node("A")
                     .Node("B", 0, 100)
                     .Node("T")
                     .InOut("IN1", "S", c.supply)
                     .InOut("IN2", "T", c.second)
                     .Pipe("P1", "S", "A", 4, 200)
                     .Valve("V", "A", "B", 1)
                     .Pipe("P2", "T", "B", 4, 200)
                     .Uncompiled();
      Make(*net, "V", c.kind, c.setting, c.status);
      net = Compiled(std::move(net));
      const RunDetails run = Solve(*net, method);
      ASSERT_EQ(run.outcome, RunOutcome::kConverged) << run.lastFlowChange << " " << run.lastPressChange << " " << net->Sol.MaxErr;
      const ItemState& v = net->Item[testing::Equip(*net, "V")];
      EXPECT_EQ(v.Valve, c.state) << ValveStateWord(v.Valve);
      EXPECT_EQ(v.Why, c.why) << ValveWhyText(v.Why);
      const double q = v.Flow;
      if (c.state == kClosed) {
        EXPECT_EQ(q, 0);
      }
      if (c.state == kActive) {
        switch (c.kind) {
          case kPrv: EXPECT_NEAR(Psig(*net, "B"), c.setting, 1E-9); break;
          case kPsv: EXPECT_NEAR(Psig(*net, "A"), c.setting, 1E-9); break;
          case kPbv: EXPECT_NEAR(Psig(*net, "A") - Psig(*net, "B"), c.setting, 1E-4); break;
          case kFcv: EXPECT_EQ(q, c.setting); break;
          default: break;
        }
        EXPECT_GT(q, 0);
      }
      if (c.state == kOpen && c.kind == kPrv && c.status == ItemStatus::kOpen) {
        EXPECT_LT(Psig(*net, "B"), c.setting);
      }
      if (c.state == kOpen && c.kind == kFcv) {
        EXPECT_LT(q, c.setting);
      }
    }
  }
}

// A ring of 50 junctions, every other link a prv pointing round the ring,
// fed at three places: converged by either method, each prv active, open
// or closed as its end pressures say.
TEST(ControlValve, RingOfFiftyPrvs) {
  for (const Method method : {Method::kSecant, Method::kNewton}) {
    SCOPED_TRACE(method == Method::kNewton ? "newton" : "secant");
    NetBuilder b;
    constexpr int kRing = 50;
    auto node = [](int i) { return "R" + std::to_string(i % kRing); };
    for (int i = 0; i < kRing; ++i) b.Node(node(i), (i * 7) % 13, i % 5 == 2 ? 20.0 : 0.0);
    for (int i = 0; i < kRing; ++i) {
      if (i % 2 == 0) {
        b.Valve("V" + std::to_string(i), node(i), node(i + 1), 1);
      } else {
        b.Pipe("C" + std::to_string(i), node(i), node(i + 1), 3 + i % 3, 100 + 10 * (i % 7));
      }
    }
    // The supplies at nodes no prv holds.
    b.InOut("IN1", "R0", 90).InOut("IN2", "R24", 75).InOut("IN3", "R40", 60);
    auto net = b.Uncompiled();
    for (int i = 0; i < kRing; i += 2) Make(*net, "V" + std::to_string(i), kPrv, 30 + (i * 11) % 40);
    net = Compiled(std::move(net));
    const RunDetails run = Solve(*net, method);
    ASSERT_EQ(run.outcome, RunOutcome::kConverged);
    EXPECT_LE(net->Sol.MaxErr, kTight);
    int active = 0, open = 0, closed = 0;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      if (net->Equip[j].EType != kPrv) continue;
      const ItemState& s = net->Item[j];
      const double setting = net->Equip[j].D2;
      const double down = NodeGaugePressure(*net, net->Comp.DnNodeNo[j]);
      switch (s.Valve) {
        case ValveState::kActive: ++active; EXPECT_NEAR(down, setting, 1E-9); EXPECT_GE(s.Flow, -kTight); break;
        case ValveState::kOpen: ++open; EXPECT_LE(down, setting + 1E-6); EXPECT_GE(s.Flow, -kTight); break;
        case ValveState::kClosed: ++closed; EXPECT_EQ(s.Flow, 0); break;
      }
    }
    EXPECT_GT(active, 0);
    EXPECT_GT(active + open, 0);
    EXPECT_EQ(active + open + closed, kRing / 2);
  }
}

// Prvs in series (which EPANET refuses): each active one holds its own
// down end, so that the pressure steps down the line; with check valves on
// a parallel branch.
TEST(ControlValve, PrvsInSeriesWithCheckValves) {
  for (const Method method : {Method::kSecant, Method::kNewton}) {
    SCOPED_TRACE(method == Method::kNewton ? "newton" : "secant");
    auto net = NetBuilder()
                   .Node("S").Node("A").Node("B").Node("C").Node("D", 0, 150).Node("E")
                   .InOut("IN", "S", 120)
                   .Valve("V1", "S", "A", 1)
                   .Valve("V2", "A", "B", 1)
                   .Valve("V3", "B", "C", 1)
                   .Pipe("P", "C", "D", 4, 300)
                   .Pipe("Q1", "S", "E", 2, 300)
                   .Pipe("Q2", "E", "D", 2, 300)
                   .Uncompiled();
    Make(*net, "V1", kPrv, 90);
    Make(*net, "V2", kPrv, 70);
    Make(*net, "V3", kPrv, 50);
    net->Equip[testing::Equip(*net, "Q1")].CheckValve = true;
    net = Compiled(std::move(net));
    const RunDetails run = Solve(*net, method);
    ASSERT_EQ(run.outcome, RunOutcome::kConverged);
    EXPECT_NEAR(Psig(*net, "A"), 90, 1E-9);
    EXPECT_NEAR(Psig(*net, "B"), 70, 1E-9);
    EXPECT_NEAR(Psig(*net, "C"), 50, 1E-9);
    const double q = net->Item[testing::Equip(*net, "V3")].Flow;
    EXPECT_NEAR(q, net->Item[testing::Equip(*net, "V1")].Flow, kTight);
    EXPECT_NEAR(q + net->Item[testing::Equip(*net, "Q2")].Flow, 150, 1E-5);
  }
}

// A prv feeding a node a psv downstream must hold above its setting: the
// two fight over the pipe between them. Either the run converges with each
// valve's state consistent, or it ends naming the valve that kept changing.
TEST(ControlValve, PrvAndPsvFighting) {
  for (const double psvSetting : {40.0, 60.0, 80.0}) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      SCOPED_TRACE(std::to_string(psvSetting) + (method == Method::kNewton ? ", newton" : ", secant"));
      auto net = NetBuilder()
                     .Node("S").Node("A").Node("B").Node("C").Node("D", 0, 80)
                     .InOut("IN", "S", 100)
                     .InOut("OUT", "D", 10)
                     .Valve("R", "S", "A", 1)
                     .Pipe("P", "A", "B", 3, 200)
                     .Valve("U", "B", "C", 1)
                     .Pipe("Q", "C", "D", 3, 200)
                     .Uncompiled();
      Make(*net, "R", kPrv, 50);
      Make(*net, "U", kPsv, psvSetting);
      net = Compiled(std::move(net));
      const RunDetails run = Solve(*net, method);
      if (run.outcome == RunOutcome::kStatusCycle) {
        ASSERT_TRUE(run.cycling);
        EXPECT_TRUE(IsControlValve(net->Equip[run.cycling->item].EType));
        continue;
      }
      ASSERT_EQ(run.outcome, RunOutcome::kConverged);
      EXPECT_LE(net->Sol.MaxErr, kTight);
      const ItemState& u = net->Item[testing::Equip(*net, "U")];
      if (u.Valve == ValveState::kActive) {
        EXPECT_NEAR(Psig(*net, "B"), psvSetting, 1E-9);
      }
      if (u.Valve == ValveState::kOpen) {
        EXPECT_GE(Psig(*net, "B"), psvSetting - 1E-6);
      }
    }
  }
}

// An fcv whose setting cannot be met: below what the pressures can carry it
// is active at its setting; above, open at what they carry; the only feed
// of a withdrawal above its setting: the run ends naming the node and it.
TEST(ControlValve, FcvSettingOutOfReach) {
  auto reachable = NetBuilder().Node("S").Node("A").Node("B", 0, 0).InOut("IN", "S", 60).InOut("OUT", "B", 20)
                       .Valve("F", "S", "A", 1).Pipe("P", "A", "B", 3, 300).Uncompiled();
  Make(*reachable, "F", kFcv, 5000, ItemStatus::kOpen, 2, 5);
  reachable = Compiled(std::move(reachable));
  ASSERT_EQ(Solve(*reachable).outcome, RunOutcome::kConverged);
  const ItemState& f = reachable->Item[testing::Equip(*reachable, "F")];
  EXPECT_EQ(f.Valve, ValveState::kOpen);
  EXPECT_EQ(f.Why, ValveWhy::kSettingUnreachable);
  EXPECT_LT(f.Flow, 5000);

  auto starved = NetBuilder().Node("S").Node("A", 0, 200).InOut("IN", "S", 60).Valve("F", "S", "A", 1).Uncompiled();
  Make(*starved, "F", kFcv, 50);
  starved = Compiled(std::move(starved));
  const RunDetails run = Solve(*starved);
  ASSERT_EQ(run.outcome, RunOutcome::kCutOff);
  EXPECT_EQ(starved->Comp.NodeTab[run.cutOffNode], "A");
  ASSERT_EQ(run.cutOffBy.size(), 1u);
  EXPECT_EQ(starved->Equip[run.cutOffBy[0]].EName, "F");
}

// Connections no run can take: a prv holding a fixed pressure, two valves
// holding one node. Refused at the start, naming both and the node.
TEST(ControlValve, HeldNodeConflictsAreRefused) {
  auto fixed = NetBuilder().Node("R").Node("S").Node("A").InOut("IN", "R", 60).InOut("OUT", "A", 20)
                   .Pipe("P", "R", "S", 4, 100).Valve("V", "S", "A", 1).Uncompiled();
  Make(*fixed, "V", kPrv, 40);
  fixed = Compiled(std::move(fixed));
  RunDetails run = Solve(*fixed);
  ASSERT_EQ(run.outcome, RunOutcome::kRefused);
  EXPECT_EQ(StartText(*fixed, run.start), "PRV V HOLDS NODE A, WHICH HAS A FIXED PRESSURE");

  auto twice = NetBuilder().Node("S").Node("A").Node("B", 0, 10).InOut("IN", "S", 60)
                   .Valve("V1", "S", "A", 1).Valve("V2", "A", "B", 1).Pipe("P", "S", "B", 2, 100).Uncompiled();
  Make(*twice, "V1", kPrv, 40);
  Make(*twice, "V2", kPsv, 30);
  twice = Compiled(std::move(twice));
  run = Solve(*twice);
  ASSERT_EQ(run.outcome, RunOutcome::kRefused);
  EXPECT_EQ(StartText(*twice, run.start), "PRV V1 AND PSV V2 BOTH HOLD NODE A");
  // Fixed open or closed, a valve holds nothing.
  twice->Equip[testing::Equip(*twice, "V2")].Status = ItemStatus::kHeldOpen;
  EXPECT_EQ(Solve(*twice).outcome, RunOutcome::kConverged);
}

}  // namespace
}  // namespace kalvo
