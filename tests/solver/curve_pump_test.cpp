// Pumps solved by their curves: the brake power against a figure worked by
// hand, the affinity laws at a speed for both kinds of pump, the NPSH
// available and its warning, a curve pump at shut-off closed for the run
// and saying why, and a constant power pump.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "compile/compiler.h"
#include "core/datafile.h"  // kAnyCount
#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "core/flow_formulas.h"
#include "core/pump_law.h"
#include "core/units.h"
#include "exchange/network_json.h"
#include "report/results_rows.h"
#include "report/run_warnings.h"
#include "solver/network_solver.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

// Water at 62.4 lb/ft^3 from S (5 psig) through pump P to node A, which
// withdraws demand gpm, so that the pump carries exactly that; pump holds
// the pump's JSON fields after its nodes, liquid the liquid's extra fields.
// Compiled as the command line compiles, at any count.
std::unique_ptr<Network> Solved(const std::string& pump, double demand, const std::string& liquid = "",
                                const RunTolerances& tolerances = RunTolerances{1E-7, 1E-9}) {
  const std::string text = R"({"liquid": {"name": "Water", "density_lb_ft3": 62.4, "viscosity_cp": 1)" + liquid +
                           R"(}, "nodes": [{"name": "S", "elevation_ft": 0, "net_flow_gpm": 0},
      {"name": "A", "elevation_ft": 0, "net_flow_gpm": )" + std::to_string(demand) + R"(}],
    "equipment": [{"name": "IN", "type": "inlet/outlet", "up_node": "", "down_node": "S", "pressure_psig": 5},
      {"name": "P", "up_node": "S", "down_node": "A", )" + pump + "}]}";
  auto net = std::make_unique<Network>();
  ReadNetworkJson(text, *net);
  testing::SilentReporter out;
  EXPECT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << out.last;
  EXPECT_EQ(SolveToTolerance(*net, tolerances, 200).outcome, RunOutcome::kConverged);
  return net;
}

int Pump(const Network& net) { return testing::Equip(net, "P"); }
double Rise(const Network& net) { return NodeGaugePressure(net, 1) - 5; }  // A is solved node 1

// 500 gpm against a one-point curve through (500 gpm, 150 ft) at 75 %:
// the water horsepower Q H SG / 3960 = 500 x 150 / 3960 = 18.94 hp and the
// brake horsepower 18.94 / 0.75 = 25.25 hp (the textbook's 3960; 3956.1
// with water of 62.4 lb/ft^3 and the exact gallon: 18.958 and 25.278 hp).
TEST(CurvePump, BrakePowerAgainstAFigureWorkedByHand) {
  auto net = Solved(R"("type": "curve_pump", "curve": [[500, 150]], "efficiency": 0.75)", 500);
  const PumpFigures f = PumpFiguresOf(*net, Pump(*net));
  EXPECT_NEAR(net->Item[Pump(*net)].Flow, 500, 1E-6);
  EXPECT_NEAR(f.headFt, 150, 1E-6);
  EXPECT_NEAR(Rise(*net), 150 * 62.4 / 144, 1E-6);
  EXPECT_NEAR(f.powerHp, 500 * 150 / 3960.0, 0.03);
  EXPECT_NEAR(f.powerHp, 18.958, 0.001);
  ASSERT_TRUE(f.hasBrake);
  EXPECT_NEAR(f.brakeHp, 500 * 150 / (3960 * 0.75), 0.04);
  EXPECT_NEAR(f.brakeHp, 25.278, 0.001);
  // In SI the brake power is in kW, 0.7457 kW per hp.
  const EquipRow row = EquipAt(*net, Pump(*net), {});
  const Field* brake = nullptr;
  for (const Field& field : row.data) {
    if (EquipmentColumns()[field.column]->Key(units::System::kUs) == "brake_hp") brake = &field;
  }
  ASSERT_NE(brake, nullptr);
  EXPECT_DOUBLE_EQ(brake->value, f.brakeHp);
  EXPECT_EQ(EquipmentColumns()[brake->column]->Key(units::System::kSi), "brake_kw");
  // With an efficiency curve, the efficiency at the flow.
  auto curved = Solved(R"("type": "curve_pump", "curve": [[500, 150]], "efficiency": [[0, 0.5], [1000, 0.9]])", 500);
  EXPECT_NEAR(PumpFiguresOf(*curved, Pump(*curved)).brakeHp, f.powerHp / 0.7, 1E-6);
  // Without an efficiency there is no brake power.
  auto none = Solved(R"("type": "curve_pump", "curve": [[500, 150]])", 500);
  EXPECT_FALSE(PumpFiguresOf(*none, Pump(*none)).hasBrake);
}

