// Options shared by several subcommands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/units.h"
#include "engine/network_run.h"  // kStandardStream, the defaults of a solve
#include "solver/network_solver.h"

namespace CLI {
class App;
}

namespace kalvo::cli {

// How much a command says on stderr besides its errors.
enum class Verbosity { kQuiet, kNormal, kVerbose };

// The data file argument NET.
void AddNetArgument(CLI::App& sub, std::string& net);
// One or more data files NET...
void AddNetArguments(CLI::App& sub, std::vector<std::string>& nets);

// What every solving command takes: --tolerance GPM, --pressure-tolerance
// PSI (both finite and above 0), --max-iterations N (1 or more) and
// --method auto|secant|newton (how a solve linearises the laws: auto is
// Newton's step for a network larger than the screens hold, more than 100
// records in a table, else the screens' own iteration).
// The pressure tolerance's default is the solver's, kDefaultPressureTolerance.
struct SolveSettings {
  RunTolerances tolerances{};
  int maxIterations = kDefaultMaxIterations;
  std::string method = "auto";
};
void AddSolveOptions(CLI::App& sub, SolveSettings& settings);

// The arguments every command on one data file takes: NET, the flag that
// asks for a solve with the settings of that solve, and --output. The
// command adds them (AddNetArgument, AddSolveFlag, AddOutputOption) with its
// own options in between, in the order its help lists them.
struct OneNetArguments {
  std::string net;
  bool solve = false;
  SolveSettings settings;
  std::string output;
};
// The flag that asks for a solve (its names and help as the command words
// them), and after it the settings of that solve (AddSolveOptions).
void AddSolveFlag(CLI::App& sub, const std::string& names, const std::string& help, OneNetArguments& args);

// --units us|si (any case): the unit system of the values written; left
// empty when not given (ResultsSystem decides).
void AddUnitsOption(CLI::App& sub, std::optional<units::System>& system);

// --output FILE; "-" is standard output (left empty).
void AddOutputOption(CLI::App& sub, std::string& file);

// --quiet and --verbose (which exclude each other: the caller refuses
// both); on the program itself and on each command, so that they may stand
// before or after its name.
void AddVerbosityFlags(CLI::App& app, bool& quiet, bool& verbose);

// The exit statuses of a command, as its help lists them.
struct StatusLines {
  const char* done;     // status 0
  const char* failed;   // status 1
};
// The help's footer for them; status 2 is the same for every command.
std::string StatusFooter(const StatusLines& lines);

}  // namespace kalvo::cli
