// The node equations in double precision and their sparse symmetric solve.
// Equation i states that the linearised flows into solved node i sum to
// NetFlow(i). Item e between solved nodes u and v adds LinCoef(e) to both
// off-diagonal places (u, v) and (v, u), and every item at a node subtracts
// its coefficient from the diagonal: the matrix is symmetric, and with
// positive coefficients its negation is positive definite once every group
// of solved nodes reaches a fixed-pressure node. It is factored as L D L^T
// in a fill-reducing order found once from the compiled network; each
// iteration only refactors the numbers. A system the screens can hold (up to
// 100 solved nodes) is ordered by exact minimum degree and factored in fixed
// tables; a larger one by approximate minimum degree (or, on large meshes,
// nested dissection) in sparse storage sized once (SparseLdl: row by row,
// or by supernodes on large meshes). Either way no iteration allocates.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/network.h"
#include "core/node_items.h"
#include "solver/sparse_ldl.h"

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

// Newton's coefficient of an item (see node_system.cpp) from its secant
// LinCoef: half of it for a pipe's or a valve's law (squareLaw), the secant
// itself for a pump's and on a law's linear part near zero (belowFloor,
// FloorFlow), where the secant is the slope. A pipe whose friction follows
// its flow (frictionSlope = d ln Conduct / d ln q, UpdateFlowLawPass) has
// dP = Q^2 / Conduct(Q) falling off the square by it: LinCoef / (2 - it),
// up to a laminar law's 1, where dP goes as Q, and below 0 where the
// friction factor rises with the flow (the transition range).
// Below this the slope is no law's (the transition range's goes to about
// -2.3 in the roughest pipes).
inline constexpr double kLeastFrictionSlope = -10;
inline double NewtonSlope(bool squareLaw, bool belowFloor, double linCoef, double frictionSlope = 0) {
  if (!squareLaw || belowFloor) return linCoef;
  return frictionSlope > kLeastFrictionSlope && frictionSlope <= 1 ? linCoef / (2 - frictionSlope) : 0.5 * linCoef;
}
// Whether a record's law type (NodeSystem::LawTypes) is one whose drop goes
// as the square of the flow: every law but a pump's.
inline bool SquareLaw(unsigned char lawType) { return lawType != 0 && lawType != kPump; }
// The part of an item's flow that does not follow the pressures,
// Q - p dP(Q), with p its Newton coefficient; 0 for an item without a law.
inline double NewtonKnown(double flow, double p, double linCoef) {
  return linCoef == 0 ? 0 : flow - p * (flow / linCoef);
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
  // With Newton's step set, the pipes and valves enter with the derivative
  // of their laws instead of the secant (see node_system.cpp).
  void Assemble(Network& net);
  // Solved nodes (by number, 1-based; null or empty for none) that hold
  // their present pressure: one in each part of the network that the
  // check valves the run closed have cut off, so that the part keeps a
  // reference and its equations a solution.
  void SetPinned(const std::vector<char>* pinned) { pinned_ = pinned; }
  // The active control valves' terms (null for none): by compiled node the
  // pressure a valve holds it at (NaN where none does), and by record a flow
  // known for the iteration from the item's up end to its down end, besides
  // its coefficient's. A held node's equation is P = held, and its
  // neighbours take it as a fixed pressure: the matrix stays symmetric.
  void SetControl(const std::vector<double>* held, const std::vector<double>* knownFlow) {
    held_ = held;
    knownFlow_ = knownFlow;
  }
  // Whether a solved node has an emitter or a demand that follows its
  // pressure (from Analyze).
  bool Emitters() const { return emitters_; }
  void SetNewton(bool newton) { newton_ = newton; }
  // By record from Analyze: kPipe, kValve or kPump where it has a flow law,
  // else 0 (the types as a table of a byte a record).
  const std::vector<unsigned char>& LawTypes() const { return lawType_; }
  // A check valve (open in the compiled network) shut by the run carries no
  // flow: its law type is 0 while shut, its own again when it opens.
  void SetShut(int j, bool shut, Int16 type) {
    lawType_[static_cast<std::size_t>(j)] = shut ? 0 : static_cast<unsigned char>(type);
  }
  // By record, as the last Assemble took them: each item's coefficient, and
  // under Newton's step the known part of a pipe's or valve's flow
  // (NewtonSlope, NewtonKnown).
  const std::vector<double>& Coefficients() const { return coef_; }
  const std::vector<double>& KnownFlows() const { return known_; }
  bool Newton() const { return newton_; }
  // By record, filled by the flow laws' pass before each Assemble under
  // Newton's step: each pipe's friction slope (UpdateFlowLawPass).
  double* FrictionSlopes() { return frictionSlope_.data(); }

  // Factors and solves the assembled equations; Rhs(1..NumUnknown) becomes
  // the solution. Returns 1, leaving Rhs as assembled, when the system has no
  // solution: a group of solved nodes without a path to a fixed pressure, or
  // a pivot that is not negative (a node whose coefficients are all zero).
  Int16 Solve(Network& net);

  // The pressures Solve left in Rhs(1..NumUnknown), refined while the
  // equations' residual at some node exceeds limit (a flow, gpm): the
  // residual is taken item by item from the pressure differences, solved
  // with the same factor and added. The elimination subtracts a large
  // coefficient from a diagonal that holds it (an item without flow on its
  // law's steep chord beside a small pipe), which leaves an error of its
  // rounding relative to the small one; the differences carry no such
  // error. At most a few steps, and only while each lowers the residual;
  // none where the rounding of the elimination cannot reach the limit.
  // Returns the largest residual left (0 when none was taken).
  double Refine(Network& net, double limit);

  // The dead ends found by Analyze: a solved node without demand joined to
  // the rest by one item, and again once such nodes are taken away. With
  // no flow to carry, each item of a dead end carries none and its far node
  // stands at the near node's pressure (a pump's rise added or taken off):
  // the exact solution. When set (SetDeadEnds), they enter the equations as
  // settled: no coefficient for their items, their nodes at those
  // pressures after each solve. A dead end's chord would otherwise put its
  // steep coefficient beside the small ones of the network, and the
  // rounding of the two would decide its flow and its neighbours'.
  void SetDeadEnds(bool settle) { settleDeadEnds_ = settle; }
  int DeadEndNodes() const { return static_cast<int>(deadNode_.size()); }

  // Number of entries below the diagonal of the factor (fill included).
  long long FactorEntries() const { return sparse_ ? ldl_.FactorEntries() : start_[n_]; }

 private:
  void AnalyzeSparse(const Network& net);
  template <bool kNewton, bool kControl>
  void AssembleSparse(Network& net);
  template <bool kNewton, bool kControl>
  void AssembleDense(Network& net);
  // Rhs(1..n) becomes the solution of the factored system for it.
  void Substitute(Network& net);
  void FindDeadEnds(const Network& net);
  // The dead ends' nodes at their near nodes' pressures in p (by compiled
  // node; the fixed ones from NodePress).
  void SettleDeadEnds(const Network& net, double* p) const;
  bool Settling() const { return settleDeadEnds_ && !deadNode_.empty(); }
  // The largest |residual| of the assembled equations at the pressures x_
  // (the fixed ones from NodePress), the residuals into r_.
  double Residual(const Network& net);

  const std::vector<char>* pinned_ = nullptr;
  const std::vector<double>* held_ = nullptr;
  const std::vector<double>* knownFlow_ = nullptr;
  bool emitters_ = false;  // whether a solved node's outflow follows its pressure (Analyze)
  bool sparse_ = false;
  bool newton_ = false;
  SparseLdl ldl_;
  std::vector<int> itemSlot_;  // by NodeItems triple: where its coefficient goes, or -1
  std::vector<unsigned char> lawType_;    // by record: its type where it has a law, else 0
  std::vector<double> coef_, known_;      // by record: this assembly's terms (Terms)
  std::vector<double> frictionSlope_;     // by record: FrictionSlopes
  std::vector<double> x_, r_;              // by compiled node: Refine's pressures and residuals
  // The dead ends in the order found (outermost first): the node, its item
  // and the node it hangs from.
  std::vector<int> deadNode_, deadItem_, deadFrom_;
  bool settleDeadEnds_ = false;
  double largestDiagonal_ = 0;  // the largest |diagonal| the last Assemble wrote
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
