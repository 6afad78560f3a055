// EPANET 2.3.5, built natively from its source (tests/epanet/native_setup.sh),
// takes every exported file of the random set of networks near zero flow:
// plain and solved, with smooth pipes, idle branches, dead-end stubs and
// pumps from shut-off up. Skipped when the runner was not built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/datafile.h"
#include "exchange/inp_writer.h"
#include "solver/network_solver.h"
#include "support/random_networks.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// Runs EPANET on one file: its exit status and what it printed.
struct EpanetRun {
  int status;
  std::string output;
};
EpanetRun RunEpanet(const std::string& runner, const fs::path& inp) {
  const fs::path rpt = fs::path(inp).replace_extension(".rpt"), log = fs::path(inp).replace_extension(".log");
  const std::string command = "'" + runner + "' '" + inp.string() + "' '" + rpt.string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return {status, text.str()};
}

TEST(EpanetNative, TakesEveryExportedFileOfTheRandomSet) {
  const char* runner = std::getenv("KALVO_RUNEPANET");
  if (runner == nullptr || !fs::exists(runner)) GTEST_SKIP() << "EPANET 2.3.5 was not built (no source archive)";
  const fs::path dir = fs::path(KALVO_BINARY_DIR) / "exchange" / "random";
  fs::create_directories(dir);
  testing::RandomNetworkMaker maker(29);
  int smooth = 0, taken = 0;
  for (int k = 0; k < 420; ++k) {
    auto net = maker.Make(k);
    testing::SilentReporter out;
    ASSERT_EQ(CompileModel(*net, out, kAnyCount), CompileOutcome::Compiled) << k;
    for (int j = 1; j <= net->Comp.NumFlowItems; ++j) smooth += net->Equip[j].EType == kPipe && net->Equip[j].D3 == 0;
    const RunDetails run = SolveToTolerance(*net, RunTolerances{0.1, kDefaultPressureTolerance}, 1000);
    ASSERT_EQ(run.outcome, RunOutcome::kConverged) << k;
    for (const bool solved : {false, true}) {
      const fs::path inp = dir / ("N" + std::to_string(k) + (solved ? "-solved" : "") + ".inp");
      std::ofstream(inp, std::ios::binary) << WriteInp(*net, solved);
      const EpanetRun e = RunEpanet(runner, inp);
      EXPECT_EQ(e.status, 0) << inp << "\n" << e.output;
      EXPECT_EQ(e.output.find("failed"), std::string::npos) << inp << "\n" << e.output;
      taken += e.status == 0;
    }
  }
  EXPECT_EQ(taken, 840);
  EXPECT_GT(smooth, 0);  // the set holds smooth pipes
}

// A pump rated 10,000 gpm running at 0.02 R against a nearly flat system
// curve (a 48 in pipe between two fixed pressures): EPANET's flow on the
// plain export is KALVO's within .05 gpm + 1E-4 Q.
TEST(EpanetNative, PumpNearShutOffAgainstAFlatSystem) {
  const char* runner = std::getenv("KALVO_RUNEPANET");
  if (runner == nullptr || !fs::exists(runner)) GTEST_SKIP() << "EPANET 2.3.5 was not built (no source archive)";
  const double p0 = 100, rated = 10000, flow = 200;
  auto net = testing::NetBuilder()
                 .InOut("IN", "A", 20)
                 .Pump("PU", "A", "B", p0, 95, 80, 55, rated)
                 .Pipe("P1", "B", "C", 48, 100, 0.0005 / 12)
                 .InOut("OUT", "C", 20)
                 .Node("A").Node("B").Node("C")
                 .Compiled();
  int p = 1;
  while (net->Equip[p].EType != kPump) ++p;
  net->Equip[testing::Equip(*net, "OUT")].D1 = 20 + PumpGainPsi(*net, p, flow);
  ASSERT_EQ(SolveToTolerance(*net, 1E-6, 1000), RunOutcome::kConverged);
  const double kalvo = net->Item[p].Flow;
  ASSERT_NEAR(kalvo, flow, 1);
  std::string inp = WriteInp(*net, false);
  inp.replace(inp.find("[REPORT]\n"), 9, "[REPORT]\nLINKS ALL\n");
  const fs::path dir = fs::path(KALVO_BINARY_DIR) / "exchange" / "random";
  fs::create_directories(dir);
  const fs::path file = dir / "pump-shut-off.inp";
  std::ofstream(file, std::ios::binary) << inp;
  ASSERT_EQ(RunEpanet(runner, file).status, 0);
  std::ifstream report(fs::path(file).replace_extension(".rpt"));
  std::string word;
  double epanet = -1;
  while (report >> word) {
    if (word == "PU" && report >> epanet) break;
  }
  EXPECT_NEAR(epanet, kalvo, kPumpCurveFlowGpm + kPumpCurveFlowFraction * kalvo);
}

}  // namespace
}  // namespace kalvo
