/*
 * Registers the options that several subcommands share on a CLI11 app and binds each to a variable
 * the caller owns. Those variables are filled while the arguments are parsed, after these
 * functions have returned, so they must live until then; DefineCheck, for one, keeps its list in a
 * shared_ptr. Validators and transforms also run during parsing, so a bad value ends as a parse
 * error before a command runs. AddSolveFlag builds on AddSolveOptions, and AddOutputOption
 * prepares the name that Deliver later reads.
 */
#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "core/numtext.h"
#include "core/text.h"

namespace kalvo::cli {

namespace {

// A default as the help shows it: the number as the screens write it (".1").
std::string Default(double x) { return "(default " + std::string(Trim(NumText(x))) + ")"; }

// A finite number above 0: a tolerance of 0 or less could never be met, and
// the run would only stop at the iteration limit.
CLI::Validator AboveZero() {
  return CLI::Validator(
      [](const std::string& text) -> std::string {
        double x = 0;
        // The finiteness test is needed beside the comparison: nan <= 0 is false, so nan would
        // pass it, and infinity is above 0.
        if (!CLI::detail::lexical_cast(text, x) || !std::isfinite(x) || x <= 0)
          return "must be a number above 0, not " + text;
        return {};
      },
      "");
}

}  // namespace

void AddNetArgument(CLI::App& sub, std::string& net) {
  sub.add_option("NET", net, "Network data file, with or without .NET; - is standard input")
      ->required()
      ->option_text(" ");
}

void AddNetArguments(CLI::App& sub, std::vector<std::string>& nets) {
  sub.add_option("NET", nets, "Network data files, with or without .NET; - is standard input")
      ->required()
      ->option_text(" ");
}

void AddSolveOptions(CLI::App& sub, SolveSettings& settings) {
  sub.add_option("-t,--tolerance", settings.tolerances.flow, "flow tolerance " + Default(kDefaultFlowTolerance))
      ->check(AboveZero())
      ->option_text("GPM");
  sub.add_option("--pressure-tolerance", settings.tolerances.pressure,
                 "pressure change tolerance " + Default(kDefaultPressureTolerance))
      ->check(AboveZero())
      ->option_text("PSI");
  // Checked before conversion, so that a count past the int range gets the
  // same plain message as 0 or a word.
  const CLI::Validator wholeCount(
      [](const std::string& text) -> std::string {
        // Wider than the int the option ends in: 2147483648 still converts here and then fails the
        // upper bound.
        long long n = 0;
        if (!CLI::detail::lexical_cast(text, n) || n < 1 || n > std::numeric_limits<int>::max())
          return "must be a whole number from 1 to " + std::to_string(std::numeric_limits<int>::max()) + ", not " +
                 text;
        return {};
      },
      "");
  sub.add_option("-n,--max-iterations", settings.maxIterations,
                 "stop after this many iterations (default " + std::to_string(kDefaultMaxIterations) + ")")
      ->check(wholeCount)
      ->option_text("N");
  // The transform rewrites any case to the listed spelling, so NEWTON reaches settings.method as
  // newton.
  sub.add_option("--method", settings.method,
                 "iteration: newton above 100 records, else secant (the screens' own) (default auto)")
      ->transform(CLI::IsMember({"auto", "secant", "newton"}, CLI::ignore_case))
      ->option_text("auto|secant|newton");
}

void AddSolveFlag(CLI::App& sub, const std::string& names, const std::string& help, OneNetArguments& args) {
  sub.add_flag(names, args.solve, help);
  AddSolveOptions(sub, args.settings);
}

void AddUnitsOption(CLI::App& sub, std::optional<units::System>& system) {
  // The transform runs before the callback and turns SI into si, so the exact comparison is
  // enough. Without the option the callback does not run and system stays as it was.
  sub.add_option_function<std::string>(
         "--units", [&system](const std::string& name) { system = name == "si" ? units::System::kSi : units::System::kUs; },
         "values in US units (gpm, psi, ft, in, hp) or SI (m3/h, kPa, m, mm, kW); every output names them (default: an "
         "INP file's own system, else us)")
      ->transform(CLI::IsMember({"us", "si"}, CLI::ignore_case))
      ->option_text("us|si");
}

void AddOutputOption(CLI::App& sub, std::string& file) {
  sub.add_option("-o,--output", file, "write to FILE (replaced atomically); - is standard output (the default)")
      ->transform(CLI::Validator(
          [](std::string& text) -> std::string {
            // Deliver and RefuseMisnamedOutput know standard output by an empty name; a dash left
            // in place would be taken for a file.
            if (text == kStandardStream) text.clear();
            return {};
          },
          ""))
      ->option_text("FILE");
}

void AddVerbosityFlags(CLI::App& app, bool& quiet, bool& verbose) {
  app.add_flag("-q,--quiet", quiet, "nothing on standard error but errors");
  app.add_flag("-v,--verbose", verbose, "one line per iteration of a solution on standard error");
}

// The wording of status 2 repeats kFooter in cli.cpp, so change both together. Neither member may
// be null, since both are appended to a std::string.
std::string StatusFooter(const StatusLines& lines) {
  return std::string("Exit status:\n  0  ") + lines.done + "\n  1  " + lines.failed +
         "\n  2  a usage error, a data file missing, unreadable or damaged, or an output that cannot be written";
}

}  // namespace kalvo::cli
