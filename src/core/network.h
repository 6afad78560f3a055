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

struct Network {
  // Liquid record.
  std::string LiquidName;
  double Density = 0;
  double Viscosity = 0;  // centipoise as stored
  Int16 LiquidEntered = 0;

  // Node table.
  Int16 NumNodes = 0;
  Table<std::string> NodeName{};
  Table<double> NodeElev{};
  Table<double> NetFlow{};

  // Equipment table (nine stored fields per record).
  Int16 NumEquip = 0;
  Table<std::string> EName{};
  Table<Int16> EType{};
  Table<std::string> UpNode{};
  Table<std::string> DnNode{};
  Table<double> D1{}, D2{}, D3{}, D4{}, D5{};

  // Type counters.
  Int16 NumPipes = 0, NumValves = 0, NumPumps = 0, NumInOut = 0;

  Int16 NotCompiled = 1;

  // Compiled model.
  Int16 NumFlowItems = 0, NumCompNodes = 0, NumUnknown = 0;
  Table<std::string> NodeTab{};
  Table<Int16> ItemCount{};
  Table<Int16> UpNodeNo{}, DnNodeNo{};
  std::array<Int16, kNodeItemSlots> NodeItems{};
  std::array<std::array<Int16, 2>, kSlots> SortStack{};

  // Flow laws and solution.
  Table<double> Flow{}, Conduct{}, LinCoef{}, CoefA{}, CoefB{}, CoefC{};
  Table<double> NodePress{}, FlowErr{}, Rhs{};
  std::array<std::array<float, kSlots>, kSlots> Mat{};  // Mat[c][r]
  Int16 Singular = 0;
  double PsiPerFt = 0, DatumElev = 0;
  double MaxErr = 0;
  Int16 MaxErrNode = 0;
  Int16 IterCount = 0;
};

// Gauge pressure shown for compiled node n (psig).
inline double NodeGaugePressure(const Network& net, int n) {
  return net.NodePress[n] - net.PsiPerFt * (net.NodeElev[n] - net.DatumElev);
}

}  // namespace kalvo
