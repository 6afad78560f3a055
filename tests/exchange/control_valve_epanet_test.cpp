// EPANET 2.3.5, built natively from its source (tests/epanet/native_setup.sh),
// solves the INP export of generated grids with control valves of every
// kind (prv, psv, pbv, fcv) in several settings, free or fixed open or
// closed, so that each is found active, open and closed, with forward and
// reverse flows. Its junction pressures and link flows agree with KALVO's
// within .01 psi and .05 gpm + 1E-4 |Q|, by both of KALVO's methods.
// Skipped when the runner was not built.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <string>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
#include "exchange/network_json.h"
#include "solver/network_solver.h"
#include "support/epanet_run.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

constexpr double kPressureTolerancePsi = 0.01;
constexpr double kFlowToleranceGpm = 0.05, kFlowToleranceFraction = 1E-4;
constexpr double kRunTolerance = 1E-4;
// The fastest pipe velocity compared, ft/s, and its largest friction drop, psi.
constexpr double kFastestFtS = 15, kLargestDropPsi = 50;

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : s_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  double Uniform(double lo, double hi) {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(s_ >> 11) / 9007199254740992.0;
  }
  int Below(int n) { return static_cast<int>(Uniform(0, n)); }
  bool Chance(double p) { return Uniform(0, 1) < p; }

 private:
  std::uint64_t s_;
};

