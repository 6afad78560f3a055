// The results of a solved network as text: the five results listings as the
// screens show them without their frames, one JSON object, or two CSV
// tables (nodes, then equipment). Each format has a writer of its own
// (results_text, results_json, results_csv); this is their table.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <vector>

#include "core/network.h"
#include "core/units.h"
#include "core/numtext.h"  // ShortestNumber
#include "report/run_warnings.h"

namespace kalvo {

// A warning of the compilation: its kind ("node_one_item"), the node it
// names and its words on one line.
struct CompileWarningRecord {
  std::string kind, node, text;
};

// What the run reports beside the network's own tables.
struct RunSummary {
  bool converged = false;
  bool hasResults = false;  // the run got as far as the flows: the tables are shown
  double tolerance = 0;
  std::string error;  // the failure in the screens' words; empty when converged
  std::vector<RunWarning> warnings;
  std::vector<CompileWarningRecord> compileWarnings{};
  SpelledWarnings spelledWarnings{};  // the words of the warnings the error stream shows
};

// Which CSV tables a results file holds.
enum class CsvTables { kBoth, kNodes, kEquipment };

// How the results are written: the format by its name (kResultsWriters),
// the unit system of every value (the key of every JSON member and CSV
// column names its unit), the design figures in the text, and the CSV's
// tables.
struct ResultsOptions {
  std::string format = "text";
  units::System units = units::System::kUs;
  bool details = false;
  CsvTables tables = CsvTables::kBoth;
};

// Text made a piece at a time. With flush, what it holds is handed on
// whenever it passes 64 KB, and at Finish, so that large results are never
// held whole; without, it is all kept in text.
struct TextSink {
  static constexpr std::size_t kSpillBytes = 64 * 1024;
  std::string text;
  std::function<void(std::string_view)> flush;

  void Spill() {
    if (flush && text.size() > kSpillBytes) Finish();
  }
  void Finish() {
    if (flush && !text.empty()) {
      flush(text);
      text.clear();
    }
  }
};

// Pipes, valves, pumps, inlet/outlets and nodes, each as its title, heading,
// a line of the columns' units, rule and rows at their window columns,
// separated by one empty line; with details, then a table of the design
// figures of each type.
std::string ResultsText(const Network& net, const ResultsOptions& options = {});
void WriteResultsText(TextSink& sink, const Network& net, const ResultsOptions& options = {});

// One JSON object, ended by a line feed. Numbers carry the shortest digits
// that read back as the value (AppendJsonNumber); a value that is not
// finite is null.
std::string ResultsJson(const Network& net, const RunSummary& run, const ResultsOptions& options = {});
void WriteResultsJson(TextSink& sink, const Network& net, const RunSummary& run, const ResultsOptions& options = {});

// The node table, one empty line, the equipment table; or the one table
// asked for. RFC 4180 (CR LF line ends, fields quoted when they hold a
// comma, quote or line break). A text cell that begins with '=', '+', '-',
// '@', a tab or a carriage return is written after a "'", so that a
// spreadsheet reads it as text and not as a formula; numbers are written
// as they are.
std::string ResultsCsv(const Network& net, const ResultsOptions& options = {});
void WriteResultsCsv(TextSink& sink, const Network& net, const ResultsOptions& options = {});

// A results format: its name, its writer, and whether it is written for a
// run without a solution too (it then carries why).
struct ResultsWriter {
  std::string_view name;
  void (*write)(TextSink& sink, const Network& net, const RunSummary& run, const ResultsOptions& options);
  bool withoutSolution = false;
};
// The formats, the default first: "text", "json", "csv".
extern const std::array<ResultsWriter, 3> kResultsWriters;
// The names of the formats, in the table's order.
std::vector<std::string> ResultsFormatNames();
// The writer of a format name; the default's for a name no format has.
const ResultsWriter& ResultsWriterFor(std::string_view name);

// A name of the network, code page 437 bytes, as UTF-8 (Cp437ToUtf8), its
// control characters kept as data for the writer to escape or quote.
std::string NameUtf8(std::string_view name);


}  // namespace kalvo
