// kalvo draw NET: the network as an SVG (or PDF) drawing, with --solve its
// solution on it (flows, their direction, pressures). A run stopped at the
// iteration limit is still drawn, its title saying it did not converge, and
// ends with status 1. A network that does not compile is drawn from its
// records with the compiler's messages marked and listed, also status 1; one
// that cannot be solved or drawn gives no drawing.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "exchange/finite_values.h"
#include "engine/draw_loader.h"
#include "engine/network_run.h"
#include "compile/compiler.h"
#include "core/datafile.h"  // kAnyCount
#include "draw/drawing.h"

namespace kalvo::cli {

namespace {

struct DrawCommandOptions : OneNetArguments {
  std::string page = "fit", format = "svg";
  units::System units = units::System::kUs;
};

DrawPage PageNamed(const std::string& name) {
  if (name == "letter") return DrawPage::kLetter;
  if (name == "a4") return DrawPage::kA4;
  if (name == "a3") return DrawPage::kA3;
  return DrawPage::kFit;
}

// The compiler's messages with the names they name, for the drawing.
class MessageRecorder : public CompileReporter {
 public:
  void Stage(CompileStage /*stage*/) override {}
  void Message(const CompileMessage& m) override {
    if (m.kind == MessageKind::kDone) return;
    messages.push_back({MessageLine(m), std::string(m.name), m.kind == MessageKind::kRefusal});
  }
  std::vector<DrawMessage> messages;
};

}  // namespace

CommandRun DefineDraw(CLI::App& sub) {
  auto opt = std::make_shared<DrawCommandOptions>();
  AddNetArgument(sub, opt->net);
  AddSolveFlag(sub, "-s,--solve", "solve the network and draw its flows and pressures", *opt);
  sub.add_option("--page", opt->page, "page the drawing is scaled to: letter, a4, a3 or fit (its own size, the default)")
      ->transform(CLI::IsMember({"letter", "a4", "a3", "fit"}, CLI::ignore_case))
      ->option_text("PAGE");
  sub.add_option("-f,--format", opt->format, "svg (the default) or pdf")
      ->transform(CLI::IsMember({"svg", "pdf"}, CLI::ignore_case))
      ->option_text("FORMAT");
  AddUnitsOption(sub, opt->units);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    const auto [path, name, net] = OpenNetwork(opt->net);
    DrawOptions options;
    options.title = path == kStandardStream ? name : std::filesystem::path(path).filename().string();
    options.page = PageNamed(opt->page);
    options.format = opt->format == "pdf" ? DrawFormat::kPdf : DrawFormat::kSvg;
    options.units = DrawUnits(opt->units);
    int status = kExitDone;
    MessageRecorder recorder;
    const bool compiled = CompileModel(*net, recorder, kAnyCount) == CompileOutcome::Compiled;
    // The refusal is an error; the warnings before it are left out by --quiet.
    for (const DrawMessage& m : recorder.messages) {
      if (m.refusal) {
        Warn(io, name + ": " + m.text);
      } else {
        Notice(io, name + ": " + m.text);
      }
    }
    if (!compiled) {
      // Drawn all the same, which is when a picture helps most.
      options.messages = recorder.messages;
      if (options.messages.empty()) options.messages.push_back({RefusalText(Refusal::kNotCompiled), "", true});
      status = kExitNotSolved;
    } else if (opt->solve) {
      const SolveResult solved = SolveForCommand(io, name, *net, opt->settings);
      if (!solved.converged && !solved.stoppedAtLimit) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
      options.solved = true;
      options.converged = solved.converged;
      options.tolerance = opt->settings.tolerances.flow;
      if (!solved.converged) {
        Warn(io, name + ": " + solved.failure);
        status = kExitNotSolved;
      }
    }
    RefuseNonFinite(name, *net, opt->solve);
    Deliver(io, path, opt->output, DrawThroughModule(*net, options, name));
    return status;
  };
}

}  // namespace kalvo::cli