// At speed s a pump adds s^2 H(Q / s): a curve pump's and a data-file
// pump's, the latter against its cubic at speed 1 (its formula before
// speeds).
TEST(CurvePump, AffinityLawsAtASpeed) {
  const double q = 400;
  for (double s : {0.7, 0.9, 1.15}) {
    auto one = Solved(R"("type": "curve_pump", "curve": [[0, 200], [400, 160], [800, 60]])", q / s);
    auto at = Solved(R"("type": "curve_pump", "curve": [[0, 200], [400, 160], [800, 60]], "speed": )" + std::to_string(s), q);
    EXPECT_NEAR(Rise(*at), s * s * Rise(*one), 1E-6) << s;
    const std::string data = R"("type": "pump", "shutoff_rise_psi": 80, "rise_50_psi": 76, "rise_100_psi": 64,
        "rise_150_psi": 40, "rated_flow_gpm": 400)";
    auto pump = Solved(data + R"(, "speed": )" + std::to_string(s), q);
    const law::PumpCubic cubic = law::PumpCubicOf(80, 76, 64, 40, 400);
    EXPECT_NEAR(Rise(*pump), s * s * law::PumpRise(80, cubic, 400, q / s), 1E-6) << s;
    EXPECT_NEAR(PumpFiguresOf(*pump, Pump(*pump)).fractionOfRatedFlow, q / (s * 400), 1E-9);
  }
}

// NPSH available: the suction's absolute pressure less the vapour
// pressure, in ft: (5 + 14.696 - 0.5) psia x 144 / 62.4 = 44.299 ft. Below
// the NPSH required the run warns.
TEST(CurvePump, NpshAvailableAndItsWarning) {
  struct Case {
    std::string npsh;
    bool warned;
  } cases[] = {
      {R"(, "npsh_required_ft": 20)", false},
      {R"(, "npsh_required_ft": 50)", true},
      {R"(, "npsh_required_ft": [[0, 30], [1000, 60]])", true},  // 45 ft at 500 gpm
      {R"(, "npsh_required_ft": [[0, 30], [1000, 50]])", false},  // 40 ft
      {"", false},
  };
  for (const Case& c : cases) {
    auto net = Solved(R"("type": "curve_pump", "curve": [[500, 150]])" + c.npsh, 500, R"(, "vapor_pressure_psia": 0.5)");
    const PumpFigures f = PumpFiguresOf(*net, Pump(*net));
    EXPECT_NEAR(f.npshAvailableFt, (5 + 14.696 - 0.5) * 144 / 62.4, 1E-9);
    const auto warnings = RunWarnings(*net);
    const bool warned = !warnings.empty() && warnings[0].kind == WarningKind::kNpsh;
    EXPECT_EQ(warned, c.warned) << c.npsh;
    if (warned) {
      EXPECT_EQ(WarningKey(warnings[0].kind), "npsh");
      EXPECT_NE(WarningText(*net, warnings[0]).find("44.3 ft of NPSH available"), std::string::npos);
    }
  }
}

