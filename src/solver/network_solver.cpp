#include "solver/network_solver.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/places.h"
#include "solver/flow_laws.h"

namespace kalvo {

namespace {

constexpr int kPlaceFixedPressure = place::kSolver + 10;
constexpr int kPlaceSolution = place::kSolver + 11;
constexpr int kPlaceFlowErr = place::kSolver + 12;

bool InSlots(int i) { return i >= 0 && i <= kMaxRecords; }

// Whatever a compilation left (also a stale one after editing), the solver
// must never index outside the tables.
bool CompiledTablesInRange(const Network& net) {
  if (!InSlots(net.NumCompNodes) || net.NumUnknown < 0 || net.NumUnknown > net.NumCompNodes ||
      !InSlots(net.NumFlowItems) || !InSlots(net.NumEquip)) {
    return false;
  }
  for (int j = 1; j <= net.NumFlowItems; ++j) {
    if (!InSlots(net.UpNodeNo[j]) || !InSlots(net.DnNodeNo[j])) return false;
  }
  for (int j = net.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (!InSlots(net.DnNodeNo[j])) return false;
  }
  int p = 1;
  for (int i = 1; i <= net.NumUnknown; ++i) {
    const int count = net.ItemCount[i];
    if (count < 0 || p + 3 * count - 1 >= kNodeItemSlots) return false;
    for (int t = 0; t < count; ++t, p += 3) {
      if (!InSlots(net.NodeItems[p]) || !InSlots(net.NodeItems[p + 1])) return false;
    }
  }
  return true;
}

}  // namespace

Refusal CheckSolvable(const Network& net) {
  if (net.NotCompiled == 1) return Refusal::kNotCompiled;
  if (net.NumCompNodes > net.NumNodes) return Refusal::kInsufficientNodeData;
  if (net.LiquidEntered == 0) return Refusal::kLiquidNotEntered;
  if (!CompiledTablesInRange(net)) return Refusal::kCompiledTablesOutOfRange;
  return Refusal::kNone;
}

std::string RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNotCompiled: return "MODEL NOT COMPILED";
    case Refusal::kInsufficientNodeData: return "INSUFFICIENT NODE DATA";
    case Refusal::kLiquidNotEntered: return "LIQUID DATA NOT ENTERED";
    case Refusal::kCompiledTablesOutOfRange: return "COMPILE THE MODEL AGAIN";
    case Refusal::kNone: break;
  }
  return "";
}

int MatchNodes(Network& net) {
  net.PsiPerFt = net.Density / 144;
  for (int n = 1; n <= net.NumCompNodes; ++n) {
    int m = n;
    while (m <= net.NumNodes && net.NodeName[m] != net.NodeTab[n]) ++m;
    if (m > net.NumNodes) return n;
    if (m != n) {
      std::swap(net.NodeName[n], net.NodeName[m]);
      std::swap(net.NodeElev[n], net.NodeElev[m]);
      std::swap(net.NetFlow[n], net.NetFlow[m]);
    }
  }
  return 0;
}

void SetFixedPressures(Network& net) {
  double datum = net.NumCompNodes >= 1 ? net.NodeElev[1] : 0;
  for (int n = 2; n <= net.NumCompNodes; ++n) {
    if (net.NodeElev[n] < datum) datum = net.NodeElev[n];
  }
  net.DatumElev = datum;
  for (int n = net.NumUnknown + 1; n <= net.NumCompNodes; ++n) {
    for (int j = net.NumFlowItems + 1; j <= net.NumEquip; ++j) {
      if (net.EType[j] != kInOut || net.DnNode[j] != net.NodeTab[n]) continue;
      const double p = net.D1[j] + net.PsiPerFt * (net.NodeElev[n] - net.DatumElev);
      if (!std::isfinite(p)) {
        throw ArithmeticFailure(kErrOverflow, kPlaceFixedPressure, static_cast<Int16>(j),
                                EquipmentWhereText(net, j), "CHECK PRESSURE AND ELEVATIONS");
      }
      net.NodePress[n] = p;
      break;
    }
  }
}

void InitFlowLaws(Network& net) {
  // A failure part-way leaves every record as the run found it, not only the
  // one that failed.
  const Table<double> flow = net.Flow, d4 = net.D4, d5 = net.D5, a = net.CoefA, b = net.CoefB,
                      c = net.CoefC, conduct = net.Conduct, linCoef = net.LinCoef;
  try {
    for (int j = 1; j <= net.NumFlowItems; ++j) InitFlowLaw(net, j);
  } catch (const ArithmeticFailure&) {
    net.Flow = flow;
    net.D4 = d4;
    net.D5 = d5;
    net.CoefA = a;
    net.CoefB = b;
    net.CoefC = c;
    net.Conduct = conduct;
    net.LinCoef = linCoef;
    throw;
  }
  // A record without a type sorts behind the flow items, where no flow law
  // runs, but it is an item at its nodes: clear what an earlier run left in
  // its slot, so that it adds nothing to the node equations.
  for (int j = net.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (net.EType[j] == kInOut) continue;
    net.Flow[j] = 0;
    net.Conduct[j] = 0;
    net.LinCoef[j] = 0;
  }
}

void UpdateFlowLaws(Network& net) {
  for (int j = 1; j <= net.NumFlowItems; ++j) UpdateFlowLaw(net, j);
}

