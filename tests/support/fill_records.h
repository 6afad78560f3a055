// Tables filled with numbered records, for the record rules and the screens.
#pragma once

#include <string>

#include "core/network.h"

namespace kalvo::testing {

// Node records named N1..Nn with elevation i and net flow -i.
inline void FillNodes(Network& net, int n) {
  for (int i = 1; i <= n; ++i) {
    net.Node[i].NodeName = "N" + std::to_string(i);
    net.Node[i].NodeElev = i;
    net.Node[i].NetFlow = -i;
  }
  net.NumNodes = static_cast<Int16>(n);
}

// Equipment records named E1..En, all of one type, counted in their counter.
inline void FillEquipment(Network& net, int n, Int16 type) {
  for (int i = 1; i <= n; ++i) {
    net.Equip[i].EName = "E" + std::to_string(i);
    net.Equip[i].EType = type;
    net.Equip[i].UpNode = "U" + std::to_string(i);
    net.Equip[i].DnNode = "D" + std::to_string(i);
    net.Equip[i].D1 = i;
    net.Equip[i].D2 = 10 * i;
    net.Equip[i].D3 = 100 * i;
    net.Equip[i].D4 = 1000 * i;
    net.Equip[i].D5 = 10000 * i;
  }
  net.NumEquip = static_cast<Int16>(n);
  switch (type) {
    case kPipe: net.NumPipes = static_cast<Int16>(n); break;
    case kValve: net.NumValves = static_cast<Int16>(n); break;
    case kPump: net.NumPumps = static_cast<Int16>(n); break;
    case kInOut: net.NumInOut = static_cast<Int16>(n); break;
    default: break;
  }
}

}  // namespace kalvo::testing
