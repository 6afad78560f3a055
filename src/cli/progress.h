// The progress of a solution run on stderr, for --verbose.
#pragma once

#include <string>

#include "cli/commands.h"
#include "solver/network_solver.h"

namespace kalvo::cli {

// With --verbose, a callback that prints one line per iteration:
//   kalvo: NET: iteration 3: flow error 0.0123 gpm at node J3, flow change 1.5 gpm, pressure change 0.25 psi
// (the largest node flow error and its node; the largest change of a flow
// and of a solved node's pressure in that iteration, as the run's stopping
// test reads them: the first iteration's from the start pressures of 0).
// Otherwise an empty callback.
IterationCallback IterationLines(CommandIo& io, const std::string& name);

}  // namespace kalvo::cli
