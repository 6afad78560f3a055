#include "solver/flow_laws.h"
#include "solver/node_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/flow_formulas.h"
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace kalvo {
namespace {

// One item as record 1 between compiled nodes 1 (up) and 2 (down).
std::unique_ptr<Network> OneItem(Int16 type, double d1, double d2 = 0, double d3 = 0,
                                 double d4 = 0, double d5 = 0) {
  auto net = std::make_unique<Network>();
  net->Liquid.Density = 62.37;
  net->Liquid.Viscosity = 1.12;
  net->NumEquip = 1;
  net->Comp.NumFlowItems = 1;
  net->Equip[1].EName = "X1";
  net->Equip[1].EType = type;
  net->Equip[1].D1 = d1;
  net->Equip[1].D2 = d2;
  net->Equip[1].D3 = d3;
  net->Equip[1].D4 = d4;
  net->Equip[1].D5 = d5;
  net->Comp.UpNodeNo[1] = 1;
  net->Comp.DnNodeNo[1] = 2;
  return net;
}

// The working D4 and D5 go to the item state; the record keeps what it was
// given (the screens copy them, StoreWorkingValues).
TEST(PipeLaw, WorkedExampleInitialValues) {
  auto net = OneItem(kPipe, 4, 100, 0.0000375, 11, -3);
  InitFlowLaw(*net, 1);
  EXPECT_NEAR(net->Item[1].Flow, 390.4, 1e-9);
  EXPECT_NEAR(net->Item[1].WorkD5, 7.097, 0.0005);
  EXPECT_NEAR(net->Item[1].WorkD4, 574.06, 0.005);
  EXPECT_EQ(net->Equip[1].D4, 11);
  EXPECT_EQ(net->Equip[1].D5, -3);
  // The relative roughness is 12 x D3 (D3 is ft of roughness per inch).
  EXPECT_DOUBLE_EQ(net->Item[1].CoefA, 12 * 0.0000375 / 3.7);
  EXPECT_DOUBLE_EQ(net->Item[1].CoefB, 5.74 / std::pow(62.37 * 50.6 / (1.12 * 4), 0.9000001));
}

// Darcy-Weisbach with the Swamee-Jain friction factor, written independently:
// dP (psi) for Q gpm through d in, L ft, relative roughness eps (ft/ft).
double DarcyDrop(double q, double d, double len, double eps, double rho, double mu) {
  const double re = 50.6 * q * rho / (d * mu);
  const double f = 0.25 / std::pow(std::log10(eps / 3.7 + 5.74 / std::pow(re, 0.9)), 2);
  return 0.00021577 * f * len * rho * q * q / std::pow(d, 5);
}

TEST(PipeLaw, ConductGivesDarcyWeisbachWithTrueRoughness) {
  struct Case {
    double d, len, roughnessFt, flow;
  } cases[] = {
      {4, 100, 0.00015, 390.4},   // new steel
      {4, 100, 0.00015, -200},    // reverse flow
      {12, 2500, 0.003, 1500},    // concrete
      {1.5, 40, 0.000005, 30},    // drawn tubing
  };
  for (const Case& c : cases) {
    auto net = OneItem(kPipe, c.d, c.len, c.roughnessFt / c.d);
    InitFlowLaw(*net, 1);
    net->Item[1].Flow = c.flow;
    UpdateFlowLaw(*net, 1);
    const double q = std::fabs(c.flow);
    const double expected = DarcyDrop(q, c.d, c.len, c.roughnessFt / (c.d / 12), 62.37, 1.12);
    EXPECT_NEAR(q * q / net->Item[1].Conduct, expected, 1e-4 * expected) << c.d << " " << c.flow;
    EXPECT_DOUBLE_EQ(net->Item[1].LinCoef, net->Item[1].Conduct / q);
  }
}

// Below D5 the friction is that at D5, but the linearisation is at the flow
// itself, so that LinCoef * dP gives the law's flow. No flow at all (or a flow
// too small to matter) is linearised at D5.
TEST(PipeLaw, FlowBelowD5IsEvaluatedAtD5AndLinearisedAtTheFlow) {
  auto net = OneItem(kPipe, 4, 100, 0.0000375);
  InitFlowLaw(*net, 1);
  net->Sol.LawFloorDrop = 1e-12;
  const double d5 = net->Item[1].WorkD5;
  net->Item[1].Flow = d5;
  UpdateFlowLaw(*net, 1);
  const double conductAtD5 = net->Item[1].Conduct;
  for (const double flow : {1.0, -1.0, d5 / 2, 1e-3}) {
    net->Item[1].Flow = flow;
    UpdateFlowLaw(*net, 1);
    EXPECT_EQ(net->Item[1].Conduct, conductAtD5) << flow;
    EXPECT_EQ(net->Item[1].LinCoef, conductAtD5 / std::fabs(flow)) << flow;
  }
}

// Near zero every law is its chord through the origin up to the floor drop:
// LinCoef is the chord's slope for any flow below the floor flow, the flow
// from the pressures follows the chord below the floor drop and meets the
// square law at it.
TEST(FlowLaws, ChordBelowTheFloor) {
  struct Case {
    const char* label;
    Int16 type;
    double d1, d2, d3, d4, d5;
  } cases[] = {
      {"pipe", kPipe, 4, 100, 0.0000375, 0, 0},
      {"48 in pipe", kPipe, 48, 1, 0, 0, 0},
      {"valve", kValve, 50, 0, 0, 0, 0},
      {"pump", kPump, 100, 95, 80, 55, 200},
  };
  constexpr double kDrop = 64 * 2.220446049250313e-16 * 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto net = OneItem(c.type, c.d1, c.d2, c.d3, c.d4, c.d5);
    InitFlowLaw(*net, 1);
    net->Sol.LawFloorDrop = kDrop;
    net->Item[1].Flow = 0;
    UpdateFlowLaw(*net, 1);
    const double conduct = net->Item[1].Conduct;
    const double floorFlow = FloorFlow(conduct, kDrop);
    for (const double flow : {0.0, -0.0, 1e-300, -floorFlow / 3, floorFlow * 0.999}) {
      net->Item[1].Flow = flow;
      UpdateFlowLaw(*net, 1);
      EXPECT_EQ(net->Item[1].Conduct, conduct) << flow;
      EXPECT_EQ(net->Item[1].LinCoef, conduct / floorFlow) << flow;
      EXPECT_TRUE(std::isfinite(net->Item[1].LinCoef));
    }
    // The flow from a drop: the chord's below the floor drop, the square
    // law's from it on, continuous where they meet.
    const double p0 = c.type == kPump ? c.d1 : 0;
    double delta = 0;  // the difference as the pressures hold it
    auto flowAt = [&](double drop) {
      net->Sol.NodePress[1] = 50 + drop - p0;
      net->Sol.NodePress[2] = 50;
      delta = (p0 + net->Sol.NodePress[1]) - net->Sol.NodePress[2];
      return FlowFromPressures(*net, 1);
    };
    net->Item[1].Conduct = conduct;
    for (const double drop : {kDrop / 2, -kDrop / 3}) {
      const double q = flowAt(drop);
      EXPECT_NEAR(q, conduct * delta / floorFlow, 1e-12 * floorFlow) << drop;
      EXPECT_LT(std::fabs(q), std::sqrt(conduct * std::fabs(delta))) << drop;
    }
    for (const double drop : {kDrop * 1.001, -kDrop * 1.001}) {
      const double q = flowAt(drop);
      EXPECT_EQ(q, std::copysign(std::sqrt(conduct * std::fabs(delta)), delta)) << drop;
      EXPECT_NEAR(q, std::copysign(floorFlow, drop), 2e-3 * floorFlow) << drop;
    }
    EXPECT_EQ(flowAt(0), 0);
  }
}

// The pipe's friction slope, d ln Conduct / d ln q, against the law's own
// Conduct at flows either side: across roughness and flow, from just above
// the low-flow range (D5) to far into turbulence; below D5 the friction is
// held, and the slope is 0. Newton's coefficient is then the derivative of
// the flow by the drop, as a difference of the law's flows shows.
TEST(PipeLaw, FrictionSlopeIsTheLawsOwn) {
  struct Case {
    double d, roughness, flow;
  } cases[] = {{4, 0, 20}, {4, 0.0005 / 12, 20}, {4, 0.0005 / 12, 4000}, {12, 0.01 / 12, 900}, {1, 0, 7.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.d) + " in, roughness " + std::to_string(c.roughness) + ", " +
                 std::to_string(c.flow) + " gpm");
    auto net = OneItem(kPipe, c.d, 100, c.roughness);
    InitFlowLaw(*net, 1);
    net->Sol.LawFloorDrop = 1e-12;
    ASSERT_GT(c.flow, net->Item[1].WorkD5);
    auto conductAt = [&](double q) {
      net->Item[1].Flow = q;
      UpdateFlowLaw(*net, 1);
      return net->Item[1].Conduct;
    };
    const double h = 1e-5;
    const double expected = (std::log(conductAt(c.flow * (1 + h))) - std::log(conductAt(c.flow * (1 - h)))) /
                            (std::log1p(h) - std::log1p(-h));
    net->Item[1].Flow = c.flow;
    double slope[2] = {-1, -1};
    UpdateFlowLawPass(*net, 1, slope);
    EXPECT_NEAR(slope[1], expected, 1e-6 * std::fabs(expected));
    EXPECT_GT(slope[1], 0);
    EXPECT_LT(slope[1], 1);
    // Newton's coefficient against dQ/dP from the law's drops Q^2 / Conduct
    // at flows either side.
    const double linCoef = net->Item[1].LinCoef;
    auto dropAt = [&](double q) { return q * q / conductAt(q); };
    const double derivative = 2 * h * c.flow / (dropAt(c.flow * (1 + h)) - dropAt(c.flow * (1 - h)));
    const double newton = NewtonSlope(true, false, linCoef, slope[1]);
    EXPECT_NEAR(newton, derivative, 1e-6 * derivative);
    EXPECT_GT(newton, 0.5 * linCoef);
  }
  // Below D5 the friction is held at its value there.
  auto net = OneItem(kPipe, 4, 100, 0.0005 / 12);
  InitFlowLaw(*net, 1);
  net->Item[1].Flow = 0.5 * net->Item[1].WorkD5;
  double slope[2] = {-1, -1};
  UpdateFlowLawPass(*net, 1, slope);
  EXPECT_EQ(slope[1], 0);
}

