// Every INP file of EPANET's source, and the generated ones, read with the
// counts EPANET's toolkit gives them (tests/exchange/epanet_networks.sh
// writes those into the build tree; without EPANET's source the test is
// skipped).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace kalvo
