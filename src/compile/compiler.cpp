#include "compile/compiler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/name_index.h"
#include "compile/sort.h"
#include "core/node_items.h"

namespace kalvo {

namespace {

// A part without a fixed pressure is named by this many of its nodes.
constexpr int kNodesNamed = 10;

class Compiler {
 public:
  Compiler(Network& net, CompileReporter& out, int maxNodes)
      : net_(net), out_(out), maxNodes_(maxNodes), nodes_(static_cast<std::size_t>(NodeCount(net))) {}

  CompileOutcome Run() {
    if (net_.NumEquip == 0) {
      Report({CompileEvent::kNoData, MessageKind::kRefusal});
      return CompileOutcome::NoData;
    }
    if (!CheckRecords()) return CompileOutcome::Refused;
    if (!CheckEndNames()) return CompileOutcome::Refused;
    if (!CheckUniqueNames()) return CompileOutcome::Refused;
    if (!CheckValues()) return CompileOutcome::Refused;
    Group();
    if (!CountNodes()) return CompileOutcome::Refused;
    if (!CheckJoinedNodes()) return CompileOutcome::Refused;
    if (!CheckInOutUpNodes()) return CompileOutcome::Refused;
    if (!NumberInOutNodes()) return CompileOutcome::Refused;
    NumberFlowItemNodes();
    CountItems();
    if (!FormEndNumbers()) return CompileOutcome::Refused;
    FormNodeItems();
    if (!CheckFixedPressures()) return CompileOutcome::Refused;
    if (!CheckClosedCutOff()) return CompileOutcome::Refused;
    net_.NotCompiled = 0;
    Report({CompileEvent::kCompiled, MessageKind::kDone});
    return CompileOutcome::Compiled;
  }

 private:
  void Report(const CompileMessage& m) { out_.Message(m); }
  bool Fail(CompileEvent what, std::string_view name = {}, Int16 type = kNoType) {
    Report({what, MessageKind::kRefusal, name, type});
    return false;
  }

  // The counters locate the type groups, so they must match the records
  // (a loaded file brings its own counters), and every type code must be
  // one the compiler knows. Nothing is changed when this fails.
  bool CheckRecords() {
    if (net_.NumEquip < 0 || net_.NumEquip != EquipCount(net_)) {
      return Fail(CompileEvent::kEquipCountOutOfRange);
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const Int16 type = net_.Equip[j].EType;
      if (type != kNoType && FindEquipType(type) == nullptr) return Fail(CompileEvent::kUnknownType, net_.Equip[j].EName);
    }
    for (const EquipType& t : kEquipTypes) {
      if (net_.*(t.counter) != CountOf(t.code)) return Fail(CompileEvent::kTypeCountsMismatch);
    }
    return true;
  }

  // The records of a kind.
  int CountOf(Int16 type) const {
    int count = 0;
    for (int j = 1; j <= net_.NumEquip; ++j) count += net_.Equip[j].EType == type;
    return count;
  }

  // An empty end name on a pipe, valve or pump would become a node of its
  // own, and then every inlet/outlet (whose upstream name is normally
  // empty) would be refused for it; the item with the empty name is the one
  // to report. Checked before grouping, so nothing is changed.
  bool CheckEndNames() {
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const Int16 type = net_.Equip[j].EType;
      if (!HasLaw(type)) continue;
      if (net_.Equip[j].UpNode.empty()) return Fail(CompileEvent::kEmptyUpNode, net_.Equip[j].EName, type);
      if (net_.Equip[j].DnNode.empty()) return Fail(CompileEvent::kEmptyDnNode, net_.Equip[j].EName, type);
    }
    return true;
  }

  // A name stands for one item and one node record: results, files and
  // messages find them by name. Nothing is changed when this fails.
  bool CheckUniqueNames() {
    // The first record whose name an earlier record has is the one named,
    // found by hashing in one pass.
    NameIndex items(static_cast<std::size_t>(net_.NumEquip));
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (items.Insert(net_.Equip[j].EName, j) != j) return Fail(CompileEvent::kDuplicateItem, net_.Equip[j].EName);
    }
    const int nodes = NodeCount(net_);
    records_ = NameIndex(static_cast<std::size_t>(nodes));
    for (int m = 1; m <= nodes; ++m) {
      if (records_.Insert(net_.Node[m].NodeName, m) != m) {
        return Fail(CompileEvent::kDuplicateNode, net_.Node[m].NodeName);
      }
    }
    return true;
  }

