// The whole program on random keys from fixed seeds, with the example
// networks in the working directory: no crash, no window stack left behind
// at the main menu, every saved file read back to the network saved, no
// hang. The long run is here too, off unless KALVO_LONG_RANDOM=1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/datafile.h"
#include "core/errors.h"
#include "support/random_keys.h"
#include "tui/keys.h"

namespace kalvo::random_keys {
namespace {

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::string FailureDir() { return std::string(KALVO_BINARY_DIR) + "/random_keys"; }

TEST(RandomKeys, ShortRunsFromFixedSeeds) {
  ExampleDir dir;
  Report all;
  for (std::uint64_t seed : {1, 2, 3, 4}) {
    Options opt;
    opt.seed = seed;
    opt.colors = seed != 4;  // one on a monochrome display
    opt.leave = seed != 3;   // one that keeps the program up
    opt.keys = 2500;
    opt.keysPerRun = 1200;
    opt.failureDir = FailureDir();
    const Report r = RunRandomKeys(opt, dir);
    EXPECT_TRUE(r.failure.empty()) << r.Summary();
    EXPECT_GE(r.keys, opt.keys) << r.Summary();
    all.mainMenuWaits += r.mainMenuWaits;
    all.loadedWaits += r.loadedWaits;
    all.compiledWaits += r.compiledWaits;
    all.savesChecked += r.savesChecked;
    all.solverWindows += r.solverWindows;
    all.resultsMenus += r.resultsMenus;
    for (const auto& [key, count] : r.errorWindows) all.errorWindows[key] += count;
    std::cout << r.Summary() << "\n";
  }
  // The mix reaches the places it is meant to: loaded and compiled
  // networks, saves, the solver, the results menu and the error window of a
  // damaged file.
  EXPECT_GT(all.loadedWaits, 0);
  EXPECT_GT(all.compiledWaits, 0);
  EXPECT_GT(all.savesChecked, 0);
  EXPECT_GT(all.solverWindows, 0);
  EXPECT_GT(all.resultsMenus, 0);
  EXPECT_FALSE(all.errorWindows.empty());
}

// The same seed gives the same run, and its log replays it exactly: a
// failing run's script is a reproduction.
TEST(RandomKeys, SeedsRepeatAndLogsReplay) {
  ExampleDir dir;
  Options opt;
  opt.seed = 7;
  opt.keys = 600;
  opt.keysPerRun = 600;
  const Report a = RunRandomKeys(opt, dir);
  const Report b = RunRandomKeys(opt, dir);
  ASSERT_TRUE(a.failure.empty()) << a.Summary();
  EXPECT_EQ(a.keys, b.keys);
  EXPECT_EQ(a.reads, b.reads);
  EXPECT_EQ(a.polls, b.polls);
  EXPECT_EQ(a.mainMenuWaits, b.mainMenuWaits);
  EXPECT_EQ(a.errorWindows, b.errorWindows);
  EXPECT_EQ(a.lastScript, b.lastScript);

  const Report replay = ReplayScript(a.lastScript, dir);
  EXPECT_TRUE(replay.failure.empty()) << replay.Summary();
  EXPECT_EQ(replay.lastScript, a.lastScript);
  EXPECT_EQ(replay.lastScreen, a.lastScreen);
}

// The check that compares a saved file with the network finds a change in
// every kind of stored field.
TEST(RandomKeys, NetworkDifferenceNamesTheField) {
  const std::string bytes =
      "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n"
      "\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
      "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n"
      "\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n"
      "\"A\",0,0\r\n"
      "\"B\",0,-.5\r\n";
  const DataFileContents file = ParseDataFile(bytes);
  Network base;
  ApplyDataFile(file, base);
  EXPECT_EQ(NetworkDifference(file, base), "");

  const struct {
    void (*change)(Network&);
    const char* expect;
  } cases[] = {
      {[](Network& n) { n.NumPipes = 2; }, "NumPipes"},
      {[](Network& n) { n.Liquid.LiquidEntered = 0; }, "LiquidEntered"},
      {[](Network& n) { n.Liquid.Viscosity = 1.13; }, "Viscosity"},
      {[](Network& n) { n.Liquid.LiquidName = "Oil"; }, "LiquidName"},
      {[](Network& n) { n.Equip[2].EName = "P2"; }, "equipment 2 EName"},
      {[](Network& n) { n.Equip[3].DnNode = "C"; }, "equipment 3 DnNode"},
      {[](Network& n) { n.Equip[2].D3 = 3.76e-5; }, "equipment 2 D3"},
      {[](Network& n) { n.Equip[1].EType = 1; }, "equipment 1 EType"},
      {[](Network& n) { n.Node[1].NodeName = "a"; }, "node 1 NodeName"},
      {[](Network& n) { n.Node[2].NetFlow = -0.25; }, "node 2 NetFlow"},
  };
  for (const auto& c : cases) {
    Network changed = base;
    c.change(changed);
    EXPECT_NE(NetworkDifference(file, changed).find(c.expect), std::string::npos) << c.expect;
  }
  // A value that needs 17 digits is the same as its 16-digit rounding, which
  // is all the file holds.
  Network fine = base;
  fine.Equip[2].D4 = 114.81223602435723;
  DataFileContents rounded = file;
  rounded.equip[2].D4 = 114.8122360243572;
  EXPECT_EQ(NetworkDifference(rounded, fine), "");
}

// The fixture files are what they claim: the odd ones read, the damaged ones
// do not.
TEST(RandomKeys, FixtureFilesReadOrFailAsMeant) {
  ExampleDir dir;
  auto bytes = [&](const std::string& name) {
    std::ifstream in(dir.path() / (name + ".NET"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  for (const std::string& name : ExampleDir::OddNames()) {
    EXPECT_NO_THROW(ParseDataFile(bytes(name))) << name;
  }
  for (const std::string& name : ExampleDir::DamagedNames()) {
    EXPECT_THROW(ParseDataFile(bytes(name)), RunTimeError) << name;
  }
  EXPECT_EQ(ParseDataFile(bytes("FULL")).NumEquip, kMaxRecords);
  EXPECT_EQ(ParseDataFile(bytes("NAMES")).LiquidName.size(), kMaxItemChars);
}

TEST(RandomKeys, ScriptTextReadsBack) {
  const std::vector<int> script = {'L', 'a', ' ', '\'', '\\', 200, 3, kEnter, kEsc, kNoKey,
                                   kUp, kPgDn, kF1, kF4, kF10, FKey(7), kBackspace, ','};
  EXPECT_EQ(ParseScriptText("// comment\n" + ScriptText(script)), script);
}

// The long run: KALVO_LONG_RANDOM=1, with KALVO_LONG_RANDOM_SEEDS seeds
// (default 40, from KALVO_LONG_RANDOM_FIRST, default 1000) of
// KALVO_LONG_RANDOM_KEYS keys each (default 6000), program runs cut off
// after KALVO_LONG_RANDOM_PER_RUN keys (default 3000).
TEST(RandomKeysLong, ManySeeds) {
  if (EnvNumber("KALVO_LONG_RANDOM", 0) != 1) GTEST_SKIP() << "set KALVO_LONG_RANDOM=1 for the long run";
  const long seeds = EnvNumber("KALVO_LONG_RANDOM_SEEDS", 40);
  const long first = EnvNumber("KALVO_LONG_RANDOM_FIRST", 1000);
  ExampleDir dir;
  long keys = 0;
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long s = first; s < first + seeds; ++s) {
    Options opt;
    opt.seed = static_cast<std::uint64_t>(s);
    opt.keys = EnvNumber("KALVO_LONG_RANDOM_KEYS", 6000);
    opt.keysPerRun = static_cast<int>(EnvNumber("KALVO_LONG_RANDOM_PER_RUN", 3000));
    // Every other seed keeps the program up for the whole of its runs.
    opt.leave = s % 2 != 0;
    // Every fourth on a monochrome display.
    opt.colors = s % 4 < 3;
    opt.failureDir = FailureDir();
    const Report r = RunRandomKeys(opt, dir);
    keys += r.keys;
    std::cout << r.Summary() << std::endl;
    if (!r.failure.empty()) ++failures;
    EXPECT_TRUE(r.failure.empty()) << r.failure;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "long run: " << seeds << " seeds from " << first << ", " << keys << " keys, " << seconds
            << " s, " << failures << " failing seeds" << std::endl;
}

// Replays a script file written by a failing run: KALVO_RANDOM_REPLAY=<file>.
TEST(RandomKeysLong, ReplayFile) {
  const char* path = std::getenv("KALVO_RANDOM_REPLAY");
  if (!path || !*path) GTEST_SKIP() << "set KALVO_RANDOM_REPLAY=<script file>";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ExampleDir dir;
  const Report r = ReplayScript(ParseScriptText(text.str()), dir);
  std::cout << r.Summary() << "\nlast screen:\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = r.lastScreen.RowText(row);
    for (char& c : line)
      if (static_cast<unsigned char>(c) >= 128) c = '#';
    std::cout << line << "\n";
  }
  EXPECT_TRUE(r.failure.empty()) << r.failure;
}

}  // namespace
}  // namespace kalvo::random_keys
