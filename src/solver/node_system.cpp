#include "solver/node_system.h"

#include "core/flow_formulas.h"
#include "solver/flow_laws.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/equipment_types.h"

namespace kalvo {

namespace {

// A set of ordered-system rows or nodes, 0..kMaxRecords-1. Two named words
// rather than an indexed pair, so that a set can live in registers: an
// indexed word would be stored and reloaded for every change.
struct Bits {
  std::uint64_t lo = 0, hi = 0;
  // The bit of i in its word, and all ones where i is in the low word.
  static std::uint64_t Bit(int i) { return std::uint64_t{1} << (i & 63); }
  static std::uint64_t Low(int i) { return std::uint64_t{0} - static_cast<std::uint64_t>(i < 64); }
  void Set(int i) {
    lo |= Bit(i) & Low(i);
    hi |= Bit(i) & ~Low(i);
  }
  void Reset(int i) {
    lo &= ~(Bit(i) & Low(i));
    hi &= ~(Bit(i) & ~Low(i));
  }
  bool Has(int i) const { return (((lo & Low(i)) | (hi & ~Low(i))) >> (i & 63)) & 1; }
  int Count() const { return Pop(lo) + Pop(hi); }
  // Inline: without a target popcount instruction std::popcount is a
  // library call.
  static int Pop(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
  }
  // Calls f(i) for every member, ascending.
  template <typename F>
  void ForEach(F f) const {
    for (std::uint64_t x = lo; x != 0; x &= x - 1) f(std::countr_zero(x));
    for (std::uint64_t x = hi; x != 0; x &= x - 1) f(64 + std::countr_zero(x));
  }
  Bits operator&(const Bits& o) const { return {lo & o.lo, hi & o.hi}; }
  Bits& operator|=(const Bits& o) {
    lo |= o.lo;
    hi |= o.hi;
    return *this;
  }
};

bool IsSolved(int o, int n) { return o >= 1 && o <= n; }

// Newton's step on the laws of pipes and valves, whose pressure difference
// goes as the square of the flow (dP = Q^2 / Conduct, LinCoef = Conduct / Q
// the secant): each enters the node equations with its derivative
// p = Conduct / 2|Q| = LinCoef / 2, and its flow is
// taken as Q - p dP(Q) + p dP, so the pressures solve
//   sum of p (P_other - P_i) = NetFlow(i) - sum of (Q - p dP(Q)) into i.
// A pump keeps the secant law of the iteration.

// True when the kind is a pump's end, whose rise enters the known flow.
constexpr bool PumpEnd(int kind) {
  return kind == kConnPumpSuction || kind == kConnPumpDischarge || kind == kConnSuctionToFixed ||
         kind == kConnDischargeFromFixed;
}

// By record, for one assembly: the coefficient each item enters with, and
// for the pipes and valves (SquareLaw) under Newton's step the part of the
// flow that does not follow the pressures.
struct ItemTerms {
  const ItemState* state;  // the secant coefficients, LinCoef
  const double* coef;      // Newton's coefficients
  const double* known;
  const unsigned char* lawType;
  const char* pinned = nullptr;  // by solved node: holds its pressure (NodeSystem::SetPinned)
  bool emitters = false;         // whether any solved node has an emitter
  // The control valves' terms (NodeSystem::SetControl), null for none.
  const double* held = nullptr;
  const double* knownFlow = nullptr;
};

// The coefficient (gpm/psi) by which a pinned node holds its pressure.
constexpr double kPinCoefficient = 1;

// Equation i of a network with active control valves: as
// AssembleNodeEquation, a node held at a pressure standing alone (P = held),
// a held neighbour taken as a fixed pressure, and each item's known flow
// (NodeSystem::SetControl) added.
template <bool kNewton, bool kSparse, typename OffDiagonal>
double ControlledNodeEquation(Network& net, int i, const NodeItemSpan& items, const ItemTerms& terms,
                              OffDiagonal offDiagonal) {
  const double* const press = net.Sol.NodePress.data();
  const int* const up = net.Comp.UpNodeNo.data();
  net.Sol.FlowErr[i] = -net.Node[i].NetFlow;
  if (!std::isnan(terms.held[i])) {
    net.Sol.Rhs[i] = -terms.held[i];
    return -1;
  }
  double s = 0;
  double b = net.Node[i].NetFlow;
  for (auto it = items.begin(); it != items.end(); ++it) {
    const NodeItem item = *it;
    const int e = item.equip;
    const double g = kNewton ? terms.coef[e] : terms.state[e].LinCoef;
    s = s - g;
    int kind = item.kind;
    double other = press[item.other];
    if (!OtherEndFixed(kind) && !std::isnan(terms.held[item.other])) {
      kind += kConnItemToFixed - kConnItem;
      other = terms.held[item.other];
    }
    if (!OtherEndFixed(kind)) offDiagonal(item.other, g, it.Entry());
    const double p0 = !kSparse || PumpEnd(kind) ? terms.state[e].Rise : 0.0;
    b = AddKnownFlow(b, kind, g, p0, other);
    if constexpr (kNewton) {
      if (terms.lawType[e] != 0) {
        const double known = terms.known[e];
        b = b - (up[e] == i ? -known : known);
      }
    }
    const double known = terms.knownFlow[e];
    if (known != 0) b = b - (up[e] == i ? -known : known);
  }
  if (const NodeRecord& node = net.Node[i]; terms.emitters && node.EmitterK != 0) {
    const double zero = net.Sol.PsiPerFt * (node.NodeElev - net.Sol.DatumElev);
    const double k = law::EmitterSecant(node.EmitterK, node.EmitterExp, press[i] - zero);
    s = s - k;
    b = b - k * zero;
  }
  if (terms.pinned != nullptr && terms.pinned[i]) {
    s = s - kPinCoefficient;
    b = b - kPinCoefficient * press[i];
  }
  net.Sol.Rhs[i] = b;
  return s;
}

// Equation i over the node's triples with this iteration's coefficients
// (Newton's with kNewton): FlowErr(i) = -NetFlow(i), Rhs(i) the known flows,
// and the diagonal, which is returned. Each item whose other end o is not a
// fixed-pressure node calls offDiagonal(o, g, entry) with its coefficient g
// and its triple's entry in NodeItems; items in parallel between the same
// two nodes add theirs. The items' coefficients and Newton's known flows
// come from terms, worked out once per record for the pass (an item is
// listed at both its ends), in tables of their own rather than from the
// records themselves.
template <bool kNewton, bool kSparse, typename OffDiagonal>
double AssembleNodeEquation(Network& net, int i, const NodeItemSpan& items, const ItemTerms& terms,
                            OffDiagonal offDiagonal) {
  // The tables are read through their data: a store into FlowErr or Rhs
  // could otherwise make each lookup reload them.
  const double* const press = net.Sol.NodePress.data();
  const int* const up = net.Comp.UpNodeNo.data();
  double s = 0;
  double b = net.Node[i].NetFlow;
  for (auto it = items.begin(); it != items.end(); ++it) {
    const NodeItem item = *it;
    const int e = item.equip;
    const double g = kNewton ? terms.coef[e] : terms.state[e].LinCoef;
    s = s - g;
    if (!OtherEndFixed(item.kind)) offDiagonal(item.other, g, it.Entry());
    // In a large system only a pump's end reads its rise: the record is
    // then seldom in the cache.
    const double p0 = !kSparse || PumpEnd(item.kind) ? terms.state[e].Rise : 0.0;
    b = AddKnownFlow(b, item.kind, g, p0, press[item.other]);
    if constexpr (kNewton) {
      if (terms.lawType[e] != 0) {
        const double known = terms.known[e];
        b = b - (up[e] == i ? -known : known);
      }
    }
  }
  // An emitter's outflow by its secant at the node's present pressure,
  // k (P_i - P0) with P0 the node's pressure at 0 psig.
  if (const NodeRecord& node = net.Node[i]; terms.emitters && node.EmitterK != 0) {
    const double zero = net.Sol.PsiPerFt * (node.NodeElev - net.Sol.DatumElev);
    const double k = law::EmitterSecant(node.EmitterK, node.EmitterExp, press[i] - zero);
    s = s - k;
    b = b - k * zero;
  }
  // A pressure-driven demand by its secant through the minimum pressure
  // P0, k (P_i - P0), in place of the node's NetFlow; in full, as NetFlow.
  if (const NodeRecord& node = net.Node[i];
      terms.emitters && DemandFollowsPressure(net, node) && !DemandInFull(net, node, press[i])) {
    const double k = DemandSecant(net, node, press[i]);
    s = s - k;
    b = b - node.NetFlow - k * DemandZero(net, node);
  }
  if (terms.pinned != nullptr && terms.pinned[i]) {
    s = s - kPinCoefficient;
    b = b - kPinCoefficient * press[i];
  }
  net.Sol.FlowErr[i] = -net.Node[i].NetFlow;
  net.Sol.Rhs[i] = b;
  return s;
}

// The terms of every record for one assembly: the secant's are the records'
// own LinCoef; Newton's go into coef and known (sized by Analyze).
template <bool kNewton>
ItemTerms TermsOf(const Network& net, const std::vector<unsigned char>& lawType, std::vector<double>& coef,
                  std::vector<double>& known, const std::vector<double>& frictionSlope) {
  const ItemState* const state = net.Item.data();
  if constexpr (kNewton) {
    const double floorDrop = net.Sol.LawFloorDrop;
    for (std::size_t e = 0; e < coef.size(); ++e) {
      const double lin = state[e].LinCoef;
      if (lawType[e] == 0) {
        coef[e] = lin;
        continue;
      }
      const double flow = state[e].Flow;
      const bool below = BelowFloor(flow, state[e].Conduct, floorDrop);
      coef[e] = NewtonSlope(true, below, lin, frictionSlope[e]);
      if (lawType[e] == kPump && !below) {
        // Above its low flow (0.1 R) the pump's law is its curve,
        // P0 - H(|Q|) = the drop: its slope is 1 / -H'(|Q|) (Fall) while the
        // curve falls there, else the secant's. Below it the law is a square
        // law, as a pipe's.
        const double q = std::fabs(flow);
        if (q >= state[e].LowFlow) {
          const double fall = state[e].Fall;
          coef[e] = fall > 0 ? 1 / fall : lin;
        }
      }
      known[e] = NewtonKnown(flow, coef[e], lin);
    }
  }
  return {state, coef.data(), known.data(), lawType.data()};
}

// By record: its type where it has a flow law (a pipe, a valve, a pump)
// and is open, else 0: a closed item carries no flow.
void MarkLaws(const Network& net, std::vector<unsigned char>& lawType) {
  lawType.assign(net.Equip.size(), 0);
  for (std::size_t j = 0; j < net.Equip.size(); ++j) {
    const EquipRecord& e = net.Equip[j];
    // Every kind with a pump's law runs as a pump.
    const Int16 law = PumpLaw(e.EType) ? Int16{kPump} : e.EType;
    if (HasLaw(e.EType) && e.Status != ItemStatus::kClosed) lawType[j] = static_cast<unsigned char>(law);
  }
}

}  // namespace

void NodeSystem::Analyze(const Network& net) {
  n_ = net.Comp.NumUnknown;
  emitters_ = false;
  for (int i = 1; i <= n_; ++i) {
    emitters_ = emitters_ || net.Node[i].EmitterK != 0 || DemandFollowsPressure(net, net.Node[i]);
  }
  MarkLaws(net, lawType_);
  coef_.assign(net.Item.size(), 0.0);
  known_.assign(net.Item.size(), 0.0);
  frictionSlope_.assign(net.Item.size(), 0.0);
  x_.assign(static_cast<std::size_t>(std::max(net.Comp.NumCompNodes, 0)) + 1, 0.0);
  r_.assign(x_.size(), 0.0);
  FindDeadEnds(net);
  sparse_ = n_ > kMaxRecords;
  if (sparse_) {
    AnalyzeSparse(net);
    return;
  }
  std::array<Bits, kMaxRecords> adj{};
  Bits fixedNeighbour;
  int p = 1;
  for (int i = 1; i <= n_; ++i) {
    for (int t = 0; t < net.Comp.ItemCount[i]; ++t, p += kNodeItemStride) {
      const NodeItem item = NodeItemAt(net.Comp, p);
      const int o = item.other;
      if (OtherEndFixed(item.kind)) {
        fixedNeighbour.Set(i - 1);
      } else if (IsSolved(o, n_) && o != i) {
        adj[i - 1].Set(o - 1);
        adj[o - 1].Set(i - 1);
      }
    }
  }

  // Every solved node must reach a fixed pressure through the items.
  Bits reached = fixedNeighbour;
  std::array<std::int16_t, kMaxRecords> queue{};
  int head = 0, tail = 0;
  for (int i = 0; i < n_; ++i) {
    if (reached.Has(i)) queue[tail++] = static_cast<std::int16_t>(i);
  }
  while (head < tail) {
    const int v = queue[head++];
    adj[v].ForEach([&](int u) {
      if (!reached.Has(u)) {
        reached.Set(u);
        queue[tail++] = static_cast<std::int16_t>(u);
      }
    });
  }
  reachesFixed_ = tail == n_;

  // Minimum degree order on the elimination graph (ties: the lowest node):
  // eliminating a node joins its remaining neighbours, which is the fill.
  // key[v] is degree * 128 + v while v is alive, so the smallest key is the
  // node to eliminate, found without a branch per node.
  constexpr int kEliminated = 1 << 30;
  Bits alive;
  std::array<int, kMaxRecords> key;
  for (int i = 0; i < n_; ++i) {
    alive.Set(i);
    key[i] = adj[i].Count() * 128 + i;
  }
  std::array<Bits, kMaxRecords> below;
  for (int k = 0; k < n_; ++k) {
    int least = key[0];
    for (int v = 1; v < n_; ++v) least = std::min(least, key[v]);
    const int best = least & 127;
    alive.Reset(best);
    key[best] = kEliminated;
    // Copies, so that the sets stay in registers in the loop below.
    const Bits live = alive;
    const Bits nb = adj[best] & live;
    // Only the neighbours' degrees change: they lose the eliminated node
    // and gain each other.
    nb.ForEach([&adj, &key, live, nb](int u) {
      Bits a = adj[u];
      a |= nb;
      a.Reset(u);
      adj[u] = a;
      key[u] = (a & live).Count() * 128 + u;
    });
    below[k] = nb;
    pos_[best + 1] = static_cast<std::int16_t>(k);
    node_[k] = static_cast<std::int16_t>(best + 1);
  }

  // The rows of each column of L in the ordered numbering, ascending.
  int e = 0;
  for (int k = 0; k < n_; ++k) {
    start_[k] = static_cast<std::int16_t>(e);
    const int first = e;
    below[k].ForEach([&](int u) {
      const std::int16_t r = pos_[u + 1];
      int at = e++;
      while (at > first && rows_[at - 1] > r) {
        rows_[at] = rows_[at - 1];
        --at;
      }
      rows_[at] = r;
    });
  }
  start_[n_] = static_cast<std::int16_t>(e);
  analyzed_ = true;
}

namespace {
// A node that neither withdraws liquid nor lets it out through an emitter.
bool NoDemand(const NodeRecord& node) { return node.NetFlow == 0 && node.EmitterK == 0; }
}  // namespace

void NodeSystem::FindDeadEnds(const Network& net) {
  deadNode_.clear();
  deadItem_.clear();
  deadFrom_.clear();
  // By solved node: its items not yet found dead; by record: found dead.
  std::vector<int> items(static_cast<std::size_t>(n_) + 1, 0), queue;
  std::vector<char> dead(net.Equip.size(), 0);
  std::vector<int> first(static_cast<std::size_t>(n_) + 1, 0);
  NodeItemWalk walk(net.Comp);
  for (int i = 1; i <= n_; ++i) {
    first[static_cast<std::size_t>(i)] = walk.Position();
    items[static_cast<std::size_t>(i)] = net.Comp.ItemCount[i];
    walk.Next(i);
    if (items[static_cast<std::size_t>(i)] == 1 && NoDemand(net.Node[i])) queue.push_back(i);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int v = queue[head];
    // The one item left at v, which must have a law of its own and another
    // end than v.
    int e = 0, o = 0;
    for (const NodeItem it : NodeItemSpan(net.Comp, first[static_cast<std::size_t>(v)], net.Comp.ItemCount[v])) {
      if (!dead[static_cast<std::size_t>(it.equip)]) {
        e = it.equip;
        o = it.other;
      }
    }
    // A control valve's far node may be held at its setting: never a dead end.
    if (e == 0 || o == v || lawType_[static_cast<std::size_t>(e)] == 0 || IsControlValve(net.Equip[e].EType)) continue;
    dead[static_cast<std::size_t>(e)] = 1;
    items[static_cast<std::size_t>(v)] = 0;
    deadNode_.push_back(v);
    deadItem_.push_back(e);
    deadFrom_.push_back(o);
    if (IsSolved(o, n_) && --items[static_cast<std::size_t>(o)] == 1 && NoDemand(net.Node[o])) queue.push_back(o);
  }
}

void NodeSystem::SettleDeadEnds(const Network& net, double* p) const {
  // Innermost first, so that each near node is settled before its far one.
  for (std::size_t k = deadNode_.size(); k-- > 0;) {
    const int v = deadNode_[k], o = deadFrom_[k], e = deadItem_[k];
    const double near = IsSolved(o, n_) ? p[o] : net.Sol.NodePress[o];
    if (lawType_[static_cast<std::size_t>(e)] != kPump) {
      p[v] = near;
    } else {
      // No flow: the discharge stands the rise above the suction.
      const double rise = net.Item[e].Rise;
      p[v] = net.Comp.UpNodeNo[e] == o ? near + rise : near - rise;
    }
  }
}

void NodeSystem::AnalyzeSparse(const Network& net) {
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<int> start(n + 1, 0), adj;
  std::vector<char> reached(n, 0);
  NodeItemWalk walk(net.Comp);
  for (int i = 1; i <= n_; ++i) {
    start[static_cast<std::size_t>(i) - 1] = static_cast<int>(adj.size());
    for (const NodeItem item : walk.Next(i)) {
      const int o = item.other;
      if (OtherEndFixed(item.kind)) {
        reached[static_cast<std::size_t>(i) - 1] = 1;
      } else if (IsSolved(o, n_) && o != i) {
        adj.push_back(o - 1);
      }
    }
  }
  start[n] = static_cast<int>(adj.size());

  // Every solved node must reach a fixed pressure through the items.
  std::vector<int> queue;
  queue.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (reached[i]) queue.push_back(static_cast<int>(i));
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t v = static_cast<std::size_t>(queue[head]);
    for (int x = start[v]; x < start[v + 1]; ++x) {
      const std::size_t u = static_cast<std::size_t>(adj[static_cast<std::size_t>(x)]);
      if (!reached[u]) {
        reached[u] = 1;
        queue.push_back(static_cast<int>(u));
      }
    }
  }
  reachesFixed_ = queue.size() == n;