  // Values no stored network can mean: a size, a flow capacity or a liquid
  // property that is not positive, a negative length or roughness, and any
  // number that is not finite. A pipe of length 0 is left to the solve,
  // which names it as a division by zero. Nothing is changed when this
  // fails.
  bool CheckValues() {
    auto bad = [&](std::string_view field, double value, FieldLimit limit, std::string_view name, Int16 type,
                   bool node) {
      const ValueFault f = FaultOf(value, limit);
      if (f != ValueFault::kNone) Report({CompileEvent::kBadValue, MessageKind::kRefusal, name, type, field, f, node});
      return f != ValueFault::kNone;
    };
    if (net_.Liquid.LiquidEntered != 0 &&
        (bad(kDensityField.words, net_.Liquid.Density, kDensityField.limit, {}, kNoType, false) ||
         bad(kViscosityField.words, net_.Liquid.Viscosity, kViscosityField.limit, {}, kNoType, false))) {
      return false;
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const EquipRecord& e = net_.Equip[j];
      const bool ok = ForEachCheckedField(e, [&](const EquipField& field, double value) {
        return !bad(field.words, value, field.limit, e.EName, e.EType, false);
      });
      if (!ok) return false;
    }
    for (int m = 1; m <= NodeCount(net_); ++m) {
      const NodeRecord& n = net_.Node[m];
      if (bad(kElevationField.words, n.NodeElev, kElevationField.limit, n.NodeName, kNoType, true) ||
          bad(kNetFlowField.words, n.NetFlow, kNetFlowField.limit, n.NodeName, kNoType, true)) {
        return false;
      }
    }
    return true;
  }

