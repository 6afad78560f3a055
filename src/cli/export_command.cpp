// kalvo export NET --to json|net: the network's data as JSON, or as a data
// file (from a JSON network). kalvo export NET --to inp: the network as an
// EPANET 2.2 input file, its map (node coordinates, line bends) the
// drawing's layout. With
// --solve the network is solved first and each pump curve also passes
// through the pump's operating point; a run that does not converge then
// gives no file.
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "engine/network_export.h"
#include "engine/network_run.h"

namespace kalvo::cli {

namespace {

struct ExportOptions : OneNetArguments {
  std::string to;
};

}  // namespace

CommandRun DefineExport(CLI::App& sub) {
  auto opt = std::make_shared<ExportOptions>();
  AddNetArgument(sub, opt->net);
  sub.add_option("--to", opt->to,
                 "inp (an EPANET 2.2 input file), json (the network's data) or net (a data file)")
      ->required()
      ->transform(CLI::IsMember({"inp", "json", "net"}, CLI::ignore_case));
  AddSolveFlag(sub, "-s,--solve", "solve first, and put the pump curves through the operating points", *opt);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    RefuseMisnamedOutput(opt->to, opt->output, {&opt->net, 1});
    const auto [path, name, net] = OpenNetwork(opt->net, [&](const std::string& t) { Notice(io, t); });
    if (opt->to == "json" || opt->to == "net") {
      // The data as it stands: nothing is compiled or solved.
      Deliver(io, path, opt->output, NetworkDataText(*net, opt->to, path, name));
      return static_cast<int>(kExitDone);
    }
    CompileForCommand(io, name, *net);
    if (opt->solve) {
      const SolveResult solved = SolveForCommand(io, name, *net, opt->settings);
      if (!solved.converged) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
    }
    const std::string inp = NetworkInpText(
        *net, path, name, opt->solve, [&io](const std::string& m) { Warn(io, m); },
        [&io](const std::string& m) { Notice(io, m); });
    Deliver(io, path, opt->output, inp);
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