  ldl_.Analyze(n_, start, adj);
  itemSlot_.assign(static_cast<std::size_t>(walk.Position() / kNodeItemStride) + 1, -1);
  NodeItemWalk slots(net.Comp);
  for (int i = 1; i <= n_; ++i) {
    const NodeItemSpan items = slots.Next(i);
    for (auto it = items.begin(); it != items.end(); ++it) {
      const NodeItem item = *it;
      // Below the diagonal once, from the end ordered later: the slot is
      // the same from either end, so the later end in the node order adds it.
      if (!OtherEndFixed(item.kind) && IsSolved(item.other, n_) && item.other < i) {
        itemSlot_[static_cast<std::size_t>(it.Entry() / kNodeItemStride)] = ldl_.OffDiagonalSlot(i - 1, item.other - 1);
      }
    }
  }
  analyzed_ = true;
}

template <bool kNewton, bool kControl>
void NodeSystem::AssembleSparse(Network& net) {
  std::vector<double>& w = ldl_.Values();
  std::fill(w.begin(), w.end(), 0.0);
  double* const values = w.data();
  const int* const slots = itemSlot_.data();
  ItemTerms terms = TermsOf<kNewton>(net, lawType_, coef_, known_, frictionSlope_);
  if (pinned_ != nullptr && !pinned_->empty()) terms.pinned = pinned_->data();
  terms.emitters = emitters_;
  if (held_ != nullptr && knownFlow_ != nullptr) {
    terms.held = held_->data();
    terms.knownFlow = knownFlow_->data();
  }
  NodeItemWalk walk(net.Comp);
  double largest = 0;
  for (int i = 1; i <= n_; ++i) {
    const auto offDiagonal = [&](int, double g, int entry) {
      const int slot = slots[entry / kNodeItemStride];
      if (slot >= 0) values[slot] += g;
    };
    double d;
    if constexpr (kControl) {
      d = ControlledNodeEquation<kNewton, true>(net, i, walk.Next(i), terms, offDiagonal);
    } else {
      d = AssembleNodeEquation<kNewton, true>(net, i, walk.Next(i), terms, offDiagonal);
    }
    values[ldl_.DiagonalSlot(i - 1)] = d;
    largest = std::max(largest, -d);
  }
  largestDiagonal_ = largest;
}

