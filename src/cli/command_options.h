// Options shared by several subcommands.
#pragma once

#include <string>

#include "core/units.h"
#include "solver/network_solver.h"

namespace CLI {
class App;
}

namespace kalvo::cli {

// The data file argument NET.
void AddNetArgument(CLI::App& sub, std::string& net);

// --tolerance T (gpm, a finite number of 0 or more), --pressure-tolerance P
// (psi, the same) and --max-iterations N (1 or more).
void AddSolveOptions(CLI::App& sub, RunTolerances& tolerances, int& maxIterations);

// --quiet: no warnings on the error stream.
void AddQuietOption(CLI::App& sub, bool& quiet);

// --units us|si (any case): the unit system of the values written.
void AddUnitsOption(CLI::App& sub, units::System& system);

// --output FILE.
void AddOutputOption(CLI::App& sub, std::string& file);

constexpr double kDefaultTolerance = 0.1;
constexpr int kDefaultMaxIterations = 1000;

}  // namespace kalvo::cli
