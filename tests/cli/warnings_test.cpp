// The solution warnings as the error stream shows them: figures to four
// digits, and a large network's many warnings of one kind cut to a count.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/network_run.h"

namespace kalvo::cli {
namespace {

TEST(WarningLines, EachKindShowsItsFirstOnesThenHowManyMore) {
  auto net = std::make_unique<Network>();
  std::vector<RunWarning> warnings;
  for (int j = 1; j <= 26; ++j) {
    net->Equip[j].EName = j <= 25 ? "P" + std::to_string(j) : "PUMP1";
    net->Equip[j].EType = j <= 25 ? kPipe : kPump;
    // A pipe's D5 as its run sets it, a pump's as entered.
    (j <= 25 ? net->Item[j].WorkD5 : net->Equip[j].D5) = 2;
    net->Item[j].Flow = j <= 25 ? 1 : -3;
    warnings.push_back({j <= 25 ? WarningKind::kPipeLowFlow : WarningKind::kPumpReverse, j});
  }
  for (int n = 1; n <= 11; ++n) {
    net->Comp.NodeTab[n] = "N" + std::to_string(n);
    warnings.push_back({WarningKind::kLowPressure, n});
  }
  net->Sol.NodePress[1] = -20;

  const std::vector<std::string> lines = WarningLines(*net, warnings);
  ASSERT_EQ(lines.size(), kWarningsShownPerKind * 2 + 1 + 2);
  EXPECT_EQ(lines.front(),
            "pipe P1 carries 1 gpm, in its low-flow range (below 2 gpm): its friction is held at its value there");
  EXPECT_EQ(lines[kWarningsShownPerKind - 1].substr(0, 16), "pipe P10 carries");
  EXPECT_EQ(lines[kWarningsShownPerKind], "pump PUMP1 runs backwards (-3 gpm)");
  // A pressure below 0 psia keeps a space before its sign.
  EXPECT_EQ(lines[kWarningsShownPerKind + 1].substr(0, 20), "node N1 is at -5.304");
  EXPECT_EQ(lines[lines.size() - 2], "and 15 more of the kind pipe_low_flow (the JSON lists every one)");
  EXPECT_EQ(lines.back(), "and 1 more of the kind low_pressure (the JSON lists every one)");
  // A few warnings are all shown, with nothing added.
  warnings.resize(3);
  EXPECT_EQ(WarningLines(*net, warnings).size(), 3u);
}

}  // namespace
}  // namespace kalvo::cli
