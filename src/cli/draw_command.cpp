// kalvo draw NET: the network as an SVG (or PDF) drawing, with --solve its
// solution on it (flows, their direction, pressures). A run stopped at the
// iteration limit is still drawn, its title saying it did not converge, and
// ends with status 1. A network that does not compile is drawn from its
// records with the compiler's messages marked and listed, also status 1; one
// that cannot be solved or drawn gives no drawing.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "exchange/finite_values.h"
#include "engine/draw_loader.h"
#include "engine/network_run.h"
#include "compile/compiler.h"
#include "core/datafile.h"  // kAnyCount
#include "draw/drawing.h"
#include "report/run_warnings.h"

namespace kalvo::cli {

namespace {

struct DrawCommandOptions : OneNetArguments {
  std::string page = "fit", format = "svg";
  std::optional<units::System> units;  // --units; else the file's own
};

DrawPage PageNamed(const std::string& name) {
  if (name == "letter") return DrawPage::kLetter;
  if (name == "a4") return DrawPage::kA4;
  if (name == "a3") return DrawPage::kA3;
  return DrawPage::kFit;
}


// An SVG on a chosen page whose labels print under 6 pt: said, with the way
// to a readable print.
void WarnOfSmallPrint(CommandIo& io, const std::string& name, const std::string& page, const std::string& svg) {
  const std::string key = "data-label-pt=\"";
  const std::size_t at = svg.find(key), root = svg.find('>', svg.find("<svg"));
  if (at == std::string::npos || at > root) return;
  const double pt = std::strtod(svg.c_str() + at + key.size(), nullptr);
  if (pt >= 6) return;
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", pt);
  Notice(io, name + ": on " + page + " the labels print at " + size +
                 " pt; --format pdf prints an overview and tiles at a readable size");
}

}  // namespace

CommandRun DefineDraw(CLI::App& sub) {
  auto opt = std::make_shared<DrawCommandOptions>();
  AddNetArgument(sub, opt->net);
  AddSolveFlag(sub, "-s,--solve", "solve the network and draw its flows and pressures", *opt);
  sub.add_option("--page", opt->page, "page the drawing is scaled to: letter, a4, a3 or fit (its own size, the default)")
      ->transform(CLI::IsMember({"letter", "a4", "a3", "fit"}, CLI::ignore_case))
      ->option_text("PAGE");
  sub.add_option("-f,--format", opt->format, "svg (the default), pdf, or html: one page to pan, zoom and search")
      ->transform(CLI::IsMember({"svg", "pdf", "html"}, CLI::ignore_case))
      ->option_text("FORMAT");
  AddUnitsOption(sub, opt->units);
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    RefuseMisnamedOutput(opt->format, opt->output, {&opt->net, 1});
    const auto [path, name, net] = OpenNetwork(opt->net, [&](const std::string& t) { Notice(io, t); });
    DrawOptions options;
    options.title = path == kStandardStream ? name : std::filesystem::path(path).filename().string();
    options.page = PageNamed(opt->page);
    options.format = opt->format == "pdf" ? DrawFormat::kPdf : opt->format == "html" ? DrawFormat::kHtml : DrawFormat::kSvg;
    options.units = DrawUnits(ResultsSystem(net->Source, opt->units));
    int status = kExitDone;
    const CompileResult result = CompileNetwork(*net);
    const bool compiled = result.compiled;
    // The warnings are left out by --quiet, the refusal is an error.
    for (const std::string& line : CompileWarningLines(result.messages)) Notice(io, name + ": " + line);
    if (!compiled && !result.messages.empty()) Warn(io, name + ": " + result.messages.back().text);
    if (!compiled) {
      // Drawn all the same, which is when a picture helps most, with the
      // compiler's messages and the names they name.
      for (const CompileNote& m : result.messages) {
        if (m.kind != MessageKind::kDone) options.messages.push_back({m.text, m.name, m.kind == MessageKind::kRefusal});
      }
      if (options.messages.empty()) options.messages.push_back({RefusalText(Refusal::kNotCompiled), "", true});
      status = kExitNotSolved;
    } else if (opt->solve) {
      const SolveResult solved = SolveForCommand(io, name, *net, opt->settings);
      if (!solved.converged && !solved.stoppedAtLimit) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
      options.solved = true;
      options.converged = solved.converged;
      options.tolerance = opt->settings.tolerances.flow;
      for (const RunWarning& w : RunWarnings(*net)) {
        options.warnings.push_back({WarningText(*net, w), WarningName(*net, w), false});
      }
      if (!solved.converged) {
        Warn(io, name + ": " + solved.failure);
        status = kExitNotSolved;
      }
    }
    RefuseNonFinite(name, *net, opt->solve, options.units.system);
    std::string drawing = DrawThroughModule(*net, options, name);
    if (options.format == DrawFormat::kSvg) WarnOfSmallPrint(io, name, opt->page, drawing);
    Deliver(io, path, opt->output, std::move(drawing));
    return status;
  };
}

}  // namespace kalvo::cli
