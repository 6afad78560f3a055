// The one in-memory network model: liquid, nodes, equipment, the compiled
// model and the solution tables. Every table has 101 slots (0..100); records
// occupy slots 1..count and slot 0 is never used.
#pragma once

#include <array>
#include <string>

#include "core/types.h"

namespace kalvo {

constexpr int kSlots = 101;          // indices 0..100
constexpr int kMaxRecords = 100;     // records 1..100
constexpr int kNodeItemSlots = 601;  // NodeItems 0..600

// Equipment type codes.
enum : Int16 { kNoType = 0, kPipe = 1, kValve = 2, kPump = 3, kInOut = 4 };

template <typename T>
using Table = std::array<T, kSlots>;

// The liquid record.
struct LiquidRecord {
  std::string LiquidName;
  double Density = 0;
  double Viscosity = 0;  // centipoise as stored
  Int16 LiquidEntered = 0;
  bool operator==(const LiquidRecord&) const = default;
};

// A node record: the node's name, its elevation (ft) and the liquid
// withdrawn there (gpm, negative where it is supplied).
struct NodeRecord {
  std::string NodeName;
  double NodeElev = 0;
  double NetFlow = 0;
  bool operator==(const NodeRecord&) const = default;
};

// An equipment record: the nine fields a data file stores per item. D1..D5
// mean what the type makes of them; the solver writes D4 and D5 of a pipe.
struct EquipRecord {
  std::string EName;
  Int16 EType = kNoType;
  std::string UpNode, DnNode;
  double D1 = 0, D2 = 0, D3 = 0, D4 = 0, D5 = 0;
  bool operator==(const EquipRecord&) const = default;
};

// What the compiler builds: the compiled node names by number (solved nodes
// 1..NumUnknown, inlet/outlet nodes after them), the end node numbers of
// every item, and each solved node's item list.
struct CompiledModel {
  Int16 NumFlowItems = 0, NumCompNodes = 0, NumUnknown = 0;
  Table<std::string> NodeTab{};
  Table<Int16> ItemCount{};
  Table<Int16> UpNodeNo{}, DnNodeNo{};
  std::array<Int16, kNodeItemSlots> NodeItems{};
  std::array<std::array<Int16, 2>, kSlots> SortStack{};
};

// The flow law state of one item: its flow and the coefficients that the
// node equations are built from.
struct ItemState {
  double Flow = 0, Conduct = 0, LinCoef = 0, CoefA = 0, CoefB = 0, CoefC = 0;
  bool operator==(const ItemState&) const = default;
};

// The solution by compiled node, the dense node equations of the reference
// elimination, and the figures of the run.
struct SolutionState {
  Table<double> NodePress{}, FlowErr{}, Rhs{};
  std::array<std::array<float, kSlots>, kSlots> Mat{};  // Mat[c][r]
  Int16 Singular = 0;
  double PsiPerFt = 0, DatumElev = 0;
  double MaxErr = 0;
  Int16 MaxErrNode = 0;
  Int16 IterCount = 0;
};

struct Network {
  LiquidRecord Liquid;

  Int16 NumNodes = 0;
  Table<NodeRecord> Node{};

  Int16 NumEquip = 0;
  Table<EquipRecord> Equip{};

  // Type counters.
  Int16 NumPipes = 0, NumValves = 0, NumPumps = 0, NumInOut = 0;

  Int16 NotCompiled = 1;

  CompiledModel Comp;
  Table<ItemState> Item{};  // by equipment record
  SolutionState Sol;
};

// A record count as far as the tables reach: 0..kMaxRecords. Counts outside
// that come from no screen and no load; code that walks a table by its count
// goes no further.
inline int RecordCount(int count) { return count < 0 ? 0 : count > kMaxRecords ? kMaxRecords : count; }

// True when i indexes a slot of the tables, 0 (the unused one) to 100.
inline bool IsSlot(int i) { return i >= 0 && i <= kMaxRecords; }

// i when it is a slot, else the unused slot 0.
inline int SlotOrZero(int i) { return IsSlot(i) ? i : 0; }

// The name of compiled node n, or "" when n is no slot.
inline std::string CompNodeName(const Network& net, int n) {
  return IsSlot(n) ? net.Comp.NodeTab[n] : std::string();
}

// Gauge pressure shown for compiled node n (psig).
inline double NodeGaugePressure(const Network& net, int n) {
  return net.Sol.NodePress[n] - net.Sol.PsiPerFt * (net.Node[n].NodeElev - net.Sol.DatumElev);
}

}  // namespace kalvo