TEST(ValveLaw, ConductFixedAndLinCoefByFlow) {
  auto net = OneItem(kValve, 50);
  InitFlowLaw(*net, 1);
  EXPECT_EQ(net->Item[1].Flow, 50);
  const double k = 62.4 * 50 * 50 / 62.37;
  EXPECT_DOUBLE_EQ(net->Item[1].Conduct, k);
  for (double flow : {50.0, -25.0, 1e-9}) {
    net->Item[1].Flow = flow;
    UpdateFlowLaw(*net, 1);
    EXPECT_DOUBLE_EQ(net->Item[1].Conduct, k);
    EXPECT_DOUBLE_EQ(net->Item[1].LinCoef, k / std::fabs(flow)) << flow;
  }
}

TEST(PumpLaw, WorkedExample) {
  auto net = OneItem(kPump, 100, 95, 80, 55, 200);
  InitFlowLaw(*net, 1);
  EXPECT_EQ(net->Item[1].Flow, 200);
  EXPECT_NEAR(net->Item[1].CoefA, 3.15e-6, 1e-12);
  EXPECT_NEAR(net->Item[1].CoefB, -0.0005, 1e-15);
  EXPECT_NEAR(net->Item[1].CoefC, 1.875e-11, 1e-17);
  net->Item[1].Flow = 150;
  UpdateFlowLaw(*net, 1);
  const double h = 100 - 150 * 150 / net->Item[1].Conduct;
  EXPECT_NEAR(h, 88.7505, 0.00005);
  EXPECT_NEAR(net->Item[1].Conduct, 2000.1, 0.05);
  EXPECT_NEAR(net->Item[1].LinCoef, 13.334, 0.0005);
  // Running backwards the curve is evaluated at the same magnitude.
  const double forward = net->Item[1].Conduct;
  net->Item[1].Flow = -150;
  UpdateFlowLaw(*net, 1);
  EXPECT_EQ(net->Item[1].Conduct, forward);
}

