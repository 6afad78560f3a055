// The JSON network's pipe roughness: written as the true relative roughness
// (12 x D3, as solve's JSON gives it) and read back to the stored D3 bit for
// bit, over many random D3 of every magnitude a network can hold.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "exchange/network_json.h"
#include "core/datafile.h"
#include "core/equipment_types.h"
#include "core/network.h"
#include "core/records.h"

namespace kalvo::cli {
namespace {

// One pipe between two nodes, its D3 given.
Network PipeWith(const std::vector<double>& d3s) {
  Network net;
  SizeRecordTables(net, 2, static_cast<int>(d3s.size()));
  net.Liquid.LiquidName = "WATER";
  net.Liquid.Density = 62.4;
  net.Liquid.Viscosity = 1;
  net.NumNodes = 2;
  net.Node[1].NodeName = "A";
  net.Node[2].NodeName = "B";
  for (std::size_t i = 0; i < d3s.size(); ++i) {
    EquipRecord& e = net.Equip[static_cast<int>(i) + 1];
    e.EType = kPipe;
    e.EName = "P" + std::to_string(i);
    e.UpNode = "A";
    e.DnNode = "B";
    e.D1 = 4;
    e.D2 = 100;
    e.D3 = d3s[i];
  }
  net.NumEquip = static_cast<int>(d3s.size());
  net.NumPipes = net.NumEquip;
  return net;
}

TEST(NetworkJsonTest, RoughnessIsTheTrueRatioAndReadsBackBitForBit) {
  std::mt19937_64 random(20261225);
  std::vector<double> d3s = {0.0, -0.0, 0.0000375, 0.00015 / 4, 1.0 / 3, 4.0 / 3, 1.9999999999999998,
                             std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::max() / 12, -1e-5};
  // Any bit pattern of a finite double, and ratios as a data file holds them
  // (absolute roughness over a diameter).
  while (d3s.size() < 20000) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) d3s.push_back(x);
    const double r = std::uniform_real_distribution<double>(1e-6, 1e-2)(random);
    d3s.push_back(r / std::uniform_real_distribution<double>(0.5, 48)(random));
  }
  const Network net = PipeWith(d3s);
  const std::string text = NetworkJson(net);
  const auto doc = nlohmann::json::parse(text);
  Network back;
  ReadNetworkJson(text, back);
  int exact = 0;
  for (int j = 1; j <= net.NumEquip; ++j) {
    const double d3 = net.Equip[j].D3;
    const auto& pipe = doc["equipment"][j - 1];
    const double ratio = pipe["relative_roughness"].get<double>();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back.Equip[j].D3), std::bit_cast<std::uint64_t>(d3)) << d3;
    // The ratio is 12 x D3 to within a few units in the last place.
    if (std::isfinite(12 * d3)) {
      EXPECT_LE(std::abs(ratio - 12 * d3), 4 * std::abs(std::nextafter(12 * d3, HUGE_VAL) - 12 * d3) + 1e-320)
          << d3;
    }
    // The stored value itself is only written where no ratio carries it.
    const bool carried = ratio / 12 == d3;
    EXPECT_EQ(pipe.contains("D3"), !carried) << d3;
    exact += carried;
  }
  EXPECT_GT(exact, net.NumEquip / 2);
  // And the data file written from what was read is the one written before.
  EXPECT_EQ(FormatDataFile(back), FormatDataFile(net));
}

TEST(NetworkJsonTest, StoredRoughnessThatDisagreesIsRefused) {
  // Of consecutive doubles from 1.5 up, some have no ratio that carries them.
  std::vector<double> d3s = {1.5};
  while (d3s.size() < 64) d3s.push_back(std::nextafter(d3s.back(), 2.0));
  auto doc = nlohmann::ordered_json::parse(NetworkJson(PipeWith(d3s)));
  int stored = -1;
  for (int i = 0; i < 64 && stored < 0; ++i) {
    if (doc["equipment"][i].contains("D3")) stored = i;
  }
  ASSERT_GE(stored, 0);
  doc["equipment"][stored]["relative_roughness"] = 0.0009;
  Network back;
  try {
    ReadNetworkJson(doc.dump(), back);
    ADD_FAILURE() << "read";
  } catch (const NetworkJsonError& e) {
    EXPECT_EQ(std::string(e.what()), "equipment[" + std::to_string(stored) + "].D3: does not agree with relative_roughness");
  }
}

// The engineer's map: a node's x and y and an item's vertices are read as
// given, written back as read, and refused by path where they are malformed.
TEST(NetworkJsonTest, PositionsAndVerticesAreReadAndWrittenAsGiven) {
  auto doc = nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})));
  doc["nodes"][0]["x"] = 1250.5;
  doc["nodes"][0]["y"] = -3.25;
  doc["equipment"][0]["vertices"] = {{10, 20}, {30.5, -40}};
  Network net;
  ReadNetworkJson(doc.dump(), net);
  ASSERT_EQ(net.Positions.node.size(), 1u);
  EXPECT_EQ(net.Positions.node.at("A"), (MapPoint{1250.5, -3.25}));
  EXPECT_EQ(net.Positions.vertices.at("P0"), (std::vector<MapPoint>{{10, 20}, {30.5, -40}}));
  EXPECT_EQ(nlohmann::ordered_json::parse(NetworkJson(net)), doc);
  // A network without positions has none, and writes none.
  Network plain;
  ReadNetworkJson(NetworkJson(PipeWith({0.0000375})), plain);
  EXPECT_TRUE(plain.Positions.Empty());
  EXPECT_EQ(NetworkJson(plain).find("\"x\""), std::string::npos);
}

