// kalvo report NET: the printed data listing, and with --results the
// network solved and the results listing after it, the bytes "Print Data"
// and "Results Print" send to the printer.
#include <CLI/CLI.hpp>

#include <memory>

#include "report/titles.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "exchange/finite_values.h"
#include "engine/network_run.h"
#include "core/datafile.h"
#include "core/equipment_types.h"
#include "report/printer.h"
#include "report/report.h"

namespace kalvo::cli {

namespace {

// The solve flag is --results: the solution's listing after the data.
struct ReportOptions : OneNetArguments {
  OutputTitles titles;
};

}  // namespace

CommandRun DefineReport(CLI::App& sub) {
  auto opt = std::make_shared<ReportOptions>();
  AddNetArgument(sub, opt->net);
  AddSolveFlag(sub, "-r,--results", "solve the network and add the results listing", *opt);
  sub.add_option("--engineer", opt->titles.TitleEngineer, "page header title ENGINEER:");
  sub.add_option("--project", opt->titles.TitleProject, "page header title PROJECT TITLE:");
  sub.add_option("--network-title", opt->titles.TitleNetwork, "page header title NETWORK TITLE:");
  sub.add_option("--other-title", opt->titles.TitleOther, "page header title OTHER TITLE:");
  AddOutputOption(sub, opt->output);
  return [opt](CommandIo& io) {
    RefuseMisnamedOutput("report", opt->output, {&opt->net, 1});
    const auto [path, name, net] = OpenNetwork(opt->net, [&](const std::string& t) { Notice(io, t); });
    // The printed listings have a section for each kind a data file holds.
    if (const int j = FirstRecordOutsideDataFile(*net)) {
      throw CommandFailure{kExitNotSolved, name + ": " + NameUtf8(net->Equip[j].EName) + " is " +
                                               KindWithArticle(net->Equip[j].EType) +
                                               ", which a printed report cannot show; use solve"};
    }
    // Nor a column for what a node lets out beside its net flow: its
    // balance would not add up on paper.
    for (int n = 1; n <= NodeCount(*net); ++n) {
      const NodeRecord& node = net->Node[n];
      const char* what = node.EmitterK != 0                            ? "has a nozzle"
                         : net->Demand.PressureDriven && node.NetFlow > 0 ? "has a pressure-driven demand"
                                                                        : nullptr;
      if (what != nullptr) {
        throw CommandFailure{kExitNotSolved, name + ": node " + NameUtf8(node.NodeName) + " " + what +
                                                 ", which a printed report cannot show; use solve"};
      }
    }
    MemoryPrinter printer;
    PrintOutput out(printer);
    // The data listing of the network as loaded, as "Print Data" prints it
    // before the model is compiled.
    WriteDataListing(out, *net, opt->titles);
    if (opt->solve) {
      CompileForCommand(io, name, *net);
      const SolveResult solved = SolveForCommand(io, name, *net, opt->settings);
      if (!solved.converged) throw CommandFailure{kExitNotSolved, name + ": " + solved.failure};
      RefuseNonFinite(name, *net, true);
      WriteResultsListing(out, *net, opt->titles);
    }
    Deliver(io, path, opt->output, printer.data());
    return static_cast<int>(kExitDone);
  };
}

}  // namespace kalvo::cli