// Below 0.1 R Conduct is held at its value there, and LinCoef is taken at
// the flow itself, so that LinCoef * dP is the law's flow at the solution;
// no flow at all is linearised at 0.1 R.
TEST(PumpLaw, FlowBelowTenthOfRatedIsEvaluatedThere) {
  auto net = OneItem(kPump, 100, 95, 80, 55, 200);
  InitFlowLaw(*net, 1);
  net->Sol.LawFloorDrop = 1e-12;
  net->Item[1].Flow = 20;
  UpdateFlowLaw(*net, 1);
  const double at20 = net->Item[1].Conduct;
  for (double flow : {5.0, 0.0, -3.0, 1e-15}) {
    net->Item[1].Flow = flow;
    UpdateFlowLaw(*net, 1);
    EXPECT_EQ(net->Item[1].Conduct, at20) << flow;
    EXPECT_EQ(net->Item[1].LinCoef, at20 / std::max(std::fabs(flow), FloorFlow(at20, 1e-12))) << flow;
  }
}

TEST(FlowFromPressures, SignAndPumpRise) {
  struct Case {
    Int16 type;
    double p0, pu, pv, conduct, expected;
  } cases[] = {
      {kPipe, 0, 50, 40, 100, std::sqrt(1000.0)},
      {kPipe, 0, 40, 50, 100, -std::sqrt(1000.0)},
      {kValve, 0, 30, 30, 100, 0},
      {kPump, 60, 10, 50, 100, std::sqrt(2000.0)},   // rise 40 of the 60 available
      {kPump, 60, 10, 80, 100, -std::sqrt(1000.0)},  // driven backwards
  };
  for (const Case& c : cases) {
    auto net = OneItem(c.type, c.p0);
    net->Sol.NodePress[1] = c.pu;
    net->Sol.NodePress[2] = c.pv;
    net->Item[1].Conduct = c.conduct;
    // A pump's rise at no flow, as its run's start sets it.
    net->Item[1].Rise = c.type == kPump ? c.p0 : 0;
    const double q = FlowFromPressures(*net, 1);
    EXPECT_DOUBLE_EQ(q, c.expected) << c.type << " " << c.pu << " " << c.pv;
    EXPECT_FALSE(std::signbit(q) && c.expected == 0);
  }
}

