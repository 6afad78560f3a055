#include "report/run_warnings.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "core/numtext.h"
#include "core/open_parts.h"
#include "core/units.h"

namespace kalvo {

namespace {

// Absolute pressure: the gauge pressure plus one atmosphere.
double AbsolutePressure(const Network& net, int n) { return NodeGaugePressure(net, n) + units::kAtmospherePsi; }

// The nodes of a cut-off part shown by name; more are counted.
constexpr std::size_t kCutOffNodesNamed = 5;

// The part of node first, which no open item joins to a fixed pressure: its
// nodes and the closed check valves at its edge, in the compiler's words
// for a part cut off by closed items.
void AppendCutOffText(std::string& out, const Network& net, int first) {
  std::vector<int> table;
  OpenParts parts(net, table);
  const int root = parts.Root(first);
  std::vector<int> nodes, valves;
  for (int n = 1; n <= RecordCount(net.Comp.NumUnknown, net.Comp.NodeTab); ++n) {
    if (parts.Root(n) == root) nodes.push_back(n);
  }
  // What closed them, in this order: items closed by their status, check
  // valves, control valves and pumps that the run closed.
  enum { kClosedItems, kCheckValves, kControlValves, kShutPumps, kClosers };
  static constexpr const char* kCloserWords[kClosers] = {
      "closed items", "the check valves the run closed", "the control valves the run closed",
      "the pumps the run shut at their shut-off head"};
  bool closers[kClosers] = {};
  for (int j = 1; j <= RecordCount(net.Comp.NumFlowItems, net.Equip); ++j) {
    if (!ClosedInSolution(net, j)) continue;
    const bool up = parts.Root(net.Comp.UpNodeNo[j]) == root, down = parts.Root(net.Comp.DnNodeNo[j]) == root;
    if (up == down) continue;
    valves.push_back(j);
    const EquipType* type = FindEquipType(net.Equip[j].EType);
    if (!net.Item[j].Shut) closers[kClosedItems] = true;
    else if (type != nullptr && type->shutsAtShutoff) closers[kShutPumps] = true;
    else if (IsControlValve(net.Equip[j].EType)) closers[kControlValves] = true;
    else closers[kCheckValves] = true;
  }
  auto list = [&out](const std::vector<int>& which, std::size_t named, auto name) {
    for (std::size_t i = 0; i < which.size() && i < named; ++i) {
      if (i > 0) out += ", ";
      out += name(which[i]);
    }
    if (which.size() > named) out += " and " + std::to_string(which.size() - named) + " more";
  };
  out += nodes.size() > 1 ? "nodes " : "node ";
  list(nodes, kCutOffNodesNamed, [&](int n) -> const std::string& { return net.Comp.NodeTab[n]; });
  out += nodes.size() > 1 ? " are" : " is";
  out += " cut off from every fixed pressure by ";
  bool named = false;
  for (int c = 0; c < kClosers; ++c) {
    if (!closers[c]) continue;
    out += named ? " and " : "";
    out += kCloserWords[c];
    named = true;
  }
  out += ", ";
  list(valves, kCutOffNodesNamed, [&](int j) -> const std::string& { return net.Equip[j].EName; });
  out += ": no flow reaches ";
  out += nodes.size() > 1 ? "them" : "it";
  out += ", and the network does not determine ";
  out += nodes.size() > 1 ? "their pressures" : "its pressure";
  out += " (none is given)";
}

// The largest flow of a data-file pump's curve, 1.5 R at its speed.
double PumpCurveEnd(const Network& net, int j) { return 1.5 * net.Equip[j].Pump->speed * net.Equip[j].D5; }

}  // namespace

std::vector<RunWarning> RunWarnings(const Network& net) {
  std::vector<RunWarning> warnings;
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  if (!cutOff.empty()) {
    std::vector<int> table;
    OpenParts parts(net, table);
    // A part is named by its first node.
    std::vector<char> named(cutOff.size(), 0);
    for (int n = 1; n < static_cast<int>(cutOff.size()); ++n) {
      if (!cutOff[static_cast<std::size_t>(n)] || named[static_cast<std::size_t>(parts.Root(n))]) continue;
      named[static_cast<std::size_t>(parts.Root(n))] = 1;
      warnings.push_back({WarningKind::kCutOff, n});
    }
  }
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    // A cut-off node's pressure is none the network gives.
    if (static_cast<std::size_t>(n) < cutOff.size() && cutOff[static_cast<std::size_t>(n)]) continue;
    if (AbsolutePressure(net, n) < 0) warnings.push_back({WarningKind::kLowPressure, n});
  }
  for (int j = 1; j <= RecordCount(net.Comp.NumFlowItems, net.Equip); ++j) {
    // A closed item's flow is 0 by its status, not by the network.
    if (ClosedInSolution(net, j)) continue;
    const double q = net.Item[j].Flow;
    if (net.Equip[j].EType == kPump) {
      if (q < 0) {
        warnings.push_back({WarningKind::kPumpReverse, j});
      } else if (q > PumpCurveEnd(net, j)) {
        warnings.push_back({WarningKind::kPumpRange, j});
      }
    }
    // A pump whose suction holds less NPSH than it needs at its flow.
    if (PumpLaw(net.Equip[j].EType)) {
      const PumpFigures f = PumpFiguresOf(net, j);
      if (f.hasNpsh && f.npshAvailableFt < f.npshRequiredFt) warnings.push_back({WarningKind::kNpsh, j});
    } else if (net.Equip[j].EType == kPipe && std::fabs(q) < net.Item[j].WorkD5) {
      warnings.push_back({WarningKind::kPipeLowFlow, j});
    }
  }
  return warnings;
}

