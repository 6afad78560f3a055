#include "cli/command_options.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace kalvo::cli {

void AddNetArgument(CLI::App& sub, std::string& net) {
  sub.add_option("NET", net, "Network data file, with or without .NET")->required();
}

void AddMethodOption(CLI::App& sub, std::string& method) {
  sub.add_option("--method", method,
                 "Iteration: auto (newton above 100 records, else secant), secant (the screens' own), newton")
      ->transform(CLI::IsMember({"auto", "secant", "newton"}, CLI::ignore_case))
      ->default_val("auto");
}

void AddSolveOptions(CLI::App& sub, double& tolerance, int& maxIterations) {
  const CLI::Validator finiteNonNegative(
      [](const std::string& text) -> std::string {
        double x = 0;
        if (!CLI::detail::lexical_cast(text, x) || !std::isfinite(x) || x < 0)
          return "must be a number of 0 or more, not " + text;
        return {};
      },
      "NUMBER >= 0");
  sub.add_option("-t,--tolerance", tolerance, "Flowrate error tolerance in gpm")
      ->check(finiteNonNegative)
      ->default_val(kDefaultTolerance);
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

void AddOutputOption(CLI::App& sub, std::string& file) {
  sub.add_option("-o,--output", file, "Write to FILE (replaced atomically) instead of standard output");
}

}  // namespace kalvo::cli