template <bool kNewton, bool kControl>
void NodeSystem::AssembleDense(Network& net) {
  double largest = 0;
  for (int k = 0; k < n_; ++k) {
    w_[k][k] = 0;
    for (int x = start_[k]; x < start_[k + 1]; ++x) w_[rows_[x]][k] = 0;
  }
  ItemTerms terms = TermsOf<kNewton>(net, lawType_, coef_, known_, frictionSlope_);
  if (pinned_ != nullptr && !pinned_->empty()) terms.pinned = pinned_->data();
  terms.emitters = emitters_;
  if (held_ != nullptr && knownFlow_ != nullptr) {
    terms.held = held_->data();
    terms.knownFlow = knownFlow_->data();
  }
  NodeItemWalk walk(net.Comp);
  for (int i = 1; i <= n_; ++i) {
    const int pi = pos_[i];
    // An item between two solved nodes is listed at both; its coefficient
    // goes below the diagonal once, from the end ordered later.
    const auto offDiagonal = [&](int o, double g, int) {
      if (IsSolved(o, n_) && pos_[o] < pi) w_[pi][pos_[o]] += g;
    };
    double d;
    if constexpr (kControl) {
      d = ControlledNodeEquation<kNewton, false>(net, i, walk.Next(i), terms, offDiagonal);
    } else {
      d = AssembleNodeEquation<kNewton, false>(net, i, walk.Next(i), terms, offDiagonal);
    }
    w_[pi][pi] = d;
    largest = std::max(largest, -d);
  }
  largestDiagonal_ = largest;
}