std::string_view WarningKey(WarningKind kind) {
  switch (kind) {
    case WarningKind::kCutOff: return "cut_off_by_closed";
    case WarningKind::kLowPressure: return "low_pressure";
    case WarningKind::kPumpReverse: return "pump_reverse";
    case WarningKind::kPumpRange: return "pump_range";
    case WarningKind::kPipeLowFlow: return "pipe_low_flow";
    case WarningKind::kNpsh: return "npsh";
  }
  return "";
}

bool NodeWarning(WarningKind kind) { return kind == WarningKind::kLowPressure || kind == WarningKind::kCutOff; }

const std::string& WarningName(const Network& net, const RunWarning& warning) {
  // The result refers into the network's own tables, so it must not outlive them or a change to
  // the record.
  return NodeWarning(warning.kind) ? net.Comp.NodeTab[warning.record] : net.Equip[warning.record].EName;
}

void AppendWarningText(std::string& out, const Network& net, const RunWarning& warning) {
  const int r = warning.record;
  const std::string& name = WarningName(net, warning);
  auto say = [&out](std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) out += part;
  };
  switch (warning.kind) {
    case WarningKind::kCutOff: AppendCutOffText(out, net, r); break;
    case WarningKind::kLowPressure:
      // The pressure is below 0: its figure starts with its sign.
      say({"node ", name, " is at ", FigureText(AbsolutePressure(net, r)),
           " psia, below 0: the liquid cannot be there, the answer is not physical"});
      break;
    case WarningKind::kPumpReverse: say({"pump ", name, " runs backwards (", FigureText(net.Item[r].Flow), " gpm)"}); break;
    case WarningKind::kPumpRange:
      say({"pump ", name, " runs at ", FigureText(net.Item[r].Flow), " gpm, beyond its curve (0 to ",
           FigureText(PumpCurveEnd(net, r)), " gpm)"});
      break;
    case WarningKind::kPipeLowFlow:
      say({"pipe ", name, " carries ", FigureText(std::fabs(net.Item[r].Flow)), " gpm, in its low-flow range (below ",
           FigureText(net.Item[r].WorkD5), " gpm): its friction is held at its value there"});
      break;
    case WarningKind::kNpsh: {
      const PumpFigures f = PumpFiguresOf(net, r);
      say({"pump ", name, " has ", FigureText(f.npshAvailableFt), " ft of NPSH available, below the ",
           FigureText(f.npshRequiredFt), " ft it requires at ", FigureText(net.Item[r].Flow), " gpm: it cavitates"});
      break;
    }
  }
}

std::string WarningText(const Network& net, const RunWarning& warning) {
  std::string text;
  AppendWarningText(text, net, warning);
  return text;
}

}  // namespace kalvo
