// kalvo solve NET: compile and solve to the tolerance; the results as the
// listings' text, JSON or CSV.
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/network_run.h"
#include "cli/results_formats.h"

namespace kalvo::cli {

namespace {

struct SolveOptions {
  std::string net, format = "text", output;
  double tolerance = kDefaultTolerance;
  int maxIterations = kDefaultMaxIterations;
  std::string method = "auto";
};

}  // namespace

CommandRun DefineSolve(CLI::App& sub) {
  auto opt = std::make_shared<SolveOptions>();
  AddNetArgument(sub, opt->net);
  AddSolveOptions(sub, opt->tolerance, opt->maxIterations);
  AddMethodOption(sub, opt->method);
  sub.add_option("-f,--format", opt->format, "Results as text (the listings), json or csv")
      ->transform(CLI::IsMember({"text", "json", "csv"}, CLI::ignore_case))
      ->default_val("text");
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const std::string path = ResolveNetPath(opt->net);
    const auto net = LoadNetworkFile(path);
    RunSummary run{false, false, opt->tolerance, {}};
    const CompileResult compiled = CompileNetwork(*net);
    if (compiled.compiled) {
      // Warnings of a model that still compiled.
      for (std::size_t i = 0; i + 1 < compiled.messages.size(); ++i) Warn(io, path + ": " + compiled.messages[i]);
      const SolveResult solved = SolveNetwork(*net, opt->tolerance, opt->maxIterations, opt->method);
      run.converged = solved.converged;
      run.hasResults = solved.started;
      run.error = solved.failure;
    } else {
      run.error = compiled.messages.empty() ? "MODEL NOT COMPILED" : compiled.messages.back();
    }
    // JSON always carries the run, also one that failed; the listings and
    // the tables only a solution.
    if (opt->format == "json") {
      Deliver(io, path, opt->output, ResultsJson(*net, run));
    } else if (run.converged) {
      Deliver(io, path, opt->output, opt->format == "csv" ? ResultsCsv(*net) : ResultsText(*net));
    }
    if (!run.converged) {
      Warn(io, path + ": " + run.error);
      return static_cast<int>(kExitNotSolved);
    }
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
