// Record rules of the network tables: field values of typed texts, name
// search, records with their counters, the liquid's viscosity units.
#include <cmath>
#include <limits>
#include <utility>

#include "core/records.h"

#include "core/equipment_types.h"
#include "core/flow_formulas.h"

namespace kalvo {

// The comparison is on the whole text, so a number retyped in another form ("1.0" for a filled
// "1") goes through DecimalValue.
double FieldValue(const std::string& text, const FilledText& from) {
  return from.filled && text == from.text ? from.value : DecimalValue(text);
}

int FindNode(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  // Records are numbered from 1, which leaves 0 free to mean not found; of duplicate names the
  // lowest slot wins.
  for (int k = 1; k <= NodeCount(net); ++k)
    if (net.Node[k].NodeName == name) return k;
  return 0;
}

int FindEquip(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= EquipCount(net); ++k)
    if (net.Equip[k].EName == name) return k;
  return 0;
}

namespace {
// Moves records k+1..count down one slot and clears the freed last slot.
template <typename Record>
void RemoveRecord(Table<Record>& table, int& count, int k) {
  const int n = count;
  // Slot 0 holds no record, so n records need a table of at least n + 1. The tests on k come first
  // and turn away a negative n before the cast could make it huge.
  if (k < 1 || k > n || static_cast<std::size_t>(n) >= table.size()) return;
  // With 5 records and k = 3, slot 4 moves to 3 and 5 to 4, slot 5 is blanked and the count
  // becomes 4. For k = n nothing moves.
  for (int i = k; i < n; ++i) table[i] = std::move(table[i + 1]);
  table[n] = Record{};
  --count;
}
}  // namespace

bool AddNode(Network& net, const NodeRecord& node, int maxRecords) {
  if (net.NumNodes < 0 || net.NumNodes >= maxRecords) return false;
  SizeRecordTables(net, net.NumNodes + 1, 0);
  net.Node[net.NumNodes + 1] = node;
  ++net.NumNodes;
  return true;
}

void ReplaceNode(Network& net, int k, const NodeRecord& node) {
  if (k >= 1 && k <= NodeCount(net)) net.Node[k] = node;
}

void RemoveNode(Network& net, int k) { RemoveRecord(net.Node, net.NumNodes, k); }

namespace {
void SetHeader(EquipRecord& record, const EquipHeader& header) {
  record.EName = header.name;
  record.EType = header.type;
  record.UpNode = header.upNode;
  record.DnNode = header.dnNode;
}

void Count(Network& net, Int16 type, int by) {
  // A type without a counter is passed over, so such a record counts in NumEquip alone.
  if (int* counter = TypeCounter(net, type)) *counter += by;
}
}  // namespace

int AddEquip(Network& net, const EquipHeader& header, int maxRecords) {
  if (net.NumEquip < 0 || net.NumEquip >= maxRecords) return 0;
  const int slot = net.NumEquip + 1;
  SizeRecordTables(net, 0, slot);
  // SetHeader writes just four fields; the blank record clears whatever else the slot held.
  net.Equip[slot] = EquipRecord{};
  SetHeader(net.Equip[slot], header);
  ++net.NumEquip;
  Count(net, header.type, +1);
  return slot;
}

void ReplaceEquip(Network& net, int k, const EquipHeader& header) {
  if (k < 1 || k > EquipCount(net)) return;
  // The old type has to be uncounted before SetHeader overwrites it. With an unchanged type the
  // two steps cancel out.
  Count(net, net.Equip[k].EType, -1);
  SetHeader(net.Equip[k], header);
  Count(net, header.type, +1);
}

void RemoveEquip(Network& net, int k) {
  // RemoveRecord can return without removing, so the range is checked here first; otherwise the
  // type's counter would drop for a record that stays.
  if (k < 1 || k > net.NumEquip || net.NumEquip > EquipCount(net)) return;
  // Must precede the removal, which puts the next record, perhaps of another type, in slot k.
  Count(net, net.Equip[k].EType, -1);
  RemoveRecord(net.Equip, net.NumEquip, k);
}

int* TypeCounter(Network& net, Int16 type) {
  const EquipType* t = FindEquipType(type);
  return t && t->counter ? &(net.*(t->counter)) : nullptr;
}

double GivenFixedPressure(const EquipRecord& e, double density, double nodeElevFt) {
  switch (e.Fixed) {
    case FixedBy::kLevel: return law::TankPressurePsig(e.FixedFt, e.SurfacePsig, density);
    case FixedBy::kHead: return law::ReservoirPressurePsig(e.FixedFt, nodeElevFt, density);
    case FixedBy::kPressure: break;
  }
  return e.D1;
}

void SetGivenFixedPressure(Network& net, int j) {
  EquipRecord& e = net.Equip[j];
  if (e.EType != kInOut || e.Fixed == FixedBy::kPressure) return;
  double elevation = 0;
  if (e.Fixed == FixedBy::kHead) {
    const int k = FindNode(net, e.DnNode);
    if (k == 0) return;
    elevation = net.Node[k].NodeElev;
  }
  // Computed from FixedFt and not from the old D1, so repeated calls do not accumulate.
  e.D1 = GivenFixedPressure(e, net.Liquid.Density, elevation);
}

void SetGivenFixedPressures(Network& net) {
  for (int j = 1; j <= EquipCount(net); ++j) SetGivenFixedPressure(net, j);
}

double HeldViscosity(double density, double centistokes) {
  const double held = density * centistokes / kWaterDensity;
  // The product can overflow before the division, as with 1e200 times 1e200; copysign keeps the
  // sign of the result.
  if (std::isinf(held)) return std::copysign(std::numeric_limits<double>::max(), held);
  return held;
}

double ShownViscosity(const LiquidRecord& liquid) {
  if (liquid.Viscosity == 0 || liquid.Density == 0) return 0;
  return WithoutRoundOff(liquid.Viscosity * kWaterDensity / liquid.Density);
}

}  // namespace kalvo
