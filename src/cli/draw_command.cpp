// kalvo draw NET: the network as an SVG drawing, with --solve its solution
// on it (flows, their direction, pressures). A run stopped at the iteration
// limit is still drawn, its title saying it did not converge, and ends with
// status 1; a network that cannot be compiled, solved or drawn gives no
// drawing.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/draw_loader.h"
#include "cli/network_run.h"
#include "cli/progress.h"
#include "draw/drawing.h"

namespace kalvo::cli {

namespace {

struct DrawCommandOptions {
  std::string net, output;
  bool solve = false;
  SolveSettings settings;
};

}  // namespace

CommandRun DefineDraw(CLI::App& sub) {
  auto opt = std::make_shared<DrawCommandOptions>();
  AddNetArgument(sub, opt->net);
  sub.add_flag("-s,--solve", opt->solve, "solve the network and draw its flows and pressures");
  AddSolveOptions(sub, opt->settings);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const std::string path = ResolveNetPath(opt->net);
    const std::string name = InputName(path);
    const auto net = LoadNetworkFile(path);
    CompileForCommand(io, name, *net);
    DrawOptions options;
    options.title = path == kStandardStream ? name : std::filesystem::path(path).filename().string();
    int status = kExitDone;
    if (opt->solve) {
      const SolveResult solved = SolveNetwork(*net, opt->settings.tolerances, opt->settings.maxIterations,
                                              IterationLines(io, name));
      if (!solved.converged && !solved.stoppedAtLimit) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
      options.solved = true;
      options.converged = solved.converged;
      options.tolerance = opt->settings.tolerances.flow;
      if (!solved.converged) {
        Warn(io, name + ": " + solved.failure);
        status = kExitNotSolved;
      }
    }
    Deliver(io, path, opt->output, DrawThroughModule(*net, options, name));
    return status;
  };
}

}  // namespace kalvo::cli
