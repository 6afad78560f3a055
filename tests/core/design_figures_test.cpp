// Each design figure against a hand calculation from the law's definition:
// pipe dP = 0.000286 L rho Q^2 / (d^5 ln(e/3.7 + 5.74/Re^0.9000001)^2) with
// Re = 50.6 Q rho / (d mu) and the friction held at Re of D5 below it;
// valve dP = (rho/62.4)(Q/Cv)^2; pump rise H(Q), the cubic through its four
// points; a node's head is its elevation plus its pressure head.
#include "core/design_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace kalvo {
namespace {

constexpr double kRho = 62.37, kMu = 1.12;

std::unique_ptr<Network> OneItem(Int16 type, double d1, double d2, double d3, double d4, double d5, double flow) {
  auto net = std::make_unique<Network>();
  net->Liquid.Density = kRho;
  net->Liquid.Viscosity = kMu;
  net->NumEquip = 1;
  net->Equip[1] = {"X", type, "A", "B", d1, d2, d3, d4, d5};
  net->Item[1].Flow = flow;
  return net;
}

void ExpectClose(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected)) << what;
}

TEST(DesignFigures, PipeFromTheDarcyLaw) {
  const double d = 4, len = 250, d3 = 0.0000375;
  for (const double q : {300.0, -300.0}) {
    // D4 and D5 hold nothing of a run: the figures depend on the data only.
    const auto net = OneItem(kPipe, d, len, d3, 0, 0, q);
    const PipeFigures f = PipeFiguresOf(*net, 1);
    // 300 gal/min x 231 in^3/gal / 60 s/min over pi d^2 / 4 in^2, in ft/s.
    ExpectClose(f.velocityFtS, q * 231 / 60 / (std::numbers::pi * d * d / 4) / 12, "velocity");
    const double re = 50.6 * 300 * kRho / (d * kMu);
    ExpectClose(f.reynoldsNumber, re, "Reynolds number");
    const double x = 12 * d3 / 3.7 + 5.74 / std::pow(re, 0.9000001);
    ExpectClose(f.frictionFactor, 0.25 / (std::log10(x) * std::log10(x)), "Darcy friction factor");
    const double dp = 0.000286 * len * kRho * q * q / (std::pow(d, 5) * std::log(x) * std::log(x));
    ExpectClose(f.headLossPsiPer100Ft, std::copysign(dp, q) / len * 100, "psi per 100 ft");
    ExpectClose(f.headLossFtPer100Ft, std::copysign(dp, q) / len * 100 * 144 / kRho, "ft per 100 ft");
    // The same loss from the friction factor: dP = 0.00021577 f L rho Q^2 / d^5.
    EXPECT_NEAR(std::fabs(f.headLossPsiPer100Ft), 0.00021577 * f.frictionFactor * 100 * kRho * q * q / std::pow(d, 5),
                1e-5 * dp);
    EXPECT_FALSE(f.lowFlowRange);
  }
}

TEST(DesignFigures, PipeInItsLowFlowRangeHoldsTheFrictionOfD5) {
  const double d = 4, len = 100, d3 = 0.0000375, q = 5;
  const auto net = OneItem(kPipe, d, len, d3, 0, 0, q);
  const PipeFigures f = PipeFiguresOf(*net, 1);
  const double d5 = d * 98.8 * kMu / kRho;  // 7.097 gpm
  ASSERT_LT(q, d5);
  EXPECT_TRUE(f.lowFlowRange);
  ExpectClose(f.reynoldsNumber, 50.6 * q * kRho / (d * kMu), "Reynolds number of the flow itself");
  const double x = 12 * d3 / 3.7 + 5.74 / std::pow(50.6 * 98.8, 0.9000001);  // at Re 4999.28
  EXPECT_NEAR(f.frictionFactor, 0.25 / (std::log10(x) * std::log10(x)), 1e-12);
  const double dp = 0.000286 * len * kRho * q * q / (std::pow(d, 5) * std::log(x) * std::log(x));
  EXPECT_NEAR(f.headLossPsiPer100Ft, dp, 1e-12 * dp);
}

TEST(DesignFigures, ValveFromItsCv) {
  const double cv = 50, q = 120;
  const auto net = OneItem(kValve, cv, 0, 0, 0, 0, q);
  const ValveFigures f = ValveFiguresOf(*net, 1);
  const double dp = kRho / 62.4 * (q / cv) * (q / cv);
  ExpectClose(f.headLossPsi, dp, "psi");
  ExpectClose(f.headLossFt, 144 / 62.4 * (q / cv) * (q / cv), "ft of liquid");
}

TEST(DesignFigures, PumpFromItsCurve) {
  const double p0 = 100, p50 = 95, p100 = 80, p150 = 55, r = 200;
  const double a = (-3.66666 * p0 + 6 * p50 - 3 * p100 + 0.666666 * p150) / r;
  const double b = (4 * p0 - 10 * p50 + 8 * p100 - 2 * p150) / (r * r);
  const double c = (-1.33333 * p0 + 4 * p50 - 4 * p100 + 1.33333 * p150) / (r * r * r);
  auto head = [&](double q) { return p0 + a * q + b * q * q + c * q * q * q; };
  {
    const auto net = OneItem(kPump, p0, p50, p100, p150, r, 150);
    const PumpFigures f = PumpFiguresOf(*net, 1);
    const double rise = head(150);
    EXPECT_NEAR(rise, 88.7505, 1e-4);
    ExpectClose(f.headFt, rise * 144 / kRho, "head");
    // hp = Q ft^3/s x dP lbf/ft^2 / 550 = Q x 231/1728/60 x 144 dP / 550.
    ExpectClose(f.powerHp, 150 * 231.0 / 1728 / 60 * 144 * rise / 550, "hydraulic power");
    ExpectClose(f.fractionOfRatedFlow, 0.75, "fraction of rated flow");
  }
  {
    // Below 0.1 R the resistance is that of 0.1 R: P0 - Q^2 (P0 - H(20)) / 20^2.
    const auto net = OneItem(kPump, p0, p50, p100, p150, r, 10);
    const double rise = p0 - 10.0 * 10 * (p0 - head(20)) / (20 * 20);
    ExpectClose(PumpFiguresOf(*net, 1).headFt, rise * 144 / kRho, "head below 0.1 R");
  }
}

TEST(DesignFigures, NodeHeadAndAbsolutePressure) {
  auto net = std::make_unique<Network>();
  net->Liquid.Density = kRho;
  net->Comp.NumCompNodes = 1;
  net->Node[1].NodeElev = 30;
  net->Sol.DatumElev = 10;
  net->Sol.PsiPerFt = kRho / 144;
  net->Sol.NodePress[1] = 50 + kRho / 144 * (30 - 10);  // 50 psig at 30 ft
  const NodeFigures f = NodeFiguresOf(*net, 1);
  ExpectClose(f.headFt, 30 + 50 * 144 / kRho, "head");
  ExpectClose(f.pressurePsia, 64.696, "absolute pressure");
}

}  // namespace
}  // namespace kalvo
