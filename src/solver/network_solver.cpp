#include "solver/network_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "core/places.h"
#include "solver/flow_laws.h"

namespace kalvo {

namespace {

constexpr int kPlaceFixedPressure = place::kSolver + 10;
constexpr int kPlaceSolution = place::kSolver + 11;
constexpr int kPlaceFlowErr = place::kSolver + 12;

// Whatever a compilation left (also a stale one after editing), the solver
// must never index outside the tables.
bool CompiledTablesInRange(const Network& net) {
  if (!IsSlot(net.Comp.NumCompNodes) || net.Comp.NumUnknown < 0 || net.Comp.NumUnknown > net.Comp.NumCompNodes ||
      !IsSlot(net.Comp.NumFlowItems) || !IsSlot(net.NumEquip)) {
    return false;
  }
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (!IsSlot(net.Comp.UpNodeNo[j]) || !IsSlot(net.Comp.DnNodeNo[j])) return false;
  }
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (!IsSlot(net.Comp.DnNodeNo[j])) return false;
  }
  int p = 1;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const int count = net.Comp.ItemCount[i];
    if (count < 0 || p + 3 * count - 1 >= kNodeItemSlots) return false;
    for (int t = 0; t < count; ++t, p += 3) {
      if (!IsSlot(net.Comp.NodeItems[p]) || !IsSlot(net.Comp.NodeItems[p + 1])) return false;
    }
  }
  return true;
}

}  // namespace

Refusal CheckSolvable(const Network& net) {
  if (net.NotCompiled == 1) return Refusal::kNotCompiled;
  if (net.Comp.NumCompNodes > net.NumNodes) return Refusal::kInsufficientNodeData;
  if (net.Liquid.LiquidEntered == 0) return Refusal::kLiquidNotEntered;
  if (!CompiledTablesInRange(net)) return Refusal::kCompiledTablesOutOfRange;
  return Refusal::kNone;
}

std::string RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNotCompiled: return "MODEL NOT COMPILED";
    case Refusal::kInsufficientNodeData: return "INSUFFICIENT NODE DATA";
    case Refusal::kLiquidNotEntered: return "LIQUID DATA NOT ENTERED";
    case Refusal::kCompiledTablesOutOfRange: return "COMPILE THE MODEL AGAIN";
    case Refusal::kNone:
    case Refusal::kMissingNode:
    case Refusal::kArithmetic: break;
  }
  return "";
}

std::vector<int> NodesWithoutRecords(const Network& net) {
  std::vector<int> missing;
  const int numNodes = RecordCount(net.NumNodes);
  const int numComp = IsSlot(net.Comp.NumCompNodes) ? net.Comp.NumCompNodes : 0;
  for (int n = 1; n <= numComp; ++n) {
    int m = 1;
    while (m <= numNodes && net.Node[m].NodeName != net.Comp.NodeTab[n]) ++m;
    if (m > numNodes) missing.push_back(n);
  }
  return missing;
}

namespace {

// A name's length and first seven characters in one word: equal names have
// equal keys, so the search compares whole names only where keys agree.
std::uint64_t NameKey(const std::string& name) {
  std::uint64_t key = std::min<std::uint64_t>(name.size(), 255) << 56;
  for (std::size_t c = 0; c < name.size() && c < 7; ++c) {
    key |= std::uint64_t{static_cast<unsigned char>(name[c])} << (8 * c);
  }
  return key;
}

}  // namespace

int MatchNodes(Network& net) {
  net.Sol.PsiPerFt = net.Liquid.Density / 144;
  const int numNodes = RecordCount(net.NumNodes);
  std::array<std::uint64_t, kSlots> keys;  // by node record, exchanged with the records
  for (int m = 1; m <= numNodes; ++m) keys[m] = NameKey(net.Node[m].NodeName);
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    const std::string& name = net.Comp.NodeTab[n];
    const std::uint64_t key = NameKey(name);
    int m = n;
    while (m <= numNodes && (keys[m] != key || net.Node[m].NodeName != name)) ++m;
    if (m > numNodes) return n;
    if (m != n) {
      std::swap(net.Node[n].NodeName, net.Node[m].NodeName);
      std::swap(net.Node[n].NodeElev, net.Node[m].NodeElev);
      std::swap(net.Node[n].NetFlow, net.Node[m].NetFlow);
      std::swap(keys[n], keys[m]);
    }
  }
  return 0;
}

