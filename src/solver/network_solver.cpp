#include "solver/network_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/flow_formulas.h"
#include "core/pump_law.h"
#include "core/places.h"
#include "solver/flow_laws.h"
#include "solver/newton_start.h"

namespace kalvo {

namespace {

constexpr int kPlaceFixedPressure = place::kSolver + 10;
constexpr int kPlaceSolution = place::kSolver + 11;
constexpr int kPlaceFlowErr = place::kSolver + 12;

// Whatever a compilation left (also a stale one after editing), the solver
// must never index outside the tables.
bool CompiledTablesInRange(const Network& net) {
  if (net.Comp.NumCompNodes < 0 || !IsNodeSlot(net, net.Comp.NumCompNodes) || net.Comp.NumUnknown < 0 ||
      net.Comp.NumUnknown > net.Comp.NumCompNodes || !IsEquipSlot(net, net.Comp.NumFlowItems) ||
      !IsEquipSlot(net, net.NumEquip) || net.Comp.NumFlowItems < 0 || net.NumEquip < 0) {
    return false;
  }
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (!IsNodeSlot(net, net.Comp.UpNodeNo[j]) || !IsNodeSlot(net, net.Comp.DnNodeNo[j])) return false;
  }
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (!IsNodeSlot(net, net.Comp.DnNodeNo[j])) return false;
  }
  const long long entries = static_cast<long long>(net.Comp.NodeItems.size());
  long long p = 1;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const int count = net.Comp.ItemCount[i];
    if (count < 0 || p + 1LL * kNodeItemStride * count - 1 >= entries) return false;
    const NodeItemSpan items(net.Comp, static_cast<int>(p), count);
    for (const NodeItem it : items) {
      if (!IsNodeSlot(net, it.other) || !IsEquipSlot(net, it.equip)) return false;
    }
    p = items.End();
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
    case Refusal::kArithmetic:
    case Refusal::kValveConnection: break;
  }
  return "";
}

void SetFixedPressures(Network& net) {
  double datum = net.Comp.NumCompNodes >= 1 ? net.Node[1].NodeElev : 0;
  for (int n = 2; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Node[n].NodeElev < datum) datum = net.Node[n].NodeElev;
  }
  net.Sol.DatumElev = datum;
  // Each fixed-pressure node takes its pressure from its first inlet/outlet.
  // The inlet/outlets are numbered in record order, so going through them
  // in that order meets the nodes in number order too.
  std::vector<char> set(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, 0);
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    const int n = net.Comp.DnNodeNo[j];
    if (n <= net.Comp.NumUnknown || n > net.Comp.NumCompNodes || set[static_cast<std::size_t>(n)]) continue;
    if (net.Equip[j].EType != kInOut || net.Equip[j].DnNode != net.Comp.NodeTab[n]) continue;
    const double p = net.Equip[j].D1 + net.Sol.PsiPerFt * (net.Node[n].NodeElev - net.Sol.DatumElev);
    if (!std::isfinite(p)) {
      throw ArithmeticFailure(kErrOverflow, kPlaceFixedPressure, j,
                              EquipmentWhereText(net, j), "CHECK PRESSURE AND ELEVATIONS");
    }
    net.Sol.NodePress[n] = p;
    set[static_cast<std::size_t>(n)] = 1;
  }
}

namespace {
// The floor drop in rounding units of the network's largest pressure: wide
// enough that the chord spans many rounding units above the differences
// that count as none (kRoundingUnits), narrow enough that the chord's flow
// stays within a few rounding floors of the square law's.
constexpr double kFloorRoundingUnits = 64;

// The node equations are solved to this fraction of the flow tolerance, so
// that the solve's own rounding leaves the node errors to the laws.
constexpr double kRefineFraction = 1.0 / 16;

// A bound of every pressure of the network, in psi: the largest fixed
// pressure and the pumps' rises from it, and at least 1 psi.
double PressureScale(const Network& net) {
  double scale = 1;
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
    scale = std::max(scale, std::fabs(net.Sol.NodePress[n]));
  }
  double rises = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (PumpLaw(net.Equip[j].EType)) rises += std::fabs(net.Item[j].Rise);
  }
  return scale + rises;
}

}  // namespace

void SetLawFloor(Network& net) {
  const double drop = kFloorRoundingUnits * std::numeric_limits<double>::epsilon() * PressureScale(net);
  net.Sol.LawFloorDrop = std::isfinite(drop) ? drop : 0;
}

void StoreWorkingValues(Network& net) {
  for (int j = 1; j <= RecordCount(net.Comp.NumFlowItems, net.Equip); ++j) {
    if (net.Equip[j].EType != kPipe) continue;
    net.Equip[j].D4 = net.Item[j].WorkD4;
    net.Equip[j].D5 = net.Item[j].WorkD5;
  }
}

namespace {

// Each open item's way (ItemState::Way): forward for a check valve and a
// pump that shuts at shut-off; at a tank at a limit, the way out of a full
// tank or into an empty one as well, neither where the two disagree. An item
// of no way starts shut.
void SetWays(Network& net) {
  const int items = std::min(net.Comp.NumFlowItems, RecordCount(net.NumEquip, net.Item));
  for (int j = 1; j <= items; ++j) {
    if (net.Equip[j].Status != ItemStatus::kOpen || IsControlValve(net.Equip[j].EType)) continue;
    const EquipType* kind = FindEquipType(net.Equip[j].EType);
    if (net.Equip[j].CheckValve || (kind != nullptr && kind->shutsAtShutoff)) net.Item[j].Way = 1;
  }
  // By compiled node, the limit of a tank there.
  std::vector<TankLimit> limit;
  for (int t = net.Comp.NumFlowItems + 1; t <= EquipCount(net); ++t) {
    const EquipRecord& tank = net.Equip[t];
    if (tank.EType != kInOut || tank.Limit == TankLimit::kNone) continue;
    if (limit.empty()) limit.assign(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, TankLimit::kNone);
    const int node = net.Comp.DnNodeNo[t];
    if (node >= 0 && static_cast<std::size_t>(node) < limit.size()) limit[static_cast<std::size_t>(node)] = tank.Limit;
  }
  for (int j = 1; j <= items && !limit.empty(); ++j) {
    ItemState& s = net.Item[j];
    if (net.Equip[j].Status != ItemStatus::kOpen || IsControlValve(net.Equip[j].EType)) continue;
    const int ends[2] = {net.Comp.UpNodeNo[j], net.Comp.DnNodeNo[j]};
    if (ends[0] == ends[1]) continue;
    for (int end = 0; end < 2; ++end) {
      const TankLimit at = limit[static_cast<std::size_t>(ends[end])];
      if (at == TankLimit::kNone) continue;
      // Out of a full tank at its up end is forward, into an empty one
      // there backward; at its down end the other way round.
      const std::int8_t way = (end == 0) == (at == TankLimit::kFull) ? 1 : -1;
      s.Way = s.Way == 0 || s.Way == way ? way : 2;
      s.ByTank = true;
    }
  }
  for (int j = 1; j <= items; ++j) {
    if (net.Item[j].Way != 2) continue;
    net.Item[j].Shut = true;
    net.Item[j].Flow = 0;
  }
}

}  // namespace