void NodeSystem::Assemble(Network& net) {
  // A dead end's items carry no flow and add nothing to the equations.
  if (Settling()) {
    for (const int e : deadItem_) net.Item[e].LinCoef = 0;
  }
  // The step, and whether control valves take part, are chosen once for
  // the pass, not once for every item.
  const bool control = held_ != nullptr && knownFlow_ != nullptr;
  if (sparse_) {
    if (control) {
      newton_ ? AssembleSparse<true, true>(net) : AssembleSparse<false, true>(net);
    } else {
      newton_ ? AssembleSparse<true, false>(net) : AssembleSparse<false, false>(net);
    }
  } else if (control) {
    newton_ ? AssembleDense<true, true>(net) : AssembleDense<false, true>(net);
  } else {
    newton_ ? AssembleDense<true, false>(net) : AssembleDense<false, false>(net);
  }
  if (Settling()) {
    // A dead end's node keeps an equation of its own, P = 0, that Solve
    // replaces by its near node's pressure.
    for (const int v : deadNode_) {
      if (sparse_) {
        ldl_.Values()[static_cast<std::size_t>(ldl_.DiagonalSlot(v - 1))] = -1;
      } else {
        w_[pos_[v]][pos_[v]] = -1;
      }
      net.Sol.Rhs[v] = 0;
    }
  }
}

