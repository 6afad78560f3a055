// The parts of a solved network as its open items join them: a union-find
// over the compiled nodes, the fixed-pressure nodes one with node 0 and the
// ends of every item open in the solution joined (ClosedInSolution: closed
// items and the check valves the run closed are left out). A solved node
// joined to no fixed pressure carries no flow, and its pressure is only one
// that opens none of the check valves around it: the network does not
// determine it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/equipment_types.h"
#include "core/network.h"

namespace kalvo {

class OpenParts {
 public:
  // parent: the table, sized here (a caller that joins often keeps it, so
  // that nothing is allocated each time).
  // fixedFlows: an active flow control valve, whose flow no pressure
  // changes, joins nothing either. held (by compiled node, or null): the
  // pressures active valves hold, each a fixed pressure, and every active
  // prv, psv and fcv joining nothing, for the parts whose pressures no law
  // decides.
  OpenParts(const Network& net, std::vector<int>& parent, bool fixedFlows = false,
            const std::vector<double>* held = nullptr)
      : parent_(parent) {
    parent_.resize(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1);
    for (std::size_t i = 0; i < parent_.size(); ++i) parent_[i] = static_cast<int>(i);
    for (int i = net.Comp.NumUnknown + 1; i <= net.Comp.NumCompNodes; ++i) Join(i, 0);
    for (std::size_t i = 1; held != nullptr && i < held->size() && i < parent_.size(); ++i) {
      if (!std::isnan((*held)[i])) Join(static_cast<int>(i), 0);
    }
    const int nodes = static_cast<int>(parent_.size()) - 1;
    const int items = std::min({RecordCount(net.Comp.NumFlowItems, net.Equip), RecordCount(net.Comp.NumFlowItems, net.Item),
                                RecordCount(net.Comp.NumFlowItems, net.Comp.DnNodeNo)});
    for (int j = 1; j <= items; ++j) {
      const int up = net.Comp.UpNodeNo[j], down = net.Comp.DnNodeNo[j];
      // End numbers outside the compiled nodes come from no compilation.
      if (up < 0 || up > nodes || down < 0 || down > nodes) continue;
      if (ClosedInSolution(net, j) || (fixedFlows && FixedFlow(net, j))) continue;
      if (held != nullptr && net.Item[j].Valve == ValveState::kActive && ControlOf(net.Equip[j].EType) != ControlKind::kPbv)
        continue;
      Join(up, down);
    }
  }
  static bool FixedFlow(const Network& net, int j) {
    return net.Item[j].Valve == ValveState::kActive && ControlOf(net.Equip[j].EType) == ControlKind::kFcv;
  }
  int Root(int i) {
    while (Up(i) != i) i = Up(i) = Up(Up(i));
    return i;
  }
  bool Fixed(int i) { return Root(i) == Root(0); }

 private:
  int& Up(int i) { return parent_[static_cast<std::size_t>(i)]; }
  void Join(int a, int b) { Up(Root(a)) = Root(b); }
  std::vector<int>& parent_;
};

// By compiled node (0..NumCompNodes): whether it is a solved node that the
// items open in the solution join to no fixed pressure.
inline std::vector<bool> NodesBehindClosedItems(const Network& net) {
  std::vector<int> table;
  OpenParts parts(net, table);
  std::vector<bool> behind(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, false);
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) behind[static_cast<std::size_t>(n)] = !parts.Fixed(n);
  return behind;
}

// By compiled node: whether the check valves the run closed cut it off from
// every fixed pressure (NodesBehindClosedItems, where any item is shut);
// empty, for none, where no check valve is. What the compiler refuses
// (parts cut off by closed items alone) is not this.
inline std::vector<bool> NodesCutOffByCheckValves(const Network& net) {
  const int items = std::min(RecordCount(net.Comp.NumFlowItems, net.Item), RecordCount(net.Comp.NumFlowItems, net.Equip));
  for (int j = 1; j <= items; ++j) {
    if (net.Item[j].Shut) return NodesBehindClosedItems(net);
  }
  return {};
}

}  // namespace kalvo
