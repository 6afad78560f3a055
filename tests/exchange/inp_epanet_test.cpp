// Every INP file of EPANET's source, and the generated ones, read with the
// counts EPANET's toolkit gives them (tests/exchange/epanet_networks.sh
// writes those into the build tree; without EPANET's source the test is
// skipped).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
#include "support/files.h"

namespace kalvo {
namespace {

const std::filesystem::path kCounts = std::filesystem::path(KALVO_BINARY_DIR) / "exchange/epanet/counts.txt";

TEST(InpEpanetNetworks, CountsAsEpanetsToolkit) {
  std::ifstream in(kCounts);
  if (!in)
    GTEST_SKIP() << "no " << kCounts << ": EPANET's source is not at hand (see tests/exchange/epanet_networks.sh)";
  std::string line;
  int files = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path, first;
    fields >> path >> first;
    SCOPED_TRACE(path);
    std::string text = testing::ReadFile(path);
    ASSERT_FALSE(text.empty());
    if (first == "error") {
      // A file EPANET refuses is refused here too.
      EXPECT_THROW(ReadInp(text), InpReadError) << line;
      continue;
    }
    InpModel m;
    try {
      m = ReadInp(text);
    } catch (const InpReadError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    std::size_t nodes = std::stoul(first), links, tanks, patterns, curves, controls, rules;
    fields >> links >> tanks >> patterns >> curves >> controls >> rules;
    EXPECT_EQ(m.NodeCount(), nodes);
    EXPECT_EQ(m.LinkCount(), links);
    EXPECT_EQ(m.tanks.size() + m.reservoirs.size(), tanks);
    EXPECT_EQ(m.patterns.size(), patterns);
    EXPECT_EQ(m.curves.size(), curves);
    EXPECT_EQ(m.controls.size(), controls);
    EXPECT_EQ(m.rules.size(), rules);
    // The generated files name their flow unit: every-GPM.inp.
    std::string stem = std::filesystem::path(path).stem().string();
    if (stem.starts_with("every-")) {
      EXPECT_EQ(kInpFlowUnitWords[static_cast<int>(m.options.flowUnits)], stem.substr(6));
      EXPECT_EQ(m.options.demandModel, InpDemandModel::kPressureDriven);
      EXPECT_EQ(m.valves.size(), 7u);
      EXPECT_EQ(m.vertices.size(), 2u);
    }
    ++files;
  }
  EXPECT_GE(files, 18);
}

// The map of every file as EPANET's toolkit reads it (positions/N.txt for
// line N of networks.txt): each node's position and each link's vertices
// in order, in the model; and in the network, by name, for every file the
// conversion holds (a generated one at least).
TEST(InpEpanetNetworks, MapAsEpanetsToolkit) {
  const std::filesystem::path dir = kCounts.parent_path();
  std::ifstream list(dir / "networks.txt");
  if (!list) GTEST_SKIP() << "no " << dir / "networks.txt" << ": EPANET's source is not at hand";
  std::string path;
  int line = 0, converted = 0;
  while (std::getline(list, path)) {
    SCOPED_TRACE(path);
    std::ifstream points(dir / "positions" / (std::to_string(++line) + ".txt"));
    ASSERT_TRUE(points) << line;
    NetworkPositions epanet;
    std::string kind, id;
    double x, y;
    while (points >> kind >> id >> x >> y) {
      if (kind == "node") epanet.node[id] = {x, y};
      else epanet.vertices[id].push_back({x, y});
    }
    InpModel m;
    try {
      m = ReadInp(testing::ReadFile(path));
    } catch (const InpReadError&) {
      EXPECT_TRUE(epanet.Empty());
      continue;
    }
    NetworkPositions model;
    auto place = [&](const InpNode& n) {
      if (n.hasCoordinates) model.node[n.id] = {n.x, n.y};
    };
    std::for_each(m.junctions.begin(), m.junctions.end(), place);
    std::for_each(m.reservoirs.begin(), m.reservoirs.end(), place);
    std::for_each(m.tanks.begin(), m.tanks.end(), place);
    for (const InpVertex& v : m.vertices) model.vertices[m.Link(v.link).id].push_back({v.x, v.y});
    EXPECT_EQ(model.node, epanet.node);
    EXPECT_EQ(model.vertices, epanet.vertices);
    Network net;
    std::vector<InpWarning> warnings;
    try {
      InpToNetwork(m, net, warnings);
    } catch (const InpConvertError&) {
      continue;
    }
    ++converted;
    EXPECT_FALSE(net.Positions.Empty());
    EXPECT_EQ(net.Positions.node, epanet.node);
    EXPECT_EQ(net.Positions.vertices, epanet.vertices);
  }
  EXPECT_GE(converted, 1);
}

}  // namespace
}  // namespace kalvo
