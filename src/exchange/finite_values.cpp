/*
 * Looks for the first infinite or NaN value in a network and words it as a refusal. The walk takes
 * the liquid, the equipment and the entered nodes, then, only with results, the solution's error,
 * the items' flows and end pressures, and the compiled nodes. It stops at the first hit, so this
 * order decides which value is named. The later part reads net.Comp and net.Sol, which the earlier
 * part leaves alone.
 */
#include "exchange/finite_values.h"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "core/equipment_types.h"
#include "core/errors.h"
#include "core/units.h"

namespace kalvo {

namespace {

using Field = std::pair<const char*, std::pair<double, units::Quantity>>;

std::string Refusal(double x, const std::string& where, std::string_view field) {
  // A finite value that grows past the largest double only when converted is worded as an overflow
  // too, since only NaN takes the other kind.
  const Int16 kind = std::isnan(x) ? kErrIllegalFunctionCall : kErrOverflow;
  return ArithmeticKindText(kind) + " " + where + ": " + std::string(field) + " IS NOT A FINITE NUMBER";
}

}  // namespace

std::optional<std::string> FindNonFiniteValue(const Network& net, bool results, units::System system) {
  using units::Quantity;
  // Not finite as the program holds it, or once converted to the units it
  // is written in (a value near the largest double grows past it).
  auto bad = [system](double x, Quantity q) {
    return !std::isfinite(x) || !std::isfinite(units::Convert(x, q, system));
  };
  if (bad(net.Liquid.Density, Quantity::kDensity)) {
    return Refusal(net.Liquid.Density, "IN THE LIQUID DATA", kDensityField.words);
  }
  if (bad(net.Liquid.Viscosity, Quantity::kViscosity)) {
    return Refusal(net.Liquid.Viscosity, "IN THE LIQUID DATA", kViscosityField.words);
  }
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipRecord& e = net.Equip[j];
    std::optional<std::string> refusal;
    // Returning false once a refusal is set asks the walk to stop; a later bad field would
    // otherwise overwrite the first.
    ForEachCheckedField(e, [&](const EquipField& field, double x) {
      if (bad(x, field.quantity)) refusal = Refusal(x, EquipmentWhereText(net, j), field.words);
      return !refusal;
    });
    if (refusal) return refusal;
  }
  // The place is spelled only for a value that is refused.
  for (int m = 1; m <= NodeCount(net); ++m) {
    auto where = [&] { return "AT NODE " + net.Node[m].NodeName; };
    if (bad(net.Node[m].NodeElev, Quantity::kLength)) {
      return Refusal(net.Node[m].NodeElev, where(), kElevationField.words);
    }
    if (bad(net.Node[m].NetFlow, Quantity::kFlow)) return Refusal(net.Node[m].NetFlow, where(), kNetFlowField.words);
  }
  if (!results) return std::nullopt;
  if (bad(net.Sol.MaxErr, Quantity::kFlow)) {
    return Refusal(net.Sol.MaxErr, "IN THE SOLUTION", "MAXIMUM FLOWRATE ERROR");
  }
  const int nodes = CompNodeCount(net);
  // A node number outside 1..nodes counts as pressure 0, so it never reaches NodeGaugePressure as
  // an index.
  auto pressureAt = [&](int n) { return n >= 1 && n <= nodes ? NodeGaugePressure(net, n) : 0.0; };
  for (int j = 1; j <= EquipCount(net); ++j) {
    auto where = [&] { return EquipmentWhereText(net, j); };
    if (bad(net.Item[j].Flow, Quantity::kFlow)) return Refusal(net.Item[j].Flow, where(), "FLOWRATE");
    const double up = pressureAt(net.Comp.UpNodeNo[j]), down = pressureAt(net.Comp.DnNodeNo[j]);
    if (bad(up, Quantity::kGaugePressure)) return Refusal(up, where(), "UPSTREAM PRESSURE");
    if (bad(down, Quantity::kGaugePressure)) return Refusal(down, where(), "DOWNSTREAM PRESSURE");
    // Two finite pressures can still differ by infinity: 1E308 - (-1E308) overflows.
    if (bad(up - down, Quantity::kPressureDiff)) return Refusal(up - down, where(), "PRESSURE DIFFERENCE");
  }
  for (int n = 1; n <= nodes; ++n) {
    const double pressure = NodeGaugePressure(net, n);
    // Gauge and absolute pressure are converted as separate quantities, so each is tested. FlowErr
    // is read only up to NumUnknown; later nodes count as 0.
    const Field fields[] = {{"PRESSURE", {pressure, Quantity::kGaugePressure}},
                            {"PRESSURE", {pressure + units::kAtmospherePsi, Quantity::kAbsPressure}},
                            {"FLOWRATE ERROR", {n <= net.Comp.NumUnknown ? net.Sol.FlowErr[n] : 0.0, Quantity::kFlow}}};
    for (const auto& [field, value] : fields) {
      if (bad(value.first, value.second)) return Refusal(value.first, "AT NODE " + net.Comp.NodeTab[n], field);
    }
  }
  return std::nullopt;
}

}  // namespace kalvo