Int16 NodeSystem::Solve(Network& net) {
  if (!reachesFixed_) return 1;
  if (sparse_) {
    if (!ldl_.Factor()) return 1;
    Substitute(net);
    if (Settling()) SettleDeadEnds(net, net.Sol.Rhs.data());
    return 0;
  }
  // Right-looking L D L^T over the fixed pattern: the diagonal of the
  // (negative definite) node matrix must stay negative.
  for (int k = 0; k < n_; ++k) {
    const double d = w_[k][k];
    if (!(d < 0)) return 1;
    const int first = start_[k], last = start_[k + 1];
    for (int x = first; x < last; ++x) {
      const double u = w_[rows_[x]][k];
      u_[x - first] = u;
      l_[x] = u / d;
    }
    for (int x = first; x < last; ++x) {
      const double ui = u_[x - first];
      auto& row = w_[rows_[x]];
      for (int z = first; z <= x; ++z) {
        const int j = rows_[z];
        row[j] = row[j] - ui * l_[z];
      }
    }
  }
  Substitute(net);
  if (Settling()) SettleDeadEnds(net, net.Sol.Rhs.data());
  return 0;
}

void NodeSystem::Substitute(Network& net) {
  if (sparse_) {
    ldl_.Solve(net.Sol.Rhs.data() + 1);
    return;
  }
  for (int k = 0; k < n_; ++k) y_[k] = net.Sol.Rhs[node_[k]];
  for (int k = 0; k < n_; ++k) {
    const double yk = y_[k];
    for (int x = start_[k]; x < start_[k + 1]; ++x) y_[rows_[x]] = y_[rows_[x]] - l_[x] * yk;
  }
  for (int k = 0; k < n_; ++k) y_[k] = y_[k] / w_[k][k];
  for (int k = n_ - 1; k >= 0; --k) {
    double v = y_[k];
    for (int x = start_[k]; x < start_[k + 1]; ++x) v = v - l_[x] * y_[rows_[x]];
    y_[k] = v;
  }
  for (int k = 0; k < n_; ++k) net.Sol.Rhs[node_[k]] = y_[k];
}