void AssembleEquations(Network& net) {
  const int n = net.NumUnknown;
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= n; ++r) net.Mat[c][r] = 0;
  }
  int p = 1;
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    double b = net.NetFlow[i];
    net.FlowErr[i] = -net.NetFlow[i];
    for (int t = 0; t < net.ItemCount[i]; ++t, p += 3) {
      const int o = net.NodeItems[p];
      const int e = net.NodeItems[p + 1];
      const int kind = net.NodeItems[p + 2];
      const double g = net.LinCoef[e];
      const double p0 = net.D1[e];
      s = s - g;
      // Items in parallel between the same two nodes add their coefficients.
      if (kind < 4) net.Mat[o][i] = static_cast<float>(net.Mat[o][i] + g);
      switch (kind) {
        case 2: b = p0 * g + b; break;
        case 3: b = b - p0 * g; break;
        case 4: b = b - net.NodePress[o] * g; break;
        case 5: b = b - (net.NodePress[o] - p0) * g; break;
        case 6: b = b - (p0 + net.NodePress[o]) * g; break;
        default: break;
      }
    }
    net.Mat[i][i] = static_cast<float>(s);
    net.Rhs[i] = b;
  }
}

void ApplySolution(Network& net) {
  for (int i = 1; i <= net.NumUnknown; ++i) {
    if (!std::isfinite(net.Rhs[i])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceSolution, 0, "IN THE NODE EQUATIONS",
                              "CHECK THE NETWORK DATA");
    }
  }
  for (int i = 1; i <= net.NumUnknown; ++i) net.NodePress[i] = net.Rhs[i];
  for (int n = net.NumUnknown + 1; n <= net.NumCompNodes; ++n) net.FlowErr[n] = 0;
  for (int j = 1; j <= net.NumFlowItems; ++j) {
    const double q = FlowFromPressures(net, j);
    net.Flow[j] = q;
    net.FlowErr[net.UpNodeNo[j]] = net.FlowErr[net.UpNodeNo[j]] - q;
    net.FlowErr[net.DnNodeNo[j]] = q + net.FlowErr[net.DnNodeNo[j]];
  }
  for (int j = net.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    net.Flow[j] = net.FlowErr[net.DnNodeNo[j]];
  }
  for (int n = 1; n <= net.NumCompNodes; ++n) {
    if (!std::isfinite(net.FlowErr[n])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceFlowErr, 0, "IN THE NODE FLOW BALANCE",
                              "CHECK THE NETWORK DATA");
    }
  }
  net.MaxErr = 0;
  for (int i = 1; i <= net.NumUnknown; ++i) {
    const double e = std::fabs(net.FlowErr[i]);
    if (e > net.MaxErr) {
      net.MaxErr = e;
      net.MaxErrNode = static_cast<Int16>(i);
    }
  }
}

void StartIterations(const Network& net, SolverRun& run) {
  run.equations.Analyze(net);
  run.MaxFlowChange = 0;
  run.MaxChangeItem = 0;
}

IterationResult Iterate(Network& net, SolverRun& run,
                        const std::function<void(IterationStage)>& onStage) {
  auto stage = [&](IterationStage s) {
    if (onStage) onStage(s);
  };
  // What a failing iteration must leave as it found it.
  const Table<double> flow = net.Flow;
  const Table<double> press = net.NodePress;
  const Table<double> flowErr = net.FlowErr;
  const double maxErr = net.MaxErr;
  const Int16 maxErrNode = net.MaxErrNode;

  // 16 bits would wrap after 32767 iterations; the count stops there.
  if (net.IterCount < std::numeric_limits<Int16>::max()) ++net.IterCount;
  stage(IterationStage::kCoefficients);
  UpdateFlowLaws(net);
  stage(IterationStage::kFillMatrix);
  run.equations.Assemble(net);
  stage(IterationStage::kSolveMatrix);
  net.Singular = run.equations.Solve(net);
  stage(IterationStage::kMatrixSolved);
  if (net.Singular != 0) return IterationResult::kSingular;
  try {
    ApplySolution(net);
  } catch (const ArithmeticFailure&) {
    net.Flow = flow;
    net.NodePress = press;
    net.FlowErr = flowErr;
    net.MaxErr = maxErr;
    net.MaxErrNode = maxErrNode;
    throw;
  }
  run.MaxFlowChange = 0;
  for (int j = 1; j <= net.NumFlowItems; ++j) {
    const double change = std::fabs(net.Flow[j] - flow[j]);
    if (change > run.MaxFlowChange) {
      run.MaxFlowChange = change;
      run.MaxChangeItem = static_cast<Int16>(j);
    }
  }
  return IterationResult::kDone;
}

IterationResult Iterate(Network& net, const std::function<void(IterationStage)>& onStage) {
  SolverRun run;
  StartIterations(net, run);
  return Iterate(net, run, onStage);
}

bool KeepIterating(const Network& net, const SolverRun& run, double tolerance) {
  if (tolerance < run.MaxFlowChange) return true;
  return KeepIterating(net, tolerance);
}

bool KeepIterating(const Network& net, double tolerance) {
  if (tolerance < net.MaxErr) return true;
  return net.MaxErr == 0 && net.IterCount < 9;
}

RunOutcome SolveToTolerance(Network& net, double tolerance, int maxIterations) {
  if (CheckSolvable(net) != Refusal::kNone) return RunOutcome::kRefused;
  if (MatchNodes(net) != 0) return RunOutcome::kMissingNode;
  SetFixedPressures(net);
  InitFlowLaws(net);
  net.IterCount = 0;
  SolverRun run;
  StartIterations(net, run);
  for (int it = 0; it < maxIterations; ++it) {
    if (Iterate(net, run) == IterationResult::kSingular) return RunOutcome::kSingular;
    if (!KeepIterating(net, run, tolerance)) return RunOutcome::kConverged;
  }
  return RunOutcome::kIterationLimit;
}

}  // namespace kalvo
