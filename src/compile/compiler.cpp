#include "compile/compiler.h"

#include <array>

#include "compile/sort.h"
#include "core/node_items.h"

namespace kalvo {

namespace {

// A set of at most 100 node names, kept in the order they were added. The
// names are views of the equipment's node strings, which compilation never
// changes.
class NameSet {
 public:
  bool Contains(std::string_view name) const {
    for (int k = 0; k < size_; ++k) {
      if (names_[k] == name) return true;
    }
    return false;
  }
  bool Full() const { return size_ == kMaxRecords; }
  void Add(std::string_view name) {
    if (!Full()) names_[size_++] = name;
  }
  int Size() const { return size_; }

 private:
  std::array<std::string_view, kMaxRecords> names_{};
  int size_ = 0;
};

class Compiler {
 public:
  Compiler(Network& net, CompileReporter& out) : net_(net), out_(out) {}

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
    if (!CheckInOutUpNodes()) return CompileOutcome::Refused;
    if (!NumberInOutNodes()) return CompileOutcome::Refused;
    NumberFlowItemNodes();
    CountItems();
    if (!FormEndNumbers()) return CompileOutcome::Refused;
    FormNodeItems();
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
    if (net_.NumEquip < 0 || net_.NumEquip > kMaxRecords) {
      return Fail(CompileEvent::kEquipCountOutOfRange);
    }
    std::array<int, 5> byType{};
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const Int16 type = net_.Equip[j].EType;
      if (type != kNoType && FindEquipType(type) == nullptr) {
        return Fail(CompileEvent::kUnknownType, net_.Equip[j].EName);
      }
      ++byType[type];
    }
    if (net_.NumPipes != byType[kPipe] || net_.NumValves != byType[kValve] ||
        net_.NumPumps != byType[kPump] || net_.NumInOut != byType[kInOut]) {
      return Fail(CompileEvent::kTypeCountsMismatch);
    }
    return true;
  }

