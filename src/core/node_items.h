// The compiled node item list: for each solved node in number order, one
// triple (other node, equipment, connection kind) per item end there. The
// kinds are the numbers the compiler stores; the solver builds the node
// equations from them.
#pragma once

#include <type_traits>

#include "core/network.h"

namespace kalvo {

// The entries of one triple in NodeItems.
inline constexpr int kNodeItemStride = 3;

// How an item meets a solved node: a pump adds its rise to one side of its
// law; an item whose other end is a fixed-pressure node adds a known flow.
enum ConnectionKind : int {
  kConnItem = 1,            // a pipe's or valve's end (any item without a rise)
  kConnPumpSuction = 2,     // a pump's upstream end
  kConnPumpDischarge = 3,   // a pump's downstream end
  kConnItemToFixed = 4,     // kConnItem, the other end at a fixed pressure
  kConnSuctionToFixed = 5,  // kConnPumpSuction, the other end at a fixed pressure
  kConnDischargeFromFixed = 6,  // kConnPumpDischarge, the other end at a fixed pressure
};

// The kind stored for an item end: a pump's suction (its upstream end) or
// discharge, any other item's end, shifted when the other end is fixed.
constexpr int ConnectionKindOf(Int16 type, bool upstream, bool otherFixed) {
  const int kind = type != kPump ? kConnItem : upstream ? kConnPumpSuction : kConnPumpDischarge;
  return otherFixed ? kind + (kConnItemToFixed - kConnItem) : kind;
}

// True when the kind's other end is a fixed-pressure node.
constexpr bool OtherEndFixed(int kind) { return kind >= kConnItemToFixed; }

// One triple.
struct NodeItem {
  int other;  // the compiled number of the item's other end
  int equip;  // the equipment record
  int kind;   // a ConnectionKind
};

// The triple that starts at entry p of NodeItems.
inline NodeItem NodeItemAt(const CompiledModel& comp, int p) {
  return {comp.NodeItems[p], comp.NodeItems[p + 1], comp.NodeItems[p + 2]};
}

// Stores item as the triple at entry p.
inline void SetNodeItem(CompiledModel& comp, int p, const NodeItem& item) {
  using Entry = std::remove_cvref_t<decltype(comp.NodeItems[p])>;
  comp.NodeItems[p] = static_cast<Entry>(item.other);
  comp.NodeItems[p + 1] = static_cast<Entry>(item.equip);
  comp.NodeItems[p + 2] = static_cast<Entry>(item.kind);
}

// The count triples of one node from entry first: a range of NodeItem, and
// End(), the entry where the next node's triples start.
class NodeItemSpan {
 public:
  NodeItemSpan(const CompiledModel& comp, int first, int count)
      : comp_(&comp), first_(first), end_(first + kNodeItemStride * count) {}

  class Iterator {
   public:
    Iterator(const CompiledModel* comp, int p) : comp_(comp), p_(p) {}
    NodeItem operator*() const { return NodeItemAt(*comp_, p_); }
    Iterator& operator++() {
      p_ += kNodeItemStride;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return p_ != o.p_; }
    int Entry() const { return p_; }  // where the triple starts in NodeItems

   private:
    const CompiledModel* comp_;
    int p_;
  };

  Iterator begin() const { return {comp_, first_}; }
  Iterator end() const { return {comp_, end_}; }
  int End() const { return end_; }

 private:
  const CompiledModel* comp_;
  int first_, end_;
};

// Walks the solved nodes' triples in order: Next(i) is node i's span, for
// i = 1, 2, ... NumUnknown in turn.
class NodeItemWalk {
 public:
  explicit NodeItemWalk(const CompiledModel& comp) : comp_(comp) {}
  NodeItemSpan Next(int i) {
    const NodeItemSpan span(comp_, p_, comp_.ItemCount[i]);
    p_ = span.End();
    return span;
  }
  // The entry where the next node's triples start.
  int Position() const { return p_; }

 private:
  const CompiledModel& comp_;
  int p_ = 1;
};

}  // namespace kalvo