void SetFixedPressures(Network& net) {
  double datum = net.Comp.NumCompNodes >= 1 ? net.Node[1].NodeElev : 0;
  for (int n = 2; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Node[n].NodeElev < datum) datum = net.Node[n].NodeElev;
  }
  net.Sol.DatumElev = datum;
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
    for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
      if (net.Equip[j].EType != kInOut || net.Equip[j].DnNode != net.Comp.NodeTab[n]) continue;
      const double p = net.Equip[j].D1 + net.Sol.PsiPerFt * (net.Node[n].NodeElev - net.Sol.DatumElev);
      if (!std::isfinite(p)) {
        throw ArithmeticFailure(kErrOverflow, kPlaceFixedPressure, static_cast<Int16>(j),
                                EquipmentWhereText(net, j), "CHECK PRESSURE AND ELEVATIONS");
      }
      net.Sol.NodePress[n] = p;
      break;
    }
  }
}

void InitFlowLaws(Network& net) {
  // A failure part-way leaves every record as the run found it, not only the
  // one that failed.
  InitFlowLawPass(net, net.Comp.NumFlowItems);
  // A record without a type sorts behind the flow items, where no flow law
  // runs, but it is an item at its nodes: clear what an earlier run left in
  // its slot, so that it adds nothing to the node equations.
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType == kInOut) continue;
    net.Item[j].Flow = 0;
    net.Item[j].Conduct = 0;
    net.Item[j].LinCoef = 0;
  }
}

void UpdateFlowLaws(Network& net) {
  UpdateFlowLawPass(net, net.Comp.NumFlowItems);
}

void AssembleEquations(Network& net) {
  const int n = net.Comp.NumUnknown;
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= n; ++r) net.Sol.Mat[c][r] = 0;
  }
  int p = 1;
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    double b = net.Node[i].NetFlow;
    net.Sol.FlowErr[i] = -net.Node[i].NetFlow;
    for (int t = 0; t < net.Comp.ItemCount[i]; ++t, p += 3) {
      const int o = net.Comp.NodeItems[p];
      const int e = net.Comp.NodeItems[p + 1];
      const int kind = net.Comp.NodeItems[p + 2];
      const double g = net.Item[e].LinCoef;
      const double p0 = net.Equip[e].D1;
      s = s - g;
      // Items in parallel between the same two nodes add their coefficients.
      if (kind < 4) net.Sol.Mat[o][i] = static_cast<float>(net.Sol.Mat[o][i] + g);
      b = AddKnownFlow(b, kind, g, p0, net.Sol.NodePress[o]);
    }
    net.Sol.Mat[i][i] = static_cast<float>(s);
    net.Sol.Rhs[i] = b;
  }
}

void ApplySolution(Network& net) {
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    if (!std::isfinite(net.Sol.Rhs[i])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceSolution, 0, "IN THE NODE EQUATIONS",
                              "CHECK THE NETWORK DATA");
    }
  }
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) net.Sol.NodePress[i] = net.Sol.Rhs[i];
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) net.Sol.FlowErr[n] = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const double q = FlowFromPressures(net, j);
    net.Item[j].Flow = q;
    net.Sol.FlowErr[net.Comp.UpNodeNo[j]] = net.Sol.FlowErr[net.Comp.UpNodeNo[j]] - q;
    net.Sol.FlowErr[net.Comp.DnNodeNo[j]] = q + net.Sol.FlowErr[net.Comp.DnNodeNo[j]];
  }
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    net.Item[j].Flow = net.Sol.FlowErr[net.Comp.DnNodeNo[j]];
  }
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (!std::isfinite(net.Sol.FlowErr[n])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceFlowErr, 0, "IN THE NODE FLOW BALANCE",
                              "CHECK THE NETWORK DATA");
    }
  }
  net.Sol.MaxErr = 0;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const double e = std::fabs(net.Sol.FlowErr[i]);
    if (e > net.Sol.MaxErr) {
      net.Sol.MaxErr = e;
      net.Sol.MaxErrNode = static_cast<Int16>(i);
    }
  }
}

