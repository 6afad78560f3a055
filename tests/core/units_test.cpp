// The conversion factors against the exact definitions of the units, and
// the keys and labels each quantity gets in either system.
#include "core/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kalvo::units {
namespace {

// Tests the unit layer from two sides: the numbers it converts with and the names it gives the
// results. Each test walks a table with one row per quantity and asks for both unit systems, US
// units being the base whose factor is exactly 1. The factor table rebuilds its expected values
// from exact definitions, so a rounded constant in the library shows up. No state is shared and
// the tests can run in any order.
TEST(Units, FactorsMatchTheExactDefinitions) {
  // Each expected value worked from the definitions: 1 in = 25.4 mm,
  // 1 ft = 0.3048 m, 1 lb = 0.45359237 kg, 1 US gal = 3.785411784 L,
  // g = 9.80665 m/s^2, 1 hp = 550 ft lbf/s.
  const double lbf = 0.45359237 * 9.80665;  // N
  struct Case {
    // Gauge, absolute and differential pressure share one factor, about 6.894757; only their keys
    // and labels tell them apart, so a mix-up between them is caught by the other table.
    Quantity q;
    double expected;
    const char* what;
  } cases[] = {
      {Quantity::kFlow, 3.785411784 / 1000 * 60, "gpm to m3/h"},
      {Quantity::kGaugePressure, lbf / (0.0254 * 0.0254) / 1000, "psi to kPa"},
      {Quantity::kAbsPressure, lbf / (0.0254 * 0.0254) / 1000, "psia to kPa abs"},
      {Quantity::kPressureDiff, lbf / (0.0254 * 0.0254) / 1000, "psi to kPa"},
      {Quantity::kLength, 0.3048, "ft to m"},
      {Quantity::kHead, 0.3048, "ft to m"},
      {Quantity::kDiameter, 25.4, "in to mm"},
      {Quantity::kVelocity, 0.3048, "ft/s to m/s"},
      {Quantity::kHeadPer100, 1, "ft per 100 ft to m per 100 m"},
      {Quantity::kPressurePer100, lbf / (0.0254 * 0.0254) / 1000 / 0.3048, "psi/100 ft to kPa/100 m"},
      {Quantity::kPower, 550 * 0.3048 * lbf / 1000, "hp to kW"},
      {Quantity::kDensity, 0.45359237 / (0.3048 * 0.3048 * 0.3048), "lb/ft3 to kg/m3"},
      {Quantity::kViscosity, 1, "cP to mPa s"},
      {Quantity::kValveCoefficient, 3.785411784 * 0.06 / std::sqrt(lbf / (0.0254 * 0.0254) / 1e5), "Cv to Kv"},
      {Quantity::kNone, 1, "a pure number"},
  };
  for (const Case& c : cases) {
    // The tolerance is relative and only a few rounding steps of a double wide, so a factor typed
    // in with seven or eight digits fails here.
    EXPECT_NEAR(Factor(c.q, System::kSi), c.expected, 1e-15 * c.expected) << c.what;
    // Exact equality is meant: a value shown in US units must come through bit for bit.
    EXPECT_EQ(Factor(c.q, System::kUs), 1) << c.what;
    EXPECT_EQ(Convert(1.25, c.q, System::kUs), 1.25) << c.what;
  }
  // The familiar figures, to the digits they are quoted with.
  EXPECT_NEAR(kKilopascalsPerPsi, 6.894757, 5e-7);
  // The tolerances from here on are half a unit in the last quoted digit: seven decimals give
  // 5e-8.
  EXPECT_NEAR(kCubicMetresPerHourPerGpm, 0.2271247, 5e-8);
  EXPECT_NEAR(kWattsPerHp, 745.69987, 5e-6);
  EXPECT_NEAR(kKgPerM3PerLbPerFt3, 16.018463, 5e-7);
  // Kv per Cv is 0.2271247 / sqrt(0.0689476) = 0.86498, flow in m3/h over the root of a pressure
  // in bar.
  EXPECT_NEAR(KvPerCv(), 0.865, 5e-4);
  EXPECT_EQ(kInchesPerFoot, 12);
  EXPECT_EQ(kSquareInchesPerSquareFoot, 144);
  EXPECT_NEAR(kCubicFeetPerUsGallon, 231.0 / 1728, 1e-16);
  // One gpm at one psi is 231 / 1728 * 144 = 19.25 ft lbf/min, and 33000 / 19.25 = 1714.2857.
  EXPECT_NEAR(1 / kHpPerGpmPsi, 1714.2857142857, 1e-9);
  // An absolute pressure adds the atmosphere before converting.
  EXPECT_DOUBLE_EQ(AbsolutePressure(0, System::kUs), 14.696);
  // 14.696 psi comes to 101.3254 kPa, hence the wider tolerance around 101.325.
  EXPECT_NEAR(AbsolutePressure(0, System::kSi), 101.325, 1e-3);
}

TEST(Units, KeysAndLabelsNameTheUnit) {
  struct Case {
    const char* meaning;
    Quantity q;
    const char *us, *si, *usLabel, *siLabel;
  } cases[] = {
      {"flow", Quantity::kFlow, "flow_gpm", "flow_m3h", "gpm", "m3/h"},
      {"pressure", Quantity::kGaugePressure, "pressure_psig", "pressure_kpa", "psig", "kPa"},
      {"pressure", Quantity::kAbsPressure, "pressure_psia", "pressure_kpa_abs", "psia", "kPa abs"},
      {"delta_p", Quantity::kPressureDiff, "delta_p_psi", "delta_p_kpa", "psi", "kPa"},
      {"elevation", Quantity::kLength, "elevation_ft", "elevation_m", "ft", "m"},
      {"head", Quantity::kHead, "head_ft", "head_m", "ft", "m"},
      {"diameter", Quantity::kDiameter, "diameter_in", "diameter_mm", "in", "mm"},
      {"velocity", Quantity::kVelocity, "velocity_ft_s", "velocity_m_s", "ft/s", "m/s"},
      {"head_loss", Quantity::kHeadPer100, "head_loss_ft_per_100ft", "head_loss_m_per_100m", "ft/100ft", "m/100m"},
      {"head_loss", Quantity::kPressurePer100, "head_loss_psi_per_100ft", "head_loss_kpa_per_100m", "psi/100ft",
       "kPa/100m"},
      {"power", Quantity::kPower, "power_hp", "power_kw", "hp", "kW"},
      {"density", Quantity::kDensity, "density_lb_ft3", "density_kg_m3", "lb/ft3", "kg/m3"},
      {"viscosity", Quantity::kViscosity, "viscosity_cp", "viscosity_mpa_s", "cP", "mPa s"},
      {"", Quantity::kValveCoefficient, "cv", "kv", "Cv", "Kv"},
      {"reynolds_number", Quantity::kNone, "reynolds_number", "reynolds_number", "", ""},
  };
  for (const Case& c : cases) {
    // A key is the meaning, an underscore and the unit. An empty meaning leaves the bare unit
    // ("cv"), and a quantity without a unit leaves the bare meaning, so neither gets a stray
    // underscore.
    EXPECT_EQ(Key(c.meaning, c.q, System::kUs), c.us);
    EXPECT_EQ(Key(c.meaning, c.q, System::kSi), c.si);
    EXPECT_EQ(Label(c.q, System::kUs), c.usLabel);
    EXPECT_EQ(Label(c.q, System::kSi), c.siLabel);
  }
}

}  // namespace
}  // namespace kalvo::units