  // Gathers the records of one type at fill positions f+1.. by scanning
  // from position from, then sorts the group.
  void GatherAndSort(Int16 type, int count, int from, int& f) {
    if (count <= 0) return;
    const int first = f + 1;
    for (int j = from; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != type) continue;
      ++f;
      SwapEquipment(net_, f, j);
      if (f == first - 1 + count) {
        SortEquipment(net_, first, f, out_);
        return;
      }
    }
  }

  // The kinds with a law in their group order (pumps, pipes, valves), then
  // what remains (the inlet/outlets, and any records without a type), each
  // group in name order.
  void Group() {
    // A kind a data file cannot hold has no counter of its own.
    const std::vector<const EquipType*> order = GroupOrder();
    std::vector<int> counts;
    net_.Comp.NumFlowItems = 0;
    for (const EquipType* t : order) {
      counts.push_back(t->counter ? net_.*(t->counter) : CountOf(t->code));
      net_.Comp.NumFlowItems += counts.back();
    }
    int f = 0;
    for (std::size_t k = 0; k < order.size(); ++k) GatherAndSort(order[k]->code, counts[k], f + 1, f);
    if (net_.NumInOut > 0) SortEquipment(net_, net_.Comp.NumFlowItems + 1, net_.NumEquip, out_);
  }

  // The distinct node names at the equipment ends, in order of first
  // appearance; an inlet/outlet contributes its downstream node only.
  bool CountNodes() {
    out_.Stage(CompileStage::kCountingNodes);
    if (net_.NumInOut == 0) return Fail(CompileEvent::kNoInOutlets);
    endNodes_.assign(static_cast<std::size_t>(net_.NumEquip) + 1, {kNoNode, kNoNode});
    for (int j = 1; j <= net_.NumEquip; ++j) {
      auto& [up, down] = endNodes_[static_cast<std::size_t>(j)];
      if (net_.Equip[j].EType != kInOut && !Collect(net_.Equip[j].UpNode, up)) return false;
      if (!Collect(net_.Equip[j].DnNode, down)) return false;
    }
    numberOfNode_.assign(nodes_.Size(), 0);
    net_.Comp.NumCompNodes = static_cast<int>(nodes_.Size());
    net_.Comp.NumUnknown = net_.Comp.NumCompNodes - net_.NumInOut;
    if (net_.Comp.NumUnknown == 0) return FailInvalid();
    SizeNodeTables(net_, net_.Comp.NumCompNodes, 0);
    return true;
  }
  // No node is left to solve for. With two inlet/outlets on one node the
  // network has a solved node all the same, and the tie is what is wrong;
  // else every node holds an inlet/outlet, and the first item that is not
  // one joins two of them.
  bool FailInvalid() {
    std::vector<int> atNode(nodes_.Size(), 0);  // by node: its inlet/outlets
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType == kInOut) ++atNode[static_cast<std::size_t>(DownNode(j))];
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType == kInOut && atNode[static_cast<std::size_t>(DownNode(j))] > 1) {
        return Fail(CompileEvent::kInOutletsTied, net_.Equip[j].DnNode);
      }
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut) return Fail(CompileEvent::kInvalidNetwork, net_.Equip[j].EName, net_.Equip[j].EType);
    }
    return Fail(CompileEvent::kInvalidNetwork);
  }

  // A node record whose name no item end has is in no equation: its net
  // flow would be left out of the solution without a word. With a flow
  // that is refused; without, it is only said.
  bool CheckJoinedNodes() {
    for (int m = 1; m <= NodeCount(net_); ++m) {
      const NodeRecord& n = net_.Node[m];
      if (nodes_.Contains(n.NodeName)) continue;
      if (n.NetFlow != 0) {
        Report({CompileEvent::kNodeNotJoined, MessageKind::kRefusal, n.NodeName});
        return false;
      }
      Report({CompileEvent::kNodeNotJoined, MessageKind::kWarning, n.NodeName});
    }
    return true;
  }
  // Finds or adds the node name; node becomes its place in nodes_.
  bool Collect(std::string_view name, int& node) {
    if (static_cast<long long>(nodes_.Size()) >= maxNodes_) {
      node = nodes_.Find(name);
      return node >= 0 || Fail(CompileEvent::kTooManyNodes);
    }
    node = nodes_.Insert(name, static_cast<int>(nodes_.Size()));
    return true;
  }

  // An inlet/outlet joins the outside to its downstream node; an upstream
  // node that is also a network node would add an item end there for which
  // the solver has no flow law.
  bool CheckInOutUpNodes() {
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType == kInOut && nodes_.Contains(net_.Equip[j].UpNode)) {
        return Fail(CompileEvent::kInOutUpNodeInNetwork, net_.Equip[j].EName);
      }
    }
    return true;
  }

  // Gives node (a place in nodes_) the number k unless it has one.
  void Number(int k, int node, std::string_view name) {
    SetNodeName(k, name);
    int& number = numberOfNode_[static_cast<std::size_t>(node)];
    if (number == 0) number = k;
  }
  void SetNodeName(int k, std::string_view name) {
    // k can only fall outside the table while tied inlet/outlets are being
    // found (more inlet/outlets than their distinct nodes), and that ends in
    // a failure; the slot is not written then.
    if (k >= 1 && static_cast<std::size_t>(k) < net_.Comp.NodeTab.size()) net_.Comp.NodeTab[k] = std::string(name);
  }

  // The inlet/outlet nodes take the last numbers, in record order. The
  // first inlet/outlet whose node a later one shares is refused.
  bool NumberInOutNodes() {
    out_.Stage(CompileStage::kAssigningInOutNodes);
    std::vector<int> remaining(nodes_.Size(), 0);  // by node: its inlet/outlets still to come
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType == kInOut) ++remaining[static_cast<std::size_t>(DownNode(j))];
    }
    int k = net_.Comp.NumUnknown + 1;
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut) continue;
      const std::string& name = net_.Equip[j].DnNode;
      Number(k, DownNode(j), name);
      if (--remaining[static_cast<std::size_t>(DownNode(j))] > 0) return Fail(CompileEvent::kInOutletsTied, name);
      if (k == net_.Comp.NumCompNodes) break;
      ++k;
    }
    return true;
  }

  // Numbers node (a place in nodes_) unless it has a number.
  void NumberEnd(int& k, int node, std::string_view name) {
    int& number = numberOfNode_[static_cast<std::size_t>(node)];
    if (number != 0) return;
    SetNodeName(k, name);
    number = k++;
  }

  int Up(int j) const { return ends_[static_cast<std::size_t>(j)].first; }
  int Dn(int j) const { return ends_[static_cast<std::size_t>(j)].second; }
  // A record's end nodes as places in nodes_ (kNoNode for an inlet/outlet's
  // upstream end).
  int UpNode(int j) const { return endNodes_[static_cast<std::size_t>(j)].first; }
  int DownNode(int j) const { return endNodes_[static_cast<std::size_t>(j)].second; }

  // The compiled number of a node (a place in nodes_), or 0 when it has none.
  int NumberOf(int node) const {
    const int n = node == kNoNode ? 0 : numberOfNode_[static_cast<std::size_t>(node)];
    return n < 1 || n > net_.Comp.NumCompNodes ? 0 : n;
  }

  // Pump ends first (suction before discharge), then the ends of pipes,
  // valves and untyped records in record order.
  void NumberFlowItemNodes() {
    int k = 1;
    // Every kind with a pump's law is grouped first.
    int pumps = 0;
    while (pumps < net_.NumEquip && PumpLaw(net_.Equip[pumps + 1].EType)) ++pumps;
    if (pumps > 0) {
      out_.Stage(CompileStage::kAssigningPumpNodes);
      for (int j = 1; j <= pumps; ++j) {
        NumberEnd(k, UpNode(j), net_.Equip[j].UpNode);
        NumberEnd(k, DownNode(j), net_.Equip[j].DnNode);
      }
    }
    out_.Stage(CompileStage::kAssigningRemainder);
    for (int j = 1; j <= net_.NumEquip; ++j) {
      // Not the pumps, numbered above, nor the kinds without a law.
      const EquipType* t = FindEquipType(net_.Equip[j].EType);
      if (t && (t->law == EquipLaw::kPump || t->law == EquipLaw::kNone)) continue;
      NumberEnd(k, UpNode(j), net_.Equip[j].UpNode);
      NumberEnd(k, DownNode(j), net_.Equip[j].DnNode);
    }
  }

  void CountItems() {
    // Each record's end numbers, for the steps that follow.
    ends_.assign(static_cast<std::size_t>(net_.NumEquip) + 1, {0, 0});
    for (int j = 1; j <= net_.NumEquip; ++j) ends_[static_cast<std::size_t>(j)] = {NumberOf(UpNode(j)), NumberOf(DownNode(j))};
    for (int n = 1; n <= net_.Comp.NumCompNodes; ++n) net_.Comp.ItemCount[n] = 0;
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (const int u = Up(j)) ++net_.Comp.ItemCount[u];
      if (const int d = Dn(j)) ++net_.Comp.ItemCount[d];
    }
    for (int n = 1; n <= net_.Comp.NumCompNodes; ++n) {
      if (net_.Comp.ItemCount[n] < 2) {
        CompileMessage m{CompileEvent::kNodeOneItem, MessageKind::kWarning, net_.Comp.NodeTab[n]};
        const int record = records_.Find(m.name);
        m.withFlow = record > 0 && net_.Node[record].NetFlow != 0;
        Report(m);
      }
    }
    // The dead ends are those of the network as drawn; the node equations
    // count only the open items.
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (!Closed(j)) continue;
      if (const int u = Up(j)) --net_.Comp.ItemCount[u];
      if (const int d = Dn(j)) --net_.Comp.ItemCount[d];
    }
  }

  // An item with both ends at one node is counted twice by CountItems but
  // has one end number there; the lowest such node is reported, after the
  // end numbers at the nodes before it are written.
  bool FormEndNumbers() {
    out_.Stage(CompileStage::kFormingNodeItems);
    int tied = net_.Comp.NumCompNodes + 1;
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const int u = Up(j);
      if (u != 0 && u == Dn(j) && u < tied) tied = u;
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const int u = Up(j);
      const int d = Dn(j);
      if (u != 0 && u <= tied) net_.Comp.UpNodeNo[j] = u;
      if (d != 0 && d != u && d < tied) net_.Comp.DnNodeNo[j] = d;
    }
    if (tied <= net_.Comp.NumCompNodes) return Fail(CompileEvent::kNodeDataError, net_.Comp.NodeTab[tied]);
    return true;
  }

  // Every solved node must reach an inlet/outlet's node through the flow
  // items: a part without a fixed pressure has no solution (its pressures
  // are free to float). Refused naming its first nodes by number and how
  // many more there are.
  bool CheckFixedPressures() {
    const int nodes = net_.Comp.NumCompNodes, unknown = net_.Comp.NumUnknown;
    // The parts, by union of the ends of every flow item; every
    // inlet/outlet node is joined to node 0, the outside.
    std::vector<int> part(static_cast<std::size_t>(nodes) + 1);
    for (int n = 0; n <= nodes; ++n) part[static_cast<std::size_t>(n)] = n > unknown ? 0 : n;
    auto root = [&](int n) {
      while (part[static_cast<std::size_t>(n)] != n) {
        int& up = part[static_cast<std::size_t>(n)];
        up = part[static_cast<std::size_t>(up)];
        n = up;
      }
      return n;
    };
    for (int j = 1; j <= net_.Comp.NumFlowItems; ++j) {
      const int u = net_.Comp.UpNodeNo[j], d = net_.Comp.DnNodeNo[j];
      if (u < 1 || d < 1 || u > nodes || d > nodes) continue;
      const int a = root(u), b = root(d);
      if (a != b) part[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
    unreached_.clear();
    int count = 0;
    for (int n = 1; n <= unknown; ++n) {
      if (root(n) == 0) continue;
      if (++count <= kNodesNamed) unreached_ += (count > 1 ? ", " : "") + net_.Comp.NodeTab[n];
    }
    if (count == 0) return true;
    CompileMessage m{CompileEvent::kNoFixedPressure, MessageKind::kRefusal, unreached_};
    m.nodes = count;
    Report(m);
    return false;
  }

  // One triple (other node, equipment, connection kind) per item end at each
  // solved node, the nodes in number order and each node's items in record
  // order.
  void FormNodeItems() {
    const int n = net_.Comp.NumUnknown;
    std::vector<int> next(static_cast<std::size_t>(n) + 2);
    int p = 1;
    for (int i = 1; i <= n; ++i) {
      next[static_cast<std::size_t>(i)] = p;
      p += kNodeItemStride * net_.Comp.ItemCount[i];
    }
    SizeNodeTables(net_, net_.Comp.NumCompNodes, p - 1);
    auto add = [&](int at, int other, int j, bool upstream) {
      if (at < 1 || at > n) return;
      int& q = next[static_cast<std::size_t>(at)];
      SetNodeItem(net_.Comp, q, {other, j, ConnectionKindOf(PumpLaw(net_.Equip[j].EType) ? Int16{kPump} : net_.Equip[j].EType, upstream, other > n)});
      q += kNodeItemStride;
    };
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (Closed(j)) continue;
      const int u = Up(j);
      const int d = Dn(j);
      if (u != 0) add(u, net_.Comp.DnNodeNo[j], j, true);
      if (d != 0 && d != u) add(d, net_.Comp.UpNodeNo[j], j, false);
    }
  }

  // A closed item keeps its end numbers, for its pressures in the results,
  // but is no item end at its nodes: it is outside the node equations.
  bool Closed(int j) const { return net_.Equip[j].Status == ItemStatus::kClosed; }

  // The solved nodes that no path of open items joins to a fixed pressure,
  // where closed items stand in the way, are refused by name with those
  // items. A part cut off without a closed item is not this check's.
  bool CheckClosedCutOff() {
    const int n = net_.Comp.NumUnknown;
    std::vector<char> reached(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> queue;
    std::vector<int> first(static_cast<std::size_t>(n) + 2);
    NodeItemWalk walk(net_.Comp);
    for (int i = 1; i <= n; ++i) {
      first[static_cast<std::size_t>(i)] = walk.Position();
      for (const NodeItem item : walk.Next(i)) {
        if (OtherEndFixed(item.kind) && !reached[static_cast<std::size_t>(i)]) {
          reached[static_cast<std::size_t>(i)] = 1;
          queue.push_back(i);
        }
      }
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const int i = queue[q];
      for (const NodeItem item : NodeItemSpan(net_.Comp, first[static_cast<std::size_t>(i)], net_.Comp.ItemCount[i])) {
        if (OtherEndFixed(item.kind) || reached[static_cast<std::size_t>(item.other)]) continue;
        reached[static_cast<std::size_t>(item.other)] = 1;
        queue.push_back(item.other);
      }
    }
    auto cut = [&](int node) { return node >= 1 && node <= n && !reached[static_cast<std::size_t>(node)]; };
    std::vector<std::string_view> nodes, items;
    for (int i = 1; i <= n; ++i) {
      if (cut(i)) nodes.push_back(net_.Comp.NodeTab[i]);
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (Closed(j) && (cut(Up(j)) || cut(Dn(j)))) items.push_back(net_.Equip[j].EName);
    }
    if (items.empty()) return true;
    cutNodes_ = NameList(nodes);
    cutItems_ = NameList(items);
    CompileMessage m{CompileEvent::kCutOffByClosed, MessageKind::kRefusal, nodes.front()};
    m.field = cutItems_;
    m.more = cutNodes_;
    m.count = static_cast<int>(nodes.size());
    Report(m);
    return false;
  }

  Network& net_;
  CompileReporter& out_;
  int maxNodes_;
  // The node names found at the equipment ends, each with its place in
  // order of first appearance; by record, its ends' places (CountNodes).
  NameIndex nodes_;
  NameIndex records_;  // node record names to their positions (CheckUniqueNames)
  static constexpr int kNoNode = -1;
  std::vector<std::pair<int, int>> endNodes_;
  std::vector<int> numberOfNode_;          // by place: its node number, 0 for none yet
  std::vector<std::pair<int, int>> ends_;  // by record: its up and down node numbers, 0 for none
  std::string cutNodes_, cutItems_;        // the names CheckClosedCutOff reports
  std::string unreached_;                  // the nodes a kNoFixedPressure message names
};

}  // namespace