void StartIterations(const Network& net, SolverRun& run) {
  run.equations.Analyze(net);
  run.MaxFlowChange = 0;
  run.MaxChangeItem = 0;
  run.MaxPressChange = 0;
  run.MaxPressNode = 0;
}

IterationResult Iterate(Network& net, SolverRun& run,
                        const std::function<void(IterationStage)>& onStage) {
  auto stage = [&](IterationStage s) {
    if (onStage) onStage(s);
  };
  // What a failing iteration must leave as it found it.
  const Table<ItemState> items = net.Item;
  const Table<double> press = net.Sol.NodePress;
  const Table<double> flowErr = net.Sol.FlowErr;
  const double maxErr = net.Sol.MaxErr;
  const Int16 maxErrNode = net.Sol.MaxErrNode;

  // 16 bits would wrap after 32767 iterations; the count stops there.
  if (net.Sol.IterCount < std::numeric_limits<Int16>::max()) ++net.Sol.IterCount;
  stage(IterationStage::kCoefficients);
  UpdateFlowLaws(net);
  stage(IterationStage::kFillMatrix);
  run.equations.Assemble(net);
  stage(IterationStage::kSolveMatrix);
  net.Sol.Singular = run.equations.Solve(net);
  stage(IterationStage::kMatrixSolved);
  if (net.Sol.Singular != 0) return IterationResult::kSingular;
  try {
    ApplySolution(net);
  } catch (const ArithmeticFailure&) {
    net.Item = items;
    net.Sol.NodePress = press;
    net.Sol.FlowErr = flowErr;
    net.Sol.MaxErr = maxErr;
    net.Sol.MaxErrNode = maxErrNode;
    throw;
  }
  run.MaxPressChange = 0;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const double change = std::fabs(net.Sol.NodePress[i] - press[i]);
    if (change > run.MaxPressChange) {
      run.MaxPressChange = change;
      run.MaxPressNode = static_cast<Int16>(i);
    }
  }
  run.MaxFlowChange = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const double change = std::fabs(net.Item[j].Flow - items[j].Flow);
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

RunStart StartRun(Network& net, SolverRun& run, const std::function<void()>& onInitialize) {
  RunStart start;
  start.refusal = CheckSolvable(net);
  if (start.refusal == Refusal::kInsufficientNodeData) start.nodes = NodesWithoutRecords(net);
  if (start.refusal != Refusal::kNone) return start;
  if (onInitialize) onInitialize();
  if (const int missing = MatchNodes(net); missing != 0) {
    start.refusal = Refusal::kMissingNode;
    start.nodes = {missing};
    return start;
  }
  try {
    SetFixedPressures(net);
    InitFlowLaws(net);
  } catch (const ArithmeticFailure& e) {
    start.refusal = Refusal::kArithmetic;
    start.failure = e;
    return start;
  }
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) net.Sol.NodePress[i] = 0;
  net.Sol.IterCount = 0;
  StartIterations(net, run);
  return start;
}

std::string StartText(const Network& net, const RunStart& start) {
  auto names = [&] {
    std::string text;
    for (const int n : start.nodes) text += (text.empty() ? "" : ", ") + net.Comp.NodeTab[n];
    return text;
  };
  switch (start.refusal) {
    case Refusal::kNone: return "";
    case Refusal::kInsufficientNodeData:
      if (start.nodes.empty()) break;
      return RefusalText(start.refusal) + (start.nodes.size() == 1 ? " FOR NODE " : " FOR NODES ") + names();
    case Refusal::kMissingNode: return "NO DATA FOR NODE " + names();
    case Refusal::kArithmetic: {
      if (!start.failure) break;
      std::string text = start.failure->kind;
      if (!start.failure->where.empty()) text += " " + start.failure->where;
      if (!start.failure->cause.empty()) text += ": " + start.failure->cause;
      return text;
    }
    default: break;
  }
  return RefusalText(start.refusal);
}