// A grid of junctions fed through a pipe each from three supplies at
// different pressures; about a quarter of its edges control valves of a
// random kind, way round, setting and open loss, most free, some fixed open
// or closed. No node is held by two valves.
std::unique_ptr<Network> GridWithControlValves(int seed) {
  Dice dice(static_cast<std::uint64_t>(seed) + 77);
  const int rows = 3 + dice.Below(3), cols = 3 + dice.Below(3);
  testing::NetBuilder b;
  b.Liquid(60.1, 0.3);
  auto node = [&](int r, int c) { return "J" + std::to_string(r) + "_" + std::to_string(c); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) b.Node(node(r, c), dice.Uniform(0, 40), dice.Chance(0.6) ? dice.Uniform(0, 150) : 0);
  }
  const std::array<std::string, 3> fed = {node(0, 0), node(rows - 1, cols - 1), node(0, cols - 1)};
  struct Control {
    std::string name;
    Int16 kind;
    double setting, diameter, openK;
    ItemStatus status;
  };
  std::vector<Control> controls;
  // Each supply through a pipe, the strongest mostly through a pbv after
  // it, which carries the supply forward (a weaker supply may take flow).
  const std::array<double, 3> supply = {dice.Uniform(80, 130), dice.Uniform(40, 110), dice.Uniform(40, 110)};
  for (int s = 0; s < 3; ++s) {
    const std::string id = "R" + std::to_string(s + 1), to = fed[static_cast<std::size_t>(s)];
    b.Node(id, dice.Uniform(0, 40), 0);
    b.InOut("IN" + std::to_string(s + 1), id, supply[static_cast<std::size_t>(s)]);
    if (s == 0 && dice.Chance(0.7)) {
      const std::string mid = "B" + std::to_string(s + 1), name = "V" + std::to_string(s + 1);
      b.Node(mid, dice.Uniform(0, 40), 0);
      b.Pipe("F" + std::to_string(s + 1), id, mid, 6.065, dice.Uniform(100, 600), 0.00001);
      b.Valve(name, mid, to, 1);
      controls.push_back({name, kPbv, dice.Uniform(1, 15), 6, dice.Chance(0.5) ? 0 : dice.Uniform(0.5, 8), ItemStatus::kOpen});
    } else {
      b.Pipe("F" + std::to_string(s + 1), id, to, 6.065, dice.Uniform(100, 600), 0.00001);
    }
  }
  // The valves placed, for EPANET's rules on valves that meet: no two prvs
  // sharing a down node or in series, nor two psvs sharing an up node or in
  // series; no psv from a prv's down node, no psv from an fcv's down node,
  // no prv into an fcv's up node.
  struct Placed {
    Int16 kind;
    std::string up, dn;
  };
  std::vector<Placed> placed;
  auto allowed = [&](Int16 kind, const std::string& up, const std::string& dn) {
    auto clash = [](const Placed& a, const Placed& b) {
      if (a.kind == kPrv && b.kind == kPrv) return a.dn == b.dn || a.dn == b.up || a.up == b.dn;
      if (a.kind == kPsv && b.kind == kPsv) return a.up == b.up || a.up == b.dn || a.dn == b.up;
      if (a.kind == kPrv && b.kind == kPsv) return a.dn == b.up;
      if (a.kind == kFcv && b.kind == kPsv) return a.dn == b.up;
      if (a.kind == kFcv && b.kind == kPrv) return a.up == b.dn;
      return false;
    };
    const Placed v{kind, up, dn};
    if (kind == kPbv) return true;
    for (const Placed& p : placed) {
      if (p.kind != kPbv && (clash(p, v) || clash(v, p))) return false;
    }
    placed.push_back(v);
    return true;
  };
  int e = 0;
  // How far a junction lies from its nearest supply, in edges: a valve
  // mostly points away from it, as the flow mostly goes.
  auto fromSupply = [&](int r, int c) {
    return std::min({r + c, (rows - 1 - r) + (cols - 1 - c), r + (cols - 1 - c)});
  };
  auto edge = [&](int r, int c, int r2, int c2) {
    const std::string a = node(r, c), z = node(r2, c2);
    const std::string name = "E" + std::to_string(++e);
    const bool outward = fromSupply(r, c) <= fromSupply(r2, c2);
    const bool forward = dice.Chance(0.85) ? outward : !outward;
    const std::string up = forward ? a : z, dn = forward ? z : a;
    if (dice.Chance(0.3)) {
      const Int16 kind = std::array<Int16, 6>{kPrv, kPrv, kPrv, kPsv, kPsv, kFcv}[static_cast<std::size_t>(dice.Below(6))];
      if (allowed(kind, up, dn)) {
        const double setting = kind == kFcv ? dice.Uniform(0, 200) : kind == kPbv ? dice.Uniform(0, 6) : kind == kPsv ? dice.Uniform(50, 120) : dice.Uniform(30, 110);
        const double u = dice.Uniform(0, 1);
        const ItemStatus status = u < 0.08 ? ItemStatus::kHeldOpen : u < 0.14 ? ItemStatus::kClosed : ItemStatus::kOpen;
        controls.push_back({name, kind, setting, std::array{3.0, 4.0, 6.0}[static_cast<std::size_t>(dice.Below(3))],
                            dice.Chance(0.5) ? 0 : dice.Uniform(0.5, 8), status});
        b.Valve(name, up, dn, 1);  // made a control valve below
        return;
      }
    }
    const double d = std::array{3.068, 4.026, 6.065}[static_cast<std::size_t>(dice.Below(3))];
    b.Pipe(name, up, dn, d, dice.Uniform(50, 1000), dice.Uniform(0, 0.0005) / d);
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) edge(r, c, r, c + 1);
      if (r + 1 < rows) edge(r, c, r + 1, c);
    }
  }
  auto net = b.Uncompiled();
  for (const Control& c : controls) {
    EquipRecord& r = net->Equip[testing::Equip(*net, c.name)];
    --net->NumValves;
    r.EType = c.kind;
    r.D1 = c.diameter;
    r.D2 = c.setting;
    r.D3 = c.openK;
    r.Status = c.status;
  }
  return net;
}