void InitFlowLaws(Network& net) {
  // A failure part-way leaves every record as the run found it, not only the
  // one that failed.
  InitFlowLawPass(net, net.Comp.NumFlowItems);
  SetLawFloor(net);
  // A record without a type sorts behind the flow items, where no flow law
  // runs, but it is an item at its nodes: clear what an earlier run left in
  // its slot, so that it adds nothing to the node equations.
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType == kInOut) continue;
    net.Item[j].Flow = 0;
    net.Item[j].Conduct = 0;
    net.Item[j].LinCoef = 0;
  }
  // A closed item carries no flow from the start: its law is worked out
  // with the others' (it stays outside the node equations), its flow is 0.
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].Status == ItemStatus::kClosed) net.Item[j].Flow = 0;
  }
  // A control valve whose status is not fixed starts active, as EPANET's
  // do; a fixed one stays as fixed.
  for (int j = 0; j < static_cast<int>(net.Item.size()); ++j) {
    ItemState& s = net.Item[j];
    s.Shut = false;
    s.Way = 0;
    s.ByTank = false;
    s.Valve = ValveState::kOpen;
    s.Why = ValveWhy::kFixed;
    if (j < 1 || j > net.Comp.NumFlowItems || net.Equip[j].EType <= kInOut || !IsControlValve(net.Equip[j].EType)) continue;
    if (net.Equip[j].Status == ItemStatus::kClosed) s.Valve = ValveState::kClosed;
    if (net.Equip[j].Status == ItemStatus::kOpen) {
      s.Valve = ValveState::kActive;
      s.Why = ValveWhy::kSetting;
    }
  }
  SetWays(net);
}

void UpdateFlowLaws(Network& net) {
  UpdateFlowLawPass(net, net.Comp.NumFlowItems);
}

std::string StatusChangeText(const StatusChange& change) {
  if (change.valve) return std::string(ValveStateWord(change.state)) + ": " + ValveWhyText(change.why);
  switch (change.cause) {
    case StatusCause::kReverseFlow: return "closed: reverse flow";
    case StatusCause::kAboveShutoff: return "closed: the head across it is above its shut-off head";
    case StatusCause::kTankLimit: return "closed: its flow would fill a full tank or drain an empty one";
    case StatusCause::kForwardPressure: break;
  }
  return "open: forward pressure difference";
}

