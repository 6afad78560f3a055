#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace kalvo::cli {

void AddNetArgument(CLI::App& sub, std::string& net) {
  sub.add_option("NET", net, "Network data file, with or without .NET")->required();
}

void AddSolveOptions(CLI::App& sub, RunTolerances& tolerances, int& maxIterations) {
  const CLI::Validator finiteNonNegative(
      [](const std::string& text) -> std::string {
        double x = 0;
        if (!CLI::detail::lexical_cast(text, x) || !std::isfinite(x) || x < 0)
          return "must be a number of 0 or more, not " + text;
        return {};
      },
      "NUMBER >= 0");
  sub.add_option("-t,--tolerance", tolerances.flow, "Flowrate error tolerance in gpm")
      ->check(finiteNonNegative)
      ->default_val(kDefaultTolerance);
  sub.add_option("--pressure-tolerance", tolerances.pressure,
                 "Largest change of a node pressure in the last iteration, in psi")
      ->check(finiteNonNegative)
      ->default_val(kDefaultPressureTolerance);
  // Checked before conversion, so that a count past the int range gets the
  // same plain message as 0 or a word.
  const CLI::Validator wholeCount(
      [](const std::string& text) -> std::string {
        long long n = 0;
        if (!CLI::detail::lexical_cast(text, n) || n < 1 || n > std::numeric_limits<int>::max())
          return "must be a whole number from 1 to " + std::to_string(std::numeric_limits<int>::max()) + ", not " +
                 text;
        return {};
      },
      "1 to " + std::to_string(std::numeric_limits<int>::max()));
  sub.add_option("-n,--max-iterations", maxIterations, "Stop after this many iterations")
      ->check(wholeCount)
      ->default_val(kDefaultMaxIterations);
}

void AddQuietOption(CLI::App& sub, bool& quiet) { sub.add_flag("-q,--quiet", quiet, "Print no warnings"); }

void AddUnitsOption(CLI::App& sub, units::System& system) {
  sub.add_option_function<std::string>(
         "--units", [&system](const std::string& name) { system = name == "si" ? units::System::kSi : units::System::kUs; },
         "Values in US units (gpm, psi, ft, in, hp) or SI (m3/h, kPa, m, mm, kW); every output names its units")
      ->transform(CLI::IsMember({"us", "si"}, CLI::ignore_case))
      ->default_str("us");
}

void AddOutputOption(CLI::App& sub, std::string& file) {
  sub.add_option("-o,--output", file, "Write to FILE (replaced atomically) instead of standard output");
}

}  // namespace kalvo::cli