TEST(ControlValvesAgainstEpanet, GeneratedGridsAgreeInEveryState) {
  const char* runner = std::getenv("KALVO_RUNEPANET");
  if (runner == nullptr || !fs::exists(runner)) GTEST_SKIP() << "EPANET 2.3.5 was not built (no source archive)";
  const fs::path dir = fs::path(KALVO_BINARY_DIR) / "exchange" / "control_valves";
  fs::create_directories(dir);
  int compared = 0, lowFlows = 0, cutOff = 0, epanetUnbalanced = 0, epanetWrong = 0, pbvsBack = 0;
  // By kind, the states the valves were found in (free ones), and reverse flows.
  std::map<std::pair<Int16, ValveState>, int> states;
  int reverse = 0;
  std::map<Int16, int> readBack;  // the control valves of the INP files read back, by kind
  for (int k = 0; k < 300; ++k) {
    for (const Method method : {Method::kSecant, Method::kNewton}) {
      auto net = GridWithControlValves(k);
      testing::SilentReporter out;
      if (CompileModel(*net, out, kAnyCount) != CompileOutcome::Compiled) continue;
      const fs::path inp = dir / ("C" + std::to_string(k) + (method == Method::kNewton ? "n" : "s") + ".inp");
      std::ofstream(fs::path(inp).replace_extension(".json"), std::ios::binary) << NetworkJson(*net);
      const RunDetails run = SolveToTolerance(*net, RunTolerances{kRunTolerance, 1E-6}, 5000, {}, method);
      // A part whose withdrawal no valve lets through, or a valve that keeps
      // changing its status as the run settles: the run ends naming it.
      if (run.outcome == RunOutcome::kCutOff || run.outcome == RunOutcome::kStatusCycle) {
        EXPECT_TRUE(run.cutOffNode != 0 || run.cycling) << inp;
        ++cutOff;
        continue;
      }
      ASSERT_EQ(run.outcome, RunOutcome::kConverged) << inp;
      // A pipe's low-flow range, where the two friction laws differ: left out.
      bool lowFlow = false;
      for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
        const double q = std::fabs(net->Item[j].Flow);
        lowFlow = lowFlow || (net->Equip[j].EType == kPipe && q > kRunTolerance && q < net->Item[j].WorkD5);
      }
      // Beyond any design velocity or drop the two friction laws' few parts
      // in 1E5 pass .01 psi: left out too.
      for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
        if (net->Equip[j].EType != kPipe) continue;
        const PipeFigures f = PipeFiguresOf(*net, j);
        lowFlow = lowFlow || std::fabs(f.velocityFtS) > kFastestFtS ||
                  std::fabs(f.headLossPsiPer100Ft * net->Equip[j].D2 / 100) > kLargestDropPsi;
      }
      if (lowFlow) {
        ++lowFlows;
        continue;
      }
      // A pbv only takes pressure off a forward flow: where the network
      // would drive it backwards KALVO closes it, EPANET keeps its drop and
      // drives the flow back through it as a pump would. Left out.
      bool pbvBack = false;
      for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
        pbvBack = pbvBack || (net->Equip[j].EType == kPbv && net->Item[j].Valve == ValveState::kClosed &&
                              net->Item[j].Why == ValveWhy::kReverseFlow);
      }
      if (pbvBack) {
        ++pbvsBack;
        continue;
      }
      std::ofstream(inp, std::ios::binary) << testing::InpWithFullReport(*net);
      const testing::EpanetResults e = testing::RunEpanet(runner, inp);
      ASSERT_EQ(e.status, 0) << inp << "\n" << e.log;
      // EPANET checks statuses only at fixed intervals: its valves can keep
      // changing until its trials run out, where KALVO's settle.
      if (e.unbalanced) {
        ++epanetUnbalanced;
        continue;
      }
      // EPANET's flows that do not balance at a junction are no solution
      // either: its valves' states can settle where its flows break the
      // balance.
      std::map<std::string, double> balance;
      for (int n = 1; n <= net->Comp.NumUnknown; ++n) balance[net->Comp.NodeTab[n]] = -net->Node[n].NetFlow;
      for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
        const EquipRecord& r = net->Equip[j];
        const auto it = e.flow.find(r.EName);
        if (it == e.flow.end()) continue;
        if (balance.count(r.UpNode)) balance[r.UpNode] -= it->second;
        if (balance.count(r.DnNode)) balance[r.DnNode] += it->second;
      }
      bool unbalanced = false;
      for (const auto& [id, q] : balance) unbalanced = unbalanced || std::fabs(q) > 1;
      if (unbalanced) {
        ++epanetWrong;
        continue;
      }
      // A node behind closed items has the pressure of no law; so has one
      // behind a control valve that carries no flow, open or closed: each
      // program gives one that changes none of their states.
      auto still = std::make_unique<Network>(*net);
      for (int j = 1; j <= still->Comp.NumFlowItems; ++j) {
        if (IsControlValve(still->Equip[j].EType) && std::fabs(still->Item[j].Flow) < kFlowToleranceGpm) still->Item[j].Shut = true;
      }
      const std::vector<bool> behind = NodesBehindClosedItems(*still);
      for (int n = 1; n <= net->Comp.NumUnknown; ++n) {
        if (behind[static_cast<std::size_t>(n)]) continue;
        const auto it = e.pressure.find(net->Comp.NodeTab[n]);
        ASSERT_NE(it, e.pressure.end()) << inp << " " << net->Comp.NodeTab[n];
        EXPECT_NEAR(it->second, NodeGaugePressure(*net, n), kPressureTolerancePsi) << inp << " node " << net->Comp.NodeTab[n];
      }
      for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
        const EquipRecord& r = net->Equip[j];
        const auto it = e.flow.find(r.EName);
        ASSERT_NE(it, e.flow.end()) << inp << " " << r.EName;
        const double q = net->Item[j].Flow;
        EXPECT_NEAR(it->second, q, kFlowToleranceGpm + kFlowToleranceFraction * std::fabs(q)) << inp << " item " << r.EName;
        if (IsControlValve(r.EType) && r.Status == ItemStatus::kOpen) {
          ++states[{r.EType, net->Item[j].Valve}];
          reverse += q < -kFlowToleranceGpm;
        }
      }
      // The INP file read back (its valves by their EPANET types, settings
      // and statuses) and solved again: the same solution.
      std::ifstream file(inp, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      auto back = std::make_unique<Network>();
      std::vector<InpWarning> warnings;
      InpToNetwork(ReadInp(text), *back, warnings);
      ASSERT_EQ(CompileModel(*back, out, kAnyCount), CompileOutcome::Compiled) << inp << " " << out.last;
      const RunDetails again = SolveToTolerance(*back, RunTolerances{kRunTolerance, 1E-6}, 5000, {}, method);
      ASSERT_EQ(again.outcome, RunOutcome::kConverged) << inp << " read back";
      for (int j = 1; j <= back->Comp.NumFlowItems; ++j) {
        const auto it = e.flow.find(back->Equip[j].EName);
        ASSERT_NE(it, e.flow.end()) << inp << " " << back->Equip[j].EName;
        const double q = back->Item[j].Flow;
        EXPECT_NEAR(it->second, q, kFlowToleranceGpm + kFlowToleranceFraction * std::fabs(q)) << inp << " read back, item " << back->Equip[j].EName;
        if (IsControlValve(back->Equip[j].EType)) ++readBack[back->Equip[j].EType];
      }
      ++compared;
    }
  }
  std::cout << compared << " compared, " << lowFlows << " left out for a pipe's low-flow range or a velocity or drop beyond design, " << cutOff
            << " ended naming a node cut off or a valve that kept changing, " << epanetUnbalanced << " where EPANET's trials ran out, " << epanetWrong << " where its flows do not balance at a junction, " << pbvsBack << " with a pbv closed against reverse flow; " << reverse << " control valves with reverse flow\n";
  for (const auto& [key, count] : states) {
    std::cout << TypeWord(key.first, "?") << " " << ValveStateWord(key.second) << ": " << count << "\n";
  }
  EXPECT_GT(compared, 60);
  EXPECT_LT(cutOff, compared / 4);
  // EPANET's trials mostly run out where a psv is active: few are compared.
  for (const Int16 kind : {kPrv, kPsv, kPbv, kFcv}) {
    EXPECT_GT((states[{kind, ValveState::kActive}]), kind == kPsv ? 0 : 5) << TypeWord(kind, "?");
    EXPECT_GT((states[{kind, ValveState::kOpen}]), 5) << TypeWord(kind, "?");
  }
  for (const Int16 kind : {kPrv, kPsv}) EXPECT_GT((states[{kind, ValveState::kClosed}]), 2) << TypeWord(kind, "?");
  EXPECT_GT(reverse, 2);
  for (const Int16 kind : {kPrv, kPsv, kPbv, kFcv}) EXPECT_GT(readBack[kind], 10) << TypeWord(kind, "?");
}

}  // namespace
}  // namespace kalvo
