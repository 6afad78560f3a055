// The pump laws by their curves against the reference solver's own fitting
// (its one-point and three-point power laws, its pieces of a linear curve,
// its constant power), the affinity laws at a speed, and the curves it
// refuses.
#include "core/pump_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/equipment_types.h"
#include "core/pump_law.h"

namespace kalvo {
namespace {

constexpr double kWater = 62.4;

// One point (q1, h1): the power law through 1.33334 h1 at no flow, h1 at q1
// and no head at 2 q1, written out as the reference solver computes it.
TEST(PumpCurves, OnePointIsTheReferencePowerLaw) {
  const Curve c{{500, 150}};
  const CurveLaw law = CurveLawOf(c, 0, kWater);
  const double h0 = 1.33334 * 150, n = std::log(h0 / (h0 - 150)) / std::log(2.0);
  EXPECT_EQ(law.form, CurveForm::kPower);
  EXPECT_DOUBLE_EQ(law.a, h0);
  EXPECT_DOUBLE_EQ(law.c, n);
  EXPECT_DOUBLE_EQ(law.b, -(h0 - 150) / std::pow(500, n));
  EXPECT_DOUBLE_EQ(law.designFlow, 500);
  EXPECT_NEAR(CurveHeadAt(law, c, 1, 500).head, 150, 1E-9);
  EXPECT_NEAR(CurveHeadAt(law, c, 1, 1000).head, 0, 1E-9);
  EXPECT_DOUBLE_EQ(CurveHeadAt(law, c, 1, 0).head, h0);
}

// Three points from no flow: through all three; three points from a flow
// above 0, and two or four points, are linear between their points and
// along the end pieces beyond them, their shut-off where the first piece
// meets no flow.
TEST(PumpCurves, ThreePointsFromNoFlowElseLinear) {
  const Curve power{{0, 200}, {400, 160}, {800, 60}};
  const CurveLaw p = CurveLawOf(power, 0, kWater);
  EXPECT_EQ(p.form, CurveForm::kPower);
  for (const CurvePoint& pt : power) EXPECT_NEAR(CurveHeadAt(p, power, 1, pt.flow).head, pt.value, 1E-9);
  struct Case {
    Curve curve;
    double q, head, slope, shutoff;
  } cases[] = {
      {{{100, 190}, {400, 160}, {800, 60}}, 250, 175, -0.1, 200},
      {{{100, 190}, {400, 160}, {800, 60}}, 900, 35, -0.25, 200},   // beyond the last point
      {{{100, 190}, {400, 160}, {800, 60}}, 50, 195, -0.1, 200},    // before the first
      {{{0, 100}, {1000, 50}}, 600, 70, -0.05, 100},
      {{{0, 100}, {200, 98}, {500, 90}, {900, 40}}, 700, 65, -0.125, 100},
  };
  for (const Case& c : cases) {
    const CurveLaw law = CurveLawOf(c.curve, 0, kWater);
    EXPECT_EQ(law.form, CurveForm::kLinear);
    const CurveHead h = CurveHeadAt(law, c.curve, 1, c.q);
    EXPECT_NEAR(h.head, c.head, 1E-9) << c.q;
    EXPECT_NEAR(h.slope, c.slope, 1E-12) << c.q;
    EXPECT_NEAR(law.shutoff, c.shutoff, 1E-9);
  }
}

// At speed s every form gives s^2 H(q / s), its slope s H'(q / s); a
// constant power's head s^3 k / q.
TEST(PumpCurves, AffinityLawsAtASpeed) {
  const std::vector<Curve> curves = {{{500, 150}}, {{0, 200}, {400, 160}, {800, 60}}, {{100, 190}, {400, 160}, {800, 60}}};
  for (const Curve& c : curves) {
    const CurveLaw law = CurveLawOf(c, 0, kWater);
    for (double s : {0.6, 0.85, 1.2}) {
      for (double q : {50.0, 300.0, 700.0}) {
        const CurveHead at = CurveHeadAt(law, c, s, q), one = CurveHeadAt(law, c, 1, q / s);
        EXPECT_NEAR(at.head, s * s * one.head, 1E-9 * std::fabs(one.head)) << s << " " << q;
        EXPECT_NEAR(at.slope, s * one.slope, 1E-9 * std::fabs(one.slope)) << s << " " << q;
      }
    }
  }
  // 10 hp lifting water: head times gpm is 10 x 3956 ft gpm (550 ft lbf/s
  // per hp over 62.4 lb/ft^3 of 7.4805 gal/ft^3 a minute).
  const CurveLaw power = CurveLawOf({}, 10, kWater);
  EXPECT_EQ(power.form, CurveForm::kConstantPower);
  EXPECT_NEAR(CurveHeadAt(power, {}, 1, 200).head * 200, 39561, 1);
  EXPECT_NEAR(CurveHeadAt(power, {}, 0.5, 200).head, CurveHeadAt(power, {}, 1, 200).head / 8, 1E-9);
}

TEST(PumpCurves, CurvesThatMakeNoPumpAreRefusedByTheirFault) {
  struct Case {
    Curve curve;
    std::string fault;
  } cases[] = {
      {{}, "has no points"},
      {{{100, 90}, {100, 80}}, "has flows that do not rise"},
      {{{200, 90}, {100, 80}}, "has flows that do not rise"},
      {{{100, 90}, {200, 95}}, "has heads that do not fall"},
      {{{0, 100}, {100, 100}, {200, 50}}, "has heads that do not fall"},
      {{{-10, 100}, {100, 50}}, "has a negative flow"},
      {{{0, 100}}, "has one point whose flow and head are not both above 1E-6"},
      {{{100, -5}}, "has one point whose flow and head are not both above 1E-6"},
      {{{100, NAN}, {200, 5}}, "has a point that is not finite"},
      {{{0, 1E-7}, {100, -1}, {200, -2}}, "gives no power law (a head at no flow above 0, falling to the others)"},
  };
  for (const Case& c : cases) EXPECT_EQ(CurveFault(c.curve), c.fault);
  EXPECT_EQ(CurveFault({{0, 200}, {400, 160}, {800, 60}}), "");
  EXPECT_EQ(CurveFault({{100, 90}, {200, 80}}), "");
}

// An efficiency or NPSH curve by flow, held at its ends, read at q / s; the
// NPSH required at s^2 of it.
TEST(PumpCurves, EfficiencyAndNpshByFlowAndSpeed) {
  PumpData p;
  p.efficiencyCurve = {{0, 0.4}, {500, 0.8}, {1000, 0.6}};
  p.npshCurve = {{0, 10}, {1000, 30}};
  EXPECT_DOUBLE_EQ(EfficiencyAt(p, 250), 0.6);
  EXPECT_DOUBLE_EQ(EfficiencyAt(p, 2000), 0.6);
  EXPECT_DOUBLE_EQ(NpshRequiredAt(p, 500), 20);
  p.speed = 0.5;
  EXPECT_DOUBLE_EQ(EfficiencyAt(p, 250), 0.8);
  EXPECT_DOUBLE_EQ(NpshRequiredAt(p, 250), 0.25 * 20);
  PumpData flat;
  flat.efficiency = 0.7;
  flat.npshFt = 12;
  EXPECT_DOUBLE_EQ(EfficiencyAt(flat, 123), 0.7);
  EXPECT_DOUBLE_EQ(NpshRequiredAt(flat, 123), 12);
  EXPECT_DOUBLE_EQ(EfficiencyAt(PumpData{}, 123), 0);
}

// The law a run starts from: a curve pump's rise at no flow is its
// shut-off head at its speed; a data-file pump's its block pressure times
// s^2, its low flow a tenth of s R; the law's rise through the low flow is
// the curve's there.
TEST(PumpCurves, PumpStartAtItsSpeed) {
  EquipRecord curve;
  curve.EType = kCurvePump;
  curve.Pump.Edit().head = {{0, 200}, {400, 160}, {800, 60}};
  curve.Pump.Edit().speed = 0.9;
  const PumpStart start = PumpStartOf(curve, kWater);
  EXPECT_NEAR(start.rise, 0.81 * 200 * kWater / 144, 1E-12);
  EXPECT_DOUBLE_EQ(start.startFlow, 0.9 * 400);
  EquipRecord data;
  data.EType = kPump;
  data.D1 = 80, data.D2 = 75, data.D3 = 60, data.D4 = 35, data.D5 = 300;
  data.Pump.Edit().speed = 1.1;
  const PumpStart d = PumpStartOf(data, kWater);
  EXPECT_DOUBLE_EQ(d.rise, 1.1 * 1.1 * 80);
  EXPECT_DOUBLE_EQ(d.lowFlow, 0.1 * 1.1 * 300);
  for (const EquipRecord& e : {curve, data}) {
    const PumpStart s = PumpStartOf(e, kWater);
    EXPECT_NEAR(PumpLawRise(e, kWater, s.lowFlow), PumpCurveRise(e, kWater, s.lowFlow).head, 1E-9);
    EXPECT_NEAR(PumpLawRise(e, kWater, 0), s.rise, 1E-12);
  }
}

}  // namespace
}  // namespace kalvo
