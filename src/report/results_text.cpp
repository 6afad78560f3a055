// The results as text: the five results listings as the screens show them
// without their frames, then with details the design figures of each type.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/open_parts.h"
#include "core/text.h"
#include "report/results_rows.h"
#include "report/listing_lines.h"
#include "report/results_formats.h"

namespace kalvo {

namespace {

using units::Quantity;
using units::System;

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

// A listing with the units of its columns on the line under its heading.
void AppendListing(std::string& out, const ResultsListing& list, const ListingRow& unitsLine) {
  if (!out.empty()) out += '\n';
  out += Trimmed(list.title) + '\n';
  out += ListingLine({{list.headingCol, list.heading}}) + '\n';
  out += ListingLine(unitsLine) + '\n';
  out += ListingLine({{list.headingCol, std::string(static_cast<std::size_t>(list.ruleLength), '-')}}) + '\n';
  for (const ListingRow& row : list.rows) out += VisibleText(ListingLine(row)) + '\n';
}

std::string LabelOf(Quantity q, System s) { return std::string(units::Label(q, s)); }

// A design figure as the details tables show it: six significant digits.
std::string FigureText(double x) {
  if (!std::isfinite(x)) return "-";
  std::array<char, 32> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 6);
  return std::string(buf.data(), res.ptr);
}

// A table of design figures: a title, two heading lines (what, then its
// unit), a rule, and a row per item; the name in the first 10 columns, each
// figure in 12.
struct FigureTable {
  std::string title;
  std::vector<std::pair<std::string, std::string>> headings;  // what, unit
  std::vector<std::vector<std::string>> rows;
};

// Each cell padded to its column's width, or followed by one blank when it
// is as long or longer. A long name is cut so that its row ends within the
// wider of the rule and 80 columns; its full text is in the JSON.
void AppendFigureTable(std::string& out, const FigureTable& t) {
  const std::size_t rule = 10 + 12 * (t.headings.size() - 1);
  const std::size_t lineWidth = std::max<std::size_t>(rule, 80);
  auto line = [&](auto cell) {
    std::string rest;
    for (std::size_t i = 1; i < t.headings.size(); ++i) {
      std::string c = cell(i);
      if (c.size() < 12) c.resize(12, ' ');
      else c += ' ';
      rest += c;
    }
    rest.erase(rest.find_last_not_of(' ') + 1);
    std::string text = cell(0);
    const std::size_t room = lineWidth > rest.size() + 1 ? lineWidth - rest.size() - 1 : 0;
    if (text.size() > std::max<std::size_t>(room, 9)) text.resize(std::max<std::size_t>(room, 9));
    if (text.size() < 10) text.resize(10, ' ');
    else text += ' ';
    text += rest;
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + '\n';
  };
  out += '\n' + t.title + '\n';
  line([&](std::size_t i) { return t.headings[i].first; });
  // The units line where any column has a unit.
  if (std::any_of(t.headings.begin(), t.headings.end(), [](const auto& h) { return !h.second.empty(); }))
    line([&](std::size_t i) { return t.headings[i].second; });
  out += std::string(rule, '-') + '\n';
  for (const auto& row : t.rows) line([&](std::size_t i) { return row[i]; });
}

void AppendDesignFigures(std::string& out, const Network& net, System s) {
  FigureTable pipes{"PIPE DESIGN FIGURES",
                    {{"EName", ""},
                     {"Velocity", LabelOf(Quantity::kVelocity, s)},
                     {"Reynolds", "number"},
                     {"Friction", "factor"},
                     {"Head loss", LabelOf(Quantity::kHeadPer100, s)},
                     {"Head loss", LabelOf(Quantity::kPressurePer100, s)},
                     {"Low flow", "range"}},
                    {}};
  FigureTable valves{"VALVE DESIGN FIGURES",
                     {{"EName", ""},
                      {"Head loss", LabelOf(Quantity::kPressureDiff, s)},
                      {"Head loss", LabelOf(Quantity::kHead, s)}},
                     {}};
  FigureTable pumps{"PUMP DESIGN FIGURES",
                    {{"EName", ""},
                     {"Head", LabelOf(Quantity::kHead, s)},
                     {"Power", LabelOf(Quantity::kPower, s)},
                     {"Flow", "of rated"}},
                    {}};
  // The pipes with fittings or minor_loss_k: their K and their minor loss
  // beside their friction loss; the check valves: their status and the
  // pressure difference a closed one holds back.
  FigureTable minor{"MINOR LOSS FIGURES",
                    {{"EName", ""},
                     {"K", "sum"},
                     {"Minor loss", LabelOf(Quantity::kPressureDiff, s)},
                     {"Minor loss", LabelOf(Quantity::kHead, s)},
                     {"Friction", LabelOf(Quantity::kPressureDiff, s)}},
                    {}};
  FigureTable checks{"CHECK VALVES",
                     {{"EName", ""}, {"Status", ""}, {"Held back", LabelOf(Quantity::kPressureDiff, s)}},
                     {}};
  // The items at a tank full or empty: whether the tank's way closed them,
  // and what they hold back.
  FigureTable atLimits{"ITEMS AT TANKS FULL OR EMPTY",
                       {{"EName", ""}, {"Status", ""}, {"Held back", LabelOf(Quantity::kPressureDiff, s)}, {"Why", ""}},
                       {}};
  // The pumps with a speed, an efficiency or an NPSH required, and the curve
  // pumps: their running figures and their status.
  FigureTable running{"PUMP RUNNING FIGURES",
                      {{"EName", ""},
                       {"Speed", "relative"},
                       {"Brake", LabelOf(Quantity::kPower, s)},
                       {"NPSH avail.", LabelOf(Quantity::kHead, s)},
                       {"NPSH req.", LabelOf(Quantity::kHead, s)},
                       {"Status", ""}},
                      {}};
  // A node cut off by the check valves the run closed has no pressure: its
  // figures and what a closed valve at its edge holds back are "-".
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  auto node = [&](int n) {
    return n >= 1 && n <= CompNodeCount(net) && !(static_cast<std::size_t>(n) < cutOff.size() && cutOff[static_cast<std::size_t>(n)]);
  };
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  for (int j = 1; j <= EquipCount(net); ++j) {
    const std::string& name = net.Equip[j].EName;
    if (net.Equip[j].CheckValve && HasLaw(net.Equip[j].EType)) {
      const int up = net.Comp.UpNodeNo[j], down = net.Comp.DnNodeNo[j];
      const double held = node(up) && node(down) ? net.Sol.NodePress[down] - net.Sol.NodePress[up] : kNone;
      checks.rows.push_back({name, StatusWord(ClosedInSolution(net, j) ? ItemStatus::kClosed : ItemStatus::kOpen),
                             net.Item[j].Shut ? FigureText(units::Convert(held, Quantity::kPressureDiff, s)) : ""});
    }
    if (j <= net.Comp.NumFlowItems && net.Item[j].ByTank) {
      const int up = net.Comp.UpNodeNo[j], down = net.Comp.DnNodeNo[j];
      // Held back against the way the item may not carry flow.
      const double across = node(up) && node(down) ? net.Sol.NodePress[down] - net.Sol.NodePress[up] : kNone;
      const double held = net.Item[j].Way == -1 ? -across : net.Item[j].Way == 2 ? std::fabs(across) : across;
      atLimits.rows.push_back({name, StatusWord(ClosedInSolution(net, j) ? ItemStatus::kClosed : ItemStatus::kOpen),
                               net.Item[j].Shut ? FigureText(units::Convert(held, Quantity::kPressureDiff, s)) : "",
                               std::string(ClosedReason(net, j))});
    }
    switch (net.Equip[j].EType) {
      case kPipe: {
        const PipeFigures f = PipeFiguresOf(net, j);
        if (HasMinorLoss(net.Equip[j])) {
          minor.rows.push_back({name, FigureText(MinorLossK(net.Equip[j], net.Equip[j].D1)),
                                FigureText(units::Convert(f.minorLossPsi, Quantity::kPressureDiff, s)),
                                FigureText(units::Convert(f.minorLossFt, Quantity::kHead, s)),
                                FigureText(units::Convert(f.headLossPsiPer100Ft * net.Equip[j].D2 / 100,
                                                          Quantity::kPressureDiff, s))});
        }
        pipes.rows.push_back({name, FigureText(units::Convert(f.velocityFtS, Quantity::kVelocity, s)),
                              FigureText(f.reynoldsNumber), FigureText(f.frictionFactor),
                              FigureText(units::Convert(f.headLossFtPer100Ft, Quantity::kHeadPer100, s)),
                              FigureText(units::Convert(f.headLossPsiPer100Ft, Quantity::kPressurePer100, s)),
                              f.lowFlowRange ? "yes" : "no"});
        break;
      }
      case kValve: {
        const ValveFigures f = ValveFiguresOf(net, j);
        valves.rows.push_back({name, FigureText(units::Convert(f.headLossPsi, Quantity::kPressureDiff, s)),
                               FigureText(units::Convert(f.headLossFt, Quantity::kHead, s))});
        break;
      }
      case kPump:
      case kCurvePump: {
        const EquipRecord& e = net.Equip[j];
        const PumpFigures f = PumpFiguresOf(net, j);
        pumps.rows.push_back({name, FigureText(units::Convert(f.headFt, Quantity::kHead, s)),
                              FigureText(units::Convert(f.powerHp, Quantity::kPower, s)),
                              e.EType == kPump ? FigureText(f.fractionOfRatedFlow) : ""});
        if (e.EType == kCurvePump || e.Pump->Given()) {
          const std::string_view why = ClosedReason(net, j);
          running.rows.push_back(
              {name, FigureText(e.Pump->speed), f.hasBrake ? FigureText(units::Convert(f.brakeHp, Quantity::kPower, s)) : "",
               FigureText(units::Convert(f.npshAvailableFt, Quantity::kHead, s)),
               f.hasNpsh ? FigureText(units::Convert(f.npshRequiredFt, Quantity::kHead, s)) : "",
               why.empty() ? "open" : "closed: " + std::string(why)});
        }
        break;
      }
      default: break;
    }
  }
  FigureTable nodes{"NODE DESIGN FIGURES",
                    {{"Node Name", ""},
                     {"Head", LabelOf(Quantity::kHead, s)},
                     {"Pressure", LabelOf(Quantity::kAbsPressure, s)}},
                    {}};
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    const NodeFigures f = node(n) ? NodeFiguresOf(net, n) : NodeFigures{kNone, kNone};
    nodes.rows.push_back({net.Comp.NodeTab[n], FigureText(units::Convert(f.headFt, Quantity::kHead, s)),
                          FigureText(units::Convert(f.pressurePsia, Quantity::kAbsPressure, s))});
  }
  for (const FigureTable* t : {&pipes, &valves, &pumps, &nodes}) AppendFigureTable(out, *t);
  for (const FigureTable* t : {&minor, &checks, &atLimits, &running}) {
    if (!t->rows.empty()) AppendFigureTable(out, *t);
  }
}