namespace {

// The pressure difference that drives check valve j forward, from its up
// end to its down end, a pump's rise at no flow included; none at the
// rounding level of the pressures.
double ForwardDrive(const Network& net, int j) {
  const double pu = net.Sol.NodePress[net.Comp.UpNodeNo[j]];
  const double pv = net.Sol.NodePress[net.Comp.DnNodeNo[j]];
  const double rise = PumpLaw(net.Equip[j].EType) ? net.Item[j].Rise : 0.0;
  const double delta = (rise + pu) - pv;
  const double floor = kRoundingUnits * std::numeric_limits<double>::epsilon() * std::max(std::fabs(pu), std::fabs(pv));
  return std::fabs(delta) <= floor ? 0 : delta;
}

// The change check valve j's state calls for, if any: an open one whose flow
// is reversed by more than slack (gpm) closes, a pump only where the head
// across it is also above its shut-off head by more than pressureSlack
// (psi); a shut one whose forward pressure difference would drive more than
// slack through it opens. An item a tank's way rules takes them backward
// where its way is backward, and never opens where it has none.
std::optional<StatusChange> StatusChangeOf(const Network& net, int j, double slack, double pressureSlack) {
  const ItemState& s = net.Item[j];
  const bool pump = PumpLaw(net.Equip[j].EType);
  const double way = s.Way == -1 ? -1.0 : 1.0;
  if (!s.Shut) {
    // A pump's flow reverses where the head across it is above its
    // shut-off head. Without flow to carry it stands at that head, and its
    // law's slope at no flow is unbounded: the rounding of the pressures
    // about it (an active pbv's stiff coefficient beside its small one
    // leaves many rounding units) is a reverse flow of its own, which must
    // not close it.
    if (s.Way == 2 || (way * s.Flow < -slack && (!pump || s.ByTank || ForwardDrive(net, j) < -pressureSlack))) {
      const StatusCause cause = s.ByTank ? StatusCause::kTankLimit
                                : pump   ? StatusCause::kAboveShutoff
                                         : StatusCause::kReverseFlow;
      return StatusChange{j, true, cause};
    }
    return std::nullopt;
  }
  if (s.Way == 2) return std::nullopt;
  const double drive = way * ForwardDrive(net, j);
  if (drive > 0 && std::sqrt(s.Conduct * drive) > slack) return StatusChange{j, false, StatusCause::kForwardPressure};
  return std::nullopt;
}

void ApplyStatusChange(Network& net, SolverRun& run, const StatusChange& c) {
  net.Item[c.item].Shut = c.shut;
  if (c.shut) net.Item[c.item].Flow = 0;
  // A constant power pump opened again starts from the flow its power
  // gives at the head across it: its law is linearised there, not at its
  // low flow.
  if (!c.shut && RiseFollowsFlow(net.Equip[c.item])) {
    const double across = net.Sol.NodePress[net.Comp.DnNodeNo[c.item]] - net.Sol.NodePress[net.Comp.UpNodeNo[c.item]];
    net.Item[c.item].Flow = ConstantPowerFlow(net.Equip[c.item], net.Liquid.Density, across);
  }
  run.equations.SetShut(c.item, c.shut, PumpLaw(net.Equip[c.item].EType) ? Int16{kPump} : net.Equip[c.item].EType);
  ++run.statusChanges[static_cast<std::size_t>(c.item)];
  run.changedNow.push_back(c);
}

// After the statuses changed: one node of each part of the network that
// the open items join to no fixed pressure holds its pressure.
void PinCutOffParts(const Network& net, SolverRun& run);

// The pressure (psi, as NodePress) control valve j holds its node at: its
// setting above the node's elevation.
double HeldPressure(const Network& net, int j, int node) {
  return net.Equip[j].D2 + net.Sol.PsiPerFt * (net.Node[node].NodeElev - net.Sol.DatumElev);
}
// The node an active control valve holds: a prv its down end, a psv its up
// end; 0 for one that holds none.
int HeldNode(const Network& net, int j) {
  switch (ControlOf(net.Equip[j].EType)) {
    case ControlKind::kPrv: return net.Comp.DnNodeNo[j];
    case ControlKind::kPsv: return net.Comp.UpNodeNo[j];
    default: return 0;
  }
}

// The drop (psi) of control valve j fully open at flow q.
double OpenDrop(const Network& net, int j, double q) {
  const double conduct = net.Item[j].Conduct;
  return conduct > 0 ? q * std::fabs(q) / conduct : 0;
}

// The state control valve j's flow and end pressures call for, if other
// than its own: EPANET's rules, each test beyond the slacks (gpm, psi). An
// active pbv closes on a reverse flow only where its drop is also below its
// setting by more than reverseSlack (psi): at no flow the rounding of the
// pressures about its stiff law is a reverse flow of its own.
std::optional<StatusChange> ValveChangeOf(const Network& net, int j, double flowSlack, double pressureSlack,
                                          double reverseSlack) {
  const ItemState& s = net.Item[j];
  const int up = net.Comp.UpNodeNo[j], down = net.Comp.DnNodeNo[j];
  const double h1 = net.Sol.NodePress[up], h2 = net.Sol.NodePress[down], q = s.Flow;
  const double tol = pressureSlack;
  auto to = [j](ValveState state, ValveWhy why) {
    return std::optional<StatusChange>{StatusChange{j, state == ValveState::kClosed, StatusCause::kReverseFlow, true, state, why}};
  };
  const bool stiff = s.Valve == ValveState::kActive && ControlOf(net.Equip[j].EType) == ControlKind::kPbv;
  const bool reversed = q < -flowSlack && (!stiff || (h1 - h2) - net.Equip[j].D2 < -reverseSlack);
  switch (ControlOf(net.Equip[j].EType)) {
    case ControlKind::kPrv: {
      const double hset = HeldPressure(net, j, down);
      switch (s.Valve) {
        case ValveState::kActive:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (h1 - OpenDrop(net, j, q) < hset - tol) return to(ValveState::kOpen, ValveWhy::kUpstreamBelowSetting);
          break;
        case ValveState::kOpen:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (h2 > hset + tol) return to(ValveState::kActive, ValveWhy::kSetting);
          break;
        case ValveState::kClosed:
          if (h1 > hset + tol && h2 < hset - tol) return to(ValveState::kActive, ValveWhy::kSetting);
          if (h1 < hset - tol && h1 > h2 + tol) return to(ValveState::kOpen, ValveWhy::kUpstreamBelowSetting);
          break;
      }
      break;
    }
    case ControlKind::kPsv: {
      const double hset = HeldPressure(net, j, up);
      switch (s.Valve) {
        case ValveState::kActive:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (h2 + OpenDrop(net, j, q) > hset + tol) return to(ValveState::kOpen, ValveWhy::kDownstreamAboveSetting);
          break;
        case ValveState::kOpen:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (h1 < hset - tol) return to(ValveState::kActive, ValveWhy::kSetting);
          break;
        case ValveState::kClosed:
          if (h2 > hset + tol && h1 > h2 + tol) return to(ValveState::kOpen, ValveWhy::kDownstreamAboveSetting);
          if (h1 > hset + tol && h1 > h2 + tol) return to(ValveState::kActive, ValveWhy::kSetting);
          break;
      }
      break;
    }
    case ControlKind::kPbv: {
      // Active, it drops its setting from its up end to its down end; open
      // where its fully open loss at its flow is more than that. It only
      // takes pressure off a forward flow: a drop the network cannot keep
      // with the flow forward closes it (EPANET's would drive the flow
      // backwards through it, a pump).
      const double setting = net.Equip[j].D2;
      switch (s.Valve) {
        case ValveState::kActive:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (OpenDrop(net, j, q) > setting + tol) return to(ValveState::kOpen, ValveWhy::kOpenLossAboveSetting);
          break;
        case ValveState::kOpen:
          if (reversed) return to(ValveState::kClosed, ValveWhy::kReverseFlow);
          if (h1 - h2 < setting - tol) return to(ValveState::kActive, ValveWhy::kSetting);
          break;
        case ValveState::kClosed:
          if (h1 - h2 > setting + tol) return to(ValveState::kActive, ValveWhy::kSetting);
          break;
      }
      break;
    }
    case ControlKind::kFcv: {
      const double setting = net.Equip[j].D2;
      if (s.Valve == ValveState::kActive) {
        // The setting's flow needs at least the open valve's drop.
        if (h1 - h2 < OpenDrop(net, j, setting) - tol) return to(ValveState::kOpen, ValveWhy::kSettingUnreachable);
      } else if (q > setting + flowSlack) {
        return to(ValveState::kActive, ValveWhy::kSetting);
      }
      break;
    }
    case ControlKind::kNone: break;
  }
  return std::nullopt;
}

// How far control valve j's state is wrong, in gpm: the flow it reverses or
// exceeds, or what the pressure beyond its setting would drive through it.
double ValveWrongBy(const Network& net, const StatusChange& c) {
  const ItemState& s = net.Item[c.item];
  if (c.why == ValveWhy::kReverseFlow) return -s.Flow;
  if (ControlOf(net.Equip[c.item].EType) == ControlKind::kFcv && c.state == ValveState::kActive) {
    return s.Flow - net.Equip[c.item].D2;
  }
  const double h1 = net.Sol.NodePress[net.Comp.UpNodeNo[c.item]], h2 = net.Sol.NodePress[net.Comp.DnNodeNo[c.item]];
  return std::sqrt(s.Conduct * std::fabs(h1 - h2));
}

void ApplyValveChange(Network& net, SolverRun& run, const StatusChange& c) {
  ItemState& s = net.Item[c.item];
  s.Valve = c.state;
  s.Why = c.why;
  s.Shut = c.state == ValveState::kClosed;
  if (s.Shut) s.Flow = 0;
  // An open valve follows its law; an active or closed one carries a flow
  // the iteration knows.
  run.equations.SetShut(c.item, c.state != ValveState::kOpen, net.Equip[c.item].EType);
  ++run.statusChanges[static_cast<std::size_t>(c.item)];
  run.changedNow.push_back(c);
}

// After an iteration: each check valve and control valve that has changed
// less than kFreeStatusChanges times takes the status its flow or pressures
// call for.
void UpdateStatuses(Network& net, SolverRun& run) {
  run.changedNow.clear();
  for (const int j : run.checkValves) {
    if (run.statusChanges[static_cast<std::size_t>(j)] >= kFreeStatusChanges) continue;
    if (const std::optional<StatusChange> c = StatusChangeOf(net, j, 0, run.pressureSlack)) ApplyStatusChange(net, run, *c);
  }
  for (const int j : run.controlValves) {
    if (run.statusChanges[static_cast<std::size_t>(j)] >= kFreeStatusChanges) continue;
    if (const std::optional<StatusChange> c = ValveChangeOf(net, j, 0, 0, run.pressureSlack)) ApplyValveChange(net, run, *c);
  }
  if (run.pinning && !run.changedNow.empty()) PinCutOffParts(net, run);
}

// The emitters of the fixed-pressure nodes: at a fixed pressure their
// outflow is known, and the node's inlet/outlet supplies it, so it is taken
// from the flow the items bring to the node.
void FixedNodeEmitters(const Network& net, double* err) {
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
    if (const NodeRecord& node = net.Node[n]; node.EmitterK != 0) {
      err[n] = err[n] - law::EmitterFlow(node.EmitterK, node.EmitterExp, NodeGaugePressure(net, n));
    }
  }
}

