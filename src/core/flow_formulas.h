// The flow laws of pipes, valves and pumps as pure formulas, with their
// constants: the one definition that the solver's iteration and one-pass
// laws, the export to other formats and the design figures all evaluate.
// Units are the laws' own: flow in gpm, pressure in psi, diameter in inches,
// length in ft, density in lb/ft^3, viscosity in centipoise.
//
// Each function is one expression, written in the order of operations that
// the solver's results depend on; inline, so that a law evaluated over every
// item of an iteration costs no call.
#pragma once

#include <cmath>
#include <numbers>

#include "core/units.h"

namespace kalvo::law {

// --- Pipe: dP = Q^2 / Conduct, Conduct = ln(CoefB / q^kReExponent + CoefA)^2 x D4.

// Initial flow per square inch of diameter (about 10 ft/s).
inline constexpr double kPipeStartFlowPerIn2 = 24.4;
// dP = kPipeLossConstant x L x rho x Q^2 / (d^5 x ln(...)^2).
inline constexpr double kPipeLossConstant = 0.000286;
// Re = kReynoldsConstant x Q x rho / (d x mu).
inline constexpr double kReynoldsConstant = 50.6;
// D5 = kLowFlowConstant x d x mu / rho: the flow at Re = 50.6 x 98.8.
inline constexpr double kLowFlowConstant = 98.8;
// Exponent of the Reynolds number in the friction factor (not 0.9).
inline constexpr double kReExponent = 0.9000001;
// The friction factor's constants: ln(e / 3.7 + 5.74 / Re^0.9000001).
inline constexpr double kRoughnessDivisor = 3.7;
inline constexpr double kReynoldsTermConstant = 5.74;
// D3 is the absolute roughness in ft over the diameter in inches: 12 x D3
// is the true relative roughness.
inline constexpr double kRoughnessInPerFt = 12;
// The pressure of one foot of a liquid of density (lb/ft^3), psi, and the
// feet of it one psi holds.
constexpr double PsiPerFt(double density) { return density / units::kSquareInchesPerSquareFoot; }
constexpr double FtPerPsi(double density) { return units::kSquareInchesPerSquareFoot / density; }

inline double PipeStartFlow(double d) { return kPipeStartFlowPerIn2 * d * d; }
// D4 = d^5 / PipeLossDivisor(L, rho).
inline double PipeLossDivisor(double len, double rho) { return len * kPipeLossConstant * rho; }
// D5, the flow below which the friction is that of D5.
inline double PipeLowFlow(double d, double mu, double rho) { return d * kLowFlowConstant * mu / rho; }
// The relative roughness (dimensionless) of the stored D3.
inline double PipeRelativeRoughness(double d3) { return kRoughnessInPerFt * d3; }
// CoefA: the roughness term of the friction factor.
inline double PipeRoughnessTerm(double d3) { return PipeRelativeRoughness(d3) / kRoughnessDivisor; }
// The Reynolds number per gpm: Re = q x ReynoldsPerFlow(rho, mu, d).
inline double ReynoldsPerFlow(double rho, double mu, double d) { return rho * kReynoldsConstant / (mu * d); }
// CoefB from ReynoldsPerFlow(...)^kReExponent.
inline double PipeReynoldsTerm(double rePower) { return kReynoldsTermConstant / rePower; }
inline double ReynoldsPower(double x) { return std::pow(x, kReExponent); }
// The flow the friction is evaluated at: D5 below it.
inline double PipeEvalFlow(double d5, double flow) { return d5 > flow ? d5 : flow; }
// The friction's log term from CoefB / q^kReExponent + CoefA.
inline double PipeFrictionArgument(double coefB, double qPower, double coefA) { return coefB / qPower + coefA; }
inline double PipeLogTerm(double coefA, double coefB, double q) {
  return std::log(PipeFrictionArgument(coefB, ReynoldsPower(q), coefA));
}
inline double PipeConduct(double lnTerm, double d4) { return lnTerm * lnTerm * d4; }
// The Darcy friction factor of the log term: 0.25 / log10(...)^2, that is
// (ln 10)^2 / 4 / ln(...)^2.
inline double DarcyFriction(double lnTerm) {
  return std::numbers::ln10 * std::numbers::ln10 / 4 / (lnTerm * lnTerm);
}

// --- Minor loss: dP = M Q^2, M the drop of K velocity heads per gpm^2 in a
// bore of d inches: K rho v^2 / (2 g) over 144 in^2/ft^2, v = Q / area. A
// pipe's Conduct with it is that of the friction and M in series.

// Standard gravity, ft/s^2.
inline constexpr double kGravityFtS2 = units::kStandardGravity / units::kMetresPerFoot;
inline double MinorLossCoefficient(double k, double d, double rho) {
  const double areaFt2 = std::numbers::pi / 4 * d * d / units::kSquareInchesPerSquareFoot;
  const double ft3sPerGpm = units::kCubicFeetPerUsGallon / 60;
  const double perFlow = ft3sPerGpm / areaFt2;
  return k * rho / units::kSquareInchesPerSquareFoot * perFlow * perFlow / (2 * kGravityFtS2);
}
// Conduct of the friction's Conduct in series with a minor loss M; the
// friction's own where M is 0.
inline double WithMinorLoss(double conduct, double m) { return m == 0 ? conduct : conduct / (1 + m * conduct); }

// --- Inlet/outlet: the gauge pressure at its node of a tank's level above
// the node with a pressure on its surface, or of a reservoir's surface head.
inline double TankPressurePsig(double levelFt, double surfacePsig, double rho) {
  return levelFt * PsiPerFt(rho) + surfacePsig;
}
inline double ReservoirPressurePsig(double headFt, double nodeElevFt, double rho) {
  return (headFt - nodeElevFt) * PsiPerFt(rho);
}

// --- Emitter: Q = K p^n gpm at a gauge pressure p psig, none at or below 0;
// linearised as its secant through 0 psig, Q = (K p^(n-1)) p.
inline double EmitterFlow(double k, double n, double psig) { return psig > 0 ? k * std::pow(psig, n) : 0; }
inline double EmitterSecant(double k, double n, double psig) { return psig > 0 ? k * std::pow(psig, n - 1) : 0; }

// --- Valve: dP = (rho / 62.4) (Q / Cv)^2, Conduct fixed for a run.

// The density the specific gravity of a Cv is taken against, lb/ft^3.
inline constexpr double kValveReferenceDensity = 62.4;
inline double ValveConduct(double cv, double rho) { return kValveReferenceDensity * cv * cv / rho; }

// --- Pump: the cubic H(Q) = P0 + a Q + b Q^2 + c Q^3 through P0, P50, P100
// and P150 at 0, R/2, R and 1.5 R, with the decimal constants as given (the
// curve passes through the points to about five digits); a pump is P0 in
// series with a resistance that drops P0 - H(q), q no lower than 0.1 R.

struct PumpCubic {
  double a, b, c;
};
inline PumpCubic PumpCubicOf(double p0, double p50, double p100, double p150, double r) {
  return {(-3.66666 * p0 + 6 * p50 - 3 * p100 + 0.666666 * p150) / r,
          (4 * p0 - 10 * p50 + 8 * p100 - 2 * p150) / (r * r),
          (-1.33333 * p0 + 4 * p50 - 4 * p100 + 1.33333 * p150) / (r * r * r)};
}
// The lowest fraction of the rated flow the curve is evaluated at.
inline constexpr double kPumpLowFlowFraction = 0.1;
inline double PumpEvalFlow(double q, double r) { return kPumpLowFlowFraction * r > q ? kPumpLowFlowFraction * r : q; }
inline double PumpHead(double p0, const PumpCubic& k, double q) {
  return (q * k.a + p0) + q * k.b * q + q * k.c * q * q;
}
// A curve pump's law is held below this fraction of its design flow; a
// constant power pump's below the flow at which it would lift this head.
inline constexpr double kCurvePumpLowFlowFraction = 0.01;
inline constexpr double kConstantPowerMostHeadFt = 1E5;
inline double PumpConduct(double q, double drop) { return std::fabs(q * q / drop); }
// The pressure the pump adds at flow Q: P0 less the resistance's drop at Q,
// the drop taken in the direction of the flow (a pump running backwards
// evaluates its curve at |Q|).
inline double PumpRise(double p0, const PumpCubic& k, double r, double flow) {
  const double q = PumpEvalFlow(std::fabs(flow), r);
  const double h = PumpHead(p0, k, q);
  return p0 - flow * std::fabs(flow) * std::fabs(p0 - h) / (q * q);
}

// --- Every law: the drop at flow Q of the resistance Q^2 = Conduct x dP,
// in the direction of the flow.
inline double LawDrop(double flow, double conduct) { return flow * std::fabs(flow) / conduct; }

}  // namespace kalvo::law
