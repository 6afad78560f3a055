// The results as one JSON object, written member by member straight into
// the sink's text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp437.h"
#include "core/open_parts.h"
#include "report/json_text.h"
#include "report/results_formats.h"
#include "report/results_rows.h"

namespace kalvo {

namespace {

using units::Quantity;
using units::System;

// A name of the network, code page 437 bytes, as a JSON string: ASCII as it
// is, anything else through UTF-8.
void AppendName(std::string& out, std::string_view cp437) {
  for (const char c : cp437) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      AppendJsonString(out, NameUtf8(cp437));
      return;
    }
  }
  AppendJsonString(out, cp437);
}

// Record numbers 1..count as a range.
struct Records {
  struct Iterator {
    int n;
    int operator*() const { return n; }
    Iterator& operator++() {
      ++n;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n != o.n; }
  };
  int count;
  Iterator begin() const { return {1}; }
  Iterator end() const { return {count + 1}; }
};

// The member key: an array with one object per item, its members written by
// writeMembers(item); a large array goes to the sink an object at a time.
template <typename Items, typename WriteMembers>
void ObjectArray(JsonWriter& w, TextSink& sink, std::string_view key, const Items& items, WriteMembers writeMembers) {
  w.Key(key);
  w.Open('[');
  for (const auto& item : items) {
    w.ObjectElement();
    writeMembers(item);
    w.Close('}');
    sink.Spill();
  }
  w.Close(']');
}

}  // namespace

