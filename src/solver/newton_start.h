// Newton's start: the flows its first step linearises the laws at.
#pragma once

#include "core/network.h"

namespace kalvo {

// Each pipe's start Flow at a fifth of the secant's (about 2 ft/s instead of
// 10). Newton's first step is the secant's through the start; from the
// pressures it gives, the laws' own flows are the next start. A start too
// fast leaves flows far above the solution's, from which Newton's steps on
// the square laws come down only by about halves; one too slow leaves a
// mesh's many small flows to overshoot. From about 2 ft/s the examples,
// trees and mixed networks take one or two iterations fewer, meshes of up
// to 100,000 nodes as many, and of 1,000,000 one fewer (at a tenth, one
// more there). Valves and pumps keep their starts (Cv, R). Once per run,
// after InitFlowLaws.
void StartNewton(Network& net);

}  // namespace kalvo
