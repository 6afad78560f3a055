// Flow laws of pipes, valves and pumps: Q^2 = Conduct * dP, linearised per
// iteration as Q = LinCoef * dP. Inlet/outlets have no law; they fix the
// pressure of their node.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/equipment_types.h"  // EquipmentWhereText
#include "core/flow_formulas.h"
#include "core/errors.h"  // ArithmeticKindText
#include "core/network.h"

namespace kalvo {

// An arithmetic failure caused by the user's data (a pipe of length 0, a
// valve whose flow came out exactly 0, a flat pump curve, an overflow),
// reported in its parts: the item to blame, the kind of failure, where it
// happened and what in the data caused it. The texts are whole; whoever
// shows them fits them to the room it has.
struct ArithmeticFailure : RunTimeError {
  ArithmeticFailure(Int16 number, int place, int equip, std::string where, std::string cause);
  int equip;          // equipment record, 0 when no single item is to blame
  std::string kind;   // "DIVISION BY ZERO", "OVERFLOW" or "INVALID OPERATION"
  std::string where;  // "AT PIPE PA"
  std::string cause;  // "LENGTH IS 0"
};


// Once per run for record j (1..NumFlowItems): the initial flow and the
// per-type coefficients, a pipe's working D4 and D5 among them (ItemState).
void InitFlowLaw(Network& net, int j);
// InitFlowLaw for records 1..count in one pass. Nothing is written unless
// every record succeeds; the failure raised is that of the first failing
// record, as InitFlowLaw reports it.
void InitFlowLawPass(Network& net, int count);
// Once per iteration from the current Flow(j): Conduct (pipes, pumps) and
// LinCoef.
void UpdateFlowLaw(Network& net, int j);
// UpdateFlowLaw for records 1..count, the same values in the same order of
// stores: a failure leaves the records before the failing one updated and
// the rest as they were.
void UpdateFlowLawPass(Network& net, int count);
// The same, and by record into frictionSlope (records 1..count): for a pipe
// above its low-flow range, how its Conduct changes with its flow through
// the friction, d ln Conduct / d ln q; 0 for every other record. Newton's
// step takes the pipe's derivative from it.
void UpdateFlowLawPass(Network& net, int count, double* frictionSlope);
// Raises the ArithmeticFailure of a flow that came out infinite or NaN.
[[noreturn]] void FlowFailure(const Network& net, int j, bool sawNaN);

// Differences of pressure within this many rounding units of the larger end
// pressure count as none.
inline constexpr double kRoundingUnits = 4;

// delta, a difference taken between the end pressures pu and pv, or 0 when
// it is at their rounding level: a dead end's flow would otherwise follow
// the rounding of its pressure.
inline double BeyondRounding(double delta, double pu, double pv) {
  const bool none = std::fabs(delta) <= kRoundingUnits * std::numeric_limits<double>::epsilon() *
                                            std::max(std::fabs(pu), std::fabs(pv));
  return none ? 0 : delta;
}

// Near zero flow every law is the chord of its square law through the
// origin: below the floor drop (SolutionState::LawFloorDrop) the flow is
// Conduct * dP / q0, q0 = sqrt(Conduct * drop) being the flow at the floor
// drop, where the two agree. The square law's slope grows without bound at
// zero flow; the chord's never does, so that an item without flow has a
// coefficient the iteration can hold to. The floor drop is a few rounding
// units of the network's pressures: within it the square law's flow is
// decided by the rounding of the pressures, not by them, and the chord
// differs from it by less than a quarter of q0 in flow and a quarter of the
// floor drop in pressure.
inline double FloorFlow(double conduct, double floorDrop) { return std::sqrt(conduct * floorDrop); }
// Whether a flow lies on the linear part of the law (below its floor flow),
// tested on the squares: it runs for every item in every iteration.
inline bool BelowFloor(double flow, double conduct, double floorDrop) { return flow * flow < conduct * floorDrop; }

// The flow of record j, of the given type (kPump for every kind with a
// pump's law: NodeSystem::LawTypes), from NodePress at its two ends
// with this iteration's Conduct(j). Inline: it runs for every item in every
// iteration.
inline double FlowFromPressures(const Network& net, int j, Int16 type) {
  // No law (an inlet/outlet, no type) or closed: no flow.
  if (type == kNoType || type == kInOut) return 0;
  const double pu = net.Sol.NodePress[net.Comp.UpNodeNo[j]];
  const double pv = net.Sol.NodePress[net.Comp.DnNodeNo[j]];
  const double delta = BeyondRounding(type == kPump ? (net.Item[j].Rise + pu) - pv : pu - pv, pu, pv);
  const double s = delta < 0 ? -1 : 1;
  const double conduct = net.Item[j].Conduct, floorDrop = net.Sol.LawFloorDrop;
  const double q = std::fabs(delta) < floorDrop ? delta * std::sqrt(conduct / floorDrop)
                                                : s * std::sqrt(conduct * std::fabs(delta));
  if (!std::isfinite(q)) FlowFailure(net, j, std::isnan(q));
  return q;
}
inline double FlowFromPressures(const Network& net, int j) {
  return FlowFromPressures(net, j, PumpLaw(net.Equip[j].EType) ? Int16{kPump} : net.Equip[j].EType);
}

// The flow of a pipe whose law an INP file names, from q, its flow by
// FlowFromPressures with the Conduct taken at flow0 > 0, and slope, the
// law's d ln Conduct / d ln q there: the flow at which the law, as a power
// of the flow near flow0, gives the same drop, flow0 (|q| / flow0)^(2 / (2 -
// slope)) in q's direction. Conduct follows such a law's flow far more than
// KALVO's own (as the flow itself where laminar): the square law's flow
// alone would close only half the way each iteration.
inline double PowerLawFlow(double q, double flow0, double slope) {
  if (slope == 0 || !(flow0 > 0) || q == 0 || !(slope < 2)) return q;
  const double f = flow0 * std::pow(std::fabs(q) / flow0, 2 / (2 - slope));
  return std::isfinite(f) ? std::copysign(f, q) : q;
}

// Under pressure-driven demand a solved node's demand (a NetFlow above 0)
// follows its pressure, as an emitter's outflow does: whether it does, the
// node's pressure on the solver's scale at the minimum pressure, and the
// demand and its secant through it at pressure p.
inline bool DemandFollowsPressure(const Network& net, const NodeRecord& node) {
  return net.Demand.PressureDriven && node.NetFlow > 0;
}
inline double DemandZero(const Network& net, const NodeRecord& node) {
  return net.Sol.PsiPerFt * (node.NodeElev - net.Sol.DatumElev) + net.Demand.MinimumPsig;
}
inline double DemandAt(const Network& net, const NodeRecord& node, double p) {
  return law::PressureDrivenDemand(node.NetFlow, p - DemandZero(net, node),
                                   net.Demand.RequiredPsig - net.Demand.MinimumPsig, net.Demand.Exponent);
}
// Whether at pressure p the demand is in full, at or above the required
// pressure: the iteration then takes it as it takes a fixed demand.
inline bool DemandInFull(const Network& net, const NodeRecord& node, double p) {
  return p - DemandZero(net, node) >= net.Demand.RequiredPsig - net.Demand.MinimumPsig;
}
inline double DemandSecant(const Network& net, const NodeRecord& node, double p) {
  return law::PressureDrivenSecant(node.NetFlow, p - DemandZero(net, node),
                                   net.Demand.RequiredPsig - net.Demand.MinimumPsig, net.Demand.Exponent);
}

// All three raise ArithmeticFailure instead of leaving an infinity or NaN in
// the network; the record's fields are then as they were before the call.

}  // namespace kalvo
