// The law of a pump record at its speed, as the solver runs it and the
// results and the INP export evaluate it: its rise at no flow, the flow
// below which the law is held, and its rise at a flow. Pressures in psi,
// flows in gpm.
#pragma once

#include "core/network.h"
#include "core/pump_curves.h"

namespace kalvo {

// What a run starts a pump from: its rise at no flow (a constant power
// pump has none: twice its rise at the low flow stands in), the flow below
// which its law holds Conduct at its value there, and its first flow.
struct PumpStart {
  double rise = 0, lowFlow = 0, startFlow = 0;
};
PumpStart PumpStartOf(const EquipRecord& e, double density);

// Whether the pump's rise at no flow follows its flow from one iteration to
// the next: a constant power pump has none of its own, and its law is
// linearised best about twice its rise at the present flow (the law's flow
// at a solution does not depend on it).
bool RiseFollowsFlow(const EquipRecord& e);

// The flow at which a constant power pump (RiseFollowsFlow) adds rise psi
// (above 0), or its start flow where the rise is none.
double ConstantPowerFlow(const EquipRecord& e, double density, double rise);

// The rise of the pump's curve at flow q >= lowFlow and its slope
// (psi/gpm): a data-file pump's cubic, a curve pump's curve, at its speed.
CurveHead PumpCurveRise(const EquipRecord& e, double density, double q);

// The rise the law adds at flow Q (either sign): the curve from the low flow
// up, below it the parabola through the rise at no flow that meets it
// there; a pump running backwards evaluates its curve at |Q|.
double PumpLawRise(const EquipRecord& e, double density, double flow);

}  // namespace kalvo
