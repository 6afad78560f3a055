// Tables filled with numbered records, for the record rules and the screens.
#pragma once

#include <string>

#include "core/network.h"

namespace kalvo::testing {

// Node records named N1..Nn with elevation i and net flow -i.
inline void FillNodes(Network& net, int n) {
  for (int i = 1; i <= n; ++i) {
    net.NodeName[i] = "N" + std::to_string(i);
    net.NodeElev[i] = i;
    net.NetFlow[i] = -i;
  }
  net.NumNodes = static_cast<Int16>(n);
}

// Equipment records named E1..En, all of one type, counted in their counter.
inline void FillEquipment(Network& net, int n, Int16 type) {
  for (int i = 1; i <= n; ++i) {
    net.EName[i] = "E" + std::to_string(i);
    net.EType[i] = type;
    net.UpNode[i] = "U" + std::to_string(i);
    net.DnNode[i] = "D" + std::to_string(i);
    net.D1[i] = i;
    net.D2[i] = 10 * i;
    net.D3[i] = 100 * i;
    net.D4[i] = 1000 * i;
    net.D5[i] = 10000 * i;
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
