// The solution warnings as the error stream shows them: figures to four
// digits, and a large network's many warnings of one kind cut to a count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/network_run.h"

namespace kalvo::cli {
namespace {

TEST(WarningLines, EachKindShowsItsFirstOnesThenHowManyMore) {
  std::vector<RunWarning> warnings;
  for (int i = 1; i <= 25; ++i) warnings.push_back({"pipe_low_flow", "P" + std::to_string(i), false, "pipe P" + std::to_string(i)});
  warnings.push_back({"pump_reverse", "PUMP1", false, "pump PUMP1"});
  for (int i = 1; i <= 11; ++i) warnings.push_back({"low_pressure", "N" + std::to_string(i), true, "node N" + std::to_string(i)});

  const std::vector<std::string> lines = WarningLines(warnings);
  ASSERT_EQ(lines.size(), kWarningsShownPerKind * 2 + 1 + 2);
  EXPECT_EQ(lines.front(), "pipe P1");
  EXPECT_EQ(lines[kWarningsShownPerKind - 1], "pipe P10");
  EXPECT_EQ(lines[kWarningsShownPerKind], "pump PUMP1");
  EXPECT_EQ(lines[lines.size() - 2], "and 15 more of the kind pipe_low_flow (the JSON lists every one)");
  EXPECT_EQ(lines.back(), "and 1 more of the kind low_pressure (the JSON lists every one)");
  // A few warnings are all shown, with nothing added.
  warnings.resize(3);
  EXPECT_EQ(WarningLines(warnings).size(), 3u);
}

}  // namespace
}  // namespace kalvo::cli
