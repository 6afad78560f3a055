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
#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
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

namespace kalvo {
namespace {

// A pump of each form the reference solver reads, at a speed or at 1: a
// curve of one point, of three from no flow, of two to six points (from no
// flow or from a flow above it), a constant power, and a data-file pump by
// its four pressures. Now and then a weak one that cannot reach the head
// across it, which both programs close.
void AddPump(testing::NetBuilder& b, Dice& dice, const std::string& name, const std::string& up,
             const std::string& dn, int form, std::vector<std::pair<std::string, double>>& speeds) {
  const double weak = dice.Chance(0.15) ? 0.25 : 1;
  const double q1 = dice.Uniform(150, 700), h1 = weak * dice.Uniform(90, 220);
  const double speed = dice.Chance(0.5) ? 1 : dice.Uniform(0.7, 1.2);
  switch (form) {
    case 0: b.CurvePump(name, up, dn, {{q1, h1}}, 0, speed); break;
    case 1:
      b.CurvePump(name, up, dn,
                  {{0, h1 * dice.Uniform(1.15, 1.4)}, {q1, h1}, {q1 * dice.Uniform(1.4, 2), h1 * dice.Uniform(0.3, 0.8)}},
                  0, speed);
      break;
    case 2: {
      // A falling parabola sampled at 2 to 6 flows, the first at 0 or not.
      const int n = 2 + dice.Below(5);
      const double top = q1 * 2, h0 = h1 * 1.3, from = dice.Chance(0.5) ? 0 : dice.Uniform(0.05, 0.3) * top;
      Curve c;
      for (int i = 0; i < n; ++i) {
        const double q = from + (top - from) * (i + dice.Uniform(0, 0.5)) / n;
        c.push_back({q, h0 * (1 - 0.8 * (q / top) * (q / top))});
      }
      b.CurvePump(name, up, dn, c, 0, speed);
      break;
    }
    case 3: b.CurvePump(name, up, dn, {}, weak * dice.Uniform(5, 60), speed); break;
    default: {
      // psi of water at 0, 50, 100 and 150% of the rated flow, a cubic
      // that falls from no flow.
      const double p0 = 0.433 * h1 * 1.3;
      b.Pump(name, up, dn, p0, p0 * 0.92, p0 * 0.75, p0 * 0.45, q1);
      speeds.emplace_back(name, speed);
      break;
    }
  }
}

// Suction S at a fixed pressure feeds one to three pumps, in parallel or two
// in series, into a small grid of pipes with withdrawals, which two outlets
// at their own pressures drain.
std::unique_ptr<Network> PumpNetwork(int seed) {
  Dice dice(static_cast<std::uint64_t>(seed) + 7000);
  testing::NetBuilder b;
  b.Liquid(62.0 + dice.Uniform(0, 0.4), 0.3);
  b.Node("S", 0, 0).Node("M", 0, 0);
  const int rows = 2, cols = 3;
  auto node = [](int r, int c) { return "J" + std::to_string(r) + "_" + std::to_string(c); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) b.Node(node(r, c), dice.Uniform(0, 30), dice.Chance(0.6) ? dice.Uniform(0, 150) : 0);
  }
  b.InOut("IN", "S", dice.Uniform(2, 20));
  std::vector<std::pair<std::string, double>> speeds;
  const int pumps = 1 + dice.Below(3);
  const bool series = pumps == 2 && dice.Chance(0.4);
  for (int k = 0; k < pumps; ++k) {
    const int form = (seed + k) % 5;
    const std::string name = "U" + std::to_string(k + 1);
    if (series) AddPump(b, dice, name, k == 0 ? "S" : "M", k == 0 ? "M" : node(0, 0), form, speeds);
    else AddPump(b, dice, name, "S", node(0, 0), form, speeds);
  }
  if (!series) b.Pipe("PM", "S", "M", 4.026, 50);  // M on a short pipe off the suction
  int e = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const double d = std::array{4.026, 6.065, 7.981}[static_cast<std::size_t>(dice.Below(3))];
      if (c + 1 < cols) b.Pipe("E" + std::to_string(++e), node(r, c), node(r, c + 1), d, dice.Uniform(100, 900));
      if (r + 1 < rows) b.Pipe("E" + std::to_string(++e), node(r, c), node(r + 1, c), d, dice.Uniform(100, 900));
    }
  }
  b.InOut("OUT1", node(rows - 1, cols - 1), dice.Uniform(0, 50));
  b.InOut("OUT2", node(0, cols - 1), dice.Uniform(10, 70));
  auto net = b.Uncompiled();
  for (const auto& [name, speed] : speeds) net->Equip[testing::Equip(*net, name)].Pump.Edit().speed = speed;
  return net;
}

