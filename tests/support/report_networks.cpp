/*
 * Builds two networks in memory with the results already in place, so a report can be printed
 * without compiling or solving. The record appenders fill the entered data and keep the counts.
 * The static helpers then write the compiled tables and node pressures over those records. Order
 * matters: records first, then the compiled node table, then the density-based conversion and
 * datum, and the pressures last.
 */
#include "support/report_networks.h"

#include <cstdio>
#include <string>

namespace kalvo::testnet {

// Record 0 stays unused because the count is raised before it serves as the index. Any type other
// than pipe, valve or pump is counted as an inlet/outlet. The table size is not checked here.
void AddEquip(Network& net, const char* name, Int16 type, const char* up, const char* dn,
              double d1, double d2, double d3, double d4, double d5) {
  const int i = ++net.NumEquip;
  net.Equip[i].EName = name;
  net.Equip[i].EType = type;
  net.Equip[i].UpNode = up;
  net.Equip[i].DnNode = dn;
  net.Equip[i].D1 = d1;
  net.Equip[i].D2 = d2;
  net.Equip[i].D3 = d3;
  net.Equip[i].D4 = d4;
  net.Equip[i].D5 = d5;
  switch (type) {
    case kPipe: ++net.NumPipes; break;
    case kValve: ++net.NumValves; break;
    case kPump: ++net.NumPumps; break;
    default: ++net.NumInOut; break;
  }
}

void AddNode(Network& net, const char* name, double elev, double netFlow) {
  const int n = ++net.NumNodes;
  net.Node[n].NodeName = name;
  net.Node[n].NodeElev = elev;
  net.Node[n].NetFlow = netFlow;
}

namespace {

// Compiled node n shows this gauge pressure; NodePress carries the elevation
// head above the datum as the solver leaves it.
void SetGauge(Network& net, int n, double gauge) {
  // PsiPerFt and DatumElev must be set before this runs. For node B of the small network, 51.04 +
  // 62.4 / 144 * 12.5 stores about 56.46.
  net.Sol.NodePress[n] = gauge + net.Sol.PsiPerFt * (net.Node[n].NodeElev - net.Sol.DatumElev);
}

// The compiled node table mirrors the node records (the solver leaves them in
// compiled order).
void CompileNodesAsEntered(Network& net, int numUnknown) {
  // Call this after the last AddNode, since it copies the current count and names. The first
  // numUnknown nodes are the ones with unknown pressure, so the inlet/outlet nodes must be entered
  // last.
  net.Comp.NumCompNodes = net.NumNodes;
  net.Comp.NumUnknown = static_cast<Int16>(numUnknown);
  for (int n = 1; n <= net.NumNodes; ++n) net.Comp.NodeTab[n] = net.Node[n].NodeName;
  net.NotCompiled = 0;
}

}  // namespace

Network SmallNetwork() {
  Network net;
  net.Liquid.LiquidName = "WATER";
  net.Liquid.Density = 62.4;
  net.Liquid.Viscosity = 1.1;
  net.Liquid.LiquidEntered = 1;

  AddNode(net, "A", 10, 0);
  AddNode(net, "B", 12.5, 50);
  AddNode(net, "C", 8, 0);
  AddNode(net, "IN", 0, 0);
  AddNode(net, "OUT", 0, 0);

  AddEquip(net, "PMP1", kPump, "IN", "A", 75, 70, 60, 42.5, 150);
  AddEquip(net, "P-10", kPipe, "A", "B", 4.026, 250, 0.00015 / 4.026);
  AddEquip(net, "P-20", kPipe, "B", "C", 3.068, 120.5, 0.0000375);
  AddEquip(net, "V1", kValve, "C", "OUT", 48.25);
  AddEquip(net, "SUPPLY", kInOut, "", "IN", 14.7);
  AddEquip(net, "DRAIN", kInOut, "", "OUT", 0);
  // The pump, two pipes and valve carry flow items. They occupy records 1 to 4, ahead of the
  // inlet/outlets.
  net.Comp.NumFlowItems = 4;

  CompileNodesAsEntered(net, 3);
  // Indexed by equipment record, with a filler at 0. PMP1 runs from IN (node 4) to A (node 1), and
  // an inlet/outlet has 0 for its missing upstream node.
  const Int16 up[] = {0, 4, 1, 2, 3, 0, 0};
  const Int16 dn[] = {0, 1, 2, 3, 5, 4, 5};
  for (int i = 1; i <= net.NumEquip; ++i) {
    net.Comp.UpNodeNo[i] = up[i];
    net.Comp.DnNodeNo[i] = dn[i];
  }

  net.Sol.PsiPerFt = net.Liquid.Density / 144;
  net.Sol.DatumElev = 0;
  const double gauge[] = {0, 68.37, 51.04, 40.55, 14.7, 0.02};
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) SetGauge(net, n, gauge[n]);
  // Node B draws off 50, so 123.456 before it becomes 73.456 after it. Flow entering through
  // SUPPLY is negative and flow leaving through DRAIN is positive.
  const double flow[] = {0, 123.456, 123.456, 73.456, 73.456, -123.456, 73.456};
  for (int i = 1; i <= net.NumEquip; ++i) net.Item[i].Flow = flow[i];
  net.Sol.FlowErr[1] = 2.384185791015625e-07;
  net.Sol.FlowErr[2] = -3.5e-6;
  net.Sol.FlowErr[3] = 0.00025;
  net.Sol.FlowErr[4] = 7;  // inlet/outlet nodes print 0 whatever is left here
  net.Sol.FlowErr[5] = 7;
  return net;
}