// The tanks and reservoirs (inlet/outlets given by a level or a head) and
// the nozzles, each in a table of its own after the listings where the
// network has any.
void AppendTanksAndNozzles(std::string& out, const Network& net, System s) {
  FigureTable tanks{"TANKS AND RESERVOIRS",
                    {{"EName", ""},
                     {"DnNode", ""},
                     {"Level", LabelOf(Quantity::kLength, s)},
                     {"Head", LabelOf(Quantity::kHead, s)},
                     {"Flowrate", LabelOf(Quantity::kFlow, s)}},
                    {}};
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipRecord& e = net.Equip[j];
    const int n = net.Comp.DnNodeNo[j];
    if (e.EType != kInOut || e.Fixed == FixedBy::kPressure || n < 1 || n > CompNodeCount(net)) continue;
    tanks.rows.push_back({e.EName, e.DnNode,
                          e.Fixed == FixedBy::kLevel ? FigureText(units::Convert(e.FixedFt, Quantity::kLength, s)) : "",
                          FigureText(units::Convert(NodeFiguresOf(net, n).headFt, Quantity::kHead, s)),
                          FigureText(units::Convert(net.Item[j].Flow, Quantity::kFlow, s))});
  }
  FigureTable nozzles{"NOZZLES AND SPRINKLERS",
                      {{"Node Name", ""},
                       {"Pressure", LabelOf(Quantity::kGaugePressure, s)},
                       {"Outflow", LabelOf(Quantity::kFlow, s)}},
                      {}};
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    const NodeRow r = NodeAt(net, n, cutOff);
    if (!r.emitterFlow) continue;
    nozzles.rows.push_back({net.Comp.NodeTab[n],
                            r.determined ? FigureText(units::Convert(r.pressure, Quantity::kGaugePressure, s)) : "-",
                            FigureText(units::Convert(*r.emitterFlow, Quantity::kFlow, s))});
  }
  for (const FigureTable* t : {&tanks, &nozzles}) {
    if (!t->rows.empty()) AppendFigureTable(out, *t);
  }
}

