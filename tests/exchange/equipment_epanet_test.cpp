// EPANET 2.3.5, built natively from its source (tests/epanet/native_setup.sh),
// solves the INP export of generated networks with every piece of equipment
// beyond the data file's: pipes with fittings and minor_loss_k, check valves
// in pipes and in valves (open forward, closed against reverse flow), closed
// items, throttle control valves, a tank by its level and a reservoir by its
// head, nozzles at junctions, each file in one of EPANET's flow units. Its junction pressures and link flows agree with KALVO's within
// .01 psi and .05 gpm + 1E-4 |Q|. Skipped when the runner was not built.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/design_figures.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "exchange/inp_units.h"
#include "exchange/inp_writer.h"
#include "exchange/network_json.h"
#include "solver/network_solver.h"
#include "support/epanet_run.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

constexpr double kPressureTolerancePsi = 0.01;
constexpr double kFlowToleranceGpm = 0.05, kFlowToleranceFraction = 1E-4;
// KALVO's flow tolerance, gpm; the fastest pipe velocity compared, ft/s, and
// its largest friction drop, psi.
constexpr double kRunTolerance = 1E-4, kFastestFtS = 25, kLargestDropPsi = 100;

using testing::EpanetResults;
using testing::InpWithFullReport;
using testing::RunEpanet;

// A small generator of its own, the same on every machine.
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

// A grid of rows x cols junctions fed from three corners at different
// pressures (so that flows cross the grid both ways), with withdrawals and
// elevations; each edge a pipe or a valve, some with fittings and
// minor_loss_k, some check valves either way round, now and then a closed
// pipe.
std::unique_ptr<Network> GridWithEquipment(int seed) {
  Dice dice(static_cast<std::uint64_t>(seed) + 1);
  const int rows = 3 + dice.Below(3), cols = 3 + dice.Below(4);
  // Hot water (0.3 cP): the pipes' low-flow range, where the two programs'
  // friction laws differ, ends at a quarter of cold water's flow.
  testing::NetBuilder b;
  b.Liquid(60.1, 0.3);
  auto node = [&](int r, int c) { return "J" + std::to_string(r) + "_" + std::to_string(c); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      b.Node(node(r, c), dice.Uniform(0, 40), dice.Chance(0.5) ? dice.Uniform(0, 120) : 0);
    }
  }
  // Nozzles at some junctions, of one exponent (EPANET takes one).
  const double exponent = dice.Chance(0.5) ? 0.5 : dice.Uniform(0.4, 1.2);
  std::vector<double> emitters(static_cast<std::size_t>(rows * cols), 0.0);
  for (double& k : emitters) k = dice.Chance(0.15) ? dice.Uniform(0.5, 15) : 0;
  b.InOut("IN1", node(0, 0), dice.Uniform(60, 90));
  b.InOut("IN2", node(rows - 1, cols - 1), dice.Uniform(30, 80));
  b.InOut("IN3", node(0, cols - 1), dice.Uniform(20, 70));
  struct Extra {
    std::string name;
    bool check, closed;
    double k;
    int fitting[3];
    bool tcv = false;
    double tcvDiameter = 0;
  };
  std::vector<Extra> extras;
  int e = 0;
  auto edge = [&](const std::string& a, const std::string& z) {
    const std::string name = "E" + std::to_string(++e);
    const bool forward = dice.Chance(0.5);
    const std::string up = forward ? a : z, dn = forward ? z : a;
    Extra x{name, dice.Chance(0.25), dice.Chance(0.04), 0, {0, 0, 0}};
    if (dice.Chance(0.2)) {
      b.Valve(name, up, dn, dice.Uniform(20, 300));
    } else if (dice.Chance(0.1)) {
      x.tcv = true;
      x.tcvDiameter = std::array{3.0, 4.0, 6.0}[static_cast<std::size_t>(dice.Below(3))];
      x.k = dice.Uniform(0.5, 40);
      b.Valve(name, up, dn, 1);  // made a throttle below
    } else {
      const double d = std::array{2.067, 3.068, 4.026, 6.065, 7.981}[static_cast<std::size_t>(dice.Below(5))];
      b.Pipe(name, up, dn, d, dice.Uniform(50, 1500), dice.Uniform(0, 0.0005) / d);
      if (dice.Chance(0.6)) {
        x.k = dice.Chance(0.5) ? dice.Uniform(0, 5) : 0;
        for (int& f : x.fitting) f = dice.Below(4);
      }
    }
    extras.push_back(x);
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c + 1 < cols) edge(node(r, c), node(r, c + 1));
      if (r + 1 < rows) edge(node(r, c), node(r + 1, c));
    }
  }
  auto net = b.Uncompiled();
  for (int n = 1; n <= rows * cols; ++n) {
    net->Node[n].EmitterK = emitters[static_cast<std::size_t>(n - 1)];
    net->Node[n].EmitterExp = exponent;
  }
  // The second supply a closed tank by its level, the third a reservoir by
  // its head, as a JSON network gives them.
  const double rho = net->Liquid.Density;
  EquipRecord& tank = net->Equip[testing::Equip(*net, "IN2")];
  tank.Fixed = FixedBy::kLevel;
  tank.FixedFt = dice.Uniform(5, 60);
  tank.SurfacePsig = dice.Uniform(0, 40);
  tank.D1 = law::TankPressurePsig(tank.FixedFt, tank.SurfacePsig, rho);
  EquipRecord& reservoir = net->Equip[testing::Equip(*net, "IN3")];
  const double elevation = net->Node[(cols - 1) + 1].NodeElev;  // node J0_<cols-1>
  reservoir.Fixed = FixedBy::kHead;
  reservoir.FixedFt = elevation + dice.Uniform(40, 160);
  reservoir.D1 = law::ReservoirPressurePsig(reservoir.FixedFt, elevation, rho);
  for (const Extra& x : extras) {
    EquipRecord& r = net->Equip[testing::Equip(*net, x.name)];
    if (x.tcv) {
      // A throttle control valve, open or closed; no check valve.
      --net->NumValves;
      r.EType = kTcv;
      r.D1 = x.tcvDiameter;
      r.D2 = x.k;
      if (x.closed) r.Status = ItemStatus::kClosed;
      continue;
    }
    r.CheckValve = x.check;
    if (x.closed && r.EType == kPipe) r.Status = ItemStatus::kClosed;
    if (r.EType != kPipe) continue;
    r.MinorLossK = x.k;
    // An elbow, a gate valve and a branch of a tee (the table's first,
    // sixth and fifth).
    r.Fittings[0] = x.fitting[0];
    r.Fittings[5] = x.fitting[1];
    r.Fittings[4] = x.fitting[2];
  }
  return net;
}

