#include "report/results_formats.h"

#include <memory>

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(ResultsFormats, EachNameFindsItsWriterTheDefaultFirst) {
  EXPECT_EQ(ResultsFormatNames(), (std::vector<std::string>{"text", "json", "csv"}));
  EXPECT_EQ(ResultsWriterFor("csv").name, "csv");
  EXPECT_EQ(ResultsWriterFor("nothing").name, ResultsOptions{}.format);
  // Only JSON carries a run without a solution.
  for (const ResultsWriter& w : kResultsWriters) EXPECT_EQ(w.withoutSolution, w.name == "json") << w.name;
}

TEST(ResultsFormats, TheTableWritesWhatEachWriterWrites) {
  const auto net = std::make_unique<Network>();
  const RunSummary run{};
  ResultsOptions options;
  options.tables = CsvTables::kNodes;
  EXPECT_EQ(ResultsWriterFor("text").write(*net, run, options), ResultsText(*net, options));
  EXPECT_EQ(ResultsWriterFor("json").write(*net, run, options), ResultsJson(*net, run, options));
  EXPECT_EQ(ResultsWriterFor("csv").write(*net, run, options), ResultsCsv(*net, options));
}

}  // namespace
}  // namespace kalvo
