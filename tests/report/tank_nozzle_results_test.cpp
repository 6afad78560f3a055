// Tanks, reservoirs and nozzles in every results format: a tank's level and
// head, a reservoir's head and each nozzle's outflow, under keys that name
// their units, in either unit system.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "engine/network_run.h"
#include "exchange/network_json.h"
#include "report/results_formats.h"

namespace kalvo {
namespace {

// A tank by its level feeds node A, a reservoir by its head holds node B;
// nozzles at the solved node M and at the reservoir's node B.
constexpr const char* kTankNetwork = R"({
  "liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
  "nodes": [
    {"name": "A", "elevation_ft": 0, "net_flow_gpm": 0},
    {"name": "M", "elevation_ft": 0, "net_flow_gpm": 20, "emitter_k": 2.0},
    {"name": "B", "elevation_ft": 10, "net_flow_gpm": 0, "emitter_k": 1.5, "emitter_exponent": 1.0}
  ],
  "equipment": [
    {"name": "TANK", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 60},
    {"name": "RES", "type": "inlet/outlet", "up_node": "", "down_node": "B", "head_ft": 40},
    {"name": "P1", "type": "pipe", "up_node": "A", "down_node": "M", "diameter_in": 4, "length_ft": 100,
     "relative_roughness": 0.0003},
    {"name": "P2", "type": "pipe", "up_node": "M", "down_node": "B", "diameter_in": 4, "length_ft": 100,
     "relative_roughness": 0.0003}
  ]
})";

struct Solved {
  Network net;
  RunSummary run;
};

Solved SolveTankNetwork() {
  Solved s;
  ReadNetworkJson(kTankNetwork, s.net);
  EXPECT_TRUE(CompileNetwork(s.net).compiled);
  const SolveResult r = SolveNetwork(s.net, RunTolerances{1E-9, 1E-9}, 200);
  EXPECT_TRUE(r.converged) << r.failure;
  s.run = RunSummary{r.converged, r.started, 1E-9, r.failure, RunWarnings(s.net)};
  return s;
}

int CompNodeNamed(const Network& net, std::string_view name) {
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Comp.NodeTab[n] == name) return n;
  }
  return 0;
}

const nlohmann::json& Named(const nlohmann::json& rows, const std::string& name) {
  for (const auto& r : rows) {
    if (r["name"] == name) return r;
  }
  static const nlohmann::json none;
  ADD_FAILURE() << "no row " << name;
  return none;
}

