#include "cli/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "engine/network_run.h"
#include "cli/words.h"
#include "core/closest_word.h"
#include "core/text.h"

namespace kalvo::cli {

namespace {

constexpr std::string_view kVersion = "kalvo " KALVO_VERSION;

constexpr const char* kFooter =
    "With no arguments, or with only a data file name, KALVO starts on the terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  done; every network solved to the tolerance\n"
    "  1  a network does not compile or cannot be solved\n"
    "  2  a usage error, a data file missing, unreadable or damaged, or an output that cannot be written\n"
    "Run 'kalvo help COMMAND' for the options and statuses of a command.";

// Whether a word of the command line is the command's name. Only such a
// command can be chosen: the parser matches names exactly.
bool Named(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args) {
    if (a == name) return true;
  }
  return false;
}

// The option names of every command, for the words before a command. Only
// asked for when those words hold an option.
std::vector<std::string> EveryCommandOption() {
  std::vector<std::string> names;
  for (const CommandDef& c : Commands()) {
    CLI::App sub;
    c.define(sub);
    for (const CLI::Option* o : sub.get_options()) {
      for (const std::string& n : o->get_snames()) names.push_back("-" + n);
      for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    }
  }
  return names;
}

// The first word after the command that looks like an option the command
// does not have, as a line naming the command's closest one; nullopt when
// there is none (the parser's own message then stands).
std::optional<std::string> UnknownCommandOption(const std::vector<std::string>& args, const CLI::App& sub) {
  std::vector<std::string> names;
  for (const CLI::Option* o : sub.get_options()) {
    for (const std::string& n : o->get_snames()) names.push_back("-" + n);
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  auto word = std::find(args.begin(), args.end(), sub.get_name());
  if (word == args.end()) return std::nullopt;
  for (++word; word != args.end(); ++word) {
    if (*word == "--") return std::nullopt;
    if (word->size() < 2 || (*word)[0] != '-') continue;
    // -t1 and --tolerance=1 are the option -t and --tolerance.
    std::string name = word->substr(0, word->find('='));
    if (name[1] != '-') name = name.substr(0, 2);
    // A negative number is a value.
    if (std::isdigit(static_cast<unsigned char>(name[1])) || name[1] == '.') continue;
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    const std::string meant = ClosestWord(name, names);
    return *word + " is not an option of " + sub.get_name() +
           (meant.empty() ? "; see 'kalvo help " + sub.get_name() + "'" : "; did you mean " + meant + "?");
  }
  return std::nullopt;
}

bool AnyOptionBeforeCommand(const std::vector<std::string>& args) {
  return !args.empty() && args.front().size() > 1 && args.front()[0] == '-';
}

}  // namespace

bool IsCommandName(std::string_view word) {
  const std::string lower = Lower(word);
  for (const CommandDef& c : Commands()) {
    if (lower == c.name) return true;
  }
  return false;
}

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = ArgumentsWithHelp(argc, argv);
  if (const auto problem = FirstWordsProblem(args, [&args] {
        return AnyOptionBeforeCommand(args) ? EveryCommandOption() : std::vector<std::string>{};
      })) {
    err << "kalvo: " << *problem << '\n';
    return kExitUsage;
  }

  CLI::App app("KALVO: Liquid Piping Network Analysis", "kalvo");
  app.set_version_flag("-V,--version", std::string(kVersion), "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.footer(kFooter);
  app.require_subcommand(1);
  app.fallthrough(false);
  bool quiet = false, verbose = false;
  AddVerbosityFlags(app, quiet, verbose);

  // Every command is listed, but only one named on the line gets its
  // options: building them all costs more than a short run itself.
  std::vector<std::pair<CLI::App*, CommandRun>> commands;
  for (const CommandDef& c : Commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    if (Named(args, c.name)) {
      // Its help's own words, which only its help shows.
      sub->footer(StatusFooter(c.statuses));
      sub->set_help_flag("-h,--help", "print this help and exit");
      AddVerbosityFlags(*sub, quiet, verbose);
      commands.emplace_back(sub, c.define(*sub));
    }
  }
  // Listed for the help; `help` is turned into --help before parsing, so
  // that only `help help` reaches it, for its own help.
  CLI::App* help = app.add_subcommand("help", "Print the help of kalvo, or of a command (kalvo help solve)");
  help->set_help_flag("-h,--help", "print this help and exit");
  std::string helpTopic;
  help->add_option("COMMAND", helpTopic, "the command whose help to print: check, solve, report, draw, export or help")
      ->option_text(" ");
  help->footer("'kalvo help' prints the help of kalvo, 'kalvo help COMMAND' that of the command, as "
               "'kalvo COMMAND --help' does.");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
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
    std::string command;
    for (auto& [sub, run] : commands) {
      command = " " + sub->get_name();
      if (const auto unknown = UnknownCommandOption(args, *sub)) {
        err << "kalvo: " << *unknown << '\n';
        return kExitUsage;
      }
    }
    err << "kalvo: " << e.what() << "\nRun 'kalvo" << command << " --help' for usage.\n";
    return kExitUsage;
  }

  if (quiet && verbose) {
    err << "kalvo: --quiet and --verbose exclude each other\n";
    return kExitUsage;
  }
  for (auto& [sub, run] : commands) {
    if (!sub->parsed()) continue;
    CommandIo io{{}, err, quiet ? Verbosity::kQuiet : verbose ? Verbosity::kVerbose : Verbosity::kNormal, &out, {}};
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