TEST(NetworkJsonTest, MalformedPositionsAreRefusedByPathAndLeaveTheNetwork) {
  struct Case {
    const char* key;
    nlohmann::ordered_json value;
    bool node;
    const char* message;
  };
  const Case cases[] = {
      {"x", 1.0, true, "nodes[0]: x and y go together"},
      {"y", "north", true, "nodes[0]: x and y go together"},
      {"vertices", 3, false, "equipment[0].vertices: not an array"},
      {"vertices", {{1, 2, 3}}, false, "equipment[0].vertices[0]: not an [x, y] pair"},
      {"vertices", {{1, 2}, {"a", 2}}, false, "equipment[0].vertices[1][0]: not a number"},
  };
  for (const Case& c : cases) {
    auto doc = nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})));
    (c.node ? doc["nodes"][0] : doc["equipment"][0])[c.key] = c.value;
    Network net = PipeWith({0.0000375, 0.0000375});
    net.Positions.node["KEEP"] = {1, 2};
    try {
      ReadNetworkJson(doc.dump(), net);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(net.NumEquip, 2) << c.message;
    EXPECT_EQ(net.Positions.node.size(), 1u) << c.message;
  }
}

// A pipe's minor_loss_k, fittings and check_valve, and a valve's
// check_valve, round trip; each is written only where it is given.
TEST(NetworkJsonTest, MinorLossesAndCheckValvesRoundTrip) {
  Network net = PipeWith({0.0000375, 0.0000375});
  net.Equip[1].MinorLossK = 1.25;
  net.Equip[1].Fittings[0] = 4;
  net.Equip[1].Fittings[12] = 1;
  net.Equip[1].CheckValve = true;
  net.Equip[2].EType = kValve;
  net.Equip[2].D1 = 30;
  net.Equip[2].CheckValve = true;
  const std::string text = NetworkJson(net);
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc["equipment"][0]["fittings"], nlohmann::ordered_json::parse(R"({"elbow_90": 4, "exit": 1})"));
  EXPECT_EQ(doc["equipment"][0]["minor_loss_k"], 1.25);
  EXPECT_FALSE(doc["equipment"][1].contains("fittings"));
  Network back;
  ReadNetworkJson(text, back);
  EXPECT_EQ(back.Equip[1], net.Equip[1]);
  EXPECT_EQ(back.Equip[2], net.Equip[2]);
  EXPECT_FALSE(PipeWith({0.0000375}).Equip[1].CheckValve);
  EXPECT_FALSE(nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})))["equipment"][0].contains("check_valve"));
}

