// The rows the machine-read results (JSON and CSV) are made of: a column is
// a meaning and a quantity, whose key names the unit in either system; a
// node row and an equipment row carry their values in US units, the data
// fields of the record's type and its design figures after the common ones.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/design_figures.h"
#include "core/network.h"
#include "core/units.h"

namespace kalvo {

// A column of the results: its meaning and its quantity make its key in
// either unit system ("flow" and a flow: "flow_gpm", "flow_m3h").
struct Column {
  std::string_view meaning;
  units::Quantity quantity;
  bool flag = false;  // a yes or no, as true or false
  std::string Key(units::System s) const { return units::Key(meaning, quantity, s); }
};

// The common columns of the equipment rows and the node rows, in the order
// both formats write them.
inline constexpr Column kName{"name", units::Quantity::kNone}, kType{"type", units::Quantity::kNone},
    kUpNode{"up_node", units::Quantity::kNone}, kDownNode{"down_node", units::Quantity::kNone},
    kFlow{"flow", units::Quantity::kFlow}, kUpPressure{"up_pressure", units::Quantity::kGaugePressure},
    kDownPressure{"down_pressure", units::Quantity::kGaugePressure},
    kDeltaP{"delta_p", units::Quantity::kPressureDiff};
inline constexpr Column kNodeName{"name", units::Quantity::kNone}, kElevation{"elevation", units::Quantity::kLength},
    kNodePressure{"pressure", units::Quantity::kGaugePressure}, kNetFlow{"net_flow", units::Quantity::kFlow},
    kFlowError{"flow_error", units::Quantity::kFlow}, kEmitterFlow{"emitter_flow", units::Quantity::kFlow},
    kDeliveredDemand{"delivered_demand", units::Quantity::kFlow}, kFixed{"fixed", units::Quantity::kNone, true},
    kNodeHead{"head", units::Quantity::kHead}, kNodeAbsPressure{"pressure", units::Quantity::kAbsPressure};

// The equipment columns after the common ones: the data fields by type in
// the type table's order, then the design figures. A CSV row has a cell
// for each; a JSON object a member for each its record has.
const std::vector<const Column*>& EquipmentColumns();

// A value of an equipment column, in US units; a flag's value is 0 or 1.
// column is the column's place in EquipmentColumns().
struct Field {
  std::size_t column;
  double value;
};

// The fields of one record: at most a type's five data fields, the two
// roughness columns and six design figures.
struct FieldList {
  std::array<Field, 16> items{};
  std::size_t size = 0;
  void Add(std::size_t column, double value) { items[size++] = {column, value}; }
  const Field* begin() const { return items.data(); }
  const Field* end() const { return items.data() + size; }
};

struct NodeRow {
  std::string_view name;  // code page 437 bytes
  double elevation, pressure, netFlow, flowError;
  bool fixed;
  NodeFigures figures;
  // A nozzle's outflow at the node's pressure, where the node has one.
  std::optional<double> emitterFlow{};
  // A pressure-driven demand as the node's pressure delivers it, where the
  // network's demands follow pressure and the node's pressure is determined.
  std::optional<double> deliveredDemand{};
  // False for a node the check valves the run closed cut off from every
  // fixed pressure: its pressure (and head) is none the network determines,
  // and the results give none.
  bool determined = true;
};
// cutOff: by compiled node, NodesBehindClosedItems (core/open_parts.h), made
// once for all the rows.
NodeRow NodeAt(const Network& net, int n, const std::vector<bool>& cutOff);

// One equipment record of the results. An inlet/outlet's upstream end is
// outside the network, so it has no upstream pressure and no difference.
struct EquipRow {
  std::string_view name, type, up, down;  // code page 437 bytes; the type an ASCII word
  double flow;
  std::optional<double> upPressure, downPressure, deltaP;
  FieldList data;
  std::string_view status{};  // "open" or "closed" for an item with a law ("active" for a control valve), else empty
  std::string_view why{};     // a control valve's reason for its status, else empty
  // Why an item the run closed is closed (ClosedReason), else empty.
  std::string_view statusReason{};
};
// Whether the network has a control valve: the results then give each
// one's reason for its status.
bool HasControlValves(const Network& net);
// An end at a node cut off (cutOff, as for NodeAt) has no pressure given.
EquipRow EquipAt(const Network& net, int j, const std::vector<bool>& cutOff);
// Why item j carries no flow in the solution: "by its status", a
// check valve's "reverse flow", a curve pump's "head above its shut-off
// head"; empty for an item that is open.
std::string_view ClosedReason(const Network& net, int j);

}  // namespace kalvo
