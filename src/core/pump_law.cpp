#include "core/pump_law.h"

#include <cmath>

#include "core/equipment_types.h"
#include "core/flow_formulas.h"

namespace kalvo {

PumpStart PumpStartOf(const EquipRecord& e, double density) {
  const double speed = e.Pump->speed;
  PumpStart start;
  if (e.EType == kPump) {
    // At speed n the affinity laws give the rise n^2 H(q / n): its rise at
    // no flow n^2 P0, its rated flow n R.
    start.rise = speed * speed * e.D1;
    start.lowFlow = law::kPumpLowFlowFraction * speed * e.D5;
    start.startFlow = speed * e.D5;
    return start;
  }
  const CurveLaw curve = CurveLawOf(e.Pump->head, e.Pump->powerHp, density);
  start.startFlow = speed * curve.designFlow;
  if (curve.form == CurveForm::kConstantPower) {
    // No rise at no flow: the law takes twice the rise at the flow where
    // the power would lift kConstantPowerMostHeadFt, far above any working
    // head, and holds the power's law from there up.
    start.lowFlow = speed * speed * speed * curve.k / law::kConstantPowerMostHeadFt;
    start.rise = 2 * PumpCurveRise(e, density, start.lowFlow).head;
  } else {
    start.lowFlow = law::kCurvePumpLowFlowFraction * speed * curve.designFlow;
    start.rise = speed * speed * curve.shutoff * law::PsiPerFt(density);
    // A steep power law (a large c) is so flat near no flow that its fall
    // from the shutoff head at that low flow can round away, leaving the
    // law no drop to divide by: its low flow is raised to where the fall is
    // kLeastPumpFall of the shutoff head, s^2 a + b s^2 (q / s)^c.
    if (curve.form == CurveForm::kPower && curve.b < 0 && curve.shutoff > 0 && speed > 0) {
      const double least = law::kLeastPumpFall * curve.shutoff;
      if (-curve.b * std::pow(start.lowFlow / speed, curve.c) < least)
        // (least / -b)^(1/c), by logarithms: the ratio alone may overflow.
        start.lowFlow = speed * std::exp((std::log(least) - std::log(-curve.b)) / curve.c);
    }
  }
  return start;
}

bool RiseFollowsFlow(const EquipRecord& e) { return e.EType == kCurvePump && e.Pump->head.empty(); }

double ConstantPowerFlow(const EquipRecord& e, double density, double rise) {
  if (!(rise > 0)) return PumpStartOf(e, density).startFlow;
  const double s = e.Pump->speed;
  const CurveLaw curve = CurveLawOf(e.Pump->head, e.Pump->powerHp, density);
  return s * s * s * curve.k / (rise * law::FtPerPsi(density));
}

CurveHead PumpCurveRise(const EquipRecord& e, double density, double q) {
  const double speed = e.Pump->speed;
  if (e.EType == kPump) {
    // The cubic at speed n: n^2 P0 + a n q + b q^2 + c q^3 / n.
    const law::PumpCubic k = law::PumpCubicOf(e.D1, e.D2, e.D3, e.D4, e.D5);
    const law::PumpCubic at{k.a * speed, k.b, k.c / speed};
    return {law::PumpHead(speed * speed * e.D1, at, q), at.a + q * (2 * at.b + 3 * at.c * q)};
  }
  const CurveLaw curve = CurveLawOf(e.Pump->head, e.Pump->powerHp, density);
  const CurveHead h = CurveHeadAt(curve, e.Pump->head, speed, q);
  const double psiPerFt = law::PsiPerFt(density);
  return {h.head * psiPerFt, h.slope * psiPerFt};
}

double PumpLawRise(const EquipRecord& e, double density, double flow) {
  const PumpStart start = PumpStartOf(e, density);
  const double q = std::fabs(flow) < start.lowFlow ? start.lowFlow : std::fabs(flow);
  const double h = PumpCurveRise(e, density, q).head;
  return start.rise - flow * std::fabs(flow) * std::fabs(start.rise - h) / (q * q);
}

}  // namespace kalvo
