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

#include "core/types.h"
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

// --- The pipe laws an INP file names, as the reference solver evaluates
// them: the friction's head h (ft) at a flow q (cfs) in a pipe L ft long of
// D ft bore is R f q^2 (Darcy-Weisbach), R q^1.852 (Hazen-Williams) or
// R q^2 (Chezy-Manning). In gpm and psi, Conduct = Q^2 / dP is then
// Scale / f, Scale Q^(2 - 1.852) and Scale, with Scale from R (RefPipeOf).

// The reference solver's gpm per cfs and gravity (ft/s^2), with which its
// heads are computed.
inline constexpr double kRefGpmPerCfs = 448.831;
inline constexpr double kRefGravity = 32.2;
inline constexpr double kHazenWilliamsExponent = 1.852;
// The friction factor's constants as the reference solver writes them:
// w = q / (nu D) = Re pi / 4 is laminar up to 500 pi, turbulent from
// 1000 pi, and between them on Dunlop's cubic.
inline constexpr double kRefLaminarW = 1.57079632679489661930e+03;     // 500 pi
inline constexpr double kRefTurbulentW = 3.14159265358979323850e+03;   // 1000 pi
inline constexpr double kRefLaminarF = 5.02654824574366918160e+01;     // 16 pi: f = 16 pi / w
inline constexpr double kRefSwameeJain = 4.61841319859066668690e+00;   // 5.74 (pi / 4)^0.9
inline constexpr double kRefLog10Factor = -8.68588963806503655300e-01; // -2 / ln 10
inline constexpr double kRefDunlopB = 3.28895476345399058690e-03;      // 5.74 / 4000^0.9
inline constexpr double kRefDunlopC = -5.14214965799093883760e-03;     // -3.6 / ln 10 x kRefDunlopB
// Below this flow (gpm) a reference law's Conduct is held at its value
// there, as KALVO's own pipe below D5: the laminar and Hazen-Williams
// Conducts vanish with the flow, the square law's chord needs one that
// does not.
inline constexpr double kRefLowFlowGpm = 1E-6;

inline double HazenWilliamsResistance(double lenFt, double c, double dFt) {
  return 4.727 * lenFt / std::pow(c, kHazenWilliamsExponent) / std::pow(dFt, 4.871);
}
inline double ChezyManningResistance(double lenFt, double n, double dFt) {
  const double x = 4.0 * n / (1.49 * std::numbers::pi * (dFt * dFt));
  return x * x * std::pow(dFt / 4.0, -1.333) * lenFt;
}
inline double DarcyWeisbachResistance(double lenFt, double dFt) {
  const double area = std::numbers::pi * (dFt * dFt) / 4.0;
  return lenFt / 2.0 / kRefGravity / dFt / (area * area);
}

// The friction factor at w = q / (nu D) of a pipe of relative roughness e,
// and how it goes with the flow, d ln f / d ln q.
struct FrictionFactor {
  double f, slope;
};
inline FrictionFactor RefFrictionFactor(double w, double e) {
  if (w <= kRefLaminarW) return {kRefLaminarF / w, -1};
  if (w >= kRefTurbulentW) {
    // Swamee and Jain's approximation of Colebrook and White.
    const double y1 = kRefSwameeJain / std::pow(w, 0.9);
    const double y2 = e / 3.7 + y1;
    const double lnY2 = std::log(y2);
    const double y3 = kRefLog10Factor * lnY2;
    return {1.0 / (y3 * y3), 1.8 * y1 / (y2 * lnY2)};
  }
  // Dunlop's cubic in r = w / 500 pi between f = 0.032 at Re 2000 and the
  // turbulent law's value and slope at Re 4000.
  const double y2 = e / 3.7 + kRefDunlopB;
  const double y3 = kRefLog10Factor * std::log(y2);
  const double fa = 1.0 / (y3 * y3);
  const double fb = (2.0 + kRefDunlopC / (y2 * y3)) * fa;
  const double r = w / kRefLaminarW;
  const double x1 = 7.0 * fa - fb;
  const double x2 = 0.128 - 17.0 * fa + 2.5 * fb;
  const double x3 = -0.128 + 13.0 * fa - (fb + fb);
  const double x4 = 0.032 - 3.0 * fa + 0.5 * fb;
  const double f = x1 + r * (x2 + r * (x3 + r * x4));
  return {f, r * (x2 + r * (2.0 * x3 + r * 3.0 * x4)) / f};
}

