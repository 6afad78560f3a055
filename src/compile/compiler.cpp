#include "compile/compiler.h"

#include <array>

#include "compile/sort.h"

namespace kalvo {

namespace {

constexpr std::size_t kRow = kCompileWindowWidth;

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
      Report({"NO DATA", "Enter equipment and node", "data and try to Compile."});
      return CompileOutcome::NoData;
    }
    if (!CheckRecords()) return CompileOutcome::Refused;
    if (!CheckEndNames()) return CompileOutcome::Refused;
    Group();
    if (!CountNodes()) return CompileOutcome::Refused;
    if (!CheckInOutUpNodes()) return CompileOutcome::Refused;
    if (!NumberInOutNodes()) return CompileOutcome::Refused;
    NumberFlowItemNodes();
    CountItems();
    if (!FormEndNumbers()) return CompileOutcome::Refused;
    FormNodeItems();
    net_.NotCompiled = 0;
    Report({"MODEL COMPILED"});
    return CompileOutcome::Compiled;
  }

 private:
  // Clears the window, writes the rows from row 2 down and waits for a key.
  void Report(const std::vector<std::string>& rows) {
    out_.Clear();
    int row = 2;
    for (const std::string& text : rows) out_.Line(row++, text);
    out_.Pause();
  }
  bool Fail(const std::vector<std::string>& rows) {
    Report(rows);
    return false;
  }

  // The counters locate the type groups, so they must match the records
  // (a loaded file brings its own counters), and every type code must be
  // one the compiler knows. Nothing is changed when this fails.
  bool CheckRecords() {
    if (net_.NumEquip < 0 || net_.NumEquip > kMaxRecords) {
      return Fail({"EQUIPMENT COUNT OUT OF RANGE"});
    }
    std::array<int, 5> byType{};
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const Int16 type = net_.Equip[j].EType;
      if (type < kNoType || type > kInOut) {
        return Fail(MessageRows("UNKNOWN TYPE FOR ", net_.Equip[j].EName, ""));
      }
      ++byType[type];
    }
    if (net_.NumPipes != byType[kPipe] || net_.NumValves != byType[kValve] ||
        net_.NumPumps != byType[kPump] || net_.NumInOut != byType[kInOut]) {
      return Fail({"TYPE COUNTS DO NOT MATCH DATA"});
    }
    return true;
  }

  // An empty end name on a pipe, valve or pump would become a node of its
  // own, and then every inlet/outlet (whose upstream name is normally
  // empty) would be refused for it; the item with the empty name is the one
  // to report. Checked before grouping, so nothing is changed.
  bool CheckEndNames() {
    for (int j = 1; j <= net_.NumEquip; ++j) {
      const char* kind = net_.Equip[j].EType == kPipe    ? "PIPE "
                         : net_.Equip[j].EType == kValve ? "VALVE "
                         : net_.Equip[j].EType == kPump  ? "PUMP "
                                                   : nullptr;
      if (kind == nullptr) continue;
      const char* end = net_.Equip[j].UpNode.empty()   ? "UPSTREAM NODE NAME IS EMPTY"
                        : net_.Equip[j].DnNode.empty() ? "DOWNSTREAM NODE NAME IS EMPTY"
                                                 : nullptr;
      if (end == nullptr) continue;
      std::vector<std::string> rows = MessageRows(kind, net_.Equip[j].EName, "");
      rows.emplace_back(end);
      return Fail(rows);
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
    out_.Clear();
    out_.Line(2, "COUNTING NODES");
    if (net_.NumInOut == 0) return Fail({"NO IN/OUTLETS"});
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut && !Collect(net_.Equip[j].UpNode)) return false;
      if (!Collect(net_.Equip[j].DnNode)) return false;
    }
    net_.Comp.NumCompNodes = static_cast<Int16>(nodes_.Size());
    net_.Comp.NumUnknown = static_cast<Int16>(net_.Comp.NumCompNodes - net_.NumInOut);
    if (net_.Comp.NumUnknown == 0) return Fail({"INVALID NETWORK"});
    return true;
  }
  bool Collect(std::string_view name) {
    if (nodes_.Contains(name)) return true;
    if (nodes_.Full()) return Fail({"MORE THAN 100 NODES"});
    nodes_.Add(name);
    return true;
  }

  // An inlet/outlet joins the outside to its downstream node; an upstream
  // node that is also a network node would add an item end there for which
  // the solver has no flow law.
  bool CheckInOutUpNodes() {
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType == kInOut && nodes_.Contains(net_.Equip[j].UpNode)) {
        std::vector<std::string> rows = MessageRows("IN/OUTLET ", net_.Equip[j].EName, "");
        rows.emplace_back("UPSTREAM NODE IS A NETWORK NODE");
        return Fail(rows);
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
    out_.Line(3, "ASSIGNING IN/OUTLET NODES");
    int k = net_.Comp.NumUnknown + 1;
    for (int j = 1; j <= net_.NumEquip; ++j) {
      if (net_.Equip[j].EType != kInOut) continue;
      const std::string& node = net_.Equip[j].DnNode;
      Number(k, node);
      for (int m = j + 1; m <= net_.NumEquip; ++m) {
        if (net_.Equip[m].EType == kInOut && net_.Equip[m].DnNode == node) {
          return Fail(MessageRows("IN/OUTLETS TIED AT NODE ", node, ""));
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
      out_.Clear();
      out_.Line(2, "ASSIGNING PUMP NODES");
      for (int j = 1; j <= net_.NumPumps; ++j) {
        NumberEnd(k, net_.Equip[j].UpNode);
        NumberEnd(k, net_.Equip[j].DnNode);
      }
    }
    out_.Line(4, "ASSIGNING REMAINDER OF NODES");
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
      if (net_.Comp.ItemCount[n] < 2) Report(MessageRows("NODE ", net_.Comp.NodeTab[n], " HAS ONLY ONE ITEM"));
    }
  }

  // An item with both ends at one node is counted twice by CountItems but
  // found once here, which is how such an item is caught.
  bool FormEndNumbers() {
    out_.Line(5, "FORMING NODE ITEM ARRAY");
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
        return Fail(MessageRows("NODE DATA ERROR AT NODE ", net_.Comp.NodeTab[n], ""));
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
        int kind = 1;
        if (net_.Equip[j].EType == kPump) kind = upstream ? 2 : 3;
        if (other > net_.Comp.NumUnknown) kind += 3;
        net_.Comp.NodeItems[p] = static_cast<Int16>(other);
        net_.Comp.NodeItems[p + 1] = static_cast<Int16>(j);
        net_.Comp.NodeItems[p + 2] = static_cast<Int16>(kind);
        p += 3;
      }
    }
  }

  Network& net_;
  CompileReporter& out_;
  NameSet nodes_;     // compiled node names found at the equipment ends
  NameSet numbered_;  // names that have a node number
};

// name, shortened to fit in room columns.
std::string Shorten(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  return std::string(name.substr(0, room - 3)) + "...";
}

// Blanks at either end do not belong on a row of their own.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> MessageRows(std::string_view prefix, std::string_view name,
                                     std::string_view suffix) {
  if (prefix.size() + name.size() + suffix.size() <= kRow) {
    std::string row(prefix);
    row += name;
    row += suffix;
    return {row};
  }
  std::vector<std::string> rows;
  if (!Trim(prefix).empty()) rows.emplace_back(Trim(prefix));
  rows.push_back(Shorten(name, kRow));
  if (!Trim(suffix).empty()) rows.emplace_back(Trim(suffix));
  return rows;
}

CompileOutcome CompileModel(Network& net, CompileReporter& out) {
  return Compiler(net, out).Run();
}

}  // namespace kalvo