// The control valves: each one's status, why, and its setting.
void AppendControlValves(std::string& out, const Network& net, System s) {
  FigureTable valves{"CONTROL VALVES", {{"EName", ""}, {"Type", ""}, {"Setting", ""}, {"Status", ""}, {"Why", ""}}, {}};
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipType* t = FindEquipType(net.Equip[j].EType);
    if (t == nullptr || t->control == ControlKind::kNone) continue;
    const EquipRow r = EquipAt(net, j, {});
    const Quantity q = t->fields[1].quantity;
    valves.rows.push_back({net.Equip[j].EName, std::string(t->word),
                           FigureText(units::Convert(net.Equip[j].D2, q, s)) + " " + LabelOf(q, s), std::string(r.status),
                           std::string(r.why)});
  }
  if (!valves.rows.empty()) AppendFigureTable(out, valves);
}

}  // namespace

void WriteResultsText(TextSink& sink, const Network& net, const ResultsOptions& options) {
  const System s = options.units;
  const ListingScale scale{units::Factor(Quantity::kFlow, s), units::Factor(Quantity::kGaugePressure, s)};
  // The units under the heading's words.
  const ListingRow equipmentUnits = {{14, LabelOf(Quantity::kFlow, s)},
                                     {34, LabelOf(Quantity::kGaugePressure, s)},
                                     {54, LabelOf(Quantity::kGaugePressure, s)},
                                     {66, LabelOf(Quantity::kPressureDiff, s)}};
  std::string& out = sink.text;
  // A network read from an INP file: the flow unit its figures are in.
  if (net.Source.HasUnits()) {
    out += "Flows in " + net.Source.flowUnit + " in the file; listed in " + LabelOf(Quantity::kFlow, s) + "\n";
  }
  // A listing for each kind that has one, as the screens' results menu
  // lists them (pipes, valves, pumps), then any kind added where the
  // network has one: a data file's network lists what it always has.
  std::vector<char> present(256, 0);
  for (int j = 1; j <= EquipCount(net); ++j) {
    if (net.Equip[j].EType >= 0 && net.Equip[j].EType < 256) present[static_cast<std::size_t>(net.Equip[j].EType)] = 1;
  }
  for (const EquipType& kind : EquipKinds()) {
    if (kind.listingTitle.empty()) continue;
    if (!kind.inDataFile && !present[static_cast<std::size_t>(kind.code)]) continue;
    AppendListing(out, EquipmentResultsListing(net, kind.code, scale), equipmentUnits);
    sink.Spill();
  }
  AppendListing(out, InOutResultsListing(net, scale),
                {{32, LabelOf(Quantity::kFlow, s)}, {52, LabelOf(Quantity::kGaugePressure, s)}});
  sink.Spill();
  AppendListing(out, NodeResultsListing(net, scale),
                {{23, LabelOf(Quantity::kGaugePressure, s)}, {41, LabelOf(Quantity::kFlow, s)}});
  sink.Spill();
  AppendTanksAndNozzles(out, net, s);
  AppendControlValves(out, net, s);
  if (options.details) AppendDesignFigures(out, net, s);
  sink.Finish();
}

std::string ResultsText(const Network& net, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsText(sink, net, options);
  return std::move(sink.text);
}

}  // namespace kalvo
