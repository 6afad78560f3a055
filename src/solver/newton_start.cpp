/*
 * Resets the nonzero start flows of pipes and leaves other items alone.
 */
#include "solver/newton_start.h"

#include "core/flow_formulas.h"

namespace kalvo {

namespace {
constexpr double kNewtonStartShare = 0.2;
}  // namespace

void StartNewton(Network& net) {
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].EType != kPipe || net.Item[j].Flow == 0) continue;
    // Worked out from D1, not the present Flow, so repeated calls do not compound.
    net.Item[j].Flow = kNewtonStartShare * law::PipeStartFlow(net.Equip[j].D1);
  }
}

}  // namespace kalvo
