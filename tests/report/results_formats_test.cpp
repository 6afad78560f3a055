/*
 * Checks the table of results writers in two steps: a format name picks the right entry, and
 * writing through that entry gives the same text as calling the format's own function directly.
 */
#include "report/results_formats.h"

#include <memory>

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(ResultsFormats, EachNameFindsItsWriterTheDefaultFirst) {
  EXPECT_EQ(ResultsFormatNames(), (std::vector<std::string>{"text", "json", "csv"}));
  EXPECT_EQ(ResultsWriterFor("csv").name, "csv");
  // An unknown name falls back to the default format instead of failing.
  EXPECT_EQ(ResultsWriterFor("nothing").name, ResultsOptions{}.format);
  // Only JSON carries a run without a solution.
  for (const ResultsWriter& w : kResultsWriters) EXPECT_EQ(w.withoutSolution, w.name == "json") << w.name;
}

TEST(ResultsFormats, TheTableWritesWhatEachWriterWrites) {
  const auto net = std::make_unique<Network>();
  const RunSummary run{};
  ResultsOptions options;
  options.tables = CsvTables::kNodes;
  // Each call gets a fresh sink, so one format's text never runs into the next.
  auto written = [&](std::string_view format) {
    TextSink sink;
    ResultsWriterFor(format).write(sink, *net, run, options);
    return sink.text;
  };
  EXPECT_EQ(written("text"), ResultsText(*net, options));
  EXPECT_EQ(written("json"), ResultsJson(*net, run, options));
  EXPECT_EQ(written("csv"), ResultsCsv(*net, options));
}

}  // namespace
}  // namespace kalvo