  // An empty end name on a pipe, valve or pump would become a node of its
  // own, and then every inlet/outlet (whose upstream name is normally
  // empty) would be refused for it; the item with the empty name is the one
  // to report. Checked before grouping, so nothing is changed.
  bool CheckEndNames() {
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const Int16 type = net_.Equip[j].EType;
      if (type != kPipe && type != kValve && type != kPump) continue;
      if (net_.Equip[j].UpNode.empty()) return Fail(CompileEvent::kEmptyUpNode, net_.Equip[j].EName, type);
      if (net_.Equip[j].DnNode.empty()) return Fail(CompileEvent::kEmptyDnNode, net_.Equip[j].EName, type);
    }
    return true;
  }

  // A name stands for one item and one node record: results, files and
  // messages find them by name. Nothing is changed when this fails.
  bool CheckUniqueNames() {
    for (int j = 2; j <= net_.NumEquip; ++j) {
      for (int k = 1; k < j; ++k) {
        if (net_.Equip[k].EName == net_.Equip[j].EName) return Fail(CompileEvent::kDuplicateItem, net_.Equip[j].EName);
      }
    }
    const int nodes = RecordCount(net_.NumNodes);
    for (int m = 2; m <= nodes; ++m) {
      for (int k = 1; k < m; ++k) {
        if (net_.Node[k].NodeName == net_.Node[m].NodeName) {
          return Fail(CompileEvent::kDuplicateNode, net_.Node[m].NodeName);
        }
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
        (bad("DENSITY", net_.Liquid.Density, FieldLimit::kPositive, {}, kNoType, false) ||
         bad("VISCOSITY", net_.Liquid.Viscosity, FieldLimit::kPositive, {}, kNoType, false))) {
      return false;
    }
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const EquipRecord& e = net_.Equip[j];
      const bool ok = ForEachCheckedField(e, [&](const EquipField& field, double value) {
        return !bad(field.words, value, field.limit, e.EName, e.EType, false);
      });
      if (!ok) return false;
    }
    for (int m = 1; m <= RecordCount(net_.NumNodes); ++m) {
      const NodeRecord& n = net_.Node[m];
      if (bad("ELEVATION", n.NodeElev, FieldLimit::kFinite, n.NodeName, kNoType, true) ||
          bad("NET FLOW", n.NetFlow, FieldLimit::kFinite, n.NodeName, kNoType, true)) {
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

  // Pumps first, then pipes, valves and what remains (the inlet/outlets,
  // and any records without a type), each group in name order.
  void Group() {
    const int pumps = net_.NumPumps, pipes = net_.NumPipes, valves = net_.NumValves;
    net_.Comp.NumFlowItems = static_cast<Int16>(valves + pumps + pipes);
    int f = 0;
    GatherAndSort(kPump, pumps, 1, f);
    GatherAndSort(kPipe, pipes, pumps + 1, f);
    GatherAndSort(kValve, valves, pumps + pipes + 1, f);
    if (net_.NumInOut > 0) SortEquipment(net_, net_.Comp.NumFlowItems + 1, net_.NumEquip, out_);
  }

  // The distinct node names at the equipment ends, in order of first
  // appearance; an inlet/outlet contributes its downstream node only.
  bool CountNodes() {
    out_.Stage(CompileStage::kCountingNodes);
    if (net_.NumInOut == 0) return Fail(CompileEvent::kNoInOutlets);
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut && !Collect(net_.Equip[j].UpNode)) return false;
      if (!Collect(net_.Equip[j].DnNode)) return false;
    }
    net_.Comp.NumCompNodes = static_cast<Int16>(nodes_.Size());
    net_.Comp.NumUnknown = static_cast<Int16>(net_.Comp.NumCompNodes - net_.NumInOut);
    if (net_.Comp.NumUnknown == 0) return Fail(CompileEvent::kInvalidNetwork);
    return true;
  }
  bool Collect(std::string_view name) {
    if (nodes_.Contains(name)) return true;
    if (nodes_.Full()) return Fail(CompileEvent::kTooManyNodes);
    nodes_.Add(name);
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

  void Number(int k, std::string_view name) {
    // k can only fall outside 1..100 while tied inlet/outlets are being
    // found (more inlet/outlets than their distinct nodes), and that ends in
    // a failure; the slot is not written then.
    if (k >= 1 && k <= kMaxRecords) net_.Comp.NodeTab[k] = std::string(name);
    numbered_.Add(name);
  }

  // The inlet/outlet nodes take the last numbers, in record order.
  bool NumberInOutNodes() {
    out_.Stage(CompileStage::kAssigningInOutNodes);
    int k = net_.Comp.NumUnknown + 1;
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut) continue;
      const std::string& node = net_.Equip[j].DnNode;
      Number(k, node);
      for (int m = j + 1; m <= net_.NumEquip; ++m) {
        if (net_.Equip[m].EType == kInOut && net_.Equip[m].DnNode == node) {
          return Fail(CompileEvent::kInOutletsTied, node);
        }
      }
      if (k == net_.Comp.NumCompNodes) break;
      ++k;
    }
    return true;
  }

  void NumberEnd(int& k, std::string_view name) {
    if (numbered_.Contains(name)) return;
    Number(k, name);
    ++k;
  }

  // Pump ends first (suction before discharge), then the ends of pipes,
  // valves and untyped records in record order.
  void NumberFlowItemNodes() {
    int k = 1;
    if (net_.NumPumps > 0) {
      out_.Stage(CompileStage::kAssigningPumpNodes);
      for (int j = 1; j <= net_.NumPumps; ++j) {
        NumberEnd(k, net_.Equip[j].UpNode);
        NumberEnd(k, net_.Equip[j].DnNode);
      }
    }
    out_.Stage(CompileStage::kAssigningRemainder);
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType >= kPump) continue;
      NumberEnd(k, net_.Equip[j].UpNode);
      NumberEnd(k, net_.Equip[j].DnNode);
    }
  }

  void CountItems() {
    for (int n = 1; n <= net_.Comp.NumCompNodes; ++n) {
      int count = 0;
      for (int j = 1; j <= net_.NumEquip; ++j) {
        if (net_.Equip[j].UpNode == net_.Comp.NodeTab[n]) ++count;
        if (net_.Equip[j].DnNode == net_.Comp.NodeTab[n]) ++count;
      }
      net_.Comp.ItemCount[n] = static_cast<Int16>(count);
    }
    for (int n = 1; n <= net_.Comp.NumCompNodes; ++n) {
      if (net_.Comp.ItemCount[n] < 2) {
        Report({CompileEvent::kNodeOneItem, MessageKind::kWarning, net_.Comp.NodeTab[n]});
      }
    }
  }

  // An item with both ends at one node is counted twice by CountItems but
  // found once here, which is how such an item is caught.
  bool FormEndNumbers() {
    out_.Stage(CompileStage::kFormingNodeItems);
    for (int n = 1; n <= net_.Comp.NumCompNodes; ++n) {
      int found = 0;
      for (int j = 1; j <= net_.NumEquip; ++j) {
        if (net_.Equip[j].UpNode == net_.Comp.NodeTab[n]) {
          net_.Comp.UpNodeNo[j] = static_cast<Int16>(n);
          ++found;
        } else if (net_.Equip[j].DnNode == net_.Comp.NodeTab[n]) {
          net_.Comp.DnNodeNo[j] = static_cast<Int16>(n);
          ++found;
        }
      }
      if (found != net_.Comp.ItemCount[n]) {
        return Fail(CompileEvent::kNodeDataError, net_.Comp.NodeTab[n]);
      }
    }
    return true;
  }

  // One triple (other node, equipment, connection kind) per item end at each
  // solved node. At most two per record, so 600 entries always suffice.
  void FormNodeItems() {
    int p = 1;
    for (int n = 1; n <= net_.Comp.NumUnknown; ++n) {
      for (int j = 1; j <= net_.NumEquip; ++j) {
        int other = 0;
        bool upstream = false;
        if (net_.Equip[j].UpNode == net_.Comp.NodeTab[n]) {
          other = net_.Comp.DnNodeNo[j];
          upstream = true;
        } else if (net_.Equip[j].DnNode == net_.Comp.NodeTab[n]) {
          other = net_.Comp.UpNodeNo[j];
        } else {
          continue;
        }
        SetNodeItem(net_.Comp, p,
                    {other, j, ConnectionKindOf(net_.Equip[j].EType, upstream, other > net_.Comp.NumUnknown)});
        p += kNodeItemStride;
      }
    }
  }

  Network& net_;
  CompileReporter& out_;
  NameSet nodes_;     // compiled node names found at the equipment ends
  NameSet numbered_;  // names that have a node number
};

}  // namespace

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
    case CompileEvent::kInvalidNetwork: return {"INVALID NETWORK", "", "", {}};
    case CompileEvent::kTooManyNodes: return {"MORE THAN 100 NODES", "", "", {}};
    case CompileEvent::kInOutUpNodeInNetwork:
      return {TypeCapsBlank(kInOut, ""), name, "", {"UPSTREAM NODE IS A NETWORK NODE"}};
    case CompileEvent::kInOutletsTied: return {"IN/OUTLETS TIED AT NODE ", name, "", {}};
    case CompileEvent::kNodeOneItem: return {"NODE ", name, " HAS ONLY ONE ITEM", {}};
    case CompileEvent::kNodeDataError: return {"NODE DATA ERROR AT NODE ", name, "", {}};
    case CompileEvent::kDuplicateItem: return {"TWO ITEMS NAMED ", name, "", {}};
    case CompileEvent::kDuplicateNode: return {"TWO NODE RECORDS FOR ", name, "", {}};
    case CompileEvent::kBadValue: {
      std::string what = FaultText(m.field, m.fault);
      if (m.node) return {"NODE ", name, "", {what}};
      if (name.empty() && m.type == kNoType) return {"LIQUID " + what, "", "", {}};
      return {type, name, "", {what}};
    }
    case CompileEvent::kCompiled: return {"MODEL COMPILED", "", "", {}};
  }
  return {};
}

std::string MessageLine(const CompileMessage& m) {
  const MessageWords w = WordsOf(m);
  std::string line = w.prefix + w.name + w.suffix;
  for (const std::string& more : w.more) line += " " + more;
  return line;
}

CompileOutcome CompileModel(Network& net, CompileReporter& out) {
  return Compiler(net, out).Run();
}

}  // namespace kalvo
