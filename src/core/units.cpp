/*
 * Answers unit questions from one static table with a row per Quantity. Factor, KeyUnit and Label
 * pick the US or SI side of a row, and Key joins a field's meaning to what KeyUnit gives. Factor
 * returns 1 for US without a lookup, since values are already held in US units.
 */
#include "core/units.h"

#include <cmath>

namespace kalvo::units {

namespace {

struct Unit {
  double siFactor;
  std::string_view usKey, siKey, usLabel, siLabel;
};

const Unit& UnitOf(Quantity q) {
  static const Unit kNone{1, "", "", "", ""};
  // Rows must follow the order of Quantity, which is the index below. Built on the first call, as
  // KvPerCv() is computed at run time.
  static const Unit kTable[] = {
      kNone,
      {kCubicMetresPerHourPerGpm, "gpm", "m3h", "gpm", "m3/h"},
      {kKilopascalsPerPsi, "psig", "kpa", "psig", "kPa"},
      {kKilopascalsPerPsi, "psia", "kpa_abs", "psia", "kPa abs"},
      {kKilopascalsPerPsi, "psi", "kpa", "psi", "kPa"},
      {kMetresPerFoot, "ft", "m", "ft", "m"},
      {kMetresPerFoot, "ft", "m", "ft", "m"},
      {kMillimetresPerInch, "in", "mm", "in", "mm"},
      {kMetresPerFoot, "ft_s", "m_s", "ft/s", "m/s"},
      {1, "ft_per_100ft", "m_per_100m", "ft/100ft", "m/100m"},
      {kKilopascalsPerPsi / kMetresPerFoot, "psi_per_100ft", "kpa_per_100m", "psi/100ft", "kPa/100m"},
      {kKilowattsPerHp, "hp", "kw", "hp", "kW"},
      {kKgPerM3PerLbPerFt3, "lb_ft3", "kg_m3", "lb/ft3", "kg/m3"},
      {kMillipascalSecondsPerCentipoise, "cp", "mpa_s", "cP", "mPa s"},
      {KvPerCv(), "cv", "kv", "Cv", "Kv"},
  };
  // Catches a missing row but not two swapped ones; kValveCoefficient must stay the last
  // enumerator.
  static_assert(std::size(kTable) == static_cast<std::size_t>(Quantity::kValveCoefficient) + 1);
  return kTable[static_cast<int>(q)];
}

}  // namespace

double KvPerCv() {
  // Kv = Q / sqrt(dP) in m3/h and bar; Cv the same in gpm and psi.
  const double barPerPsi = kKilopascalsPerPsi / 100;
  // 0.2271 / sqrt(0.06895) is about 0.865, so a Cv of 100 is a Kv of 86.5.
  return kCubicMetresPerHourPerGpm / std::sqrt(barPerPsi);
}

double Factor(Quantity q, System s) { return s == System::kUs ? 1 : UnitOf(q).siFactor; }

std::string_view KeyUnit(Quantity q, System s) { return s == System::kUs ? UnitOf(q).usKey : UnitOf(q).siKey; }

std::string Key(std::string_view meaning, Quantity q, System s) {
  const std::string_view unit = KeyUnit(q, s);
  if (unit.empty()) return std::string(meaning);
  if (meaning.empty()) return std::string(unit);
  std::string key(meaning);
  key += '_';
  key += unit;
  return key;
}

std::string_view Label(Quantity q, System s) { return s == System::kUs ? UnitOf(q).usLabel : UnitOf(q).siLabel; }

}  // namespace kalvo::units
