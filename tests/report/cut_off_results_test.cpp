// A part of the network that only the check valves the run closed cut off
// from every fixed pressure carries no flow, and its pressure is none the
// network determines: the run warns of it by its nodes and valves, and no
// results format gives it a pressure.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "engine/network_run.h"
#include "exchange/network_json.h"
#include "report/results_formats.h"

namespace kalvo {
namespace {

// The main line A-B-E from 50 to 10 psig; node C hangs between B and D
// through two check valves. Pointing C->B and D->C both face the main
// line's drop and close, leaving C between them; with CV2 pointing C->D
// instead, C drains to D through it, open.
std::string Network(bool cutOff) {
  const std::string pipe = R"(, "diameter_in": 4, "length_ft": 100, "relative_roughness": 0.0003)";
  return std::string(R"({"liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
    "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0},
              {"name": "C", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "D", "elevation_ft": 0, "net_flow_gpm": 0},
              {"name": "E", "elevation_ft": 0, "net_flow_gpm": 0}],
    "equipment": [
      {"name": "IN", "type": "inlet/outlet", "up_node": "", "down_node": "A", "pressure_psig": 50},
      {"name": "OUT", "type": "inlet/outlet", "up_node": "", "down_node": "E", "pressure_psig": 10},
      {"name": "P1", "type": "pipe", "up_node": "A", "down_node": "B")") + pipe + R"(},
      {"name": "P3", "type": "pipe", "up_node": "B", "down_node": "E")" + pipe + R"(},
      {"name": "P2", "type": "pipe", "up_node": "D", "down_node": "E")" + pipe + R"(},
      {"name": "CV1", "type": "pipe", "up_node": "C", "down_node": "B", "check_valve": true)" + pipe + R"(},
      {"name": "CV2", "type": "pipe", )" + (cutOff ? R"("up_node": "D", "down_node": "C")" : R"("up_node": "C", "down_node": "D")") +
         R"(, "check_valve": true)" + pipe + R"(}]})";
}

struct Solved {
  kalvo::Network net;
  RunSummary run;
};

Solved Solve(bool cutOff) {
  Solved s;
  ReadNetworkJson(Network(cutOff), s.net);
  EXPECT_TRUE(CompileNetwork(s.net).compiled);
  const SolveResult r = SolveNetwork(s.net, RunTolerances{1E-9, 1E-9}, 200);
  EXPECT_TRUE(r.converged) << r.failure;
  s.run = RunSummary{r.converged, r.started, 1E-9, r.failure, RunWarnings(s.net)};
  return s;
}

const nlohmann::json& Named(const nlohmann::json& rows, const std::string& name) {
  for (const auto& r : rows) {
    if (r["name"] == name) return r;
  }
  static const nlohmann::json none;
  ADD_FAILURE() << "no row " << name;
  return none;
}

TEST(CutOffResults, ThePartIsWarnedOfAndGivenNoPressure) {
  for (const bool cutOff : {true, false}) {
    SCOPED_TRACE(cutOff ? "cut off" : "drained through CV2");
    const Solved s = Solve(cutOff);
    int warned = 0;
    for (const RunWarning& w : s.run.warnings) {
      if (w.kind != WarningKind::kCutOff) continue;
      ++warned;
      EXPECT_EQ(WarningKey(w.kind), "cut_off_by_closed");
      EXPECT_EQ(WarningName(s.net, w), "C");
      EXPECT_EQ(WarningText(s.net, w),
                "node C is cut off from every fixed pressure by the check valves the run closed, CV1, CV2: no flow "
                "reaches it, and the network does not determine its pressure (none is given)");
    }
    EXPECT_EQ(warned, cutOff ? 1 : 0);

    const nlohmann::json doc = nlohmann::json::parse(ResultsJson(s.net, s.run));
    const nlohmann::json& c = Named(doc["nodes"], "C");
    for (const char* key : {"pressure_psig", "head_ft", "pressure_psia"}) EXPECT_EQ(c[key].is_null(), cutOff) << key;
    EXPECT_TRUE(Named(doc["nodes"], "B")["pressure_psig"].is_number());
    const nlohmann::json& cv1 = Named(doc["equipment"], "CV1");
    EXPECT_EQ(cv1["up_pressure_psig"].is_null(), cutOff);
    EXPECT_EQ(cv1["delta_p_psi"].is_null(), cutOff);
    EXPECT_TRUE(cv1["down_pressure_psig"].is_number());
    EXPECT_EQ(cv1["status"], "closed");
    EXPECT_EQ(Named(doc["equipment"], "CV2")["status"], cutOff ? "closed" : "open");

    // CSV: C's pressure, head and absolute pressure cells empty.
    const std::string csv = ResultsCsv(s.net);
    const std::size_t at = csv.find("\r\nC,");
    ASSERT_NE(at, std::string::npos);
    const std::string row = csv.substr(at + 2, csv.find("\r\n", at + 2) - at - 2);
    EXPECT_EQ(row.starts_with("C,0,,0,"), cutOff) << row;
    // Text: C's pressure, and CV1's at C and its difference, as "-".
    ResultsOptions details;
    details.details = true;
    const std::string text = ResultsText(s.net, details);
    EXPECT_EQ(text.find("\n         C             -") != std::string::npos, cutOff) << text;
    EXPECT_EQ(text.find("\n    CV1        0          C        -          B") != std::string::npos, cutOff) << text;
    EXPECT_EQ(text.find("\nCV1       closed      -\n") != std::string::npos, cutOff) << text;
  }
}

// The warning says what closed: node B between a curve pump that the run
// shuts at its shut-off head (B to A, against 100 psig) and a check valve
// facing the outlet's lower pressure (C to B), or a pressure sustaining
// valve, closed against reverse flow, in the pump's place.
TEST(CutOffResults, TheWarningNamesWhatClosed) {
  const std::string pipe = R"("diameter_in": 2, "length_ft": 10, "relative_roughness": 0.0003)";
  const struct {
    std::string item, words;
  } cases[] = {
      {R"("name": "PU", "type": "curve_pump", "curve": [[0, 50], [100, 40], [200, 10]])",
       "the check valves the run closed and the pumps the run shut at their shut-off head, PU, CV"},
      {R"("name": "SV", "type": "psv", "diameter_in": 2, "setting_psig": 10)",
       "the check valves the run closed and the control valves the run closed, CV, SV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    kalvo::Network net;
    ReadNetworkJson(R"({"liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
      "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0},
                {"name": "C", "elevation_ft": 0, "net_flow_gpm": 0}],
      "equipment": [
        {"name": "RES", "type": "inlet/outlet", "up_node": "", "down_node": "A", "pressure_psig": 100},
        {"name": "OUT", "type": "inlet/outlet", "up_node": "", "down_node": "C", "pressure_psig": 0},
        {"up_node": "B", "down_node": "A", )" + c.item + R"(},
        {"name": "CV", "type": "pipe", "up_node": "C", "down_node": "B", "check_valve": true, )" + pipe + R"(}]})",
                    net);
    ASSERT_TRUE(CompileNetwork(net).compiled);
    const SolveResult r = SolveNetwork(net, RunTolerances{1E-6, 1E-6}, 200);
    ASSERT_TRUE(r.converged) << r.failure;
    int warned = 0;
    for (const RunWarning& w : RunWarnings(net)) {
      if (w.kind != WarningKind::kCutOff) continue;
      ++warned;
      EXPECT_EQ(WarningText(net, w), "node B is cut off from every fixed pressure by " + c.words +
                                         ": no flow reaches it, and the network does not determine its pressure (none is given)");
    }
    EXPECT_EQ(warned, 1);
  }
}

// A node that withdraws liquid behind what closed or holds its flow ends the
// run naming what each of them is: check valves, other valves closed
// against its flow, flow control valves at their setting.
TEST(CutOffResults, TheFailureNamesWhatCutTheNodeOff) {
  const struct {
    std::string item, words;
  } cases[] = {
      {R"("name": "CV", "type": "pipe", "up_node": "B", "down_node": "A", "check_valve": true, "diameter_in": 2, "length_ft": 10, "relative_roughness": 0.0003)",
       "the check valves CV, closed against its flow"},
      {R"("name": "SV", "type": "psv", "up_node": "B", "down_node": "A", "diameter_in": 2, "setting_psig": 10)",
       "the valves SV, closed against its flow"},
      {R"("name": "F", "type": "fcv", "up_node": "A", "down_node": "B", "diameter_in": 2, "setting_gpm": 10)",
       "the flow control valves F at their setting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    kalvo::Network net;
    ReadNetworkJson(R"({"liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
      "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 20}],
      "equipment": [
        {"name": "RES", "type": "inlet/outlet", "up_node": "", "down_node": "A", "pressure_psig": 50},
        {)" + c.item + R"(}]})",
                    net);
    ASSERT_TRUE(CompileNetwork(net).compiled);
    const SolveResult r = SolveNetwork(net, RunTolerances{1E-6, 1E-6}, 200);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.failure, "no solution: node B withdraws 20 GPM but is cut off from every fixed pressure by " + c.words);
  }
}

}  // namespace
}  // namespace kalvo