TEST(TankAndNozzleResults, JsonGivesLevelsHeadsAndOutflowsInEitherSystem) {
  const Solved s = SolveTankNetwork();
  const int m = CompNodeNamed(s.net, "M"), b = CompNodeNamed(s.net, "B");
  const double ftPerPsi = 144 / 62.37;
  const double pm = NodeGaugePressure(s.net, m), pb = NodeGaugePressure(s.net, b);
  EXPECT_NEAR(pb, 30 / ftPerPsi, 1E-12);  // 40 ft of head at 10 ft
  struct Case {
    units::System system;
    const char* flow;
    const char* length;
    double perGpm, perFt;
  };
  const Case cases[] = {{units::System::kUs, "gpm", "ft", 1, 1},
                        {units::System::kSi, "m3h", "m", 0.22712470704, 0.3048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    ResultsOptions options;
    options.units = c.system;
    const nlohmann::json doc = nlohmann::json::parse(ResultsJson(s.net, s.run, options));
    const std::string emitter = std::string("emitter_flow_") + c.flow;
    const std::string level = std::string("level_") + c.length, head = std::string("head_") + c.length;
    EXPECT_NEAR(Named(doc["nodes"], "M")[emitter].get<double>(), 2.0 * std::sqrt(pm) * c.perGpm, 1E-9);
    EXPECT_NEAR(Named(doc["nodes"], "B")[emitter].get<double>(), 1.5 * pb * c.perGpm, 1E-9);
    EXPECT_FALSE(Named(doc["nodes"], "A").contains(emitter));
    const nlohmann::json& tank = Named(doc["equipment"], "TANK");
    EXPECT_NEAR(tank[level].get<double>(), 60 * c.perFt, 1E-9);
    EXPECT_NEAR(tank[head].get<double>(), 60 * c.perFt, 1E-9);
    const nlohmann::json& reservoir = Named(doc["equipment"], "RES");
    EXPECT_FALSE(reservoir.contains(level));
    EXPECT_NEAR(reservoir[head].get<double>(), 40 * c.perFt, 1E-9);
    // The reservoir supplies its nozzle beside what the pipe brings it.
    const double q2 = Named(doc["equipment"], "P2")[std::string("flow_") + c.flow].get<double>();
    EXPECT_NEAR(reservoir[std::string("flow_") + c.flow].get<double>(), q2 - 1.5 * pb * c.perGpm, 1E-9);
  }
}

// The CSV's node table ends with the nozzles' outflow, empty for a node
// without one; the equipment table has the level and the head.
TEST(TankAndNozzleResults, CsvAndTextCarryThemToo) {
  const Solved s = SolveTankNetwork();
  const std::string csv = ResultsCsv(s.net);
  const std::string header = csv.substr(0, csv.find("\r\n"));
  EXPECT_EQ(header.substr(header.rfind(',') + 1), "emitter_flow_gpm");
  EXPECT_NE(csv.find("\r\nA,0,"), std::string::npos);
  const std::size_t a = csv.find("\r\nA,");
  const std::string aRow = csv.substr(a + 2, csv.find("\r\n", a + 2) - a - 2);
  EXPECT_EQ(aRow.back(), ',') << aRow;
  const std::string equipmentHeader = csv.substr(csv.find("name,type,"));
  EXPECT_NE(equipmentHeader.find(",level_ft,"), std::string::npos);
  EXPECT_NE(equipmentHeader.find(",head_ft,"), std::string::npos);

  ResultsOptions si;
  si.units = units::System::kSi;
  for (const ResultsOptions& options : {ResultsOptions{}, si}) {
    const std::string text = ResultsText(s.net, options);
    const bool us = options.units == units::System::kUs;
    const std::size_t tanks = text.find("TANKS AND RESERVOIRS\n");
    const std::size_t nozzles = text.find("NOZZLES AND SPRINKLERS\n");
    ASSERT_NE(tanks, std::string::npos) << text;
    ASSERT_NE(nozzles, std::string::npos) << text;
    EXPECT_NE(text.find(us ? "TANK      A           60          60" : "TANK      A           18.288      18.288", tanks),
              std::string::npos)
        << text.substr(tanks);
    EXPECT_NE(text.find("\nRES       B                       " + std::string(us ? "40" : "12.192"), tanks),
              std::string::npos)
        << text.substr(tanks);
    EXPECT_NE(text.find("\nM         ", nozzles), std::string::npos);
    EXPECT_NE(text.find("\nB         ", nozzles), std::string::npos);
    EXPECT_EQ(text.find("\nA         ", nozzles), std::string::npos);
  }
}

// The tank full or empty: out of it full, P1 carries the flow to the
// reservoir, open; empty, it may not, closed, and says so in the JSON and
// in the text's design figures.
TEST(TankAndNozzleResults, ItemsAtATankFullOrEmpty) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full" : "empty");
    Solved s;
    ReadNetworkJson(kTankNetwork, s.net);
    s.net.Equip[1].Limit = full ? TankLimit::kFull : TankLimit::kEmpty;
    ASSERT_TRUE(CompileNetwork(s.net).compiled);
    const SolveResult r = SolveNetwork(s.net, RunTolerances{1E-9, 1E-9}, 200);
    ASSERT_TRUE(r.converged) << r.failure;
    s.run = RunSummary{r.converged, r.started, 1E-9, r.failure, RunWarnings(s.net)};
    const auto doc = nlohmann::json::parse(ResultsJson(s.net, s.run));
    const nlohmann::json& p1 = Named(doc["equipment"], "P1");
    EXPECT_EQ(p1["status"], full ? "open" : "closed");
    EXPECT_EQ(p1.value("status_reason", ""), full ? "" : "it would fill a full tank or drain an empty one");
    if (full) EXPECT_GT(p1["flow_gpm"].get<double>(), 1);
    else EXPECT_EQ(p1["flow_gpm"].get<double>(), 0);
    ResultsOptions details;
    details.details = true;
    const std::string text = ResultsText(s.net, details);
    const std::size_t table = text.find("ITEMS AT TANKS FULL OR EMPTY\n");
    ASSERT_NE(table, std::string::npos) << text;
    EXPECT_NE(text.find(full ? "\nP1        open" : "\nP1        closed", table), std::string::npos) << text.substr(table);
    EXPECT_EQ(text.find("\nP2  ", table), std::string::npos);
  }
}

// A network without tanks or nozzles shows neither table.
TEST(TankAndNozzleResults, NeitherTableWithoutThem) {
  Solved s = SolveTankNetwork();
  for (int j = 1; j <= s.net.NumEquip; ++j) s.net.Equip[j].Fixed = FixedBy::kPressure;
  for (int n = 1; n <= s.net.NumNodes; ++n) s.net.Node[n].EmitterK = 0;
  const std::string text = ResultsText(s.net);
  EXPECT_EQ(text.find("TANKS AND RESERVOIRS"), std::string::npos);
  EXPECT_EQ(text.find("NOZZLES AND SPRINKLERS"), std::string::npos);
}

}  // namespace
}  // namespace kalvo