double NodeSystem::Residual(const Network& net) {
  const int nodes = net.Comp.NumCompNodes;
  for (int n = n_ + 1; n <= nodes; ++n) x_[static_cast<std::size_t>(n)] = net.Sol.NodePress[n];
  for (int i = 1; i <= n_; ++i) r_[static_cast<std::size_t>(i)] = net.Node[i].NetFlow;
  const ItemState* const state = net.Item.data();
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    const std::size_t e = static_cast<std::size_t>(j);
    if (lawType_[e] == 0) {
      // A check valve the run closed keeps its small coefficient; an active
      // control valve its known flow beside it.
      const bool active = knownFlow_ != nullptr && state[e].Valve == ValveState::kActive;
      if (state[e].Shut || active) {
        const int u = net.Comp.UpNodeNo[e], d = net.Comp.DnNodeNo[e];
        const double f = (active ? (*knownFlow_)[e] : 0.0) +
                         state[e].LinCoef * (x_[static_cast<std::size_t>(u)] - x_[static_cast<std::size_t>(d)]);
        r_[static_cast<std::size_t>(u)] += f;
        r_[static_cast<std::size_t>(d)] -= f;
      }
      continue;
    }
    const int u = net.Comp.UpNodeNo[e], d = net.Comp.DnNodeNo[e];
    const double rise = lawType_[e] == kPump ? state[e].Rise : 0.0;
    // The item's linearised flow, as the equations take it.
    const double g = newton_ ? coef_[e] : state[e].LinCoef;
    const double f = (newton_ ? known_[e] : 0.0) + g * ((rise + x_[static_cast<std::size_t>(u)]) - x_[static_cast<std::size_t>(d)]);
    r_[static_cast<std::size_t>(u)] += f;
    r_[static_cast<std::size_t>(d)] -= f;
  }
  // The emitters' and the pinned nodes' terms, as the assembly took them
  // from the pressures the iteration started from.
  for (int i = 1; i <= n_ && (emitters_ || (pinned_ != nullptr && !pinned_->empty())); ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (const NodeRecord& node = net.Node[i]; emitters_ && node.EmitterK != 0) {
      const double zero = net.Sol.PsiPerFt * (node.NodeElev - net.Sol.DatumElev);
      r_[k] += law::EmitterSecant(node.EmitterK, node.EmitterExp, net.Sol.NodePress[i] - zero) * (x_[k] - zero);
    }
    if (const NodeRecord& node = net.Node[i];
        emitters_ && DemandFollowsPressure(net, node) && !DemandInFull(net, node, net.Sol.NodePress[i])) {
      const double zero = DemandZero(net, node);
      r_[k] += DemandSecant(net, node, net.Sol.NodePress[i]) * (x_[k] - zero) - node.NetFlow;
    }
    if (pinned_ != nullptr && !pinned_->empty() && (*pinned_)[k]) r_[k] += kPinCoefficient * (x_[k] - net.Sol.NodePress[i]);
  }
  // A held node's equation holds exactly.
  if (held_ != nullptr) {
    for (int i = 1; i <= n_; ++i) {
      if (!std::isnan((*held_)[static_cast<std::size_t>(i)])) r_[static_cast<std::size_t>(i)] = 0;
    }
  }
  double largest = 0;
  for (int i = 1; i <= n_; ++i) largest = std::max(largest, std::fabs(r_[static_cast<std::size_t>(i)]));
  return largest;
}