TEST(FlowLaws, RecordWithoutLawCarriesNoFlow) {
  auto net = OneItem(kNoType, 7);
  net->Item[1].Flow = 3;
  net->Item[1].LinCoef = 9;
  InitFlowLaw(*net, 1);
  UpdateFlowLaw(*net, 1);
  EXPECT_EQ(net->Item[1].Flow, 0);
  EXPECT_EQ(net->Item[1].LinCoef, 0);
  EXPECT_EQ(FlowFromPressures(*net, 1), 0);
}

// Arithmetic failures from the user's data: reported with what caused them,
// and the record left as it was.
TEST(FlowLawFailures, ReportedAndRecordUnchanged) {
  enum Step { kInit, kUpdate, kFlow };
  struct Case {
    const char* label;
    Int16 type;
    double d1, d2, d3, d4, d5;
    std::function<void(Network&)> tweak;  // before the failing step
    Step step;
    Int16 number;
    const char* where;
    const char* cause;
  } cases[] = {
      {"pipe length 0", kPipe, 4, 0, 0.00001, 0, 0, nullptr, kInit, kErrDivisionByZero, "AT PIPE X1",
       "LENGTH IS 0"},
      {"pipe diameter 0", kPipe, 0, 100, 0, 0, 0, nullptr, kInit, kErrDivisionByZero, "AT PIPE X1",
       "DIAMETER IS 0"},
      {"density 0", kPipe, 4, 100, 0, 0, 0, [](Network& n) { n.Liquid.Density = 0; }, kInit,
       kErrDivisionByZero, "AT PIPE X1", "DENSITY IS 0"},
      {"viscosity 0", kPipe, 4, 100, 0, 0, 0, [](Network& n) { n.Liquid.Viscosity = 0; }, kInit,
       kErrDivisionByZero, "AT PIPE X1", "VISCOSITY IS 0"},
      {"pipe overflow", kPipe, 1e70, 100, 0, 0, 0, nullptr, kInit, kErrOverflow, "AT PIPE X1",
       "CHECK THE PIPE DATA"},
      {"valve density 0", kValve, 50, 0, 0, 0, 0, [](Network& n) { n.Liquid.Density = 0; }, kInit,
       kErrDivisionByZero, "AT VALVE X1", "DENSITY IS 0"},
      {"valve Cv 0", kValve, 0, 0, 0, 0, 0, nullptr, kUpdate, kErrDivisionByZero, "AT VALVE X1",
       "CV IS 0"},
      {"pump rated 0", kPump, 100, 95, 80, 55, 0, nullptr, kInit, kErrDivisionByZero, "AT PUMP X1",
       "RATED FLOW IS 0"},
      {"pump flat", kPump, 0, 0, 0, 0, 200, nullptr, kUpdate, kErrDivisionByZero,
       "AT PUMP X1", "PUMP CURVE IS FLAT"},
      {"pipe length negative", kPipe, 4, -100, 0.00001, 0, 0,
       [](Network& n) {
         n.Sol.NodePress[1] = 50;
         n.Sol.NodePress[2] = 40;
       },
       kFlow, kErrIllegalFunctionCall, "AT PIPE X1", "LENGTH IS NEGATIVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto net = OneItem(c.type, c.d1, c.d2, c.d3, c.d4, c.d5);
    if (c.step != kInit) {
      InitFlowLaw(*net, 1);
      if (c.step == kFlow) UpdateFlowLaw(*net, 1);
    }
    if (c.tweak) c.tweak(*net);
    const Network before = *net;
    try {
      if (c.step == kInit) InitFlowLaw(*net, 1);
      if (c.step == kUpdate) UpdateFlowLaw(*net, 1);
      if (c.step == kFlow) FlowFromPressures(*net, 1);
      ADD_FAILURE() << "no failure";
    } catch (const ArithmeticFailure& e) {
      EXPECT_EQ(e.number, c.number);
      EXPECT_EQ(e.equip, 1);
      EXPECT_EQ(e.kind, ArithmeticKindText(c.number));
      EXPECT_EQ(e.where, c.where);
      EXPECT_EQ(e.cause, c.cause);
      EXPECT_LE(e.cause.size(), 38u);
    }
    EXPECT_EQ(net->Item[1], before.Item[1]);
    EXPECT_EQ(net->Equip[1].D4, before.Equip[1].D4);
    EXPECT_EQ(net->Equip[1].D5, before.Equip[1].D5);
    for (double v : {net->Item[1].Flow, net->Item[1].WorkD4, net->Item[1].WorkD5, net->Item[1].CoefA,
                     net->Item[1].CoefB, net->Item[1].CoefC, net->Item[1].Conduct,
                     net->Item[1].LinCoef}) {
      EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// Pipes, a valve, a pump and a record without a type as records 1..7, with
// flows from an earlier run.
std::unique_ptr<Network> MixedRecords() {
  struct Record {
    Int16 type;
    double d1, d2, d3, d4, d5;
  };
  const Record records[] = {{kPipe, 4, 300, 0.0000375, 0, 0}, {kValve, 50, 0, 0, 0, 0},
                            {kPump, 100, 95, 80, 55, 200},     {kPipe, 6, 100, 0, 0, 0},
                            {kNoType, 7, 0, 0, 0, 0},          {kPipe, 3, 50, 0.0001, 0, 0},
                            {kPipe, 4, 20, 0.0000375, 0, 0}};
  auto net = OneItem(kPipe, 0);
  net->NumEquip = net->Comp.NumFlowItems = std::size(records);
  for (int j = 1; j <= net->NumEquip; ++j) {
    const Record& r = records[j - 1];
    net->Equip[j].EName = "X" + std::to_string(j);
    net->Equip[j].EType = r.type;
    net->Equip[j].D1 = r.d1;
    net->Equip[j].D2 = r.d2;
    net->Equip[j].D3 = r.d3;
    net->Equip[j].D4 = r.d4;
    net->Equip[j].D5 = r.d5;
    net->Item[j].Flow = 11 * j;
  }
  return net;
}

// Runs the record-by-record law on a copy of net and the pass on net, and
// expects the same failure (equip 0 for none) and the same records after;
// allOrNothing: after a failure, as before the pass.
void ExpectPassAsRecordByRecord(Network& net, Int16 failing, bool allOrNothing,
                                const std::function<void(Network&, int)>& byRecord,
                                const std::function<void(Network&)>& pass) {
  auto expected = std::make_unique<Network>(net);
  Int16 number = 0, equip = 0;
  try {
    for (int j = 1; j <= expected->NumEquip; ++j) byRecord(*expected, j);
  } catch (const ArithmeticFailure& e) {
    number = e.number;
    equip = e.equip;
    if (allOrNothing) *expected = net;
  }
  ASSERT_EQ(equip, failing);
  try {
    pass(net);
    EXPECT_EQ(failing, 0) << "no failure";
  } catch (const ArithmeticFailure& e) {
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.equip, equip);
  }
  for (int j = 1; j <= net.NumEquip; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(net.Item[j], expected->Item[j]);
    EXPECT_EQ(net.Equip[j], expected->Equip[j]);
  }
}

// The passes over all records give the values of the record-by-record laws
// bit for bit, and on a failure that of the first failing record. The
// initial pass then writes no record (also where only the exception flags
// show the failure); the iteration's pass stores the records before the
// failing one.
TEST(FlowLawFailures, PassesAgreeWithRecordByRecord) {
  struct Case {
    const char* label;
    bool initial;
    std::function<void(Network&)> spoil;
    Int16 failing;
  } cases[] = {
      {"initial, no failure", true, nullptr, 0},
      // 1.12 x 1E-320 is not 0, but the Reynolds term overflows and its
      // inverse comes out 0: only the overflow flag shows it.
      {"initial, overflow seen only in the flags", true, [](Network& n) { n.Equip[4].D1 = 1e-320; }, 4},
      {"initial, two failures", true, [](Network& n) { n.Equip[6].D2 = 0; n.Equip[3].D5 = 0; }, 3},
      {"initial, last record", true, [](Network& n) { n.Equip[7].D2 = 0; }, 7},
      {"update, no failure", false, nullptr, 0},
      {"update, pipe flow 0 is no failure", false, [](Network& n) { n.Item[4].Flow = 0; }, 0},
      {"update, pipe", false, [](Network& n) { n.Item[6].WorkD4 = INFINITY; }, 6},
      // A valve without flow is linearised on its chord: no failure.
      {"update, valve without flow before a pipe", false, [](Network& n) { n.Item[6].WorkD4 = INFINITY; n.Equip[2].D1 = 0; n.Item[2].Flow = 0; }, 6},
      {"update, pipe before a valve", false, [](Network& n) { n.Item[1].WorkD4 = INFINITY; n.Equip[2].D1 = 0; n.Item[2].Flow = 0; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto net = MixedRecords();
    if (!c.initial) {
      InitFlowLawPass(*net, net->NumEquip);
      net->Sol.LawFloorDrop = 1e-12;
      for (int j = 1; j <= net->NumEquip; ++j) net->Item[j].Flow *= 0.5 + 0.1 * j;
    }
    if (c.spoil) c.spoil(*net);
    if (c.initial) {
      ExpectPassAsRecordByRecord(*net, c.failing, true, InitFlowLaw, [](Network& n) { InitFlowLawPass(n, n.NumEquip); });
    } else {
      ExpectPassAsRecordByRecord(*net, c.failing, false, UpdateFlowLaw, [](Network& n) { UpdateFlowLawPass(n, n.NumEquip); });
    }
  }
}

// The solver window cuts the text to its width (see the solve screen test);
// the failure itself keeps the whole name.
TEST(FlowLawFailures, LongNameIsKeptWhole) {
  auto net = OneItem(kPipe, 4, 0);
  net->Equip[1].EName = std::string(60, 'N');
  EXPECT_EQ(EquipmentWhereText(*net, 1), "AT PIPE " + std::string(60, 'N'));
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// The laws an INP file names, against the reference solver's head loss in
// its own units (ft, cfs) written out here: the drop Q^2 / Conduct, and the
// slope Newton's step takes, d ln Conduct / d ln q, against the law's own
// by differences; Darcy-Weisbach in its laminar, transition and turbulent
// ranges, with a minor loss in series.
TEST(PipeLaw, ReferenceLawsDropAndSlope) {
  const double rho = 62.37, mu = 1.12;
  const double nu = 48 * mu / (448.831 * std::numbers::pi * 50.6 * rho);  // ft^2/s, as KALVO's Re
  struct Case {
    PipeLaw law;
    double d, coef, d3, flow, minorK;  // in, C or n, D3, gpm, K
  } cases[] = {
      {PipeLaw::kHazenWilliams, 8, 120, 0, 400, 0},   {PipeLaw::kHazenWilliams, 2, 90, 0, 3, 2.5},
      {PipeLaw::kChezyManning, 6, 0.012, 0, 250, 0},  {PipeLaw::kDarcyWeisbach, 1, 0, 0.0005 / 12, 0.05, 0},
      {PipeLaw::kDarcyWeisbach, 2, 0, 0.0005 / 12, 2, 0}, {PipeLaw::kDarcyWeisbach, 6, 0, 0.0005 / 12, 300, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(PipeLawWord(c.law)) + " " + std::to_string(c.flow) + " gpm");
    auto net = OneItem(kPipe, c.d, 500, c.d3);
    net->Liquid.Density = rho;
    net->Liquid.Viscosity = mu;
    net->Equip[1].Law = c.law;
    net->Equip[1].LawCoef = c.coef;
    net->Equip[1].MinorLossK = c.minorK;
    InitFlowLaw(*net, 1);
    net->Sol.LawFloorDrop = 1e-12;
    auto conductAt = [&](double q) {
      net->Item[1].Flow = q;
      UpdateFlowLaw(*net, 1);
      return net->Item[1].Conduct;
    };
    // The reference solver's friction head at q cfs in D ft, L ft.
    const double q = c.flow / 448.831, dFt = c.d / 12, len = 500, area = std::numbers::pi * dFt * dFt / 4;
    double h = 0;
    if (c.law == PipeLaw::kHazenWilliams) {
      h = 4.727 * len / std::pow(c.coef, 1.852) / std::pow(dFt, 4.871) * std::pow(q, 1.852);
    } else if (c.law == PipeLaw::kChezyManning) {
      h = std::pow(4 * c.coef / (1.49 * std::numbers::pi * dFt * dFt), 2) * std::pow(dFt / 4, -1.333) * len * q * q;
    } else {
      const double re = 4 * q / (std::numbers::pi * dFt * nu), e = 12 * c.d3;
      auto turbulent = [&](double r) { return 0.25 / std::pow(std::log10(e / 3.7 + 5.74 / std::pow(r, 0.9)), 2); };
      double f;
      if (re <= 2000) {
        f = 64 / re;
      } else if (re >= 4000) {
        f = turbulent(re);
      } else {
        // Dunlop's cubic: 0.032 at Re 2000, the turbulent value and slope at 4000.
        const double dr = 1e-3, f4 = turbulent(4000), s4 = (turbulent(4000 + dr) - turbulent(4000 - dr)) / (2 * dr);
        const double x = re / 2000 - 1;  // 0 at 2000, 1 at 4000
        // The laminar slope at 2000, -64 / 2000^2, and the turbulent at 4000,
        // per unit of x.
        const double a = 0.032, b = -0.032, c3 = 2000 * s4;
        // Hermite between (0, a, b) and (1, f4, c3).
        f = (2 * x * x * x - 3 * x * x + 1) * a + (x * x * x - 2 * x * x + x) * b + (-2 * x * x * x + 3 * x * x) * f4 +
            (x * x * x - x * x) * c3;
      }
      h = f * len / dFt * (q / area) * (q / area) / (2 * 32.2);
    }
    const double minor = law::MinorLossCoefficient(c.minorK, c.d, rho) * c.flow * c.flow;
    const double drop = c.flow * c.flow / conductAt(c.flow);
    EXPECT_NEAR(drop, h * rho / 144 + minor, 2e-5 * (h * rho / 144 + minor));
    const double dq = 1e-5;
    const double expected = (std::log(conductAt(c.flow * (1 + dq))) - std::log(conductAt(c.flow * (1 - dq)))) /
                            (std::log1p(dq) - std::log1p(-dq));
    net->Item[1].Flow = c.flow;
    double slope[2] = {-1, -1};
    UpdateFlowLawPass(*net, 1, slope);
    EXPECT_NEAR(slope[1], expected, 1e-5 * std::max(1.0, std::fabs(expected)));
    EXPECT_EQ(net->Item[1].Conduct, conductAt(c.flow));  // the pass stores what one record's update does
  }
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// For a law whose Conduct is a power of the flow, a Q^s, the flow from the
// square law at the Conduct of flow0 becomes the law's own flow at that
// drop, whichever side of flow0 it lies and in either direction; with no
// slope, no flow or no reference flow it is left as it is.
TEST(FlowLaws, PowerLawFlowIsTheLawsOwnFlow) {
  for (const double s : {1.0, 0.148, -1.5, 0.5}) {
    for (const double flow0 : {0.02, 3.0, 900.0}) {
      for (const double drop : {-2.0, 1E-3, 40.0}) {
        SCOPED_TRACE(std::to_string(s) + " " + std::to_string(flow0) + " " + std::to_string(drop));
        const double a = 7.5;
        const double conduct0 = a * std::pow(flow0, s);
        const double q = std::copysign(std::sqrt(conduct0 * std::fabs(drop)), drop);
        // The law's own: Q^2 = a Q^s |drop|.
        const double exact = std::copysign(std::pow(a * std::fabs(drop), 1 / (2 - s)), drop);
        EXPECT_NEAR(PowerLawFlow(q, flow0, s), exact, 1E-12 * std::fabs(exact));
      }
    }
  }
  EXPECT_EQ(PowerLawFlow(3.5, 2, 0), 3.5);
  EXPECT_EQ(PowerLawFlow(0, 2, 1), 0);
  EXPECT_EQ(PowerLawFlow(3.5, 0, 1), 3.5);
}

}  // namespace
}  // namespace kalvo
