// kalvo export NET --to json|net: the network's data as JSON, or as a data
// file (from a JSON network). kalvo export NET --to inp: the network as an
// EPANET 2.2 input file. With
// --solve the network is solved first and each pump curve also passes
// through the pump's operating point; a run that does not converge then
// gives no file.
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/network_json.h"
#include "cli/network_run.h"
#include "core/datafile.h"
#include "cli/results_formats.h"
#include "exchange/inp_writer.h"

namespace kalvo::cli {

namespace {

struct ExportOptions {
  std::string net, to, output;
  bool solve = false;
  double tolerance = kDefaultTolerance;
  int maxIterations = kDefaultMaxIterations;
  std::string method = "auto";
};

}  // namespace

CommandRun DefineExport(CLI::App& sub) {
  auto opt = std::make_shared<ExportOptions>();
  AddNetArgument(sub, opt->net);
  sub.add_option("--to", opt->to,
                 "Format of the export: inp (EPANET 2.2 input file), json (the network's data), net (a data file)")
      ->required()
      ->transform(CLI::IsMember({"inp", "json", "net"}, CLI::ignore_case));
  sub.add_flag("-s,--solve", opt->solve, "Solve first, and put the pump curves through the operating points");
  AddSolveOptions(sub, opt->tolerance, opt->maxIterations);
  AddMethodOption(sub, opt->method);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const std::string path = ResolveNetPath(opt->net);
    const auto net = LoadNetworkFile(path);
    if (opt->to == "json" || opt->to == "net") {
      // The data as it stands: nothing is compiled or solved.
      if (opt->to == "json") {
        Deliver(io, path, opt->output, NetworkJson(*net));
        return static_cast<int>(kExitDone);
      }
      if (const auto bad = FindUnwritableValue(*net)) {
        throw CommandFailure{kExitNotSolved, path + ": cannot write a data file: " + bad->field + " of record " +
                                                 std::to_string(bad->index) + " cannot be stored"};
      }
      Deliver(io, path, opt->output, FormatDataFile(*net));
      return static_cast<int>(kExitDone);
    }
    CompileForCommand(io, path, *net);
    if (opt->solve) {
      const SolveResult solved = SolveNetwork(*net, opt->tolerance, opt->maxIterations, opt->method);
      if (!solved.converged) throw CommandFailure{kExitNotSolved, path + ": " + solved.failure};
    }
    InpExport inp;
    try {
      inp = ExportInp(*net, opt->solve);
    } catch (const InpExportError& e) {
      throw CommandFailure{kExitNotSolved, path + ": cannot export: " + e.what()};
    }
    for (const InpSubstitute& s : inp.substitutes) {
      Warn(io, path + ": " + (s.kind == InpSubstitute::kNode ? "node" : "link") + " \"" + NameUtf8(s.name) +
                   "\" written as ID " + s.id);
    }
    Deliver(io, path, opt->output, inp.text);
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
