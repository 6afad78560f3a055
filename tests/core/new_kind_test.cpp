// A kind of equipment added through the kind table and its law alone: an
// orifice plate, a fixed loss coefficient K on a given bore. It compiles,
// solves to the drop its own formula gives, appears in the JSON, CSV and
// text results and in the drawing, and a data file refuses it by name.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <nlohmann/json.hpp>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/equipment_types.h"
#include "core/records.h"
#include "draw/drawing.h"
#include "exchange/inp_writer.h"
#include "exchange/network_json.h"
#include "report/results_formats.h"
#include "solver/network_solver.h"

namespace kalvo {
namespace {

constexpr Int16 kOrifice = 5;
constexpr double kGravity = 32.174;  // ft/s^2: lbm to lbf
constexpr double kCubicFeetPerGallon = 231.0 / 1728;

// The bore's area in ft^2 and the velocity through it in ft/s.
double BoreArea(double boreIn) { return std::numbers::pi / 4 * (boreIn / 12) * (boreIn / 12); }
double Velocity(double gpm, double boreIn) { return gpm * kCubicFeetPerGallon / 60 / BoreArea(boreIn); }

// dP = K rho v^2 / (2 g), in psi: Q^2 = Conduct dP with Conduct fixed.
double OrificeConduct(const EquipRecord& e, const LiquidRecord& liquid) {
  const double perGpm = Velocity(1, e.D1);
  return 2 * kGravity * 144 / (e.D2 * liquid.Density * perGpm * perGpm);
}
double OrificeStartFlow(const EquipRecord& e) { return 24.4 * e.D1 * e.D1; }
constexpr FixedConductLaw kOrificeLaw{OrificeConduct, OrificeStartFlow};

const EquipType& Orifice() {
  static const EquipType& kind = [] {
    using units::Quantity;
    EquipType t{kOrifice, "orifice plate", "ORIFICE PLATE", "Orifice Plate",
                {{{"BORE", "Bore [in]", Quantity::kDiameter, "bore", true, FieldLimit::kPositive},
                  {"LOSS COEFFICIENT", "Loss Coefficient", Quantity::kNone, "loss_coefficient", true,
                   FieldLimit::kPositive},
                  {},
                  {},
                  {}}},
                EquipLaw::kFixedConduct};
    t.inDataFile = false;
    t.group = 4;
    t.listingTitle = " [ ORIFICE PLATE RESULTS ] ";
    t.fixedConduct = &kOrificeLaw;
    return std::cref(AddEquipKind(t));
  }();
  return kind;
}

// IN (60 psig) -> pipe P1 -> orifice OR1 (2 in bore, K 2.5) -> OUT (20 psig).
constexpr const char* kNetwork = R"({
  "liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
  "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0},
            {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0},
            {"name": "C", "elevation_ft": 0, "net_flow_gpm": 0}],
  "equipment": [
    {"name": "IN", "type": "inlet/outlet", "up_node": "", "down_node": "A", "pressure_psig": 60},
    {"name": "P1", "type": "pipe", "up_node": "A", "down_node": "B", "diameter_in": 4, "length_ft": 200,
     "relative_roughness": 0.0004},
    {"name": "OR1", "type": "orifice plate", "up_node": "B", "down_node": "C", "bore_in": 2,
     "loss_coefficient": 2.5},
    {"name": "OUT", "type": "inlet/outlet", "up_node": "", "down_node": "C", "pressure_psig": 20}
  ]
})";

class Quiet : public CompileReporter {
 public:
  void Stage(CompileStage) override {}
  void Message(const CompileMessage& m) override {
    if (m.kind == MessageKind::kRefusal) refusal = MessageLine(m);
  }
  std::string refusal;
};

