#include "report/run_warnings.h"

#include <cmath>
#include <initializer_list>

#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "core/numtext.h"
#include "core/units.h"

namespace kalvo {

namespace {

// Absolute pressure: the gauge pressure plus one atmosphere.
double AbsolutePressure(const Network& net, int n) { return NodeGaugePressure(net, n) + units::kAtmospherePsi; }

// The largest flow of a data-file pump's curve, 1.5 R at its speed.
double PumpCurveEnd(const Network& net, int j) { return 1.5 * net.Equip[j].Pump->speed * net.Equip[j].D5; }

}  // namespace

std::vector<RunWarning> RunWarnings(const Network& net) {
  std::vector<RunWarning> warnings;
  for (int n = 1; n <= CompNodeCount(net); ++n) {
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
    case WarningKind::kLowPressure: return "low_pressure";
    case WarningKind::kPumpReverse: return "pump_reverse";
    case WarningKind::kPumpRange: return "pump_range";
    case WarningKind::kPipeLowFlow: return "pipe_low_flow";
    case WarningKind::kNpsh: return "npsh";
  }
  return "";
}

bool NodeWarning(WarningKind kind) { return kind == WarningKind::kLowPressure; }

const std::string& WarningName(const Network& net, const RunWarning& warning) {
  return NodeWarning(warning.kind) ? net.Comp.NodeTab[warning.record] : net.Equip[warning.record].EName;
}

void AppendWarningText(std::string& out, const Network& net, const RunWarning& warning) {
  const int r = warning.record;
  const std::string& name = WarningName(net, warning);
  auto say = [&out](std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) out += part;
  };
  switch (warning.kind) {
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
