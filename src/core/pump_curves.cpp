#include "core/pump_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/units.h"

namespace kalvo {

namespace {

// The reference solver's smallest difference of its power law's points.
constexpr double kTiny = 1E-6;
// Its shut-off head of a one-point curve, times the design head.
constexpr double kOnePointShutoff = 1.33334;
// Its largest exponent of a power law.
constexpr double kMostExponent = 20;
constexpr double kSecondsPerMinute = 60;
// The reference solver starts a constant power pump at 1 cfs (its gpm per
// cfs).
constexpr double kConstantPowerStartGpm = 448.831;

// The power law through shut-off head h0, design point (q1, h1) and (q2, h2),
// as the reference solver fits it; false where it fits none.
bool PowerLaw(double h0, double h1, double h2, double q1, double q2, CurveLaw& law) {
  if (h0 < kTiny || h0 - h1 < kTiny || h1 - h2 < kTiny || q1 < kTiny || q2 - q1 < kTiny) return false;
  law.form = CurveForm::kPower;
  law.a = h0;
  law.c = std::log((h0 - h2) / (h0 - h1)) / std::log(q2 / q1);
  if (!(law.c > 0 && law.c <= kMostExponent)) return false;
  law.b = -(h0 - h1) / std::pow(q1, law.c);
  if (!(law.b < 0) || !std::isfinite(law.b)) return false;
  law.shutoff = h0;
  law.designFlow = q1;
  return true;
}

// Whether a curve is read as a power law (one point, or three from no flow).
bool PowerShaped(const Curve& head) { return head.size() == 1 || (head.size() == 3 && head[0].flow == 0); }

bool PowerLawOf(const Curve& head, CurveLaw& law) {
  if (head.size() == 1) {
    const double q1 = head[0].flow, h1 = head[0].value;
    return PowerLaw(kOnePointShutoff * h1, h1, 0, q1, 2 * q1, law);
  }
  return PowerLaw(head[0].value, head[1].value, head[2].value, head[1].flow, head[2].flow, law);
}

// The piece of a linear curve that q falls in (the first or last beyond
// the ends): its first point's index.
std::size_t PieceAt(const Curve& curve, double q) {
  std::size_t k2 = 0;
  while (k2 < curve.size() && curve[k2].flow < q) ++k2;
  if (k2 == 0) k2 = 1;
  else if (k2 == curve.size()) --k2;
  return k2 - 1;
}

}  // namespace

double HeadFlowPerHp(double density) {
  return units::kFootPoundsPerSecondPerHp * kSecondsPerMinute / (density * units::kCubicFeetPerUsGallon);
}

std::string CurveFault(const Curve& head) {
  if (head.empty()) return "has no points";
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (!std::isfinite(head[i].flow) || !std::isfinite(head[i].value)) return "has a point that is not finite";
    if (head[i].flow < 0) return "has a negative flow";
    if (i > 0 && !(head[i].flow > head[i - 1].flow)) return "has flows that do not rise";
    if (i > 0 && !(head[i].value < head[i - 1].value)) return "has heads that do not fall";
  }
  if (PowerShaped(head)) {
    CurveLaw law;
    if (!PowerLawOf(head, law)) {
      return head.size() == 1 ? "has one point whose flow and head are not both above 1E-6"
                              : "gives no power law (a head at no flow above 0, falling to the others)";
    }
  } else if (head.size() < 2) {
    return "has too few points";
  }
  return "";
}

std::string LossCurveFault(const Curve& loss) {
  if (loss.size() < 2) return "has too few points (two at least)";
  for (std::size_t i = 0; i < loss.size(); ++i) {
    if (!std::isfinite(loss[i].flow) || !std::isfinite(loss[i].value)) return "has a point that is not finite";
    if (loss[i].flow < 0) return "has a negative flow";
    if (loss[i].value < 0) return "has a negative loss";
    if (i > 0 && !(loss[i].flow > loss[i - 1].flow)) return "has flows that do not rise";
    if (i > 0 && !(loss[i].value > loss[i - 1].value)) return "has losses that do not rise";
  }
  if (LossLineAt(loss, 0).h0 < 0) return "gives a loss below 0 at flows below its first";
  return "";
}

CurveLine LossLineAt(const Curve& loss, double q) {
  // No line: a law of it fails, naming the curve.
  if (loss.size() < 2) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  std::size_t k2 = 0;
  while (k2 < loss.size() && loss[k2].flow < q) ++k2;
  if (k2 == 0) k2 = 1;
  else if (k2 == loss.size()) --k2;
  const CurvePoint& a = loss[k2 - 1];
  const CurvePoint& b = loss[k2];
  const double slope = (b.value - a.value) / (b.flow - a.flow);
  return {a.value - slope * a.flow, slope};
}

CurveLaw CurveLawOf(const Curve& head, double powerHp, double density) {
  CurveLaw law;
  if (head.empty()) {
    law.form = CurveForm::kConstantPower;
    law.k = powerHp * HeadFlowPerHp(density);
    law.c = -1;
    law.designFlow = kConstantPowerStartGpm;
    return law;
  }
  if (PowerShaped(head) && PowerLawOf(head, law)) return law;
  law.form = CurveForm::kLinear;
  const double r = (head[1].value - head[0].value) / (head[1].flow - head[0].flow);
  law.shutoff = head[0].value - r * head[0].flow;
  law.designFlow = (head.front().flow + head.back().flow) / 2;
  return law;
}

CurveHead CurveHeadAt(const CurveLaw& law, const Curve& head, double s, double q) {
  switch (law.form) {
    case CurveForm::kPower: {
      // s^2 (a + b (q/s)^c) = s^2 a + b s^(2-c) q^c.
      const double bs = law.b * std::pow(s, 2 - law.c);
      const double qc = std::pow(q, law.c);
      return {s * s * law.a + bs * qc, q > 0 ? law.c * bs * qc / q : 0};
    }
    case CurveForm::kConstantPower: {
      const double k = s * s * s * law.k;
      return {k / q, -k / (q * q)};
    }
    case CurveForm::kLinear: break;
  }
  const std::size_t i = PieceAt(head, q / s);
  const double r = (head[i + 1].value - head[i].value) / (head[i + 1].flow - head[i].flow);
  const double h0 = head[i].value - r * head[i].flow;
  return {s * s * h0 + s * r * q, s * r};
}

double CurveValueAt(const Curve& curve, double q) {
  if (curve.empty()) return 0;
  if (q <= curve.front().flow) return curve.front().value;
  if (q >= curve.back().flow) return curve.back().value;
  const std::size_t i = PieceAt(curve, q);
  const CurvePoint& a = curve[i];
  const CurvePoint& b = curve[i + 1];
  return a.value + (b.value - a.value) * (q - a.flow) / (b.flow - a.flow);
}

double EfficiencyAt(const PumpData& p, double q) {
  const double s = p.speed > 0 ? p.speed : 1;
  return p.efficiencyCurve.empty() ? p.efficiency : CurveValueAt(p.efficiencyCurve, q / s);
}

double NpshRequiredAt(const PumpData& p, double q) {
  const double s = p.speed > 0 ? p.speed : 1;
  return p.npshCurve.empty() ? p.npshFt : s * s * CurveValueAt(p.npshCurve, q / s);
}

}  // namespace kalvo
