// The reference solver's units and the constants by which its laws and
// KALVO's are mapped onto each other, both ways (the derivations are in
// inp_writer.cpp): the one home of these figures for the INP writer and the
// INP conversion.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "core/flow_formulas.h"
#include "core/units.h"
#include "exchange/inp_model.h"

namespace kalvo {

// The reference solver's own constants (its gpm per cfs and its gravity),
// not the exact ones: its heads are computed with these.
inline constexpr double kInpGpmPerCfs = law::kRefGpmPerCfs;
inline constexpr double kInpGravity = law::kRefGravity;  // ft/s^2
inline constexpr double kInpFtPerM = 1 / 0.3048;
inline constexpr double kInpInPerMm = 1 / 25.4;
// The flow units per cfs, by InpFlowUnits (the reference solver's factors).
inline constexpr std::array<double, 11> kInpFlowPerCfs = {1.0,    448.831, 0.64632, 0.5382, 1.9837,  28.317,
                                                          1699.0, 2.4466,  101.94,  2446.6, 0.028317};
// gpm per unit of the file's flow.
constexpr double GpmPerInpFlow(InpFlowUnits u) { return kInpGpmPerCfs / kInpFlowPerCfs[static_cast<int>(u)]; }

// The reference solver's throttle control valve: h = 0.02517 K q^2 / D^4
// (D ft, q cfs).
inline constexpr double kInpTcvConstant = 0.02517;
// The reference solver's kPa and bar per psi, for its pressure settings.
inline constexpr double kInpKpaPerPsi = 6.895, kInpBarPerPsi = 0.068948;
// Its constant power pump: a head of 8.814 P / q ft (P hp, q cfs); kW per hp.
inline constexpr double kInpFtCfsPerHp = 8.814;
inline constexpr double kInpKwPerHp = 0.7457;

// EPANET's Darcy-Weisbach length of a KALVO pipe 1 ft long: the same loss
// with KALVO's rounded loss constant.
inline const double kInpPipeLengthFactor =
    units::kSquareInchesPerSquareFoot * law::kPipeLossConstant * 4 / (std::numbers::ln10 * std::numbers::ln10) *
    kInpGpmPerCfs * kInpGpmPerCfs * kInpGravity * std::numbers::pi * std::numbers::pi / 8 /
    std::pow(units::kInchesPerFoot, 5);

// The kinematic viscosity (ft^2/s) that gives EPANET's pipes the Reynolds
// number KALVO's give a liquid of viscosity mu (cP) and density rho
// (lb/ft^3), and back.
constexpr double InpViscosityFt2s(double mu, double rho) {
  return law::KinematicViscosityFt2s(mu, rho);
}
constexpr double KalvoViscosityCp(double nuFt2s, double rho) {
  return nuFt2s * kInpGpmPerCfs * std::numbers::pi * law::kReynoldsConstant * rho / 48;
}

}  // namespace kalvo
