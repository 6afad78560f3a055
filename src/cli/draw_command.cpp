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
#include "draw/drawing.h"

namespace kalvo::cli {

namespace {

struct DrawCommandOptions {
  std::string net, output;
  bool solve = false;
  double tolerance = kDefaultTolerance;
  int maxIterations = kDefaultMaxIterations;
  std::string method = "auto";
};

}  // namespace

CommandRun DefineDraw(CLI::App& sub) {
  auto opt = std::make_shared<DrawCommandOptions>();
  AddNetArgument(sub, opt->net);
  sub.add_flag("-s,--solve", opt->solve, "Solve the network and draw its flows and pressures");
  AddSolveOptions(sub, opt->tolerance, opt->maxIterations);
  AddMethodOption(sub, opt->method);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const std::string path = ResolveNetPath(opt->net);
    const auto net = LoadNetworkFile(path);
    CompileForCommand(io, path, *net);
    DrawOptions options;
    options.title = std::filesystem::path(path).filename().string();
    int status = kExitDone;
    if (opt->solve) {
      const SolveResult solved = SolveNetwork(*net, opt->tolerance, opt->maxIterations, opt->method);
      if (!solved.converged && !solved.stoppedAtLimit) throw CommandFailure{kExitNotSolved, path + ": " + solved.failure};
      options.solved = true;
      options.converged = solved.converged;
      options.tolerance = opt->tolerance;
      if (!solved.converged) {
        Warn(io, path + ": " + solved.failure);
        status = kExitNotSolved;
      }
    }
    Deliver(io, path, opt->output, DrawThroughModule(*net, options, path));
    return status;
  };
}

}  // namespace kalvo::cli
