// The results listings on the screen: equipment of one type, inlet/outlets
// and compiled nodes, each in its own paged window. The device prompt and the
// results menu that lead here are declared in screens/screens.h.
#pragma once

#include "core/network.h"

namespace kalvo {

class Console;

// Rows shown per page of a results listing (window rows 3..18).
constexpr int kResultRowsPerPage = 16;

// Pipes (type 1), valves (2) or pumps (3) with flow, end pressures and the
// pressure drop (rise for pumps).
void ShowEquipmentResults(Console& con, const Network& net, int type);
// Inlet/outlets with flow and the pressure at their node.
void ShowInOutResults(Console& con, const Network& net);
// Compiled nodes with gauge pressure and remaining flow imbalance.
void ShowNodeResults(Console& con, const Network& net);

}  // namespace kalvo
