#include "report/results_rows.h"

#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"

namespace kalvo {

namespace {

using units::Quantity;

bool ValidNode(const Network& net, int n) { return n >= 1 && n <= CompNodeCount(net); }

// The data fields' columns: each kind's fields that the results show, as
// the kind table names them. A pipe's D3 holds the absolute roughness in ft
// per inch of diameter; in its place stand the absolute roughness and the
// relative roughness the law uses.
std::array<Column, 5> FieldColumns(const EquipType& type) {
  std::array<Column, 5> columns{};
  for (std::size_t d = 0; d < 5; ++d) columns[d] = {type.fields[d].meaning, type.fields[d].quantity};
  return columns;
}
constexpr Column kRoughnessFt{"roughness", Quantity::kLength}, kRoughness{"relative_roughness", Quantity::kNone};
bool IsPipeRoughness(const EquipType& type, std::size_t d) { return type.code == kPipe && d == 2; }

// The design figures, in the column order after the data.
constexpr Column kVelocity{"velocity", Quantity::kVelocity}, kReynolds{"reynolds_number", Quantity::kNone},
    kFriction{"friction_factor", Quantity::kNone}, kLossHead100{"head_loss", Quantity::kHeadPer100},
    kLossPressure100{"head_loss", Quantity::kPressurePer100}, kLowFlow{"low_flow_range", Quantity::kNone, true},
    kValveLossPressure{"head_loss", Quantity::kPressureDiff}, kValveLossHead{"head_loss", Quantity::kHead},
    kPumpHead{"head", Quantity::kHead}, kPumpPower{"power", Quantity::kPower},
    kRatedFraction{"fraction_of_rated_flow", Quantity::kNone}, kMinorLossPsi{"minor_loss", Quantity::kPressureDiff},
    kMinorLossFt{"minor_loss", Quantity::kHead}, kLevel{"level", Quantity::kLength},
    kBrakePower{"brake", Quantity::kPower}, kNpshAvailable{"npsh_available", Quantity::kHead},
    kNpshRequired{"npsh_required", Quantity::kHead};
// A tank's or a reservoir's head shares the head column with a pump's: the
// row's type tells which it is.
constexpr const Column& kInOutHead = kPumpHead;
constexpr std::array<const Column*, 17> kFigureColumns = {
    &kVelocity,          &kReynolds,      &kFriction,  &kLossHead100, &kLossPressure100, &kLowFlow,
    &kValveLossPressure, &kValveLossHead, &kPumpHead,  &kPumpPower,   &kRatedFraction,   &kMinorLossPsi,
    &kMinorLossFt,       &kLevel,         &kBrakePower, &kNpshAvailable, &kNpshRequired};

// The equipment columns and where each stands: a kind's data fields (by
// the kind's place in the kind table), the two roughness columns, the
// design figures. Made again only when a kind has been added since.
struct ColumnPlaces {
  std::vector<std::array<Column, 5>> fieldColumns;   // by kind
  std::vector<std::array<std::size_t, 5>> field;      // by kind
  std::size_t roughnessFt = 0, roughness = 0, figures = 0;
  std::vector<const Column*> columns;
};

void MakeEquipmentColumns(ColumnPlaces& at) {
  const auto& kinds = EquipKinds();
  at.fieldColumns.clear();
  at.field.assign(kinds.size(), {});
  for (const EquipType& t : kinds) at.fieldColumns.push_back(FieldColumns(t));
  std::vector<const Column*>& c = at.columns;
  c.clear();
  for (std::size_t t = 0; t < kinds.size(); ++t) {
    for (std::size_t d = 0; d < 5; ++d) {
      if (kinds[t].fields[d].shown) {
        // A field of the same meaning and unit as an earlier kind's (a
        // throttle's diameter_in, a pipe's) shares its column.
        const Column& mine = at.fieldColumns[t][d];
        std::size_t same = 0;
        while (same < c.size() && !(c[same]->meaning == mine.meaning && c[same]->quantity == mine.quantity)) ++same;
        at.field[t][d] = same;
        if (same == c.size()) c.push_back(&mine);
      }
      if (IsPipeRoughness(kinds[t], d)) {
        at.roughnessFt = c.size();
        at.roughness = c.size() + 1;
        c.insert(c.end(), {&kRoughnessFt, &kRoughness});
      }
    }
  }
  at.figures = c.size();
  c.insert(c.end(), kFigureColumns.begin(), kFigureColumns.end());
}

const ColumnPlaces& Places() {
  static ColumnPlaces places;
  static std::size_t kinds = 0;
  if (kinds != EquipKinds().size() || places.columns.empty()) {
    MakeEquipmentColumns(places);
    kinds = EquipKinds().size();
  }
  return places;
}

const std::vector<const Column*>& Columns() { return Places().columns; }

// The place of a kind in the kind table.
std::size_t KindPlace(const EquipType& type) {
  const auto& kinds = EquipKinds();
  std::size_t t = 0;
  while (t < kinds.size() && &kinds[t] != &type) ++t;
  return t;
}

// The place of a design figure's column.
std::size_t FigureAt(const Column& c) {
  std::size_t i = 0;
  while (kFigureColumns[i] != &c) ++i;
  return Columns().size() - kFigureColumns.size() + i;
}

// The data fields of an equipment record by type, then its design figures.
FieldList DataFields(const Network& net, int j) {
  const EquipRecord& e = net.Equip[j];
  FieldList fields;
  const EquipType* type = FindEquipType(e.EType);
  if (!type) return fields;
  const ColumnPlaces& at = Places();
  const std::size_t t = KindPlace(*type);
  const double values[] = {e.D1, e.D2, e.D3, e.D4, e.D5};
  for (std::size_t d = 0; d < 5; ++d) {
    if (type->fields[d].shown) fields.Add(at.field[t][d], values[d]);
    // A Hazen-Williams or Chezy-Manning pipe has its coefficient, no roughness.
    if (IsPipeRoughness(*type, d) && PipeLawCoefKey(e.Law) == nullptr) {
      fields.Add(at.roughnessFt, e.D3 * e.D1);
      fields.Add(at.roughness, law::kRoughnessInPerFt * e.D3);
    }
  }
  switch (e.EType) {
    case kPipe: {
      const PipeFigures f = PipeFiguresOf(net, j);
      fields.Add(FigureAt(kVelocity), f.velocityFtS);
      fields.Add(FigureAt(kReynolds), f.reynoldsNumber);
      fields.Add(FigureAt(kFriction), f.frictionFactor);
      fields.Add(FigureAt(kLossHead100), f.headLossFtPer100Ft);
      fields.Add(FigureAt(kLossPressure100), f.headLossPsiPer100Ft);
      fields.Add(FigureAt(kLowFlow), f.lowFlowRange ? 1.0 : 0.0);
      // Beside the friction, the drop of the fittings and minor_loss_k.
      if (HasMinorLoss(e)) {
        fields.Add(FigureAt(kMinorLossPsi), f.minorLossPsi);
        fields.Add(FigureAt(kMinorLossFt), f.minorLossFt);
      }
      break;
    }
    case kValve: {
      const ValveFigures f = ValveFiguresOf(net, j);
      fields.Add(FigureAt(kValveLossPressure), f.headLossPsi);
      fields.Add(FigureAt(kValveLossHead), f.headLossFt);
      break;
    }
    case kPump:
    case kCurvePump: {
      const PumpFigures f = PumpFiguresOf(net, j);
      fields.Add(FigureAt(kPumpHead), f.headFt);
      fields.Add(FigureAt(kPumpPower), f.powerHp);
      if (e.EType == kPump) fields.Add(FigureAt(kRatedFraction), f.fractionOfRatedFlow);
      if (f.hasBrake) fields.Add(FigureAt(kBrakePower), f.brakeHp);
      fields.Add(FigureAt(kNpshAvailable), f.npshAvailableFt);
      if (f.hasNpsh) fields.Add(FigureAt(kNpshRequired), f.npshRequiredFt);
      break;
    }
    case kInOut: {
      // A tank: its level as given and the head at its node; a reservoir:
      // its head.
      const int n = net.Comp.DnNodeNo[j];
      if (e.Fixed == FixedBy::kPressure || !ValidNode(net, n)) break;
      if (e.Fixed == FixedBy::kLevel) fields.Add(FigureAt(kLevel), e.FixedFt);
      fields.Add(FigureAt(kInOutHead), NodeFiguresOf(net, n).headFt);
      break;
    }
    default: break;
  }
  return fields;
}

std::optional<double> PressureAt(const Network& net, int n, const std::vector<bool>& cutOff) {
  if (!ValidNode(net, n) || (static_cast<std::size_t>(n) < cutOff.size() && cutOff[static_cast<std::size_t>(n)])) {
    return std::nullopt;
  }
  return NodeGaugePressure(net, n);
}

}  // namespace

const std::vector<const Column*>& EquipmentColumns() { return Columns(); }

NodeRow NodeAt(const Network& net, int n, const std::vector<bool>& cutOff) {
  const bool fixed = n > net.Comp.NumUnknown;
  const NodeRecord& node = net.Node[n];
  const double pressure = NodeGaugePressure(net, n);
  NodeRow row{net.Comp.NodeTab[n], node.NodeElev, pressure, node.NetFlow, fixed ? 0.0 : net.Sol.FlowErr[n], fixed,
              NodeFiguresOf(net, n)};
  if (node.EmitterK != 0) row.emitterFlow = law::EmitterFlow(node.EmitterK, node.EmitterExp, pressure);
  row.determined = !(static_cast<std::size_t>(n) < cutOff.size() && cutOff[static_cast<std::size_t>(n)]);
  if (const DemandModel& d = net.Demand; row.determined && !fixed && d.PressureDriven && node.NetFlow > 0) {
    row.deliveredDemand = law::PressureDrivenDemand(node.NetFlow, pressure - d.MinimumPsig,
                                                    d.RequiredPsig - d.MinimumPsig, d.Exponent);
  }
  return row;
}

bool HasControlValves(const Network& net) {
  for (int j = 1; j <= EquipCount(net); ++j) {
    if (IsControlValve(net.Equip[j].EType)) return true;
  }
  return false;
}

std::string_view ClosedReason(const Network& net, int j) {
  if (net.Equip[j].Status == ItemStatus::kClosed) return "by its status";
  if (!net.Item[j].Shut) return "";
  if (net.Item[j].ByTank) return "it would fill a full tank or drain an empty one";
  return PumpLaw(net.Equip[j].EType) ? "head above its shut-off head" : "reverse flow";
}

EquipRow EquipAt(const Network& net, int j, const std::vector<bool>& cutOff) {
  const EquipRecord& e = net.Equip[j];
  EquipRow row{e.EName, TypeWord(e.EType, "none"), e.UpNode, e.DnNode, net.Item[j].Flow, {}, {}, {},
               DataFields(net, j)};
  // A check valve the run closed is closed as a closed item is.
  if (HasLaw(e.EType)) row.status = StatusWord(ClosedInSolution(net, j) ? ItemStatus::kClosed : ItemStatus::kOpen);
  if (HasLaw(e.EType)) row.statusReason = ClosedReason(net, j);
  if (IsControlValve(e.EType) && j <= net.Comp.NumFlowItems) {
    const ItemState& s = net.Item[j];
    row.status = ValveStateWord(e.Status == ItemStatus::kClosed ? ValveState::kClosed : s.Valve);
    row.why = ValveWhyText(e.Status == ItemStatus::kOpen ? s.Why : ValveWhy::kFixed);
  }
  row.downPressure = PressureAt(net, net.Comp.DnNodeNo[j], cutOff);
  if (e.EType != kInOut) {
    row.upPressure = PressureAt(net, net.Comp.UpNodeNo[j], cutOff);
    if (row.upPressure && row.downPressure) {
      // A drop for pipes and valves, a rise for pumps, as the listings show.
      row.deltaP = ListedDifference(e.EType, *row.upPressure, *row.downPressure);
    }
  }
  return row;
}

}  // namespace kalvo