TEST(NetworkJsonTest, BadMinorLossesAndCheckValvesAreRefusedByPath) {
  struct Case {
    int item;  // 0: a pipe, 1: a valve
    const char* key;
    nlohmann::ordered_json value;
    const char* message;
  };
  const Case cases[] = {
      {0, "minor_loss_k", -1, "equipment[0].minor_loss_k: negative"},
      {0, "minor_loss_k", "2", "equipment[0].minor_loss_k: not a number"},
      {0, "fittings", 3, "equipment[0].fittings: not an object"},
      {0, "fittings", {{"elbow_99", 1}}, "equipment[0].fittings.elbow_99: not a field of the fittings; did you mean elbow_90?"},
      {0, "fittings", {{"elbow_90", 1.5}}, "equipment[0].fittings.elbow_90: not a whole number from 0 to 100000"},
      {0, "fittings", {{"exit", -1}}, "equipment[0].fittings.exit: not a whole number from 0 to 100000"},
      {0, "check_valve", 1, "equipment[0].check_valve: not true or false"},
      {1, "fittings", {{"exit", 1}}, "equipment[1].fittings: not a field of a valve"},
  };
  for (const Case& c : cases) {
    Network net = PipeWith({0.0000375, 0.0000375});
    net.Equip[2].EType = kValve;
    net.Equip[2].D1 = 30;
    auto doc = nlohmann::ordered_json::parse(NetworkJson(net));
    doc["equipment"][c.item][c.key] = c.value;
    Network into = PipeWith({0.0000375});
    try {
      ReadNetworkJson(doc.dump(), into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(into.NumEquip, 1) << c.message;
  }
}

// The data file holds neither: the writer refuses each by the item.
TEST(NetworkJsonTest, DataFileRefusesMinorLossesAndCheckValvesByItem) {
  struct Case {
    void (*set)(EquipRecord&);
    const char* what;
  };
  const Case cases[] = {
      {[](EquipRecord& e) { e.MinorLossK = 0.5; }, "has minor losses"},
      {[](EquipRecord& e) { e.Fittings[3] = 2; }, "has minor losses"},
      {[](EquipRecord& e) { e.CheckValve = true; }, "has a check valve"},
      {[](EquipRecord& e) { e.Law = PipeLaw::kDarcyWeisbach; }, "follows the darcy-weisbach law"},
  };
  // A throttle control valve is a kind a data file does not hold.
  Network tcv = PipeWith({0.0000375, 0.0000375});
  tcv.Equip[1].EType = kTcv;
  tcv.Equip[1].D2 = 12;
  Network read;
  ReadNetworkJson(NetworkJson(tcv), read);
  EXPECT_EQ(read.Equip[1], tcv.Equip[1]);
  const auto misfit = WhatDataFileCannotHold(read);
  ASSERT_TRUE(misfit);
  EXPECT_EQ(misfit->what, "is a tcv");
  for (const Case& c : cases) {
    Network net = PipeWith({0.0000375, 0.0000375});
    ASSERT_FALSE(WhatDataFileCannotHold(net));
    c.set(net.Equip[2]);
    const auto misfit = WhatDataFileCannotHold(net);
    ASSERT_TRUE(misfit) << c.what;
    EXPECT_EQ(misfit->record, 2);
    EXPECT_EQ(misfit->what, c.what);
  }
}

// A pipe's law where it is not KALVO's own, and a Hazen-Williams or
// Chezy-Manning pipe's coefficient in place of its roughness, read back as
// written; bad ones refused by path, leaving the network as it was.
TEST(NetworkJsonTest, PipeLawsRoundTripAndBadOnesAreRefused) {
  Network net = PipeWith({0.0000375, 0, 0, 0.0000375});
  net.Equip[1].Law = PipeLaw::kDarcyWeisbach;
  net.Equip[2].Law = PipeLaw::kHazenWilliams;
  net.Equip[2].LawCoef = 130;
  net.Equip[3].Law = PipeLaw::kChezyManning;
  net.Equip[3].LawCoef = 0.012;
  const std::string text = NetworkJson(net);
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc["equipment"][0]["friction"], "darcy-weisbach");
  EXPECT_TRUE(doc["equipment"][0].contains("relative_roughness"));
  EXPECT_EQ(doc["equipment"][1]["friction"], "hazen-williams");
  EXPECT_EQ(doc["equipment"][1]["hw_c"], 130);
  EXPECT_FALSE(doc["equipment"][1].contains("relative_roughness"));
  EXPECT_EQ(doc["equipment"][2]["manning_n"], 0.012);
  EXPECT_FALSE(doc["equipment"][3].contains("friction"));
  Network back;
  ReadNetworkJson(text, back);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(back.Equip[j], net.Equip[j]) << j;

  struct Case {
    int item;
    const char* key;
    nlohmann::ordered_json value;  // null: the key removed
    const char* message;
  };
  const Case cases[] = {
      {0, "friction", "colebrook", "equipment[0].friction: not one of kalvo, darcy-weisbach, hazen-williams, chezy-manning"},
      {0, "friction", 2, "equipment[0].friction: not one of kalvo, darcy-weisbach, hazen-williams, chezy-manning"},
      {1, "hw_c", nullptr, "equipment[1].hw_c: missing (a hazen-williams pipe's coefficient)"},
      {1, "hw_c", 0, "equipment[1].hw_c: not above 0"},
      {1, "hw_c", "130", "equipment[1].hw_c: not a number"},
      {1, "manning_n", 0.01, "equipment[1].manning_n: given for a hazen-williams pipe"},
      {3, "hw_c", 100, "equipment[3].hw_c: given for a kalvo pipe"},
      {1, "relative_roughness", 0.001, "equipment[1].relative_roughness: a hazen-williams pipe has hw_c, no roughness"},
  };
  for (const Case& c : cases) {
    auto bad = doc;
    if (c.value.is_null()) bad["equipment"][c.item].erase(c.key);
    else bad["equipment"][c.item][c.key] = c.value;
    Network into = PipeWith({0.0000375});
    try {
      ReadNetworkJson(bad.dump(), into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(into.NumEquip, 1) << c.message;
  }
}

// Pressure-driven demand as the network's demand_model, read back as
// written; a network without one writes none; bad ones refused by path.
TEST(NetworkJsonTest, DemandModelRoundTripsAndBadOnesAreRefused) {
  Network net = PipeWith({0.0000375});
  EXPECT_FALSE(nlohmann::ordered_json::parse(NetworkJson(net)).contains("demand_model"));
  net.Demand = {true, 15, 40, 0.6};
  const auto doc = nlohmann::ordered_json::parse(NetworkJson(net));
  EXPECT_EQ(doc["demand_model"], nlohmann::ordered_json::parse(
                                     R"({"pressure_driven": true, "minimum_psig": 15, "required_psig": 40, "exponent": 0.6})"));
  Network back;
  ReadNetworkJson(doc.dump(), back);
  EXPECT_EQ(back.Demand, net.Demand);
  struct Case {
    const char* key;
    nlohmann::ordered_json value;
    const char* message;
  };
  const Case cases[] = {
      {"pressure_driven", 1, "demand_model.pressure_driven: not true or false"},
      {"minimum_psig", -1, "demand_model.minimum_psig: below 0"},
      {"required_psig", 15, "demand_model.required_psig: not above minimum_psig"},
      {"exponent", 0, "demand_model.exponent: not above 0 and at most 10"},
      {"exponent", "0.5", "demand_model.exponent: not a number"},
      {"minimum", 1, "demand_model.minimum: not a field of the demand model; did you mean minimum_psig?"},
  };
  for (const Case& c : cases) {
    auto bad = doc;
    bad["demand_model"][c.key] = c.value;
    Network into = PipeWith({0.0000375});
    try {
      ReadNetworkJson(bad.dump(), into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(into.Demand.PressureDriven) << c.message;
  }
  // The data file holds no such demand: refused by the node.
  net.Node[1].NetFlow = 10;
  const auto misfit = WhatDataFileCannotHold(net);
  ASSERT_TRUE(misfit);
  EXPECT_EQ(misfit->what, "has a pressure-driven demand");
}

// An inlet/outlet given as a tank's level (with the pressure on a closed
// tank's surface) or a reservoir's head: its pressure is the gauge pressure
// they give at its node, and each reads back as it was given.
TEST(NetworkJsonTest, TanksByLevelAndReservoirsByHead) {
  const std::string text = R"({
    "liquid": {"name": "Water", "density_lb_ft3": 62.4, "viscosity_cp": 1},
    "nodes": [{"name": "A", "elevation_ft": 10, "net_flow_gpm": 0},
              {"name": "B", "elevation_ft": 40, "net_flow_gpm": 0}],
    "equipment": [
      {"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 12, "surface_pressure_psig": 5},
      {"name": "R", "type": "inlet/outlet", "up_node": "", "down_node": "B", "head_ft": 100},
      {"name": "O", "type": "inlet/outlet", "up_node": "", "down_node": "B", "level_ft": 3, "tank_limit": "full"}]})";
  Network net;
  ReadNetworkJson(text, net);
  EXPECT_EQ(net.Equip[1].Fixed, FixedBy::kLevel);
  EXPECT_NEAR(net.Equip[1].D1, 12 * 62.4 / 144 + 5, 1E-12);
  EXPECT_EQ(net.Equip[2].Fixed, FixedBy::kHead);
  EXPECT_NEAR(net.Equip[2].D1, (100 - 40) * 62.4 / 144, 1E-12);
  EXPECT_NEAR(net.Equip[3].D1, 3 * 62.4 / 144, 1E-12);
  const auto doc = nlohmann::ordered_json::parse(NetworkJson(net));
  EXPECT_FALSE(doc["equipment"][0].contains("pressure_psig"));
  EXPECT_EQ(doc["equipment"][0]["surface_pressure_psig"], 5);
  EXPECT_EQ(doc["equipment"][1]["head_ft"], 100);
  EXPECT_FALSE(doc["equipment"][2].contains("surface_pressure_psig"));
  EXPECT_EQ(net.Equip[3].Limit, TankLimit::kFull);
  EXPECT_EQ(doc["equipment"][2]["tank_limit"], "full");
  EXPECT_FALSE(doc["equipment"][0].contains("tank_limit"));
  Network back;
  ReadNetworkJson(doc.dump(), back);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(back.Equip[j], net.Equip[j]) << j;
  const auto misfit = WhatDataFileCannotHold(net);
  ASSERT_TRUE(misfit);
  EXPECT_EQ(misfit->what, "is a tank given by its level");
  // By its pressure, a tank full is still more than a data file holds.
  Network limited = net;
  for (int j = 1; j <= 3; ++j) limited.Equip[j].Fixed = FixedBy::kPressure;
  const auto full = WhatDataFileCannotHold(limited);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->what, "is a tank full");

  struct Case {
    const char* item;
    const char* message;
  };
  const Case cases[] = {
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 1, "head_ft": 2})",
       "equipment[0].head_ft: given with level_ft; give one"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 1, "pressure_psig": 2})",
       "equipment[0].pressure_psig: given with level_ft; give one"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "head_ft": 1, "surface_pressure_psig": 2})",
       "equipment[0].surface_pressure_psig: a tank's, given with head_ft"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "Z", "head_ft": 1})",
       "equipment[0].head_ft: its node Z is not among the nodes"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": "high"})",
       "equipment[0].level_ft: not a number"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A"})", "equipment[0].pressure_psig: missing"},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 1, "tank_limit": "half"})",
       "equipment[0].tank_limit: not \"full\" or \"empty\""},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 1, "tank_limit": true})",
       "equipment[0].tank_limit: not \"full\" or \"empty\""},
      {R"({"name": "T", "type": "inlet/outlet", "up_node": "", "down_node": "A", "level_ft": 1, "tank_limit": "empty"},
          {"name": "V", "type": "prv", "up_node": "B", "down_node": "A", "diameter_in": 6, "setting_psig": 20})",
       "equipment[1]: a prv at the node of a tank full or empty (T) cannot be held yet"},
  };
  for (const Case& c : cases) {
    const std::string bad = R"({"liquid": {"name": "W", "density_lb_ft3": 62.4, "viscosity_cp": 1},
      "nodes": [{"name": "A", "elevation_ft": 10, "net_flow_gpm": 0}], "equipment": [)" + std::string(c.item) + "]}";
    Network into;
    try {
      ReadNetworkJson(bad, into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A general purpose valve: its diameter and its head loss curve, read back
// as given; a curve it cannot follow is refused by path, and a data file
// refuses the kind by name.
TEST(NetworkJsonTest, GeneralPurposeValves) {
  const std::string head = R"({"liquid": {"name": "W", "density_lb_ft3": 62.4, "viscosity_cp": 1},
      "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0}],
      "equipment": [{"name": "G", "type": "gpv", "up_node": "A", "down_node": "B", "diameter_in": 6)";
  Network net;
  ReadNetworkJson(head + R"(, "curve": [[0, 1], [100, 4.5], [300, 20]]}]})", net);
  EXPECT_EQ(net.Equip[1].EType, kGpv);
  EXPECT_EQ(*net.Equip[1].LossCurve, (Curve{{0, 1}, {100, 4.5}, {300, 20}}));
  Network back;
  ReadNetworkJson(NetworkJson(net), back);
  EXPECT_EQ(back.Equip[1], net.Equip[1]);
  const auto misfit = WhatDataFileCannotHold(net);
  ASSERT_TRUE(misfit);
  EXPECT_EQ(misfit->what, "is a gpv");
  struct Case {
    const char* rest;
    const char* message;
  };
  const Case cases[] = {
      {"}]}", "equipment[0].curve: missing"},
      {R"(, "curve": [[0, 1]]}]})", "equipment[0].curve: has too few points (two at least)"},
      {R"(, "curve": [[0, 1], [10, 1]]}]})", "equipment[0].curve: has losses that do not rise"},
      {R"(, "curve": [[0, -1], [10, 1]]}]})", "equipment[0].curve: has a negative loss"},
      {R"(, "curve": [[10, 1], [20, 5]]}]})", "equipment[0].curve: gives a loss below 0 at flows below its first"},
      {R"(, "curve": [[10, 1], [5, 5]]}]})", "equipment[0].curve[1][0]: the flows do not rise"},
      {R"(, "curve": 5}]})", "equipment[0].curve: not an array of [gpm, value] points"},
  };
  for (const Case& c : cases) {
    Network into;
    try {
      ReadNetworkJson(head + c.rest, into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A node's nozzle: emitter_k with emitter_exponent (0.5 unless given), read
// back as given, refused by path when wrong and by the data file.
TEST(NetworkJsonTest, EmittersOnNodes) {
  Network net = PipeWith({0.0000375});
  net.Node[1].EmitterK = 2.5;
  net.Node[2].EmitterK = 1;
  net.Node[2].EmitterExp = 0.75;
  const auto doc = nlohmann::ordered_json::parse(NetworkJson(net));
  EXPECT_EQ(doc["nodes"][0]["emitter_k"], 2.5);
  EXPECT_FALSE(doc["nodes"][0].contains("emitter_exponent"));
  EXPECT_EQ(doc["nodes"][1]["emitter_exponent"], 0.75);
  Network back;
  ReadNetworkJson(doc.dump(), back);
  EXPECT_EQ(back.Node[1], net.Node[1]);
  EXPECT_EQ(back.Node[2], net.Node[2]);
  const auto misfit = WhatDataFileCannotHold(back);
  ASSERT_TRUE(misfit);
  EXPECT_TRUE(misfit->node);
  EXPECT_EQ(misfit->what, "has an emitter");
  struct Case {
    const char* key;
    nlohmann::ordered_json value;
    bool withK;
    const char* message;
  };
  const Case cases[] = {
      {"emitter_k", -1, false, "nodes[0].emitter_k: negative"},
      {"emitter_exponent", 0.5, false, "nodes[0].emitter_exponent: given without emitter_k"},
      {"emitter_exponent", 0, true, "nodes[0].emitter_exponent: not above 0 and at most 10"},
      {"emitter_exponent", 11, true, "nodes[0].emitter_exponent: not above 0 and at most 10"},
  };
  for (const Case& c : cases) {
    auto bad = nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})));
    if (c.withK) bad["nodes"][0]["emitter_k"] = 1;
    bad["nodes"][0][c.key] = c.value;
    Network into;
    try {
      ReadNetworkJson(bad.dump(), into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// An INP file's sections the network does not model: written under
// "inp_sections" in their order, their bytes as they stood (code page 437
// carried as UTF-8, as names are), read back the same; none written when
// there are none.
TEST(NetworkJsonTest, KeptInpSectionsRoundTrip) {
  Network net = PipeWith({0.0000375});
  // A kept line may be longer than a name.
  net.Source.sections = {{"[TIMES]", {"Duration\t24:00", "Start ClockTime\r6:30 AM"}},
                         {"[QUALITY]", {"J1 " + std::string(300, '7')}},
                         {"[ENERGY]", {"Global Price 0.1 ;\xe9t\xe9"}},
                         {"[BACKDROP]", {}}};
  const std::string text = NetworkJson(net);
  const auto doc = nlohmann::ordered_json::parse(text);
  ASSERT_TRUE(doc.contains("inp_sections"));
  EXPECT_EQ(doc["inp_sections"].dump(), "{\"[TIMES]\":[\"Duration\\t24:00\",\"Start ClockTime\\r6:30 AM\"],"
                                        "\"[QUALITY]\":[\"J1 " + std::string(300, '7') + "\"],"
                                        "\"[ENERGY]\":[\"Global Price 0.1 ;\u0398t\u0398\"],\"[BACKDROP]\":[]}");
  Network back;
  ReadNetworkJson(text, back);
  EXPECT_EQ(back.Source.sections, net.Source.sections);
  EXPECT_EQ(NetworkJson(back), text);
  EXPECT_FALSE(nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375}))).contains("inp_sections"));
  // A kept line longer than a name may be (an INP file's [LABELS] line of
  // 300 characters) reads back too.
  net.Source.sections = {{"[LABELS]", {std::string(300, 'x')}}};
  ReadNetworkJson(NetworkJson(net), back);
  EXPECT_EQ(back.Source.sections, net.Source.sections);
}

// The flow unit of the INP file a network was read from: written as
// "inp_flow_unit" and read back with its unit system, so that the network's
// results keep the file's units; none written for a network of no file; a
// word that is no INP flow unit refused by its path, the network unchanged.
TEST(NetworkJsonTest, InpFlowUnitRoundTrips) {
  struct Case {
    const char* word;
    units::System system;
  };
  for (const Case& c : {Case{"LPS", units::System::kSi}, Case{"CMD", units::System::kSi},
                        Case{"MGD", units::System::kUs}, Case{"GPM", units::System::kUs}}) {
    Network net = PipeWith({0.0000375});
    net.Source.flowUnit = c.word;
    net.Source.system = c.system;
    const std::string text = NetworkJson(net);
    EXPECT_EQ(nlohmann::ordered_json::parse(text)["inp_flow_unit"], c.word);
    Network back;
    ReadNetworkJson(text, back);
    EXPECT_EQ(back.Source.flowUnit, c.word);
    EXPECT_EQ(back.Source.system, c.system) << c.word;
    EXPECT_EQ(NetworkJson(back), text);
  }
  EXPECT_FALSE(nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375}))).contains("inp_flow_unit"));
  for (const nlohmann::ordered_json& bad : {nlohmann::ordered_json("lps"), nlohmann::ordered_json("M3H"),
                                            nlohmann::ordered_json(3)}) {
    auto doc = nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})));
    doc["inp_flow_unit"] = bad;
    Network net = PipeWith({0.0000375, 0.0000375});
    const std::string before = NetworkJson(net);
    try {
      ReadNetworkJson(doc.dump(), net);
      ADD_FAILURE() << bad << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()),
                bad.is_string() ? "inp_flow_unit: \"" + bad.get<std::string>() +
                                      "\" is not a flow unit of an INP file (CFS, GPM, MGD, IMGD, AFD, LPS, LPM, MLD, "
                                      "CMH, CMD, CMS)"
                                : std::string("inp_flow_unit: not a string"));
    }
    EXPECT_EQ(NetworkJson(net), before);
  }
}