std::string NameList(const std::vector<std::string_view>& names) {
  constexpr std::size_t kShown = 10;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    if (i > 0) list += ", ";
    list += names[i];
  }
  if (names.size() > kShown) list += " AND " + std::to_string(names.size() - kShown) + " MORE";
  return list;
}

MessageWords WordsOf(const CompileMessage& m) {
  const std::string name(m.name);
  const std::string type = TypeCapsBlank(m.type, "");
  switch (m.what) {
    case CompileEvent::kNoData:
      return {"NO DATA", "", "", {"Enter equipment and node", "data and try to Compile."}};
    case CompileEvent::kEquipCountOutOfRange: return {"EQUIPMENT COUNT OUT OF RANGE", "", "", {}};
    case CompileEvent::kUnknownType: return {"UNKNOWN TYPE FOR ", name, "", {}};
    case CompileEvent::kTypeCountsMismatch: return {"TYPE COUNTS DO NOT MATCH DATA", "", "", {}};
    case CompileEvent::kEmptyUpNode: return {type, name, "", {"UPSTREAM NODE NAME IS EMPTY"}};
    case CompileEvent::kEmptyDnNode: return {type, name, "", {"DOWNSTREAM NODE NAME IS EMPTY"}};
    case CompileEvent::kNoInOutlets: return {"NO IN/OUTLETS", "", "", {}};
    case CompileEvent::kInvalidNetwork:
      if (name.empty()) return {"NO PIPE, VALVE OR PUMP", "", "", {}, "INVALID NETWORK"};
      return {type, name, " HAS IN/OUTLETS AT BOTH ENDS", {}, "INVALID NETWORK"};
    case CompileEvent::kTooManyNodes: return {"MORE THAN 100 NODES", "", "", {}};
    case CompileEvent::kInOutUpNodeInNetwork:
      return {TypeCapsBlank(kInOut, ""), name, "", {"UPSTREAM NODE IS A NETWORK NODE"}};
    case CompileEvent::kInOutletsTied: return {"IN/OUTLETS TIED AT NODE ", name, "", {}};
    case CompileEvent::kNodeOneItem: return {"NODE ", name, " HAS ONLY ONE ITEM", {}};
    case CompileEvent::kNodeNotJoined:
      if (m.kind == MessageKind::kRefusal) {
        return {"NODE ", name, " IS NOT JOINED TO ANY ITEM,", {"SO ITS NET FLOW CANNOT BE DELIVERED"}};
      }
      return {"NODE ", name, " IS NOT JOINED TO ANY ITEM", {}};
    case CompileEvent::kNodeDataError: return {"NODE DATA ERROR AT NODE ", name, "", {}};
    case CompileEvent::kDuplicateItem: return {"TWO ITEMS NAMED ", name, "", {}};
    case CompileEvent::kDuplicateNode: return {"TWO NODE RECORDS FOR ", name, "", {}};
    case CompileEvent::kBadValue: {
      std::string what = FaultText(m.field, m.fault);
      if (m.node) return {"NODE ", name, "", {what}};
      if (name.empty() && m.type == kNoType) return {"LIQUID " + what, "", "", {}};
      return {type, name, "", {what}};
    }
    case CompileEvent::kCutOffByClosed:
      return {m.count > 1 ? "NODES " : "NODE ", std::string(m.more),
              std::string(m.count > 1 ? " ARE" : " IS") + " CUT OFF FROM EVERY FIXED PRESSURE",
              {"BY CLOSED " + std::string(m.field)}};
    case CompileEvent::kNoFixedPressure: {
      MessageWords w{m.nodes > 1 ? "NO IN/OUTLET FOR NODES " : "NO IN/OUTLET FOR NODE ", name, "", {}};
      if (m.nodes > kNodesNamed) w.more.push_back("AND " + std::to_string(m.nodes - kNodesNamed) + " MORE");
      return w;
    }
    case CompileEvent::kCompiled: return {"MODEL COMPILED", "", "", {}};
  }
  return {};
}

