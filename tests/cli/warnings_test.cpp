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

  // The words of the shown ones are handed to the results, each with its
  // warning's place, and the JSON written with them is the JSON that words
  // every warning itself.
  SpelledWarnings spelled;
  const std::vector<std::string> again = WarningLines(*net, warnings, &spelled);
  EXPECT_EQ(again, lines);
  ASSERT_EQ(spelled.size(), kWarningsShownPerKind * 2 + 1);
  EXPECT_EQ(spelled[0].place, 0u);
  EXPECT_EQ(spelled[0].text, lines.front());
  EXPECT_EQ(spelled[kWarningsShownPerKind].place, 25u);  // the pump, after all 25 pipes
  EXPECT_EQ(spelled.back().place, 26u + kWarningsShownPerKind - 1);
  RunSummary run{true, false, 0.1, {}, warnings};
  const std::string json = ResultsJson(*net, run);
  run.spelledWarnings = spelled;
  EXPECT_EQ(ResultsJson(*net, run), json);
  run.spelledWarnings.front().text = "words made before";
  EXPECT_NE(ResultsJson(*net, run).find("\"text\": \"words made before\""), std::string::npos);

  // A few warnings are all shown, with nothing added.
  warnings.resize(3);
  EXPECT_EQ(WarningLines(*net, warnings).size(), 3u);
}

}  // namespace
}  // namespace kalvo::cli