namespace {

// How far the flow of item j moves when one of its end pressures moves by
// one rounding unit: LinCoef is the slope of the linearised law.
double RoundingFlow(const Network& net, int j) {
  if (j < 1 || j > net.Comp.NumFlowItems) return 0;
  const double pu = std::fabs(net.Sol.NodePress[net.Comp.UpNodeNo[j]]);
  const double pv = std::fabs(net.Sol.NodePress[net.Comp.DnNodeNo[j]]);
  const double p = std::max(pu, pv);
  const double unit = std::nextafter(p, std::numeric_limits<double>::infinity()) - p;
  return std::fabs(net.Item[j].LinCoef) * unit;
}

// The runs' first iterations move far; a floor is only judged once the
// flows have had time to settle.
constexpr int kUnreachableAfter = 20;

// The item at node i with the largest rounding flow (0 when none has one).
int NodeRoundingItem(const Network& net, int i) {
  double worst = 0;
  int item = 0;
  if (i < 1 || i > net.Comp.NumUnknown) return 0;
  int p = 1;
  for (int n = 1; n < i; ++n) p += 3 * net.Comp.ItemCount[n];
  for (int t = 0; t < net.Comp.ItemCount[i]; ++t, p += 3) {
    const int j = net.Comp.NodeItems[p + 1];
    if (const double flow = RoundingFlow(net, j); flow > worst) {
      worst = flow;
      item = j;
    }
  }
  return item;
}

// The item whose flow keeps the run going: the one with the largest flow
// change, or while the node error does, the one at the worst node that
// rounding moves most.
int ItemBehind(const Network& net, const SolverRun& run, double tolerance) {
  return tolerance < net.Sol.MaxErr ? NodeRoundingItem(net, net.Sol.MaxErrNode) : run.MaxChangeItem;
}

bool Unreachable(double roundingFlow, double tolerance) { return roundingFlow > 0 && roundingFlow > tolerance; }

}  // namespace

GoOn WhyGoOn(const Network& net, const SolverRun& run, const RunTolerances& tolerances) {
  const double tolerance = tolerances.flow;
  const bool judged = net.Sol.IterCount >= kUnreachableAfter;
  if (tolerance < net.Sol.MaxErr || tolerance < run.MaxFlowChange) {
    if (judged && Unreachable(RoundingFlow(net, ItemBehind(net, run, tolerance)), tolerance)) return GoOn::kUnreachable;
    return tolerance < net.Sol.MaxErr ? GoOn::kNodeError : GoOn::kFlowChange;
  }
  if (tolerances.pressure < run.MaxPressChange) return GoOn::kPressureChange;
  if (net.Sol.MaxErr == 0 && net.Sol.IterCount < 9) return GoOn::kZeroError;
  return GoOn::kStop;
}

RunDetails SolveToTolerance(Network& net, const RunTolerances& tolerances, int maxIterations,
                            const IterationCallback& onIteration) {
  RunDetails details;
  SolverRun run;
  details.start = StartRun(net, run);
  switch (details.start.refusal) {
    case Refusal::kNone: break;
    case Refusal::kMissingNode: details.outcome = RunOutcome::kMissingNode; return details;
    case Refusal::kArithmetic: details.outcome = RunOutcome::kFailed; return details;
    default: details.outcome = RunOutcome::kRefused; return details;
  }
  details.outcome = RunOutcome::kIterationLimit;
  for (int it = 0; it < maxIterations; ++it) {
    IterationResult result;
    try {
      result = Iterate(net, run);
    } catch (const ArithmeticFailure& e) {
      details.failure = e;
      details.outcome = RunOutcome::kFailed;
      break;
    }
    ++details.iterations;
    details.lastFlowChange = run.MaxFlowChange;
    details.lastPressChange = run.MaxPressChange;
    if (result == IterationResult::kSingular) {
      details.outcome = RunOutcome::kSingular;
      break;
    }
    if (onIteration) onIteration(net, details);
    const GoOn why = WhyGoOn(net, run, tolerances);
    if (why == GoOn::kStop) {
      details.outcome = RunOutcome::kConverged;
      break;
    }
    if (why == GoOn::kUnreachable) {
      details.outcome = RunOutcome::kUnreachable;
      details.unreachableItem = static_cast<Int16>(ItemBehind(net, run, tolerances.flow));
      break;
    }
  }
  return details;
}

RunOutcome SolveToTolerance(Network& net, double tolerance, int maxIterations) {
  RunDetails details = SolveToTolerance(net, RunTolerances{tolerance, kDefaultPressureTolerance}, maxIterations);
  // A failure is raised as the steps raise it.
  if (details.failure) throw *details.failure;
  if (details.start.failure) throw *details.start.failure;
  return details.outcome;
}

}  // namespace kalvo