TEST(NewKind, OrificePlateThroughTheTableAndItsLaw) {
  Orifice();
  Network net;
  ReadNetworkJson(kNetwork, net);
  const int j = FindEquip(net, "OR1");
  ASSERT_GT(j, 0);
  EXPECT_EQ(net.Equip[j].EType, kOrifice);
  EXPECT_EQ(net.Equip[j].D1, 2);
  EXPECT_EQ(net.Equip[j].D2, 2.5);

  // A data file cannot hold it: refused by name, before anything is written.
  const auto misfit = WhatDataFileCannotHold(net);
  ASSERT_TRUE(misfit.has_value());
  EXPECT_EQ(misfit->record, j);
  EXPECT_EQ(misfit->what, "is an orifice plate");
  EXPECT_EQ(FirstRecordOutsideDataFile(net), j);

  Quiet quiet;
  ASSERT_EQ(CompileModel(net, quiet), CompileOutcome::Compiled) << quiet.refusal;
  // Grouped after the kinds of the data file, by its place in the table.
  EXPECT_EQ(net.Equip[net.Comp.NumFlowItems].EName, "OR1");
  ASSERT_EQ(SolveToTolerance(net, 0.0001, 200), RunOutcome::kConverged);

  // Its drop is its own formula's at the flow solved; the pipe carries the
  // same flow.
  const int o = FindEquip(net, "OR1"), p = FindEquip(net, "P1");
  const double q = net.Item[o].Flow;
  EXPECT_GT(q, 0);
  EXPECT_NEAR(net.Item[p].Flow, q, 1e-3);
  const double v = Velocity(q, 2);
  const double drop = 2.5 * 62.37 * v * v / (2 * kGravity) / 144;
  const double up = NodeGaugePressure(net, net.Comp.UpNodeNo[o]), down = NodeGaugePressure(net, net.Comp.DnNodeNo[o]);
  EXPECT_NEAR(up - down, drop, 1e-3 * drop);
  EXPECT_NEAR(down, 20, 1e-9);

  RunSummary run;
  run.converged = run.hasResults = true;
  run.tolerance = 0.0001;
  const auto json = nlohmann::json::parse(ResultsJson(net, run));
  bool found = false;
  for (const auto& e : json["equipment"]) {
    if (e["name"] != "OR1") continue;
    found = true;
    EXPECT_EQ(e["type"], "orifice plate");
    EXPECT_EQ(e["status"], "open");
    EXPECT_EQ(e["bore_in"], 2.0);
    EXPECT_EQ(e["loss_coefficient"], 2.5);
    EXPECT_NEAR(e["flow_gpm"].get<double>(), q, 1e-12);
    EXPECT_NEAR(e["delta_p_psi"].get<double>(), drop, 1e-3 * drop);
  }
  EXPECT_TRUE(found);

  const std::string csv = ResultsCsv(net);
  EXPECT_NE(csv.find(",bore_in,loss_coefficient,"), std::string::npos);
  EXPECT_NE(csv.find("OR1,orifice plate,B,C,"), std::string::npos);

  const std::string text = ResultsText(net);
  const auto title = text.find("[ ORIFICE PLATE RESULTS ]");
  ASSERT_NE(title, std::string::npos);
  EXPECT_NE(text.find("OR1", title), std::string::npos);

  DrawOptions draw;
  draw.solved = true;
  const std::string svg = DrawNetwork(net, draw);
  EXPECT_NE(svg.find("data-name=\"OR1\" data-type=\"orifice plate\""), std::string::npos);

  // The INP export has no row for it, and says so.
  try {
    ExportInp(net, true, nullptr);
    ADD_FAILURE() << "exported";
  } catch (const InpExportError& e) {
    EXPECT_STREQ(e.what(), "an orifice plate has no EPANET link at OR1");
  }

  // And the JSON network keeps it as it was read.
  Network again;
  ReadNetworkJson(NetworkJson(net), again);
  const int k = FindEquip(again, "OR1");
  ASSERT_GT(k, 0);
  EXPECT_EQ(again.Equip[k], net.Equip[o]);
}

TEST(NewKind, AKindIsAddedOnce) {
  Orifice();
  EquipType again = Orifice();
  EXPECT_THROW(AddEquipKind(again), std::invalid_argument);
  again.code = kInOut;
  EXPECT_THROW(AddEquipKind(again), std::invalid_argument);
}

}  // namespace
}  // namespace kalvo
