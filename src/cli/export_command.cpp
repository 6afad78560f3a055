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
#include "engine/draw_loader.h"
#include "exchange/finite_values.h"
#include "exchange/network_json.h"
#include "engine/network_run.h"
#include "core/datafile.h"
#include "report/results_formats.h"
#include "exchange/inp_writer.h"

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
    const auto [path, name, net] = OpenNetwork(opt->net);
    if (opt->to == "json" || opt->to == "net") {
      // The data as it stands: nothing is compiled or solved.
      RefuseNonFinite(path, *net, false);
      if (opt->to == "json") {
        Deliver(io, path, opt->output, NetworkJson(*net));
        return static_cast<int>(kExitDone);
      }
      if (const auto bad = FindUnwritableValue(*net)) {
        throw CommandFailure{kExitNotSolved, name + ": cannot write a data file: " + bad->field + " of record " +
                                                 std::to_string(bad->index) + " cannot be stored"};
      }
      Deliver(io, path, opt->output, FormatDataFile(*net));
      return static_cast<int>(kExitDone);
    }
    CompileForCommand(io, name, *net);
    if (opt->solve) {
      const SolveResult solved = SolveForCommand(io, name, *net, opt->settings);
      if (!solved.converged) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
    }
    // The drawing's map, so that EPANET's editor shows the same picture; an
    // export without it still holds the whole network.
    InpMap map;
    bool mapped = false;
    try {
      const NetworkMap layout = MapThroughModule(*net, path);
      for (std::size_t i = 0; i < layout.nodeNames.size(); ++i) {
        map.nodes.push_back({layout.nodeNames[i], {layout.nodeAt[i].x, layout.nodeAt[i].y}});
      }
      map.vertices.resize(layout.bends.size());
      for (int j = 1; j <= EquipCount(*net) && static_cast<std::size_t>(j) < layout.bends.size(); ++j) {
        for (const MapPoint& p : layout.bends[j]) map.vertices[j].push_back({p.x, p.y});
      }
      mapped = true;
    } catch (const CommandFailure& e) {
      Warn(io, e.message + " (written without [COORDINATES])");
    }
    RefuseNonFinite(path, *net, opt->solve);
    InpExport inp;
    try {
      inp = ExportInp(*net, opt->solve, mapped ? &map : nullptr);
    } catch (const InpExportError& e) {
      throw CommandFailure{kExitNotSolved, name + ": cannot export: " + e.what()};
    }
    for (const InpSubstitute& s : inp.substitutes) {
      Notice(io, name + ": " + (s.kind == InpSubstitute::kNode ? "node" : "link") + " \"" + NameUtf8(s.name) +
                   "\" written as ID " + s.id);
    }
    Deliver(io, path, opt->output, inp.text);
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
