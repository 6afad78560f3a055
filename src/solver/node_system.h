// The node equations in double precision and their sparse symmetric solve.
// Equation i states that the linearised flows into solved node i sum to
// NetFlow(i). Item e between solved nodes u and v adds LinCoef(e) to both
// off-diagonal places (u, v) and (v, u), and every item at a node subtracts
// its coefficient from the diagonal: the matrix is symmetric, and with
// positive coefficients its negation is positive definite once every group
// of solved nodes reaches a fixed-pressure node. It is factored as L D L^T
// in a fill-reducing order found once from the compiled network; each
// iteration only refactors the numbers. Everything is held in fixed-capacity
// tables, so no iteration allocates.
#pragma once

#include <array>
#include <cstdint>

#include "core/network.h"
#include "core/node_items.h"

namespace kalvo {

// b, a solved node's right-hand side, with the known part of one item's
// linearised flow added: the item has coefficient g and connection kind
// kind; a pump's rise p0 is its D1, and the pressure pOther of a
// fixed-pressure other end is known too.
inline double AddKnownFlow(double b, int kind, double g, double p0, double pOther) {
  switch (kind) {
    case kConnPumpSuction: return p0 * g + b;
    case kConnPumpDischarge: return b - p0 * g;
    case kConnItemToFixed: return b - pOther * g;
    case kConnSuctionToFixed: return b - (pOther - p0) * g;
    case kConnDischargeFromFixed: return b - (p0 + pOther) * g;
    default: return b;
  }
}

// Equation i from this iteration's LinCoef over the node's triples:
// FlowErr(i) = -NetFlow(i), Rhs(i) the known flows, and the diagonal, which
// is returned. Each item whose other end o is not a fixed-pressure node
// calls offDiagonal(o, g) with its coefficient g; items in parallel between
// the same two nodes add theirs.
template <typename OffDiagonal>
double AssembleNodeEquation(Network& net, int i, const NodeItemSpan& items, OffDiagonal offDiagonal) {
  double s = 0;
  double b = net.Node[i].NetFlow;
  net.Sol.FlowErr[i] = -net.Node[i].NetFlow;
  for (const NodeItem item : items) {
    const double g = net.Item[item.equip].LinCoef;
    const double p0 = net.Equip[item.equip].D1;
    s = s - g;
    if (!OtherEndFixed(item.kind)) offDiagonal(item.other, g);
    b = AddKnownFlow(b, item.kind, g, p0, net.Sol.NodePress[item.other]);
  }
  net.Sol.Rhs[i] = b;
  return s;
}

class NodeSystem {
 public:
  // The order, the pattern of the factor and whether every solved node has a
  // path to a fixed-pressure node, from NumUnknown, ItemCount and NodeItems.
  // The compiled tables must be in range (CheckSolvable).
  void Analyze(const Network& net);
  bool Analyzed() const { return analyzed_; }

  // The equations from this iteration's LinCoef: coefficients into the
  // factor's storage, Rhs(1..NumUnknown), and FlowErr(i) = -NetFlow(i).
  void Assemble(Network& net);

  // Factors and solves the assembled equations; Rhs(1..NumUnknown) becomes
  // the solution. Returns 1, leaving Rhs as assembled, when the system has no
  // solution: a group of solved nodes without a path to a fixed pressure, or
  // a pivot that is not negative (a node whose coefficients are all zero).
  Int16 Solve(Network& net);

  // Number of entries below the diagonal of the factor (fill included).
  int FactorEntries() const { return start_[n_]; }

 private:
  static constexpr int kMaxBelow = kMaxRecords * (kMaxRecords - 1) / 2;

  bool analyzed_ = false;
  bool reachesFixed_ = true;
  int n_ = 0;
  // Solved node i (1-based) is row pos_[i] (0-based) of the ordered system;
  // node_ is the inverse.
  std::array<std::int16_t, kSlots> pos_{};
  std::array<std::int16_t, kSlots> node_{};
  // Rows below the diagonal in column k of L: rows_[start_[k]..start_[k+1]),
  // ascending.
  // The large tables are not cleared on construction: Analyze and Assemble
  // write every entry before it is read.
  std::array<std::int16_t, kMaxBelow> rows_;
  std::array<std::int16_t, kSlots + 1> start_{};
  // w_[i][j], i >= j: the ordered matrix, overwritten by D on the diagonal
  // as it is factored. L is kept by column in l_, L(rows_[x], k) = l_[x]
  // for x in column k's range, so that a column's updates and the two
  // substitutions read it in order.
  std::array<std::array<double, kMaxRecords>, kMaxRecords> w_;
  std::array<double, kMaxBelow> l_;
  std::array<double, kMaxRecords> y_, u_;
};

}  // namespace kalvo