double NodeSystem::Refine(Network& net, double limit) {
  constexpr int kMaxSteps = 3;
  // The elimination's rounding at a node is within a few rounding units of
  // the largest pressure times the node's coefficients (LawFloorDrop is 64
  // such units): below the limit, no residual is worth taking.
  if (largestDiagonal_ * net.Sol.LawFloorDrop <= limit) return 0;
  for (int i = 1; i <= n_; ++i) x_[static_cast<std::size_t>(i)] = net.Sol.Rhs[i];
  double residual = Residual(net);
  for (int step = 0; step < kMaxSteps && residual > limit; ++step) {
    for (int i = 1; i <= n_; ++i) net.Sol.Rhs[i] = r_[static_cast<std::size_t>(i)];
    Substitute(net);
    for (int i = 1; i <= n_; ++i) net.Sol.Rhs[i] = x_[static_cast<std::size_t>(i)] + net.Sol.Rhs[i];
    if (Settling()) SettleDeadEnds(net, net.Sol.Rhs.data());
    for (int i = 1; i <= n_; ++i) std::swap(x_[static_cast<std::size_t>(i)], net.Sol.Rhs[i]);
    const double left = Residual(net);
    if (!(left < residual)) {
      // No better: keep the pressures before the step.
      for (int i = 1; i <= n_; ++i) std::swap(x_[static_cast<std::size_t>(i)], net.Sol.Rhs[i]);
      break;
    }
    residual = left;
  }
  for (int i = 1; i <= n_; ++i) net.Sol.Rhs[i] = x_[static_cast<std::size_t>(i)];
  return residual;
}

}  // namespace kalvo
