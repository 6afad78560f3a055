// Solved example networks for the printed report tests, filled by hand.
#pragma once

#include "report/titles.h"
#include "core/network.h"

namespace kalvo::testnet {

// One pump, two pipes, a valve and two inlet/outlets around five nodes.
Network SmallNetwork();
OutputTitles SmallTitles();  // engineer and network title only

// 45 pipes, 6 valves, 3 pumps, 4 inlet/outlets and 60 nodes: long enough for
// page breaks inside the equipment and node sections of both listings.
Network LongNetwork();
OutputTitles LongTitles();  // all four

// Appends one equipment record and counts it.
void AddEquip(Network& net, const char* name, Int16 type, const char* up, const char* dn,
              double d1, double d2 = 0, double d3 = 0, double d4 = 0, double d5 = 0);
// Appends one node data record.
void AddNode(Network& net, const char* name, double elev, double netFlow);

}  // namespace kalvo::testnet