// EPANET's accuracy for the pump networks: its relative flow change.
std::string AtAccuracy(std::string inp, const char* accuracy) {
  const std::string from = "ACCURACY 0.00001\n";
  inp.replace(inp.find(from), from.size(), std::string("ACCURACY ") + accuracy + "\n");
  return inp;
}

// Each pump form, at its speed or at 1, open or closed at shut-off, through
// the INP export solved by EPANET at an accuracy of 1E-8, and the same file
// read back by KALVO's INP reader (every pump then a curve pump) and solved
// again: both agree with the network's own solution.
TEST(PumpsAgainstEpanet, EveryCurveFormThroughTheExportAndBack) {
  const char* runner = std::getenv("KALVO_RUNEPANET");
  if (runner == nullptr || !fs::exists(runner)) GTEST_SKIP() << "EPANET 2.3.5 was not built (no source archive)";
  const fs::path dir = fs::path(KALVO_BINARY_DIR) / "exchange" / "curve_pumps";
  fs::create_directories(dir);
  int compared = 0, shut = 0, lowFlows = 0, reversed = 0, belowFirstPoint = 0;
  std::array<int, 5> forms{};
  int atSpeed = 0;
  for (int k = 0; k < 150; ++k) {
    auto net = PumpNetwork(k);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << k << " " << out.last;
    const fs::path inp = dir / ("P" + std::to_string(k) + ".inp");
    std::ofstream(fs::path(inp).replace_extension(".json"), std::ios::binary) << NetworkJson(*net);
    const RunDetails run = SolveToTolerance(*net, RunTolerances{kRunTolerance, 1E-6}, 1000);
    ASSERT_EQ(run.outcome, RunOutcome::kConverged) << inp;
    bool lowFlow = false;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const double q = std::fabs(net->Item[j].Flow);
      lowFlow = lowFlow || (net->Equip[j].EType == kPipe && q > kRunTolerance && q < net->Item[j].WorkD5);
    }
    if (lowFlow) {
      ++lowFlows;
      continue;
    }
    // A data-file pump runs backwards where it cannot reach the head across
    // it, as the screens' pumps always have; EPANET's (and a curve pump)
    // closes. Its curve is written from no flow to twice its rated flow,
    // beyond which EPANET runs along the last piece, KALVO along its cubic.
    bool backwards = false;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const EquipRecord& r = net->Equip[j];
      const double q = net->Item[j].Flow;
      backwards = backwards || (r.EType == kPump && (q < 0 || q > 2 * r.Pump->speed * r.D5));
    }
    if (backwards) {
      ++reversed;
      continue;
    }
    // A curve from a flow above 0 runs along its first piece below that
    // flow, down to no flow, in both programs' law; EPANET closes the pump
    // as soon as the head across it passes its first point's, which leaves
    // such a pump no state that holds (closed, the head falls back below).
    // KALVO closes it only where its flow would reverse: networks with a
    // pump there are left out.
    bool firstPiece = false;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const EquipRecord& r = net->Equip[j];
      firstPiece = firstPiece || (r.EType == kCurvePump && !r.Pump->head.empty() && !ClosedInSolution(*net, j) &&
                                  net->Item[j].Flow < r.Pump->speed * r.Pump->head.front().flow);
    }
    if (firstPiece) {
      ++belowFirstPoint;
      continue;
    }
    const std::string text = AtAccuracy(InpWithFullReport(*net), "1E-8");
    std::ofstream(inp, std::ios::binary) << text;
    const EpanetResults e = RunEpanet(runner, inp);
    ASSERT_EQ(e.status, 0) << inp << "\n" << e.log;
    // The file read back: every pump a curve pump of the file's curve.
    Network back;
    std::vector<InpWarning> warnings;
    InpToNetwork(ReadInp(text), back, warnings);
    ASSERT_EQ(CompileModel(back, out, kAnyCount), CompileOutcome::Compiled) << inp << " " << out.last;
    ASSERT_EQ(SolveToTolerance(back, RunTolerances{kRunTolerance, 1E-6}, 1000).outcome, RunOutcome::kConverged) << inp;
    auto pressureOf = [](const Network& n, const std::string& name) {
      for (int i = 1; i <= n.Comp.NumUnknown; ++i) {
        if (n.Comp.NodeTab[i] == name) return NodeGaugePressure(n, i);
      }
      return std::nan("");
    };
    auto flowOf = [](const Network& n, const std::string& name) {
      for (int j = 1; j <= n.Comp.NumFlowItems; ++j) {
        if (n.Equip[j].EName == name) return ClosedInSolution(n, j) ? 0.0 : n.Item[j].Flow;
      }
      return std::nan("");
    };
    for (int n = 1; n <= net->Comp.NumUnknown; ++n) {
      const std::string& name = net->Comp.NodeTab[n];
      const double p = NodeGaugePressure(*net, n);
      const auto it = e.pressure.find(name);
      ASSERT_NE(it, e.pressure.end()) << inp << " " << name;
      EXPECT_NEAR(it->second, p, kPressureTolerancePsi) << inp << " node " << name;
      EXPECT_NEAR(pressureOf(back, name), p, kPressureTolerancePsi) << inp << " read back, node " << name;
    }
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) {
      const EquipRecord& r = net->Equip[j];
      const double q = ClosedInSolution(*net, j) ? 0.0 : net->Item[j].Flow;
      const double tolerance = kFlowToleranceGpm + kFlowToleranceFraction * std::fabs(q);
      const auto it = e.flow.find(r.EName);
      ASSERT_NE(it, e.flow.end()) << inp << " " << r.EName;
      EXPECT_NEAR(it->second, q, tolerance) << inp << " item " << r.EName;
      EXPECT_NEAR(flowOf(back, r.EName), q, tolerance) << inp << " read back, item " << r.EName;
      if (!PumpLaw(r.EType)) continue;
      shut += net->Item[j].Shut;
      atSpeed += r.Pump->speed != 1;
      const std::size_t points = r.Pump->head.size();
      const int form = r.EType == kPump           ? 4
                       : points == 0                ? 3
                       : points == 1                ? 0
                       : points == 3 && r.Pump->head[0].flow == 0 ? 1
                                                    : 2;
      ++forms[static_cast<std::size_t>(form)];
    }
    ++compared;
  }
  std::cout << compared << " compared, " << lowFlows << " left out for a pipe's low-flow range, " << reversed
            << " for a data-file pump running backwards or beyond its curve, " << belowFirstPoint
            << " for a pump below its curve's first flow; " << shut
            << " pumps closed at shut-off, " << atSpeed << " at a speed; by form (1, 2, 3+ points, power, data file): "
            << forms[0] << " " << forms[1] << " " << forms[2] << " " << forms[3] << " " << forms[4] << "\n";
  EXPECT_GT(compared, 100);
  EXPECT_GT(shut, 5);
  EXPECT_GT(atSpeed, 30);
  for (int f : forms) EXPECT_GT(f, 15);
}

}  // namespace
}  // namespace kalvo
