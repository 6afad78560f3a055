// kalvo solve NET: compile and solve to the tolerance; the results as the
// listings' text, JSON or CSV.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/finite_values.h"
#include "cli/network_run.h"
#include "cli/results_formats.h"

namespace kalvo::cli {

namespace {

struct SolveOptions {
  std::string net, format = "text", output, table;
  ResultsOptions results;
  RunTolerances tolerances{kDefaultTolerance, kDefaultPressureTolerance};
  int maxIterations = kDefaultMaxIterations;
  bool quiet = false;
};

}  // namespace

CommandRun DefineSolve(CLI::App& sub) {
  auto opt = std::make_shared<SolveOptions>();
  AddNetArgument(sub, opt->net);
  AddSolveOptions(sub, opt->tolerances, opt->maxIterations);
  AddQuietOption(sub, opt->quiet);
  sub.add_option("-f,--format", opt->format, "Results as text (the listings), json or csv")
      ->transform(CLI::IsMember({"text", "json", "csv"}, CLI::ignore_case))
      ->default_val("text");
  AddUnitsOption(sub, opt->results.units);
  sub.add_flag("--details", opt->results.details,
               "With text: the design figures (velocity, Reynolds number, friction, head loss, pump head and power, "
               "node head and absolute pressure) after the listings");
  sub.add_option("--table", opt->table, "With csv: only the nodes or the equipment table, a plain CSV")
      ->transform(CLI::IsMember({"nodes", "equipment"}, CLI::ignore_case));
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    if (!opt->table.empty() && opt->format != "csv") throw CommandFailure{kExitUsage, "--table needs --format csv"};
    if (opt->table == "nodes") opt->results.tables = CsvTables::kNodes;
    if (opt->table == "equipment") opt->results.tables = CsvTables::kEquipment;
    const std::string path = ResolveNetPath(opt->net);
    const auto net = LoadNetworkFile(path);
    RunSummary run{false, false, opt->tolerances.flow, {}, {}};
    const CompileResult compiled = CompileNetwork(*net);
    if (compiled.compiled) {
      // Warnings of a model that still compiled.
      for (std::size_t i = 0; i + 1 < compiled.messages.size(); ++i) {
        if (!opt->quiet) Warn(io, path + ": " + compiled.messages[i]);
      }
      const SolveResult solved = SolveNetwork(*net, opt->tolerances, opt->maxIterations);
      run.converged = solved.converged;
      run.hasResults = solved.started;
      run.error = solved.failure;
      if (solved.converged) run.warnings = RunWarnings(*net);
    } else {
      run.error = compiled.messages.empty() ? "MODEL NOT COMPILED" : compiled.messages.back();
    }
    // A value that is not finite is never written; after a failed run the
    // solver's own refusal says why.
    if (const std::optional<std::string> bad = FindNonFiniteValue(*net, run.hasResults)) {
      throw CommandFailure{kExitNotSolved, path + ": " + (run.converged || run.error.empty() ? *bad : run.error)};
    }
    // JSON always carries the run, also one that failed; the listings and
    // the tables only a solution.
    if (opt->format == "json") {
      Deliver(io, path, opt->output, ResultsJson(*net, run, opt->results));
    } else if (run.converged) {
      Deliver(io, path, opt->output, opt->format == "csv" ? ResultsCsv(*net, opt->results) : ResultsText(*net, opt->results));
    }
    if (!opt->quiet) {
      for (const RunWarning& w : run.warnings) WarnOf(io, path, w.text);
    }
    if (!run.converged) {
      Warn(io, path + ": " + run.error);
      return static_cast<int>(kExitNotSolved);
    }
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