// What the INP file written from the network could not hold as it stood is
// refused by path, and the network is left as it was.
TEST(NetworkJsonTest, MalformedInpSectionsAreRefusedByPath) {
  struct Case {
    nlohmann::ordered_json value;
    const char* message;
  };
  const Case cases[] = {
      {{1, 2}, "inp_sections: not an object"},
      {{{"[PIPES]", {"P9 A B 1 1 1"}}}, "inp_sections.[PIPES]: not a section an INP file keeps as lines"},
      {{{"ENERGY", {"Global Price 1"}}}, "inp_sections.ENERGY: not a section an INP file keeps as lines"},
      {{{"[energy]", {"Global Price 1"}}}, "inp_sections.[energy]: not a section an INP file keeps as lines"},
      {{{"[ENERGY]", "Global Price 1"}}, "inp_sections.[ENERGY]: not an array"},
      {{{"[ENERGY]", {"Global Price 1", 2}}}, "inp_sections.[ENERGY][1]: not a string"},
      {{{"[TIMES]", {"Duration 0\n[PIPES]"}}}, "inp_sections.[TIMES][0]: a line end inside a line"},
      {{{"[TAGS]", {"  [END]"}}}, "inp_sections.[TAGS][0]: a section heading"},
      {{{"[TAGS]", {"x", "\r\t\"[PIPES]\" y"}}}, "inp_sections.[TAGS][1]: a section heading"},
  };
  for (const Case& c : cases) {
    auto doc = nlohmann::ordered_json::parse(NetworkJson(PipeWith({0.0000375})));
    doc["inp_sections"] = c.value;
    Network net = PipeWith({0.0000375, 0.0000375});
    net.Source.sections = {{"[REPORT]", {"Status No"}}};
    try {
      ReadNetworkJson(doc.dump(), net);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(net.NumEquip, 2) << c.message;
    ASSERT_EQ(net.Source.sections.size(), 1u) << c.message;
  }
}

}  // namespace
}  // namespace kalvo::cli

