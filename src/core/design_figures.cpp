/*
 * Turns the flows and pressures of a solved network back into checking figures by running each
 * item's flow through its hydraulic law again. The network must already be compiled and solved,
 * since flows, node numbers and pressures are read from it and nothing is written back. The laws
 * work in psi; FtPerPsi converts to feet of the liquid itself, so head figures depend on its
 * density.
 */
#include "core/design_figures.h"

#include <cmath>
#include <numbers>

#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "core/pump_law.h"
#include "core/units.h"

namespace kalvo {

namespace {

// Ft of liquid per psi.
double FtPerPsi(const Network& net) { return law::FtPerPsi(net.Liquid.Density); }

}  // namespace

PipeFigures PipeFiguresOf(const Network& net, int j) {
  const EquipRecord& e = net.Equip[j];
  const double rho = net.Liquid.Density, mu = net.Liquid.Viscosity;
  const double d = e.D1, len = e.D2, flow = net.Item[j].Flow;
  // The law's coefficients as a run sets them.
  double drop, frictionFactor, lowFlow;
  if (e.Law != PipeLaw::kKalvo) {
    // The friction factor of Hazen-Williams and Chezy-Manning pipes is
    // Darcy-Weisbach's for the same friction.
    const law::RefPipe p = law::RefPipeOf(e.Law, d, len, e.D3, e.LawCoef, rho, mu);
    double slope;
    // The law is evaluated at the size of the flow, while LawDrop gets the signed flow, so a
    // reversed flow yields a negative drop.
    const double conduct = law::RefPipeConduct(p, std::fabs(flow), slope);
    drop = law::LawDrop(flow, conduct);
    // Conduct varies as the Darcy-Weisbach scale over the friction factor, so that scale divided
    // by this law's conduct is the equivalent factor.
    frictionFactor = law::RefPipeOf(PipeLaw::kDarcyWeisbach, d, len, e.D3, 0, rho, mu).scale / conduct;
    lowFlow = law::kRefLowFlowGpm;
  } else {
    const double d4 = std::pow(d, 5) / law::PipeLossDivisor(len, rho);
    const double d5 = law::PipeLowFlow(d, mu, rho);
    const double coefA = law::PipeRoughnessTerm(e.D3);
    const double coefB = law::PipeReynoldsTerm(law::ReynoldsPower(law::ReynoldsPerFlow(rho, mu, d)));
    const double q = law::PipeEvalFlow(d5, std::fabs(flow));
    const double lnTerm = law::PipeLogTerm(coefA, coefB, q);
    drop = law::LawDrop(flow, law::PipeConduct(lnTerm, d4));
    frictionFactor = law::DarcyFriction(lnTerm);
    lowFlow = d5;
  }
  // The bore is in inches: 12 in gives 113.1 square inches, or 0.785 square feet.
  const double areaFt2 = std::numbers::pi / 4 * d * d / units::kSquareInchesPerSquareFoot;
  PipeFigures f{};
  f.velocityFtS = flow * units::kCubicFeetPerUsGallon / 60 / areaFt2;
  f.reynoldsNumber = std::fabs(flow) * law::ReynoldsPerFlow(rho, mu, d);
  f.frictionFactor = frictionFactor;
  f.headLossPsiPer100Ft = drop * 100 / len;
  f.headLossFtPer100Ft = f.headLossPsiPer100Ft * FtPerPsi(net);
  f.lowFlowRange = lowFlow > std::fabs(flow);
  const double m = HasMinorLoss(e) ? law::MinorLossCoefficient(MinorLossK(e, d), d, rho) : 0;
  // Squaring as flow times its size keeps the sign: -20 gpm gives -400 m.
  f.minorLossPsi = flow * std::fabs(flow) * m;
  f.minorLossFt = f.minorLossPsi * FtPerPsi(net);
  return f;
}

ValveFigures ValveFiguresOf(const Network& net, int j) {
  const double drop = law::LawDrop(net.Item[j].Flow, law::ValveConduct(net.Equip[j].D1, net.Liquid.Density));
  return {drop, drop * FtPerPsi(net)};
}

PumpFigures PumpFiguresOf(const Network& net, int j) {
  const EquipRecord& e = net.Equip[j];
  // A pump the run closed (or closed by its status) carries nothing and adds
  // nothing.
  const bool closed = ClosedInSolution(net, j);
  // Zero flow and rise also make head, power and rated fraction 0, while the NPSH figures are
  // still worked out, at no flow.
  const double flow = closed ? 0 : net.Item[j].Flow;
  const double rise = closed ? 0 : PumpLawRise(e, net.Liquid.Density, flow);
  PumpFigures f{};
  f.headFt = rise * FtPerPsi(net);
  f.powerHp = flow * rise * units::kHpPerGpmPsi;
  // Rated flow scales with speed: 25 gpm at speed 0.5 with D5 of 100 is 0.5 of rated.
  f.fractionOfRatedFlow = e.EType == kPump ? flow / (e.Pump->speed * e.D5) : 0;
  const double efficiency = EfficiencyAt(*e.Pump, std::fabs(flow));
  // An efficiency of 0 stands for none given and must not reach the division below.
  f.hasBrake = efficiency > 0;
  f.brakeHp = f.hasBrake ? f.powerHp / efficiency : 0;
  const double suctionPsia = NodeGaugePressure(net, SlotOrZero(net, net.Comp.UpNodeNo[j])) + units::kAtmospherePsi;
  f.npshAvailableFt = (suctionPsia - net.Liquid.VaporPsia) * FtPerPsi(net);
  f.hasNpsh = e.Pump->npshFt != 0 || !e.Pump->npshCurve.empty();
  f.npshRequiredFt = NpshRequiredAt(*e.Pump, std::fabs(flow));
  return f;
}

NodeFigures NodeFiguresOf(const Network& net, int n) {
  const double gauge = NodeGaugePressure(net, n);
  return {net.Node[n].NodeElev + gauge * FtPerPsi(net), gauge + units::kAtmospherePsi};
}

}  // namespace kalvo
