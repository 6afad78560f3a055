// The check every command makes before it writes numbers (INP, JSON, CSV,
// SVG, the text listings): a value that is not a finite number would be
// written as "inf" or "nan", or left out, and read back as something else.
#pragma once

#include <optional>
#include <string>

#include "core/network.h"
#include "core/units.h"

namespace kalvo {

// The first value of the network that an output carries and that is not a
// finite number, named by item and field in the solver's words for an
// arithmetic failure ("OVERFLOW AT PIPE P1: FLOWRATE IS NOT A FINITE
// NUMBER"); nullopt when every one is finite. The liquid, equipment and
// node data always; with results also the flows, the pressures at both ends
// and their difference, the nodes' pressures and flow errors. Each value is
// checked as the program holds it and in the unit system it is written in,
// where a value near the largest number can grow past it.
std::optional<std::string> FindNonFiniteValue(const Network& net, bool results,
                                              units::System system = units::System::kUs);

}  // namespace kalvo