// Against a head above its shut-off head (200 ft of water is 86.7 psi;
// the outlet holds 100 psig) a curve pump closes for the run, with no flow,
// and says why; the data-file pump runs backwards, as it always has, and
// is warned of.
TEST(CurvePump, AtShutOffClosedForTheRun) {
  const std::string after = R"(, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0})";
  auto build = [&](const std::string& pump) {
    const std::string text = R"({"liquid": {"name": "Water", "density_lb_ft3": 62.4, "viscosity_cp": 1},
      "nodes": [{"name": "S", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "A", "elevation_ft": 0, "net_flow_gpm": 0})" +
                             after + R"(], "equipment": [
      {"name": "IN", "type": "inlet/outlet", "up_node": "", "down_node": "S", "pressure_psig": 0},
      {"name": "P", "up_node": "S", "down_node": "A", )" + pump + R"(},
      {"name": "L", "type": "pipe", "up_node": "A", "down_node": "B", "diameter_in": 6, "length_ft": 100, "relative_roughness": 0.0003},
      {"name": "OUT", "type": "inlet/outlet", "up_node": "", "down_node": "B", "pressure_psig": 100}]})";
    auto net = std::make_unique<Network>();
    ReadNetworkJson(text, *net);
    testing::SilentReporter out;
    EXPECT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled);
    return net;
  };
  for (const char* curve : {R"("curve": [[0, 200], [400, 160], [800, 60]])", R"("curve": [[300, 150]])",
                            R"("curve": [[0, 190], [500, 100]])"}) {
    auto net = build(std::string(R"("type": "curve_pump", )") + curve);
    const RunDetails run = SolveToTolerance(*net, RunTolerances{1E-7, 1E-9}, 200);
    EXPECT_EQ(run.outcome, RunOutcome::kConverged) << curve;
    const int p = Pump(*net);
    EXPECT_TRUE(net->Item[p].Shut) << curve;
    EXPECT_TRUE(ClosedInSolution(*net, p));
    EXPECT_EQ(ClosedReason(*net, p), "head above its shut-off head");
    EXPECT_EQ(EquipAt(*net, p, {}).status, "closed");
    EXPECT_EQ(PumpFiguresOf(*net, p).powerHp, 0);
    EXPECT_NEAR(net->Item[testing::Equip(*net, "L")].Flow, 0, 1E-9);
  }
  auto data = build(R"("type": "pump", "shutoff_rise_psi": 80, "rise_50_psi": 76, "rise_100_psi": 64,
        "rise_150_psi": 40, "rated_flow_gpm": 400)");
  ASSERT_EQ(SolveToTolerance(*data, RunTolerances{1E-7, 1E-9}, 200).outcome, RunOutcome::kConverged);
  EXPECT_LT(data->Item[Pump(*data)].Flow, 0);
  EXPECT_EQ(RunWarnings(*data).at(0).kind, WarningKind::kPumpReverse);
  // The same curve pump below its shut-off head runs, and reads "open".
  auto open = build(R"("type": "curve_pump", "curve": [[0, 300], [400, 260], [800, 160]])");
  ASSERT_EQ(SolveToTolerance(*open, RunTolerances{1E-7, 1E-9}, 200).outcome, RunOutcome::kConverged);
  EXPECT_GT(open->Item[Pump(*open)].Flow, 0);
  EXPECT_EQ(ClosedReason(*open, Pump(*open)), "");
}

// A constant power pump: flow times rise is its power, at any flow the
// network asks of it, by both iterations.
TEST(CurvePump, ConstantPowerDeliversItsPower) {
  for (double demand : {50.0, 400.0, 2000.0}) {
    for (Method method : {Method::kSecant, Method::kNewton}) {
      const std::string text = R"({"liquid": {"name": "Water", "density_lb_ft3": 62.4, "viscosity_cp": 1},
        "nodes": [{"name": "S", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "A", "elevation_ft": 0, "net_flow_gpm": )" +
                               std::to_string(demand) + R"(}], "equipment": [
        {"name": "IN", "type": "inlet/outlet", "up_node": "", "down_node": "S", "pressure_psig": 5},
        {"name": "P", "type": "curve_pump", "up_node": "S", "down_node": "A", "power_hp": 20}]})";
      Network net;
      ReadNetworkJson(text, net);
      testing::SilentReporter out;
      ASSERT_EQ(CompileModel(net, out, kAnyCount), CompileOutcome::Compiled);
      const RunDetails run = SolveToTolerance(net, RunTolerances{1E-7, 1E-9}, 200, {}, method);
      ASSERT_EQ(run.outcome, RunOutcome::kConverged) << demand;
      EXPECT_NEAR(PumpFiguresOf(net, Pump(net)).powerHp, 20, 1E-6) << demand;
      EXPECT_LT(run.iterations, 40) << demand;
    }
  }
}

