#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <vector>

#include "cli/commands.h"
#include "cli/network_run.h"

namespace kalvo::cli {

namespace {

constexpr std::string_view kVersion = "kalvo " KALVO_VERSION;

constexpr const char* kFooter =
    "With no arguments, or with only a data file name, KALVO starts on the terminal.\n"
    "\n"
    "Exit status: 0 done (solved to the tolerance); 1 the network does not compile or\n"
    "cannot be solved; 2 a usage error, or a data file missing, unreadable or damaged.\n"
    "Run 'kalvo COMMAND --help' for the options of a command.";

// Whether a word of the command line is the command's name. Only such a
// command can be chosen: the parser matches names exactly.
bool Named(int argc, const char* const* argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == name) return true;
  }
  return false;
}

}  // namespace

bool IsCommandName(std::string_view word) {
  for (const CommandDef& c : Commands()) {
    if (word == c.name) return true;
  }
  return false;
}

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app("KALVO: Liquid Piping Network Analysis", "kalvo");
  app.set_version_flag("--version", std::string(kVersion), "Print the version and exit");
  app.footer(kFooter);
  app.require_subcommand(1);
  app.fallthrough(false);

  // Every command is listed, but only one named on the line gets its
  // options: building them all costs more than a short run itself.
  std::vector<std::pair<CLI::App*, CommandRun>> commands;
  for (const CommandDef& c : Commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    if (Named(argc, argv, c.name)) commands.emplace_back(sub, c.define(*sub));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      // --help or --version: their text on stdout, which must arrive.
      const int status = app.exit(e, out, err);
      out.flush();
      if (!out) {
        err << "kalvo: cannot write standard output\n";
        return kExitUsage;
      }
      return status;
    }
    err << "kalvo: " << e.what() << "\nRun 'kalvo --help' for usage.\n";
    return kExitUsage;
  }

  for (auto& [sub, run] : commands) {
    if (!sub->parsed()) continue;
    CommandIo io{{}, err};
    int status = kExitUsage;
    try {
      status = run(io);
    } catch (const CommandFailure& f) {
      Warn(io, f.message);
      if (f.status == kExitUsage) return kExitUsage;
      status = f.status;
    }
    out << io.out;
    out.flush();
    if (!out) {
      // A closed or full standard output: the results did not arrive.
      Warn(io, "cannot write standard output");
      return kExitUsage;
    }
    return status;
  }
  return kExitUsage;  // not reached: one subcommand is required
}

}  // namespace kalvo::cli
