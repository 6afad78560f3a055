// Newton's start: the flows its first step linearises the laws at.
#pragma once

#include "core/network.h"

namespace kalvo {

// Each pipe's start Flow at a tenth of the secant's (about 1 ft/s instead of
// 10). Newton's first step is the secant's through the start; from the
// pressures it gives, the laws' own flows are the next start. A start too
// fast leaves flows far above the solution's, from which Newton's steps on
// the square laws come down only by about halves; from about 1 ft/s the
// examples, trees and mixed networks take one or two iterations fewer, and
// meshes as many. Valves and pumps keep their starts (Cv, R). Once per
// run, after InitFlowLaws.
void StartNewton(Network& net);

}  // namespace kalvo