OutputTitles SmallTitles() {
  OutputTitles t;
  t.TitleEngineer = "J. SMITH";
  t.TitleNetwork = "COOLING LOOP";
  return t;
}

Network LongNetwork() {
  Network net;
  net.Liquid.LiquidName = "GLYCOL 30%";
  net.Liquid.Density = 64.15;
  net.Liquid.Viscosity = 2.6512345;
  net.Liquid.LiquidEntered = 1;

  char name[16];
  char up[16];
  char dn[16];
  for (int n = 1; n <= 60; ++n) {
    std::snprintf(name, sizeof name, "N%02d", n);
    AddNode(net, name, (n % 7) * 3.25, n % 9 == 0 ? 12.5 : 0);
  }
  // Pumps first, as the compiler groups them, then pipes and valves.
  for (int p = 1; p <= 3; ++p) {
    std::snprintf(name, sizeof name, "PU%d", p);
    std::snprintf(up, sizeof up, "N%02d", 56 + p);
    std::snprintf(dn, sizeof dn, "N%02d", p);
    AddEquip(net, name, kPump, up, dn, 90 + p, 85 + p, 72.5 + p, 50 - p, 200 + 25 * p);
  }
  for (int i = 1; i <= 45; ++i) {
    std::snprintf(name, sizeof name, "P%03d", i);
    std::snprintf(up, sizeof up, "N%02d", i);
    std::snprintf(dn, sizeof dn, "N%02d", i + 1);
    const double diam = 2 + (i % 4) * 1.5;
    // One pipe with a length too long for its column.
    const double length = i == 17 ? 1000.0 / 3 : 100 + 12.5 * i;
    AddEquip(net, name, kPipe, up, dn, diam, length, 0.00015 / diam);
  }
  // The valves continue the chain where the pipes end: V1 joins N46 to N47 and V6 joins N51 to
  // N52.
  for (int v = 1; v <= 6; ++v) {
    std::snprintf(name, sizeof name, "V%d", v);
    std::snprintf(up, sizeof up, "N%02d", 45 + v);
    std::snprintf(dn, sizeof dn, "N%02d", 46 + v);
    AddEquip(net, name, kValve, up, dn, 25 + 7.75 * v);
  }
  for (int k = 1; k <= 4; ++k) {
    std::snprintf(name, sizeof name, k == 4 ? "RETURN-LINE" : "IO%d", k);
    std::snprintf(dn, sizeof dn, "N%02d", 56 + k);
    AddEquip(net, name, kInOut, "", dn, k == 4 ? 0 : 20 + k * 2.5);
  }
  // 3 pumps, 45 pipes and 6 valves; the four inlet/outlets follow as records 55 to 58.
  net.Comp.NumFlowItems = 54;

  CompileNodesAsEntered(net, 56);
  // Works only because node number n is named N plus n: "N07" gives 7. An inlet/outlet's empty
  // upstream name would make substr throw, hence the type test in the loop.
  auto nodeNo = [](const std::string& text) { return static_cast<Int16>(std::stoi(text.substr(1))); };
  for (int i = 1; i <= net.NumEquip; ++i) {
    if (net.Equip[i].EType != kInOut) net.Comp.UpNodeNo[i] = nodeNo(net.Equip[i].UpNode);
    net.Comp.DnNodeNo[i] = nodeNo(net.Equip[i].DnNode);
  }

  net.Sol.PsiPerFt = net.Liquid.Density / 144;
  net.Sol.DatumElev = 0;
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    SetGauge(net, n, 110 - 1.37 * n + 0.013);
    net.Sol.FlowErr[n] = (n % 5 - 2) * 1.25e-6;
  }
  // The values come from a formula, not a flow balance: record 1 gets 145.74, and from record 35
  // (-0.46) on they are negative.
  for (int i = 1; i <= net.NumEquip; ++i) net.Item[i].Flow = 150 - 4.3 * i + 0.04;
  return net;
}

OutputTitles LongTitles() {
  OutputTitles t;
  t.TitleEngineer = "A. N. ENGINEER";
  t.TitleProject = "PLANT 7 EXTENSION";
  t.TitleNetwork = "GLYCOL HEADER";
  t.TitleOther = "REV. B";
  return t;
}

}  // namespace kalvo::testnet