// Before the node equations: each control valve's terms by its state. A
// closed one keeps the small coefficient of a shut check valve; an active
// one keeps it too, beside its known flow: a fcv its setting, a prv or psv
// the flow it carried last (its held node's balance gives the next); a pbv
// joins its ends by a coefficient large beside any law's, offset by its
// setting.
void PrepareControlValves(Network& net, SolverRun& run) {
  for (const int j : run.controlValves) {
    if (const int n = HeldNode(net, j)) run.held[static_cast<std::size_t>(n)] = std::numeric_limits<double>::quiet_NaN();
  }
  for (const int j : run.controlValves) {
    ItemState& s = net.Item[j];
    double known = 0;
    if (s.Valve != ValveState::kOpen) s.LinCoef = kShutCoefficient;
    if (s.Valve == ValveState::kActive) {
      switch (ControlOf(net.Equip[j].EType)) {
        case ControlKind::kFcv: known = net.Equip[j].D2; break;
        case ControlKind::kPbv:
          // Q = G (P_up - P_down - setting): its ends kept the setting apart.
          s.LinCoef = kBreakCoefficient;
          known = -kBreakCoefficient * net.Equip[j].D2;
          break;
        default: {
          const int n = HeldNode(net, j);
          run.held[static_cast<std::size_t>(n)] = HeldPressure(net, j, n);
          known = s.Flow;
        }
      }
    }
    run.knownFlow[static_cast<std::size_t>(j)] = known;
  }
  // A part that only active valves' known flows reach has its pressure
  // from no law: one node of it holds its pressure.
  if (run.pinning) PinCutOffParts(net, run);
}

// The largest node error of the solved nodes and its node, into the
// solution (the node kept where no error is above 0).
void KeepLargestNodeError(Network& net) {
  const double* const err = net.Sol.FlowErr.data();
  double maxErr = 0;
  int maxErrNode = net.Sol.MaxErrNode;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const double e = std::fabs(err[i]);
    if (e > maxErr) {
      maxErr = e;
      maxErrNode = i;
    }
  }
  net.Sol.MaxErr = maxErr;
  net.Sol.MaxErrNode = maxErrNode;
}

// After the solution: the active control valves' flows. A fcv carries its
// setting; a prv what its held down end lets out beyond its other items, a
// psv what its held up end takes in beyond them; the balances are taken
// again until no held node's changes (valves in series hand each other
// their flows); a pbv's by its coefficient. Then the inlet/outlets' flows and the largest node error
// from the balances so made.
void ControlValveFlows(Network& net, const SolverRun& run) {
  double* const err = net.Sol.FlowErr.data();
  const int* const up = net.Comp.UpNodeNo.data();
  const int* const down = net.Comp.DnNodeNo.data();
  auto carry = [&](int j, double dq) {
    net.Item[j].Flow += dq;
    err[up[j]] -= dq;
    err[down[j]] += dq;
  };
  bool holds = false;
  for (const int j : run.controlValves) {
    if (net.Item[j].Valve != ValveState::kActive) continue;
    net.Item[j].Flow = 0;
    switch (ControlOf(net.Equip[j].EType)) {
      case ControlKind::kFcv: carry(j, net.Equip[j].D2); break;
      case ControlKind::kPbv:
        carry(j, kBreakCoefficient * ((net.Sol.NodePress[up[j]] - net.Sol.NodePress[down[j]]) - net.Equip[j].D2));
        break;
      default: holds = true; break;
    }
  }
  const std::size_t passes = run.controlValves.size() + 1;
  for (std::size_t pass = 0; holds && pass < passes; ++pass) {
    bool changed = false;
    for (const int j : run.controlValves) {
      if (net.Item[j].Valve != ValveState::kActive) continue;
      const ControlKind kind = ControlOf(net.Equip[j].EType);
      if (kind != ControlKind::kPrv && kind != ControlKind::kPsv) continue;
      const double dq = kind == ControlKind::kPsv ? err[up[j]] : -err[down[j]];
      if (dq == 0) continue;
      carry(j, dq);
      changed = true;
    }
    if (!changed) break;
  }
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) net.Item[j].Flow = err[down[j]];
  KeepLargestNodeError(net);
}

}  // namespace

void ApplySolution(Network& net, const std::vector<unsigned char>& lawTypes, bool emitters,
                   const double* frictionSlope) {
  const int unknown = net.Comp.NumUnknown, nodes = net.Comp.NumCompNodes;
  const int flowItems = net.Comp.NumFlowItems, records = net.NumEquip;
  // The tables through their data: each store would otherwise make every
  // later lookup reload them.
  const double* const rhs = net.Sol.Rhs.data();
  double* const press = net.Sol.NodePress.data();
  double* const err = net.Sol.FlowErr.data();
  ItemState* const state = net.Item.data();
  const int* const up = net.Comp.UpNodeNo.data();
  const int* const down = net.Comp.DnNodeNo.data();
  for (int i = 1; i <= unknown; ++i) {
    if (!std::isfinite(rhs[i])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceSolution, 0, "IN THE NODE EQUATIONS",
                              "CHECK THE NETWORK DATA");
    }
  }
  for (int i = 1; i <= unknown; ++i) press[i] = rhs[i];
  for (int n = unknown + 1; n <= nodes; ++n) err[n] = 0;
  for (int j = 1; j <= flowItems; ++j) {
    double q = FlowFromPressures(net, j, Int16{lawTypes[static_cast<std::size_t>(j)]});
    if (frictionSlope != nullptr && frictionSlope[j] != 0 && net.Equip[j].Law != PipeLaw::kKalvo) {
      q = PowerLawFlow(q, std::fabs(state[j].Flow), frictionSlope[j]);
    }
    state[j].Flow = q;
    err[up[j]] = err[up[j]] - q;
    err[down[j]] = q + err[down[j]];
  }
  // The emitters' outflows at the new pressures.
  for (int i = 1; emitters && i <= unknown; ++i) {
    if (const NodeRecord& node = net.Node[i]; node.EmitterK != 0) {
      const double psig = press[i] - net.Sol.PsiPerFt * (node.NodeElev - net.Sol.DatumElev);
      err[i] = err[i] - law::EmitterFlow(node.EmitterK, node.EmitterExp, psig);
    }
    // A pressure-driven demand at the new pressure in place of NetFlow.
    if (const NodeRecord& node = net.Node[i]; DemandFollowsPressure(net, node)) {
      err[i] = err[i] + node.NetFlow - DemandAt(net, node, press[i]);
    }
  }
  FixedNodeEmitters(net, err);
  for (int j = flowItems + 1; j <= records; ++j) state[j].Flow = err[down[j]];
  for (int n = 1; n <= nodes; ++n) {
    if (!std::isfinite(err[n])) {
      throw ArithmeticFailure(kErrOverflow, kPlaceFlowErr, 0, "IN THE NODE FLOW BALANCE",
                              "CHECK THE NETWORK DATA");
    }
  }
  KeepLargestNodeError(net);
}

