// An INP file's model (exchange/inp_model.h) as the product's network, for
// what its kinds of equipment hold: junctions and their demands at time 0
// as nodes, reservoirs (and tanks, at their level at time 0) as
// inlet/outlets at their head, Darcy-Weisbach pipes, throttle control
// valves, pumps whose curve KALVO's cubic follows within 0.01 psi. What they
// cannot hold yet is refused by name. Kept apart from the
// reader, so that it grows with the kinds while the model stays the file's.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/network.h"
#include "exchange/inp_model.h"

namespace kalvo {

// A record of the file the network cannot hold: what() names its line,
// section and ID, and why ("line 12, [PIPES] P1: Hazen-Williams pipes cannot
// be held yet; only Darcy-Weisbach").
struct InpConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fills net (records, counts, liquid; NotCompiled = 1) from m, in US units:
// nodes (junctions, then reservoirs and tanks) in file order, then pipes,
// pumps, valves and one inlet/outlet per reservoir or tank, named by the
// node. The [COORDINATES] and [VERTICES] become net.Positions, in the
// file's units as they stand.
// Warnings (what is read otherwise than the file says) are added to
// warnings. Throws InpConvertError; net is then left as it was.
void InpToNetwork(const InpModel& m, Network& net, std::vector<InpWarning>& warnings);

}  // namespace kalvo
