// Options shared by several subcommands.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kalvo::cli {

// The data file argument NET.
void AddNetArgument(CLI::App& sub, std::string& net);

// --tolerance T (gpm, a finite number of 0 or more) and --max-iterations N
// (1 or more).
void AddSolveOptions(CLI::App& sub, double& tolerance, int& maxIterations);

// --method auto|secant|newton: how a solve linearises the laws. auto is
// Newton's step for a network larger than the screens hold (more than 100
// records in a table), else the screens' own iteration.
void AddMethodOption(CLI::App& sub, std::string& method);

// --output FILE.
void AddOutputOption(CLI::App& sub, std::string& file);

constexpr double kDefaultTolerance = 0.1;
constexpr int kDefaultMaxIterations = 1000;

}  // namespace kalvo::cli