namespace {

// Newton's flows of the pipes and valves: their linearised law at the new
// pressures, Q - p dP(Q) + p (P_up - P_down), from the item state the
// iteration started from. The next iteration linearises there; the node
// errors stay those of the laws' own flows at the new pressures
// (ApplySolution).
void NewtonFlows(Network& net, const NodeSystem& equations) {
  const std::vector<unsigned char>& lawType = equations.LawTypes();
  const std::vector<double>& coef = equations.Coefficients();
  const std::vector<double>& known = equations.KnownFlows();
  const double* const press = net.Sol.NodePress.data();
  ItemState* const state = net.Item.data();
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const std::size_t e = static_cast<std::size_t>(j);
    if (lawType[e] == 0) continue;
    const double pu = press[net.Comp.UpNodeNo[e]], pv = press[net.Comp.DnNodeNo[e]];
    // A difference at the rounding level is none, as for the law's own flow;
    // a pump's includes its rise P0.
    const double rise = lawType[e] == kPump ? net.Item[e].Rise : 0.0;
    const double dp = BeyondRounding((rise + pu) - pv, pu, pv);
    // This iteration's coefficients (UpdateFlowLaws) at the flow it started
    // from, as the equations took them.
    state[e].Flow = known[e] + coef[e] * dp;
  }
  // The inlet/outlets carry the imbalance of their nodes by the flows now
  // held, as after the laws' own flows (ApplySolution).
  const int unknown = net.Comp.NumUnknown, nodes = net.Comp.NumCompNodes;
  double* const err = net.Sol.FlowErr.data();
  for (int n = unknown + 1; n <= nodes; ++n) err[n] = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const int u = net.Comp.UpNodeNo[j], d = net.Comp.DnNodeNo[j];
    if (u > unknown) err[u] = err[u] - state[j].Flow;
    if (d > unknown) err[d] = state[j].Flow + err[d];
  }
  FixedNodeEmitters(net, err);
  for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) state[j].Flow = err[net.Comp.DnNodeNo[j]];
}

}  // namespace

void StartIterations(const Network& net, SolverRun& run) {
  if (!run.keepAnalysis || !run.equations.Analyzed()) run.equations.Analyze(net);
  // What a failing iteration restores is copied into storage sized here.
  run.savedItems.reserve(net.Item.size());
  run.savedPress.reserve(net.Sol.NodePress.size());
  run.savedFlowErr.reserve(net.Sol.FlowErr.size());
  run.MaxFlowChange = 0;
  run.MaxChangeItem = 0;
  run.iterations = 0;
  run.MaxPressChange = 0;
  run.MaxPressNode = 0;
  // Every check valve starts open; the control valves the run decides
  // start as InitFlowLaws set them.
  run.checkValves.clear();
  run.controlValves.clear();
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].Status != ItemStatus::kOpen) continue;
    const EquipType* kind = FindEquipType(net.Equip[j].EType);
    if (net.Equip[j].CheckValve || (kind != nullptr && kind->shutsAtShutoff) || net.Item[j].Way != 0) {
      run.checkValves.push_back(j);
      // An item of no way (a tank's) is shut for the run.
      if (net.Item[j].Shut) run.equations.SetShut(j, true, PumpLaw(net.Equip[j].EType) ? Int16{kPump} : net.Equip[j].EType);
    }
    if (net.Equip[j].EType > kInOut && IsControlValve(net.Equip[j].EType)) run.controlValves.push_back(j);
  }
  run.statusChanges.assign(net.Item.size(), 0);
  run.changedNow.clear();
  run.changedNow.reserve(run.checkValves.size());
  // Closed check valves and control valves may cut parts off.
  const bool closes = !run.checkValves.empty() || !run.controlValves.empty();
  run.pinned.assign(closes ? static_cast<std::size_t>(net.Comp.NumUnknown) + 1 : 0, 0);
  run.parts.reserve(closes ? static_cast<std::size_t>(net.Comp.NumCompNodes) + 1 : 0);
  run.equations.SetPinned(&run.pinned);
  run.pinning = false;
  for (const int j : run.controlValves) {
    run.equations.SetShut(j, net.Item[j].Valve != ValveState::kOpen, net.Equip[j].EType);
  }
  const bool control = !run.controlValves.empty();
  run.held.assign(control ? static_cast<std::size_t>(net.Comp.NumCompNodes) + 1 : 0, std::numeric_limits<double>::quiet_NaN());
  run.knownFlow.assign(control ? net.Item.size() : 0, 0.0);
  run.partFlow.assign(control ? static_cast<std::size_t>(net.Comp.NumCompNodes) + 1 : 0, 0.0);
  run.equations.SetControl(control ? &run.held : nullptr, control ? &run.knownFlow : nullptr);
  // Active valves may leave parts that no law gives a pressure: their
  // parts are pinned from the first iteration.
  run.pinning = control;
  run.changedNow.reserve(run.checkValves.size() + run.controlValves.size());
  run.PreviousMaxErr = 0;
  run.PreviousFlowChange = 0;
}

