/*
 * A table puts the three writers behind one signature, so that a format is chosen by name alone.
 */
#include "report/results_formats.h"

#include "core/cp437.h"

namespace kalvo {

// The lambdas drop the run summary, which only the JSON writer takes.
const std::array<ResultsWriter, 3> kResultsWriters = {{
    {"text",
     [](TextSink& sink, const Network& net, const RunSummary&, const ResultsOptions& o) { WriteResultsText(sink, net, o); }},
    {"json", WriteResultsJson, true},
    {"csv",
     [](TextSink& sink, const Network& net, const RunSummary&, const ResultsOptions& o) { WriteResultsCsv(sink, net, o); }},
}};

std::vector<std::string> ResultsFormatNames() {
  std::vector<std::string> names;
  for (const ResultsWriter& w : kResultsWriters) names.emplace_back(w.name);
  return names;
}

const ResultsWriter& ResultsWriterFor(std::string_view name) {
  for (const ResultsWriter& w : kResultsWriters) {
    if (w.name == name) return w;
  }
  // A name such as "xml" matches no entry and gets entry 0, text, without an error; reordering the
  // table changes this fallback.
  return kResultsWriters[0];
}

std::string NameUtf8(std::string_view name) { return Cp437ToUtf8(name, ControlCodes::kKept); }

}  // namespace kalvo