namespace kalvo::cli {
namespace {

// A control valve of each kind, free, fixed open and closed, reads back as
// it was written, its status word only where fixed; a data file holds none
// of them, and the writer names the kind.
TEST(NetworkJsonTest, ControlValvesRoundTripAndDataFileRefusesThem) {
  for (const Int16 kind : {kPrv, kPsv, kPbv, kFcv}) {
    for (const ItemStatus status : {ItemStatus::kOpen, ItemStatus::kHeldOpen, ItemStatus::kClosed}) {
      Network net = PipeWith({0.0000375, 0.0000375});
      net.Equip[2].EType = kind;
      net.Equip[2].D1 = 6;
      net.Equip[2].D2 = 35.5;
      net.Equip[2].D3 = status == ItemStatus::kClosed ? 2.5 : 0;
      net.Equip[2].Status = status;
      const std::string text = NetworkJson(net);
      const auto doc = nlohmann::ordered_json::parse(text);
      const auto& item = doc["equipment"][1];
      EXPECT_EQ(item.contains("status"), status != ItemStatus::kOpen) << text;
      EXPECT_EQ(item.contains("open_k"), net.Equip[2].D3 != 0) << text;
      Network back;
      ReadNetworkJson(text, back);
      EXPECT_EQ(back.Equip[2], net.Equip[2]) << text;
      const auto misfit = WhatDataFileCannotHold(back);
      ASSERT_TRUE(misfit);
      EXPECT_EQ(misfit->record, 2);
      EXPECT_EQ(misfit->what, "is " + KindWithArticle(kind));
      EXPECT_NE(misfit->what.find(std::string(TypeWord(kind, "?"))), std::string::npos);
    }
  }
}

// Bad settings and fields of a control valve are refused by their path,
// and the network read into is left as it was.
TEST(NetworkJsonTest, BadControlValveFieldsAreRefusedByPath) {
  struct Case {
    Int16 kind;
    const char* key;
    nlohmann::ordered_json value;  // null: the key taken out
    const char* message;
  };
  const Case cases[] = {
      {kFcv, "setting_gpm", -5, "equipment[1].setting_gpm: negative"},
      {kPbv, "setting_psi", -0.5, "equipment[1].setting_psi: negative"},
      {kPrv, "setting_psig", "50", "equipment[1].setting_psig: not a number"},
      {kPrv, "setting_psig", nullptr, "equipment[1].setting_psig: missing"},
      {kPsv, "diameter_in", 0, "equipment[1].diameter_in: 0, not above 0"},
      {kPsv, "diameter_in", -4, "equipment[1].diameter_in: negative"},
      {kFcv, "open_k", -1, "equipment[1].open_k: negative"},
      {kPrv, "status", "active", "equipment[1].status: not open or closed"},
      {kPrv, "setting_psi", 5, "equipment[1].setting_psi: not a field of a prv; did you mean setting_psig?"},
      {kFcv, "check_valve", true, "equipment[1].check_valve: not a field of an fcv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Network net = PipeWith({0.0000375, 0.0000375});
    net.Equip[2].EType = c.kind;
    net.Equip[2].D1 = 4;
    net.Equip[2].D2 = 20;
    auto doc = nlohmann::ordered_json::parse(NetworkJson(net));
    if (c.value.is_null()) {
      doc["equipment"][1].erase(c.key);
    } else {
      doc["equipment"][1][c.key] = c.value;
    }
    Network into = PipeWith({0.0000375});
    try {
      ReadNetworkJson(doc.dump(), into);
      ADD_FAILURE() << "read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(into.NumEquip, 1);
  }
}

}  // namespace
}  // namespace kalvo::cli
namespace kalvo {
namespace {

// A curve pump's curve or power and any pump's speed, efficiency and NPSH
// required read back as written; each of them, and the liquid's vapour
// pressure, refused by the data file by its name.
TEST(NetworkJsonTest, PumpDataReadsBackAndTheDataFileRefusesIt) {
  const std::string text = R"({
    "liquid": {"name": "Water", "density_lb_ft3": 62.4, "viscosity_cp": 1, "vapor_pressure_psia": 0.4},
    "nodes": [{"name": "A", "elevation_ft": 0, "net_flow_gpm": 0}, {"name": "B", "elevation_ft": 0, "net_flow_gpm": 0}],
    "equipment": [
      {"name": "C", "type": "curve_pump", "up_node": "A", "down_node": "B", "curve": [[0, 200], [400, 160], [800, 60]],
       "speed": 0.9, "efficiency": [[0, 0.3], [500, 0.8]], "npsh_required_ft": [[0, 8], [800, 25]]},
      {"name": "W", "type": "curve_pump", "up_node": "A", "down_node": "B", "power_hp": 25, "efficiency": 0.7},
      {"name": "D", "type": "pump", "up_node": "A", "down_node": "B", "shutoff_rise_psi": 80, "rise_50_psi": 76,
       "rise_100_psi": 64, "rise_150_psi": 40, "rated_flow_gpm": 400, "speed": 1.1, "npsh_required_ft": 12}]})";
  Network net;
  ReadNetworkJson(text, net);
  EXPECT_EQ(net.Liquid.VaporPsia, 0.4);
  EXPECT_EQ(net.Equip[1].Pump->head, (Curve{{0, 200}, {400, 160}, {800, 60}}));
  EXPECT_EQ(net.Equip[1].Pump->efficiencyCurve, (Curve{{0, 0.3}, {500, 0.8}}));
  EXPECT_EQ(net.Equip[2].Pump->powerHp, 25);
  EXPECT_EQ(net.Equip[3].Pump->speed, 1.1);
  EXPECT_EQ(net.Equip[3].Pump->npshFt, 12);
  Network back;
  ReadNetworkJson(NetworkJson(net), back);
  EXPECT_EQ(back.Liquid, net.Liquid);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(back.Equip[j], net.Equip[j]) << j;
  ASSERT_TRUE(WhatDataFileCannotHold(net));
  EXPECT_EQ(WhatDataFileCannotHold(net)->what, "is a curve_pump");
  struct Case {
    void (*set)(Network&);
    const char* what;
  };
  const Case cases[] = {
      {[](Network& n) { n.Equip[1].Pump.Edit().speed = 0.8; }, "has a speed"},
      {[](Network& n) { n.Equip[1].Pump.Edit().efficiency = 0.8; }, "has an efficiency"},
      {[](Network& n) { n.Equip[1].Pump.Edit().efficiencyCurve = {{0, 0.5}}; }, "has an efficiency"},
      {[](Network& n) { n.Equip[1].Pump.Edit().npshFt = 3; }, "has an NPSH required"},
      {[](Network& n) { n.Equip[1].Pump.Edit().npshCurve = {{0, 3}}; }, "has an NPSH required"},
  };
  for (const Case& c : cases) {
    Network pump;
    ReadNetworkJson(text, pump);
    pump.Equip[1] = pump.Equip[3];
    pump.Equip[1].Pump = PumpData{};
    pump.NumEquip = 1;
    pump.Liquid.VaporPsia = 0;
    ASSERT_FALSE(WhatDataFileCannotHold(pump));
    c.set(pump);
    ASSERT_TRUE(WhatDataFileCannotHold(pump)) << c.what;
    EXPECT_EQ(WhatDataFileCannotHold(pump)->what, c.what);
    pump.Equip[1].Pump = PumpData{};
    pump.Liquid.VaporPsia = 0.4;
    ASSERT_TRUE(WhatDataFileCannotHold(pump));
    EXPECT_TRUE(WhatDataFileCannotHold(pump)->liquid);
    EXPECT_EQ(WhatDataFileCannotHold(pump)->what, "has a vapour pressure");
  }
}

// What makes no pump is refused by its path: a curve whose flows do not
// rise, a head curve that rises, an efficiency above 1, a curve pump with
// both or neither of a curve and a power, a speed of 0.
TEST(NetworkJsonTest, PumpDataRefusedByPath) {
  struct Case {
    const char* fields;
    const char* message;
  } cases[] = {
      {R"("type": "curve_pump", "curve": [[100, 90], [50, 80]])", "equipment[0].curve[1][0]: the flows do not rise"},
      {R"("type": "curve_pump", "curve": [[100, 90], [100, 80]])", "equipment[0].curve[1][0]: the flows do not rise"},
      {R"("type": "curve_pump", "curve": [[100, 90], [200, 95]])", "equipment[0].curve: has heads that do not fall"},
      {R"("type": "curve_pump", "curve": [[-1, 90], [200, 80]])", "equipment[0].curve[0][0]: a negative flow"},
      {R"("type": "curve_pump", "curve": [[0, 0]])", "equipment[0].curve: has one point whose flow and head are not both above 1E-6"},
      {R"("type": "curve_pump", "curve": [])", "equipment[0].curve: not an array of [gpm, value] points"},
      {R"("type": "curve_pump", "curve": [[1, 2, 3]])", "equipment[0].curve[0]: not a [gpm, value] pair"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "efficiency": 1.2)",
       "equipment[0].efficiency: not above 0 and at most 1"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "efficiency": [[0, 0.5], [400, 1.01]])",
       "equipment[0].efficiency[1][1]: an efficiency not above 0 and at most 1"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "efficiency": 0)",
       "equipment[0].efficiency: not above 0 and at most 1"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "power_hp": 10)",
       "equipment[0]: a curve pump takes a curve or a power_hp, one of them"},
      {R"("type": "curve_pump")", "equipment[0]: a curve pump takes a curve or a power_hp, one of them"},
      {R"("type": "curve_pump", "power_hp": -3)", "equipment[0].power_hp: not above 0"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "speed": 0)",
       "equipment[0].speed: not above 0 (a pump at rest is status closed)"},
      {R"("type": "curve_pump", "curve": [[500, 150]], "npsh_required_ft": -1)", "equipment[0].npsh_required_ft: negative"},
      {R"("type": "pipe", "diameter_in": 6, "length_ft": 10, "relative_roughness": 0, "speed": 2)",
       "equipment[0].speed: not a field of a pipe"},
      {R"("type": "pump", "shutoff_rise_psi": 80, "rise_50_psi": 76, "rise_100_psi": 64, "rise_150_psi": 40,
          "rated_flow_gpm": 400, "curve": [[500, 150]])", "equipment[0].curve: not a field of a pump"},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"liquid": {"name": "W", "density_lb_ft3": 62.4, "viscosity_cp": 1},
      "nodes": [], "equipment": [{"name": "P", "up_node": "A", "down_node": "B", )" + std::string(c.fields) + "}]}";
    Network into;
    try {
      ReadNetworkJson(text, into);
      ADD_FAILURE() << c.message << ": read";
    } catch (const NetworkJsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  Network into;
  EXPECT_THROW(ReadNetworkJson(R"({"liquid": {"name": "W", "density_lb_ft3": 62.4, "viscosity_cp": 1,
      "vapor_pressure_psia": -1}, "nodes": [], "equipment": []})", into), NetworkJsonError);
}

}  // namespace
}  // namespace kalvo