IterationResult Iterate(Network& net, SolverRun& run,
                        const std::function<void(IterationStage)>& onStage) {
  auto stage = [&](IterationStage s) {
    if (onStage) onStage(s);
  };
  // What a failing iteration must leave as it found it.
  Table<SolverRun::SavedLaw>& items = run.savedItems;
  items.resize(net.Item.size());
  for (std::size_t j = 0; j < items.size(); ++j) items[j] = {net.Item[j].Flow, net.Item[j].Conduct, net.Item[j].LinCoef};
  run.savedPress.assign(net.Sol.NodePress.begin(), net.Sol.NodePress.end());
  run.savedFlowErr.assign(net.Sol.FlowErr.begin(), net.Sol.FlowErr.end());
  const double maxErr = net.Sol.MaxErr;
  const int maxErrNode = net.Sol.MaxErrNode;

  // 16 bits would wrap after 32767 iterations; the count stops there.
  if (net.Sol.IterCount < std::numeric_limits<Int16>::max()) ++net.Sol.IterCount;
  stage(IterationStage::kCoefficients);
  const bool newton = run.method == Method::kNewton && run.iterations > 0;
  // Newton's step takes each pipe's friction slope with its law.
  UpdateFlowLawPass(net, net.Comp.NumFlowItems, newton ? run.equations.FrictionSlopes() : nullptr);
  for (const int j : run.checkValves) {
    if (net.Item[j].Shut) net.Item[j].LinCoef = kShutCoefficient;
  }
  if (!run.controlValves.empty()) PrepareControlValves(net, run);
  stage(IterationStage::kFillMatrix);
  run.equations.SetNewton(newton);
  ++run.iterations;
  run.equations.Assemble(net);
  stage(IterationStage::kSolveMatrix);
  net.Sol.Singular = run.equations.Solve(net);
  stage(IterationStage::kMatrixSolved);
  if (net.Sol.Singular != 0) return IterationResult::kSingular;
  if (run.RefineAbove > 0) run.equations.Refine(net, run.RefineAbove);
  try {
    ApplySolution(net, run.equations.LawTypes(), run.equations.Emitters(),
                  newton ? run.equations.FrictionSlopes() : nullptr);
  } catch (const ArithmeticFailure&) {
    for (std::size_t j = 0; j < items.size(); ++j) {
      net.Item[j].Flow = items[j].Flow;
      net.Item[j].Conduct = items[j].Conduct;
      net.Item[j].LinCoef = items[j].LinCoef;
    }
    std::copy(run.savedPress.begin(), run.savedPress.end(), net.Sol.NodePress.begin());
    std::copy(run.savedFlowErr.begin(), run.savedFlowErr.end(), net.Sol.FlowErr.begin());
    net.Sol.MaxErr = maxErr;
    net.Sol.MaxErrNode = maxErrNode;
    throw;
  }
  if (!run.controlValves.empty()) ControlValveFlows(net, run);
  if (run.equations.Newton()) NewtonFlows(net, run.equations);
  UpdateStatuses(net, run);
  run.PreviousMaxErr = maxErr;
  run.PreviousFlowChange = run.MaxFlowChange;
  run.MaxPressChange = 0;
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) {
    const double change = std::fabs(net.Sol.NodePress[i] - run.savedPress[i]);
    if (change > run.MaxPressChange) {
      run.MaxPressChange = change;
      run.MaxPressNode = i;
    }
  }
  run.MaxFlowChange = 0;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const double change = std::fabs(net.Item[j].Flow - items[j].Flow);
    if (change > run.MaxFlowChange) {
      run.MaxFlowChange = change;
      run.MaxChangeItem = j;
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
  // A control valve may hold a solved node only, and no node two.
  std::vector<int> holder;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].EType <= kInOut || !IsControlValve(net.Equip[j].EType) || net.Equip[j].Status != ItemStatus::kOpen) continue;
    holder.resize(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, 0);
    const int n = HeldNode(net, j);
    if (n == 0) continue;
    int& first = holder[static_cast<std::size_t>(n)];
    if (n > net.Comp.NumUnknown || first != 0) {
      start.refusal = Refusal::kValveConnection;
      start.valve = j;
      start.otherValve = n > net.Comp.NumUnknown ? 0 : first;
      start.heldNode = n;
      return start;
    }
    first = j;
  }
  for (int i = 1; i <= net.Comp.NumUnknown; ++i) net.Sol.NodePress[i] = 0;
  net.Sol.IterCount = 0;
  if (run.method == Method::kNewton) StartNewton(net);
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
    case Refusal::kValveConnection: {
      const std::string valve = TypeCapsBlank(net.Equip[start.valve].EType, "") + net.Equip[start.valve].EName;
      const std::string node = net.Comp.NodeTab[start.heldNode];
      if (start.otherValve == 0) return valve + " HOLDS NODE " + node + ", WHICH HAS A FIXED PRESSURE";
      return TypeCapsBlank(net.Equip[start.otherValve].EType, "") + net.Equip[start.otherValve].EName + " AND " + valve +
             " BOTH HOLD NODE " + node;
    }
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

double RoundingFlow(const Network& net, int j) {
  if (j < 1 || j > net.Comp.NumFlowItems || !HasLaw(net.Equip[j].EType)) return 0;
  const double pu = std::fabs(net.Sol.NodePress[net.Comp.UpNodeNo[j]]);
  const double pv = std::fabs(net.Sol.NodePress[net.Comp.DnNodeNo[j]]);
  const double p = std::max(pu, pv);
  const double unit = std::nextafter(p, std::numeric_limits<double>::infinity()) - p;
  // Within the differences that count as none (BeyondRounding), one more
  // unit still gives no flow.
  const double rise = PumpLaw(net.Equip[j].EType) ? net.Item[j].Rise : 0.0;
  const double pu0 = net.Sol.NodePress[net.Comp.UpNodeNo[j]], pv0 = net.Sol.NodePress[net.Comp.DnNodeNo[j]];
  if (std::fabs((rise + pu0) - pv0) + unit <= kRoundingUnits * std::numeric_limits<double>::epsilon() * p) return 0;
  // The law's slope: the secant LinCoef is twice the square law's
  // derivative, and the derivative itself on its linear part near zero.
  const ItemState& item = net.Item[j];
  const double slope = BelowFloor(item.Flow, item.Conduct, net.Sol.LawFloorDrop) ? item.LinCoef : 0.5 * item.LinCoef;
  return std::fabs(slope) * unit;
}