TEST(EquipmentAgainstEpanet, GeneratedGridsAgreeInEveryState) {
  const char* runner = std::getenv("KALVO_RUNEPANET");
  if (runner == nullptr || !fs::exists(runner)) GTEST_SKIP() << "EPANET 2.3.5 was not built (no source archive)";
  const fs::path dir = fs::path(KALVO_BINARY_DIR) / "exchange" / "equipment";
  fs::create_directories(dir);
  std::array<int, std::size(kInpFlowUnitWords)> units{};
  int compared = 0, throttles = 0, nozzles = 0, lowFlows = 0, fastFlows = 0, cutOff = 0, closedChecks = 0, openChecks = 0, minorLosses = 0, closedItems = 0;
  for (int k = 0; k < 200; ++k) {
    auto net = GridWithEquipment(k);
    testing::SilentReporter out;
    // A closed pipe may cut a corner off every supply: the compiler refuses
    // that, and the case is left out.
    if (CompileModel(*net, out, kAnyCount) != CompileOutcome::Compiled) continue;
    const fs::path inp = dir / ("G" + std::to_string(k) + ".inp");
    // The network beside its export, to be solved again by hand.
    std::ofstream(fs::path(inp).replace_extension(".json"), std::ios::binary) << NetworkJson(*net);
    const RunDetails run = SolveToTolerance(*net, RunTolerances{kRunTolerance, 1E-6}, 1000);
    // A withdrawal behind check valves closed against it has no solution;
    // the run says so, and EPANET has nothing to compare.
    if (run.outcome == RunOutcome::kCutOff) {
      ++cutOff;
      continue;
    }
    EXPECT_EQ(run.outcome, RunOutcome::kConverged) << inp;
    if (run.outcome != RunOutcome::kConverged) continue;
    // Below D5 (Re ~5000) KALVO holds a pipe's friction at its value there,
    // EPANET follows its laminar and transition laws, whose loss goes as the
    // flow, not its square: a network with a pipe carrying any flow in that
    // range (beyond the run's tolerance) is left out.
    bool lowFlow = false;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const double q = std::fabs(net->Item[j].Flow);
      lowFlow = lowFlow || (net->Equip[j].EType == kPipe && q > kRunTolerance && q < net->Item[j].WorkD5);
    }
    if (lowFlow) {
      ++lowFlows;
      continue;
    }
    // Beyond any design velocity or drop a pipe's friction drop is large
    // enough that the two friction laws' few parts in 1E5 pass .01 psi:
    // such a network is left out too.
    bool fast = false;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      if (net->Equip[j].EType != kPipe) continue;
      const PipeFigures f = PipeFiguresOf(*net, j);
      fast = fast || std::fabs(f.velocityFtS) > kFastestFtS ||
             std::fabs(f.headLossPsiPer100Ft * net->Equip[j].D2 / 100) > kLargestDropPsi;
    }
    if (fast) {
      ++fastFlows;
      continue;
    }
    // Each network written in one of the eleven flow units in turn, as an
    // INP file read in that unit is written again: EPANET's figures are
    // brought back to psi and gpm for the comparison.
    const InpFlowUnits unit = static_cast<InpFlowUnits>(k % std::size(kInpFlowUnitWords));
    net->Source = SourceUnits(unit);
    std::ofstream(inp, std::ios::binary) << InpWithFullReport(*net);
    EpanetResults e = RunEpanet(runner, inp);
    ASSERT_EQ(e.status, 0) << inp << "\n" << e.log;
    for (auto& [id, p] : e.pressure) p *= IsSiFlowUnits(unit) ? kInpFtPerM / law::FtPerPsi(net->Liquid.Density) : 1.0;
    for (auto& [id, q] : e.flow) q *= GpmPerInpFlow(unit);
    ++units[static_cast<std::size_t>(unit)];
    // A node that check valves closed against it cut off has the pressure of
    // no law; each program gives one that opens none of them. So has one
    // behind a check valve that carries no flow, closed or open.
    auto still = std::make_unique<Network>(*net);
    for (int j = 1; j <= still->Comp.NumFlowItems; ++j) {
      if (still->Equip[j].CheckValve && std::fabs(still->Item[j].Flow) < kFlowToleranceGpm) still->Item[j].Shut = true;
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
      if (r.CheckValve) ++(net->Item[j].Shut ? closedChecks : openChecks);
      minorLosses += HasMinorLoss(r);
      closedItems += r.Status == ItemStatus::kClosed;
      throttles += r.EType == kTcv;
    }
    for (int n = 1; n <= net->Comp.NumUnknown; ++n) nozzles += net->Node[n].EmitterK != 0;
    ++compared;
  }
  // The set holds every state it is for.
  std::cout << compared << " compared, " << lowFlows << " left out for a flow in a pipe's low-flow range, " << fastFlows
            << " for a velocity above " << kFastestFtS << " ft/s or a drop above " << kLargestDropPsi << " psi, " << cutOff
            << " for a node cut off\n";
  EXPECT_GT(compared, 100);
  EXPECT_GT(closedChecks, 20);
  EXPECT_GT(openChecks, 20);
  EXPECT_GT(minorLosses, 100);
  EXPECT_GT(closedItems, 5);
  EXPECT_GT(throttles, 20);
  EXPECT_GT(nozzles, 100);
  for (std::size_t u = 0; u < units.size(); ++u) EXPECT_GT(units[u], 5) << kInpFlowUnitWords[u];
}

}  // namespace
}  // namespace kalvo
