// kalvo solve NET...: compile and solve to the tolerance; the results as the
// listings' text, JSON or CSV.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "exchange/finite_values.h"
#include "engine/network_run.h"
#include "report/results_formats.h"
#include "cli/several_files.h"

namespace kalvo::cli {

namespace {

// Filled while the command line is parsed and read when the command runs; one set serves all the
// data files named.
struct SolveOptions {
  std::vector<std::string> nets;
  std::string output;
  ResultsOptions results;
  std::optional<units::System> units;  // --units; else the file's own
  SolveSettings settings;
};

}  // namespace

// Only binds options and returns the command. Parsing writes into the options after this function
// has returned, so they live behind a shared_ptr that the option callback and the returned command
// both hold.
CommandRun DefineSolve(CLI::App& sub) {
  auto opt = std::make_shared<SolveOptions>();
  AddNetArguments(sub, opt->nets);
  AddSolveOptions(sub, opt->settings);
  // The transform replaces what was typed with the listed spelling, so "JSON" arrives as "json"
  // and the exact comparisons below hold.
  sub.add_option("-f,--format", opt->results.format, "text (the listings, the default), json or csv")
      ->transform(CLI::IsMember(ResultsFormatNames(), CLI::ignore_case))
      ->option_text("FORMAT");
  AddUnitsOption(sub, opt->units);
  sub.add_flag("--details", opt->results.details,
               "with text: the design figures (velocity, Reynolds number, friction, head loss, pump head and power, "
               "node head and absolute pressure) after the listings");
  sub.add_option_function<std::string>(
         "--table",
         [opt](const std::string& table) {
           // The membership check has already refused other words, so anything but "nodes" is
           // "equipment" here.
           opt->results.tables = table == "nodes" ? CsvTables::kNodes : CsvTables::kEquipment;
         },
         "with csv: only the nodes or the equipment table, a plain CSV")
      ->transform(CLI::IsMember({"nodes", "equipment"}, CLI::ignore_case))
      ->option_text("nodes|equipment");
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const std::string& format = opt->results.format;
    if (opt->results.tables != CsvTables::kBoth && format != "csv") {
      throw CommandFailure{kExitUsage, "--table needs --format csv"};
    }
    // Several results are joined under text headings or as JSON lines, and neither leaves a valid
    // CSV table.
    if (format == "csv" && opt->nets.size() > 1) throw CommandFailure{kExitUsage, "--format csv takes one data file"};
    RefuseMisnamedOutput(format, opt->output, opt->nets);
    const Joining joining = format == "json" ? Joining::kJsonLines : Joining::kText;
    return RunEachFile(io, opt->nets, joining, opt->output, [opt](CommandIo& fio, const std::string& path) {
      const std::string name = InputName(path);
      const auto net = LoadNetworkFile(path, [&](const std::string& t) { Notice(fio, t); });
      // A copy for each file, because the units may come from the file's own source and must not
      // carry over to the next one.
      ResultsOptions results = opt->results;
      results.units = ResultsSystem(net->Source, opt->units);
      // Starts as a run without solution or results; a refused compile changes only its error and
      // compile warnings.
      RunSummary run{false, false, opt->settings.tolerances.flow, {}, {}};
      if (const std::optional<std::string> refusal = CompileRefusal(fio, name, *net, &run.compileWarnings)) {
        run.error = *refusal;
      } else {
        const SolveResult solved = SolveForCommand(fio, name, *net, opt->settings);
        run.converged = solved.converged;
        // Set apart from converged: a run can have matched its nodes and hold flows, yet miss the
        // tolerance.
        run.hasResults = solved.started;
        run.error = solved.failure;
        if (solved.converged) run.warnings = RunWarnings(*net);
      }
      // The warnings the error stream shows are worded once, for it and the results.
      const std::vector<std::string> warningLines = WarningLines(*net, run.warnings, &run.spelledWarnings);
      // A value that is not finite is never written; after a failed run the
      // solver's own refusal says why.
      if (const std::optional<std::string> bad = FindNonFiniteValue(*net, run.hasResults, results.units)) {
        // Thrown before anything is written, so this file gives no partial results. A failed run
        // reports its own error, a converged one the value found.
        throw CommandFailure{kExitNotSolved, name + ": " + (run.converged || run.error.empty() ? *bad : run.error)};
      }
      // JSON always carries the run, also one that failed; the listings and
      // the tables only a solution.
      const ResultsWriter& writer = ResultsWriterFor(results.format);
      if (run.converged || writer.withoutSolution) {
        auto write = [&](TextSink& sink) { writer.write(sink, *net, run, results); };
        // RunEachFile sets stream for a single file, whose results then go straight to the output.
        // With several it is empty, and the text gathers in fio.out to be joined.
        if (fio.stream) {
          fio.stream([&](const ByteSink& bytes) {
            TextSink sink{{}, bytes};
            write(sink);
          });
        } else {
          TextSink sink;
          write(sink);
          fio.out += sink.text;
        }
      }
      for (const std::string& line : warningLines) WarnOf(fio, name, line);
      // Returned as a status, not thrown: with a single file an exception would skip the delivery
      // of results already in fio.out.
      if (!run.converged) {
        Warn(fio, name + ": " + run.error);
        return static_cast<int>(kExitNotSolved);
      }
      return static_cast<int>(kExitDone);
    });
  };
}

}  // namespace kalvo::cli