namespace {

// The runs' first iterations move far; a floor is only judged once the
// flows have had time to settle.
constexpr int kUnreachableAfter = 20;
// The solve itself rounds: an error within this many rounding floors is
// rounding, not a flow the next iteration could still correct.
constexpr double kFloorMargin = 16;
// An error or a change that still falls below this fraction of the last
// iteration's is converging, whatever its floor.
constexpr double kSettled = 0.75;

// The floor of node i: the sum of its items' rounding flows, and the item
// with the largest (0 when none has one).
struct NodeFloor {
  double sum = 0;
  int item = 0;
  double worst = 0;
};
NodeFloor FloorAtNode(const Network& net, int i) {
  NodeFloor floor;
  if (i < 1 || i > net.Comp.NumUnknown) return floor;
  NodeItemWalk walk(net.Comp);
  for (int n = 1; n < i; ++n) walk.Next(n);
  for (const NodeItem it : walk.Next(i)) {
    const double flow = RoundingFlow(net, it.equip);
    floor.sum += flow;
    if (flow > floor.worst) {
      floor.worst = flow;
      floor.item = it.equip;
    }
  }
  return floor;
}

// A node error this many times the flow tolerance that no flow change
// reduces is a stall.
constexpr double kStalledErrors = 1000;

// Once the flows have settled: the check valve whose status is wrong by the
// most beyond the tolerance (the flow it reverses or would drive), if any.
std::optional<StatusChange> SettledStatusChange(const Network& net, const SolverRun& run, double tolerance) {
  std::optional<StatusChange> worst;
  double worstBy = 0;
  for (const int j : run.checkValves) {
    const std::optional<StatusChange> c = StatusChangeOf(net, j, tolerance, run.pressureSlack);
    if (!c) continue;
    const double way = net.Item[j].Way == -1 ? -1.0 : 1.0;
    const double by = c->shut ? -way * net.Item[j].Flow : std::sqrt(net.Item[j].Conduct * way * ForwardDrive(net, j));
    if (!worst || by > worstBy) {
      worst = c;
      worstBy = by;
    }
  }
  for (const int j : run.controlValves) {
    const std::optional<StatusChange> c = ValveChangeOf(net, j, tolerance, run.pressureSlack, run.pressureSlack);
    if (!c) continue;
    const double by = ValveWrongBy(net, *c);
    if (!worst || by > worstBy) {
      worst = c;
      worstBy = by;
    }
  }
  return worst;
}

// The first solved node of a part of the network that the open items join to
// no fixed pressure and that no check valve can ever feed: the part
// withdraws liquid (its nodes' net flows add up above 0) and every check
// valve shut at its edge points out of it, or it supplies liquid and every
// one points in. 0 when there is none; by, the check valves at its edge.
// Whether closed item j could open to a forward flow: any check valve or
// control valve but a psv whose upstream pressure is below its setting.
bool CanFeed(const Network& net, int j) {
  if (ControlOf(net.Equip[j].EType) != ControlKind::kPsv) return true;
  const int up = net.Comp.UpNodeNo[j];
  return net.Sol.NodePress[up] > HeldPressure(net, j, up);
}

// stalled: the run has stalled, and an active flow control valve cuts too
// (at its setting it cannot carry what the part lacks).
int CutOffNode(const Network& net, SolverRun& run, std::vector<int>& by, bool stalled = false) {
  OpenParts parts(net, run.parts, stalled, stalled && !run.controlValves.empty() ? &run.held : nullptr);
  std::vector<double> netFlow(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, 0.0);
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) netFlow[static_cast<std::size_t>(parts.Root(n))] += net.Node[n].NetFlow;
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) {
    const double sum = netFlow[static_cast<std::size_t>(parts.Root(n))];
    if (parts.Root(n) != n || sum == 0 || parts.Fixed(n)) continue;
    by.clear();
    bool feeds = false;
    // Closed check valves and control valves alike carry flow forward only.
    for (const std::vector<int>* closing : {&run.checkValves, &run.controlValves}) {
      for (const int j : *closing) {
        const bool upIn = parts.Root(net.Comp.UpNodeNo[j]) == n, downIn = parts.Root(net.Comp.DnNodeNo[j]) == n;
        if (upIn == downIn) continue;
        // An active valve whose held node lies outside the part carries a
        // flow the part's pressures do not change.
        if (stalled && net.Item[j].Valve == ValveState::kActive && ControlOf(net.Equip[j].EType) != ControlKind::kPbv) {
          by.push_back(j);
          continue;
        }
        if (!net.Item[j].Shut) continue;
        by.push_back(j);
        // A tank's way may run backward, or not at all.
        const bool backward = net.Item[j].Way == -1;
        feeds = feeds || (net.Item[j].Way != 2 && (sum > 0 ? downIn != backward : upIn != backward) && CanFeed(net, j));
      }
    }
    if (feeds) continue;
    for (int m = 1; m <= net.Comp.NumUnknown; ++m) {
      if (parts.Root(m) == n && net.Node[m].NetFlow != 0) return m;
    }
  }
  return 0;
}

// Stalled behind closed control valves: the first closed one whose down
// end lies in a part the open items join to no fixed pressure that
// withdraws liquid (or whose up end lies in one that supplies it), made
// active to feed it; its pinned pressures would never open it.
std::optional<StatusChange> FeedingValve(const Network& net, SolverRun& run) {
  OpenParts parts(net, run.parts);
  std::vector<double>& netFlow = run.partFlow;
  std::fill(netFlow.begin(), netFlow.end(), 0.0);
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) {
    const std::size_t root = static_cast<std::size_t>(parts.Root(n));
    if (root < netFlow.size()) netFlow[root] += net.Node[n].NetFlow;
  }
  for (const int j : run.controlValves) {
    if (!net.Item[j].Shut || !CanFeed(net, j)) continue;
    const int down = net.Comp.DnNodeNo[j], up = net.Comp.UpNodeNo[j];
    const std::size_t rd = static_cast<std::size_t>(parts.Root(down)), ru = static_cast<std::size_t>(parts.Root(up));
    const bool feedsDown = !parts.Fixed(down) && rd < netFlow.size() && netFlow[rd] > 0;
    const bool feedsUp = !parts.Fixed(up) && ru < netFlow.size() && netFlow[ru] < 0;
    if (feedsDown || feedsUp) return StatusChange{j, false, StatusCause::kForwardPressure, true, ValveState::kActive, ValveWhy::kSetting};
  }
  return std::nullopt;
}

// Besides the worst: every other check valve and control valve whose
// status is wrong by more than the tolerances and that has changed fewer
// than kBatchStatusChanges times changes with it.
void ApplyBatchChanges(Network& net, SolverRun& run, const RunTolerances& tolerances, int worst) {
  for (const int j : run.checkValves) {
    if (j == worst || run.statusChanges[static_cast<std::size_t>(j)] >= kBatchStatusChanges) continue;
    if (const std::optional<StatusChange> c = StatusChangeOf(net, j, tolerances.flow, run.pressureSlack)) {
      ApplyStatusChange(net, run, *c);
    }
  }
  for (const int j : run.controlValves) {
    if (j == worst || run.statusChanges[static_cast<std::size_t>(j)] >= kBatchStatusChanges) continue;
    if (const std::optional<StatusChange> c = ValveChangeOf(net, j, tolerances.flow, run.pressureSlack, run.pressureSlack)) {
      ApplyValveChange(net, run, *c);
    }
  }
}

}  // namespace

Unreachability JudgeFloor(const Network& net, const SolverRun& run, double tolerance) {
  Unreachability verdict;
  if (tolerance < net.Sol.MaxErr) {
    const NodeFloor floor = FloorAtNode(net, net.Sol.MaxErrNode);
    verdict.item = floor.item;
    verdict.floor = floor.worst;
    verdict.unreachable = floor.worst > tolerance && net.Sol.MaxErr <= kFloorMargin * floor.sum &&
                          net.Sol.MaxErr > kSettled * run.PreviousMaxErr;
  } else if (tolerance < run.MaxFlowChange) {
    verdict.item = run.MaxChangeItem;
    verdict.floor = RoundingFlow(net, run.MaxChangeItem);
    verdict.unreachable = verdict.floor > tolerance && run.MaxFlowChange <= kFloorMargin * verdict.floor &&
                          run.MaxFlowChange > kSettled * run.PreviousFlowChange;
  }
  return verdict;
}