// A reference law's constants for a run: Scale, the relative roughness and
// the flow (gpm) per unit of w, nu D in gpm.
struct RefPipe {
  PipeLaw law;
  double scale, roughness, wFlow;
};
// The kinematic viscosity (ft^2/s) whose Reynolds number in the reference
// solver's laws is KALVO's for a liquid of viscosity mu (cP) and density
// rho (lb/ft^3).
constexpr double KinematicViscosityFt2s(double mu, double rho) {
  return 48 * mu / (kRefGpmPerCfs * std::numbers::pi * kReynoldsConstant * rho);
}
// Pipe of law, diameter d (in), length len (ft), D3 as KALVO's, LawCoef
// coef, in a liquid of density rho and viscosity mu.
inline RefPipe RefPipeOf(PipeLaw law, double d, double len, double d3, double coef, double rho, double mu) {
  const double dFt = d / units::kInchesPerFoot, psiFt = PsiPerFt(rho);
  switch (law) {
    case PipeLaw::kHazenWilliams:
      return {law, std::pow(kRefGpmPerCfs, kHazenWilliamsExponent) / (psiFt * HazenWilliamsResistance(len, coef, dFt)),
              0, 0};
    case PipeLaw::kChezyManning:
      return {law, kRefGpmPerCfs * kRefGpmPerCfs / (psiFt * ChezyManningResistance(len, coef, dFt)), 0, 0};
    default:
      return {law, kRefGpmPerCfs * kRefGpmPerCfs / (psiFt * DarcyWeisbachResistance(len, dFt)),
              PipeRelativeRoughness(d3), kRefGpmPerCfs * KinematicViscosityFt2s(mu, rho) * dFt};
  }
}
// The friction's Conduct at flow q >= 0 (no lower than kRefLowFlowGpm), and
// d ln Conduct / d ln q into slope.
inline double RefPipeConduct(const RefPipe& p, double q, double& slope) {
  const bool held = q < kRefLowFlowGpm;
  if (held) q = kRefLowFlowGpm;
  double conduct, s;
  switch (p.law) {
    case PipeLaw::kHazenWilliams:
      conduct = p.scale * std::pow(q, 2 - kHazenWilliamsExponent);
      s = 2 - kHazenWilliamsExponent;
      break;
    case PipeLaw::kChezyManning:
      conduct = p.scale;
      s = 0;
      break;
    default: {
      const FrictionFactor f = RefFrictionFactor(q / p.wFlow, p.roughness);
      conduct = p.scale / f.f;
      s = -f.slope;
      break;
    }
  }
  slope = held ? 0 : s;
  return conduct;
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

// --- Pressure-driven demand: a full demand D at p psig above the minimum
// pressure, over a range of dp psi up to the required one, is none at or
// below 0, D at dp and above, D (p / dp)^e between; linearised as its
// secant through the minimum pressure, as an emitter's through 0 psig.
inline double PressureDrivenDemand(double full, double p, double dp, double e) {
  return p <= 0 ? 0 : p >= dp ? full : full * std::pow(p / dp, e);
}
inline double PressureDrivenSecant(double full, double p, double dp, double e) {
  return p > 0 ? PressureDrivenDemand(full, p, dp, e) / p : 0;
}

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
// The least fall from its shutoff head, as a share of it, that a curve
// pump's law is taken at: a millionth, some ten digits above the rounding of
// the shutoff head.
inline constexpr double kLeastPumpFall = 1E-6;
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
