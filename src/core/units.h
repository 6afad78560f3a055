// Units of measure: the program computes in US units (gpm, psi, ft, in,
// lb/ft^3, cP); what it writes may be in SI. Every conversion factor is
// derived here from the exact definitions of the units, and every output
// names its quantities through the table below: the key of a field, the
// label of a column and the factor of its values.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::units {

// The exact definitions.
inline constexpr double kMillimetresPerInch = 25.4;
inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr double kKilogramsPerPound = 0.45359237;
inline constexpr double kLitresPerUsGallon = 3.785411784;
inline constexpr double kStandardGravity = 9.80665;  // m/s^2
inline constexpr double kInchesPerFoot = 12;
// One horsepower is 550 ft lbf/s; a centipoise is a millipascal second.
inline constexpr double kFootPoundsPerSecondPerHp = 550;
// The atmosphere an absolute pressure adds to a gauge pressure, psi.
inline constexpr double kAtmospherePsi = 14.696;

// Derived from them, each once.
inline constexpr double kSquareInchesPerSquareFoot = kInchesPerFoot * kInchesPerFoot;  // 144
inline constexpr double kMetresPerInch = kMillimetresPerInch / 1000;
inline constexpr double kCubicMetresPerUsGallon = kLitresPerUsGallon / 1000;
inline constexpr double kCubicFeetPerUsGallon =
    kCubicMetresPerUsGallon / (kMetresPerFoot * kMetresPerFoot * kMetresPerFoot);  // 231 / 1728
inline constexpr double kCubicMetresPerHourPerGpm = kCubicMetresPerUsGallon * 60;
// A pound-force on a square inch.
inline constexpr double kPascalsPerPsi = kKilogramsPerPound * kStandardGravity / (kMetresPerInch * kMetresPerInch);
inline constexpr double kKilopascalsPerPsi = kPascalsPerPsi / 1000;
inline constexpr double kKgPerM3PerLbPerFt3 =
    kKilogramsPerPound / (kMetresPerFoot * kMetresPerFoot * kMetresPerFoot);
inline constexpr double kWattsPerHp = kFootPoundsPerSecondPerHp * kMetresPerFoot * kKilogramsPerPound * kStandardGravity;
inline constexpr double kKilowattsPerHp = kWattsPerHp / 1000;
inline constexpr double kMillipascalSecondsPerCentipoise = 1;
// Hydraulic power of a flow in gpm through a pressure rise in psi, hp.
inline constexpr double kHpPerGpmPsi =
    kCubicFeetPerUsGallon / 60 * kSquareInchesPerSquareFoot / kFootPoundsPerSecondPerHp;
// Kv (m^3/h at 1 bar) per Cv (gpm at 1 psi), from the flow and pressure
// units alone.
double KvPerCv();

enum class System { kUs, kSi };

// What a value is; the US unit is the program's own.
enum class Quantity {
  kNone,            // a pure number: no unit in its key
  kFlow,            // gpm | m3/h
  kGaugePressure,   // psig | kPa
  kAbsPressure,     // psia | kPa abs
  kPressureDiff,    // psi | kPa
  kLength,          // ft | m (lengths, elevations)
  kHead,            // ft | m of liquid
  kDiameter,        // in | mm
  kVelocity,        // ft/s | m/s
  kHeadPer100,      // ft per 100 ft | m per 100 m
  kPressurePer100,  // psi per 100 ft | kPa per 100 m
  kPower,           // hp | kW
  kDensity,         // lb/ft3 | kg/m3
  kViscosity,       // cP | mPa s
  kValveCoefficient,  // Cv | Kv
};

// The factor from the US unit to the system's (1 for US).
double Factor(Quantity q, System s);
// A US value in the system's unit.
inline double Convert(double us, Quantity q, System s) { return s == System::kUs ? us : us * Factor(q, s); }
// An absolute pressure of a gauge pressure in psig, in the system's unit.
inline double AbsolutePressure(double psig, System s) {
  return Convert(psig + kAtmospherePsi, Quantity::kAbsPressure, s);
}
// The unit as a key ends: "gpm", "m3h", "kpa_abs"; "" for a pure number.
std::string_view KeyUnit(Quantity q, System s);
// The field's key: its meaning, '_', its unit ("flow" -> "flow_m3h"); the
// unit alone for an empty meaning ("cv", "kv"), the meaning alone for a
// pure number.
std::string Key(std::string_view meaning, Quantity q, System s);
// The unit as a column heading shows it: "gpm", "m3/h", "kPa abs".
std::string_view Label(Quantity q, System s);

}  // namespace kalvo::units