std::string_view EventKey(CompileEvent what) {
  switch (what) {
    case CompileEvent::kNoData: return "no_data";
    case CompileEvent::kEquipCountOutOfRange: return "equipment_count";
    case CompileEvent::kUnknownType: return "unknown_type";
    case CompileEvent::kTypeCountsMismatch: return "type_counts";
    case CompileEvent::kEmptyUpNode: return "empty_up_node";
    case CompileEvent::kEmptyDnNode: return "empty_down_node";
    case CompileEvent::kNoInOutlets: return "no_inlet_outlets";
    case CompileEvent::kInvalidNetwork: return "invalid_network";
    case CompileEvent::kTooManyNodes: return "too_many_nodes";
    case CompileEvent::kInOutUpNodeInNetwork: return "inlet_outlet_up_node";
    case CompileEvent::kInOutletsTied: return "inlet_outlets_tied";
    case CompileEvent::kNodeOneItem: return "node_one_item";
    case CompileEvent::kNodeNotJoined: return "node_not_joined";
    case CompileEvent::kNodeDataError: return "node_data_error";
    case CompileEvent::kDuplicateItem: return "duplicate_item";
    case CompileEvent::kDuplicateNode: return "duplicate_node";
    case CompileEvent::kBadValue: return "bad_value";
    case CompileEvent::kNoFixedPressure: return "no_fixed_pressure";
    case CompileEvent::kCutOffByClosed: return "cut_off_by_closed";
    case CompileEvent::kCompiled: return "compiled";
  }
  return {};
}

std::string MessageLine(const CompileMessage& m) {
  const MessageWords w = WordsOf(m);
  std::string line = w.heading.empty() ? "" : w.heading + ": ";
  line += w.prefix + w.name + w.suffix;
  for (const std::string& more : w.more) line += " " + more;
  return line;
}

CompileOutcome CompileModel(Network& net, CompileReporter& out, int maxNodes) {
  return Compiler(net, out, maxNodes).Run();
}

}  // namespace kalvo