GoOn WhyGoOn(const Network& net, const SolverRun& run, const RunTolerances& tolerances) {
  const double tolerance = tolerances.flow;
  // A status change is a change of flow: the run goes on from it.
  if (!run.changedNow.empty()) return GoOn::kFlowChange;
  if (tolerance < net.Sol.MaxErr || tolerance < run.MaxFlowChange) {
    if (net.Sol.IterCount >= kUnreachableAfter && JudgeFloor(net, run, tolerance).unreachable) {
      return GoOn::kUnreachable;
    }
    return tolerance < net.Sol.MaxErr ? GoOn::kNodeError : GoOn::kFlowChange;
  }
  if (tolerances.pressure < run.MaxPressChange) return GoOn::kPressureChange;
  if (net.Sol.MaxErr == 0 && net.Sol.IterCount < 9) return GoOn::kZeroError;
  return GoOn::kStop;
}

void SetRunTolerance(SolverRun& run, double flowTolerance) {
  run.RefineAbove = flowTolerance > 0 ? kRefineFraction * flowTolerance : 0;
  run.equations.SetDeadEnds(true);
}

RunDetails SolveToTolerance(Network& net, const RunTolerances& tolerances, int maxIterations,
                            const IterationCallback& onIteration, Method method) {
  SolverRun run;
  return SolveToTolerance(net, run, tolerances, maxIterations, onIteration, method);
}

RunDetails SolveToTolerance(Network& net, SolverRun& run, const RunTolerances& tolerances, int maxIterations,
                            const IterationCallback& onIteration, Method method) {
  RunDetails details;
  SetMethod(run, method);
  SetRunTolerance(run, tolerances.flow);
  details.start = StartRun(net, run);
  switch (details.start.refusal) {
    case Refusal::kNone: break;
    case Refusal::kMissingNode: details.outcome = RunOutcome::kMissingNode; return details;
    case Refusal::kArithmetic: details.outcome = RunOutcome::kFailed; return details;
    default: details.outcome = RunOutcome::kRefused; return details;
  }
  details.outcome = RunOutcome::kIterationLimit;
  run.pressureSlack = tolerances.pressure;
  int lastChange = 0;  // the iteration of the last status change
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
    // Once check valves have closed (or the equations they leave fail): a
    // part of the network they cut off for good ends the run, naming it.
    if ((!run.changedNow.empty() || result == IterationResult::kSingular) && !run.checkValves.empty()) {
      if (const int n = CutOffNode(net, run, details.cutOffBy)) {
        details.outcome = RunOutcome::kCutOff;
        details.cutOffNode = n;
        break;
      }
    }
    if (result == IterationResult::kSingular) {
      // Parts that closed check valves cut off can leave the equations
      // without a pivot: once, they are pinned and the iteration is taken
      // again from where it started.
      if ((!run.checkValves.empty() || !run.controlValves.empty()) && !run.pinning) {
        run.pinning = true;
        PinCutOffParts(net, run);
        --details.iterations;
        continue;
      }
      details.outcome = RunOutcome::kSingular;
      break;
    }
    details.statusChanges = run.changedNow;
    details.lastChangeItem = run.MaxChangeItem;
    details.lastPressNode = run.MaxPressNode;
    GoOn why = WhyGoOn(net, run, tolerances);
    // Stalled: a node error far above the tolerance that no flow change
    // reduces, as behind check valves closed against a withdrawal.
    if (!run.changedNow.empty()) lastChange = details.iterations;
    // Control valves whose states keep a run from settling at all (a part
    // whose known flows cannot balance drifts): the worst state still
    // changes after kUnsettledIterations without a change.
    const bool overdue = !run.controlValves.empty() && details.iterations - lastChange >= kUnsettledIterations;
    // With control valves, a node error that no flow change has reduced
    // for as long is a stall too, however small.
    const bool stalled = why == GoOn::kNodeError && run.MaxFlowChange <= tolerances.flow &&
                         (net.Sol.MaxErr > kStalledErrors * tolerances.flow || overdue) &&
                         (!run.checkValves.empty() || !run.controlValves.empty());
    if (why == GoOn::kStop || stalled || overdue) {
      // Settled (or stalled) with the statuses as they are: the worst check
      // valve whose status is wrong by more than the tolerance changes, and
      // the run goes on; one that has changed too often ends it.
      std::optional<StatusChange> c = SettledStatusChange(net, run, tolerances.flow);
      if (!c && stalled) c = FeedingValve(net, run);
      if (overdue) lastChange = details.iterations;
      if (c) {
        if (run.statusChanges[static_cast<std::size_t>(c->item)] >= kMaxStatusChanges) {
          details.cycling = *c;
          details.outcome = RunOutcome::kStatusCycle;
          if (onIteration) onIteration(net, details);
          break;
        }
        run.changedNow.clear();
        if (c->valve) {
          ApplyValveChange(net, run, *c);
        } else {
          ApplyStatusChange(net, run, *c);
        }
        if (run.checkValves.size() + run.controlValves.size() > kBatchAbove) ApplyBatchChanges(net, run, tolerances, c->item);
        if (run.pinning) PinCutOffParts(net, run);
        details.statusChanges = run.changedNow;
        why = GoOn::kFlowChange;
      }
    }
    details.reason = why;
    if (onIteration) onIteration(net, details);
    if (why == GoOn::kStop) {
      details.outcome = RunOutcome::kConverged;
      break;
    }
    // A node error that no flow change reduces, behind closed check valves:
    // the liquid its node withdraws or supplies has no way.
    if (stalled && why == GoOn::kNodeError) {
      if (const int n = CutOffNode(net, run, details.cutOffBy, true)) {
        details.outcome = RunOutcome::kCutOff;
        details.cutOffNode = n;
        break;
      }
    }
    if (why == GoOn::kUnreachable) {
      details.outcome = RunOutcome::kUnreachable;
      const Unreachability verdict = JudgeFloor(net, run, tolerances.flow);
      details.unreachableItem = verdict.item;
      details.unreachableFloor = verdict.floor;
      break;
    }
  }
  return details;
}

namespace {
void PinCutOffParts(const Network& net, SolverRun& run) {
  OpenParts parts(net, run.parts, false, run.controlValves.empty() ? nullptr : &run.held);
  std::fill(run.pinned.begin(), run.pinned.end(), 0);
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) {
    if (parts.Root(n) == n && !parts.Fixed(n)) run.pinned[static_cast<std::size_t>(n)] = 1;
  }
}
}  // namespace

RunOutcome SolveToTolerance(Network& net, double tolerance, int maxIterations) {
  RunDetails details = SolveToTolerance(net, RunTolerances{tolerance, kDefaultPressureTolerance}, maxIterations);
  // A failure is raised as the steps raise it.
  if (details.failure) throw *details.failure;
  if (details.start.failure) throw *details.start.failure;
  return details.outcome;
}

}  // namespace kalvo