void WriteResultsJson(TextSink& sink, const Network& net, const RunSummary& run, const ResultsOptions& options) {
  const System s = options.units;
  std::string& out = sink.text;
  if (!sink.flush) out.reserve(EquipCount(net) * 720 + CompNodeCount(net) * 260 + 512);
  JsonWriter w(out);
  // Each column's key is made once: a large network writes it for every row.
  struct Keyed {
    const Column& column;
    std::string key;
  };
  auto keyed = [s](const Column& c) { return Keyed{c, c.Key(s)}; };
  auto number = [s, &w](const Keyed& k, double us) { w.Number(k.key, units::Convert(us, k.column.quantity, s)); };
  auto optional = [&](const Keyed& k, const std::optional<double>& us) {
    if (us) number(k, *us);
    else w.Null(k.key);
  };
  auto name = [&w, &out](std::string_view key, std::string_view cp437) {
    w.Key(key);
    AppendName(out, cp437);
  };
  const Column maxError{"max_error", Quantity::kFlow}, tolerance{"tolerance", Quantity::kFlow},
      density{"density", Quantity::kDensity}, viscosity{"viscosity", Quantity::kViscosity},
      vapor{"vapor_pressure", Quantity::kAbsPressure};

  w.Open('{');
  w.Bool("converged", run.converged);
  w.Integer("iterations", net.Sol.IterCount);
  number(keyed(maxError), net.Sol.MaxErr);
  // The node of the largest error once there has been an iteration.
  if (net.Sol.IterCount > 0) name("max_error_node", CompNodeName(net, net.Sol.MaxErrNode));
  else w.Null("max_error_node");
  number(keyed(tolerance), run.tolerance);
  if (run.error.empty()) w.Null("error");
  else name("error", run.error);
  std::string text;  // one warning's words at a time
  std::size_t place = 0;  // of the warning being written
  auto spelled = run.spelledWarnings.begin();  // the next warning whose words are made
  ObjectArray(w, sink, "warnings", run.warnings, [&](const RunWarning& warning) {
    w.String("kind", WarningKey(warning.kind));
    name(NodeWarning(warning.kind) ? "node" : "item", WarningName(net, warning));
    if (spelled != run.spelledWarnings.end() && spelled->place == place) {
      name("text", spelled->text);
      ++spelled;
    } else {
      text.clear();
      AppendWarningText(text, net, warning);
      name("text", text);
    }
    ++place;
  });
  ObjectArray(w, sink, "compile_warnings", run.compileWarnings, [&](const CompileWarningRecord& warning) {
    w.String("kind", warning.kind);
    name("node", warning.node);
    name("text", warning.text);
  });
  w.Key("liquid");
  w.Open('{');
  name("name", net.Liquid.LiquidName);
  number(keyed(density), net.Liquid.Density);
  number(keyed(viscosity), net.Liquid.Viscosity);
  if (net.Liquid.VaporPsia != 0) number(keyed(vapor), net.Liquid.VaporPsia);
  w.Close('}');

  // Nodes and equipment only for a run that matched the nodes: the flows and
  // pressures are then this run's.
  const Records nodes{run.hasResults ? CompNodeCount(net) : 0};
  const Records equipment{run.hasResults ? EquipCount(net) : 0};
  const Keyed elevation = keyed(kElevation), pressure = keyed(kNodePressure), netFlow = keyed(kNetFlow),
              flowError = keyed(kFlowError), head = keyed(kNodeHead), absPressure = keyed(kNodeAbsPressure),
              emitterFlow = keyed(kEmitterFlow), delivered = keyed(kDeliveredDemand);
  // The nodes cut off by the check valves the run closed have no pressure.
  const std::vector<bool> cutOff = run.hasResults ? NodesCutOffByCheckValves(net) : std::vector<bool>{};
  auto determined = [&](const Keyed& k, const NodeRow& r, double us) {
    if (r.determined) number(k, us);
    else w.Null(k.key);
  };
  ObjectArray(w, sink, "nodes", nodes, [&](int n) {
    const NodeRow r = NodeAt(net, n, cutOff);
    name("name", r.name);
    number(elevation, r.elevation);
    determined(pressure, r, r.pressure);
    number(netFlow, r.netFlow);
    number(flowError, r.flowError);
    w.Bool("fixed", r.fixed);
    determined(head, r, r.figures.headFt);
    determined(absPressure, r, r.figures.pressurePsia);
    // A nozzle's outflow at the node's pressure, beside its net flow.
    if (r.emitterFlow) number(emitterFlow, *r.emitterFlow);
    // A pressure-driven demand as the node's pressure delivers it.
    if (r.deliveredDemand) number(delivered, *r.deliveredDemand);
  });

  const Keyed flow = keyed(kFlow), upPressure = keyed(kUpPressure), downPressure = keyed(kDownPressure),
              deltaP = keyed(kDeltaP);
  std::vector<Keyed> fields;
  for (const Column* c : EquipmentColumns()) fields.push_back(keyed(*c));
  ObjectArray(w, sink, "equipment", equipment, [&](int i) {
    const EquipRow r = EquipAt(net, i, cutOff);
    name("name", r.name);
    w.String("type", r.type);
    name("up_node", r.up);
    name("down_node", r.down);
    if (!r.status.empty()) w.String("status", r.status);
    if (!r.statusReason.empty()) w.String("status_reason", r.statusReason);
    if (!r.why.empty()) w.String("why", r.why);
    // A pipe's law where it is not KALVO's own, with its coefficient.
    if (const EquipRecord& e = net.Equip[i]; e.EType == kPipe && e.Law != PipeLaw::kKalvo) {
      w.String("friction", PipeLawWord(e.Law));
      if (const char* key = PipeLawCoefKey(e.Law)) w.Number(key, e.LawCoef);
    }
    number(flow, r.flow);
    optional(upPressure, r.upPressure);
    optional(downPressure, r.downPressure);
    optional(deltaP, r.deltaP);
    for (const Field& f : r.data) {
      const Keyed& k = fields[f.column];
      if (k.column.flag) w.Bool(k.key, f.value != 0);
      else number(k, f.value);
    }
  });
  w.Close('}');
  out += '\n';
  sink.Finish();
}

std::string ResultsJson(const Network& net, const RunSummary& run, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsJson(sink, net, run, options);
  return std::move(sink.text);
}

}  // namespace kalvo