// A three-point curve whose power law is steep (c = 8.84, a published
// network's) is so flat near no flow that its fall at 1 % of the design
// flow rounds away; at a flow that low the pump still solves (to the
// default tolerance: a curve this flat leaves the flow loose against the
// pressure), at its shutoff head, and as before at its design flow.
TEST(CurvePump, SteepPowerCurveNearNoFlow) {
  const std::string pump = R"("type": "curve_pump", "curve": [[0, 200], [4250, 147.6], [4750, 60]])";
  for (const double demand : {0.5, 10.0, 40.0}) {
    auto net = Solved(pump, demand, "", RunTolerances{});
    EXPECT_NEAR(net->Item[Pump(*net)].Flow, demand, kDefaultFlowTolerance) << demand;
    EXPECT_NEAR(Rise(*net), 200 * 62.4 / 144, 1E-4) << demand;
  }
  auto design = Solved(pump, 4250);
  EXPECT_NEAR(Rise(*design), 147.6 * 62.4 / 144, 1E-6);
}

// A general purpose valve between two fixed pressures, either way round:
// its drop is its curve's at its flow, on the piece that brackets it or
// along the last one beyond; a curve with a loss at no flow is followed
// from there. Without a curve the run fails naming it, nothing crashes.
TEST(GeneralPurposeValve, DropsItsCurvesLossEitherWay) {
  const Curve throughOrigin{{0, 0}, {300, 4}, {800, 20}};
  const Curve offset{{0, 5}, {400, 12}, {900, 30}};
  struct Case {
    const char* what;
    const Curve* curve;
    double up, down;  // psig
  };
  const Case cases[] = {
      {"first piece", &throughOrigin, 51, 50},
      {"second piece", &throughOrigin, 57, 50},
      {"beyond the last point", &throughOrigin, 70, 50},
      {"backward", &throughOrigin, 50, 57},
      {"a loss at no flow", &offset, 58, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = testing::NetBuilder()
                   .InOut("IN", "A", c.up)
                   .InOut("OUT", "B", c.down)
                   .Node("A")
                   .Node("M")
                   .Node("B")
                   .Pipe("P", "A", "M", 12, 10)
                   .Gpv("G", "M", "B", 8, *c.curve)
                   .Compiled();
    ASSERT_EQ(SolveToTolerance(*net, RunTolerances{1E-6, 1E-9}, 200).outcome, RunOutcome::kConverged);
    const double q = testing::FlowOf(*net, "G");
    const double dropFt = (testing::GaugeOf(*net, "M") - c.down) * 144 / testing::kWaterDensity;
    const CurveLine line = LossLineAt(*c.curve, std::fabs(q));
    EXPECT_NEAR(std::copysign(line.h0 + line.slope * std::fabs(q), q), dropFt, 1E-6) << q;
    EXPECT_EQ(q > 0, c.up > c.down);
  }
  auto bare =
      testing::NetBuilder().InOut("IN", "A", 60).InOut("OUT", "B", 50).Node("A").Node("M").Node("B")
          .Pipe("P", "A", "M", 12, 10).Gpv("G", "M", "B", 8, {}).Compiled();
  const RunDetails run = SolveToTolerance(*bare, RunTolerances{1E-6, 1E-9}, 200);
  EXPECT_NE(run.outcome, RunOutcome::kConverged);
}

// A pump feeding only an idle dead end through a control valve: no flow
// anywhere, the discharge A at the pump's rise at no flow above the 10 psig
// supply, and the far end H where the valve's state puts it (an active pbv
// its setting below A, an active prv at its setting, an open psv or fcv at
// A), by either iteration, to 1E-6 gpm. Every curve form, a constant power
// pump (its stand-in rise) and a data-file pump off its rated speed; none
// may close at its shut-off head by the rounding about it.
TEST(CurvePump, IdleBehindAControlValveAtADeadEnd) {
  // hand: A's pressure worked by hand, where given (200 ft of water at
  // 62.37 lb/ft^3 is 86.625 psi; 0.8^2 x 80 psi is 51.2).
  struct Pumped {
    const char* fields;
    double hand = 0;
  };
  // newton: whether Newton's iteration is run too. Its first steps
  // overshoot an fcv or a psv feeding the dead end far enough to close the
  // pump or the valve for good, the far end then cut off.
  struct Valved {
    const char* fields;
    ValveState state;
    bool newton = true;
  };
  const Pumped pumps[] = {
      {R"("type": "curve_pump", "curve": [[0, 200], [400, 160], [800, 60]])", 96.625},
      {R"("type": "curve_pump", "curve": [[500, 150]])"},
      {R"("type": "curve_pump", "curve": [[0, 200], [300, 180], [600, 120], [900, 20]])"},
      {R"("type": "curve_pump", "curve": [[0, 200], [400, 160], [800, 60]], "speed": 0.9)"},
      {R"("type": "curve_pump", "power_hp": 20)"},
      {R"("type": "pump", "shutoff_rise_psi": 80, "rise_50_psi": 76, "rise_100_psi": 64, "rise_150_psi": 40,
          "rated_flow_gpm": 400, "speed": 0.8)", 61.2},
  };
  using enum ValveState;
  const Valved valves[] = {
      {R"("type": "pbv", "setting_psi": 5)", kActive},
      {R"("type": "pbv", "setting_psi": 40)", kActive},
      {R"("type": "prv", "setting_psig": 40)", kActive},
      {R"("type": "psv", "setting_psig": 40)", kOpen, false},
      {R"("type": "fcv", "setting_gpm": 50)", kOpen, false},
  };
  for (const Pumped& pump : pumps) {
    for (const Valved& valve : valves) {
      for (const Method method : {Method::kSecant, Method::kNewton}) {
        if (method == Method::kNewton && !valve.newton) continue;
        SCOPED_TRACE(std::string(pump.fields) + ", " + valve.fields + (method == Method::kNewton ? ", newton" : ", secant"));
        const std::string text =
            R"({"liquid": {"name": "W", "density_lb_ft3": 62.37, "viscosity_cp": 1.12}, "nodes": [
              {"name": "S", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "A", "elevation_ft": 0, "net_flow_gpm": 0},
              {"name": "H", "elevation_ft": 0, "net_flow_gpm": 0}], "equipment": [
              {"name": "RES", "type": "inlet/outlet", "up_node": "", "down_node": "S", "pressure_psig": 10},
              {"name": "P", "up_node": "S", "down_node": "A", )" +
            std::string(pump.fields) + R"(}, {"name": "V", "up_node": "A", "down_node": "H", "diameter_in": 3, )" +
            valve.fields + "}]}";
        Network net;
        ReadNetworkJson(text, net);
        testing::SilentReporter out;
        ASSERT_EQ(CompileModel(net, out, kAnyCount), CompileOutcome::Compiled) << out.last;
        const RunDetails run = SolveToTolerance(net, RunTolerances{1E-6, 1E-7}, 200, {}, method);
        ASSERT_EQ(run.outcome, RunOutcome::kConverged) << net.Sol.MaxErr << " at " << net.Sol.MaxErrNode;
        EXPECT_LE(net.Sol.MaxErr, 1E-6);
        const int p = Pump(net), v = testing::Equip(net, "V");
        EXPECT_FALSE(net.Item[p].Shut);
        EXPECT_LE(std::fabs(net.Item[p].Flow), 1E-6);
        EXPECT_LE(std::fabs(net.Item[v].Flow), 1E-6);
        EXPECT_EQ(net.Item[v].Valve, valve.state) << ValveStateWord(net.Item[v].Valve);
        // A and H are solved nodes 1 and 2.
        const double a = NodeGaugePressure(net, 1), h = NodeGaugePressure(net, 2);
        ASSERT_EQ(net.Comp.NodeTab[2], "H");
        EXPECT_NEAR(a, 10 + PumpStartOf(net.Equip[p], net.Liquid.Density).rise, 1E-6);
        if (pump.hand != 0) {
          EXPECT_NEAR(a, pump.hand, 1E-9);
        }
        const double setting = net.Equip[v].D2;
        switch (net.Equip[v].EType) {
          case kPbv: EXPECT_NEAR(h, a - setting, 1E-6); break;
          case kPrv: EXPECT_NEAR(h, setting, 1E-6); break;
          default: EXPECT_NEAR(h, a, 1E-6); break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kalvo
