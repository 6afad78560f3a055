// The finite check before any output is written: each value an output
// carries, made not finite, is found and named by item and field.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "exchange/finite_values.h"
#include "engine/network_run.h"
#include "support/examples.h"

namespace kalvo::cli {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int Equip(const Network& net, const std::string& name) {
  for (int j = 1; j <= net.NumEquip; ++j)
    if (net.Equip[j].EName == name) return j;
  return 0;
}

TEST(FiniteValues, EachValueAnOutputCarriesIsChecked) {
  struct Case {
    const char* what;
    bool results;
    std::function<void(Network&)> spoil;
    std::string refusal;
  };
  const Case cases[] = {
      {"viscosity", false, [](Network& n) { n.Liquid.Viscosity = kInf; },
       "OVERFLOW IN THE LIQUID DATA: VISCOSITY IS NOT A FINITE NUMBER"},
      {"roughness", false, [](Network& n) { n.Equip[Equip(n, "P1")].D3 = kNaN; },
       "INVALID OPERATION AT PIPE P1: ROUGHNESS IS NOT A FINITE NUMBER"},
      {"valve cv", false, [](Network& n) { n.Equip[Equip(n, "V1")].D1 = -kInf; },
       "OVERFLOW AT VALVE V1: CV IS NOT A FINITE NUMBER"},
      {"inlet pressure", false, [](Network& n) { n.Equip[Equip(n, "SUPPLY")].D1 = kInf; },
       "OVERFLOW AT IN/OUTLET SUPPLY: PRESSURE IS NOT A FINITE NUMBER"},
      {"elevation", false, [](Network& n) { n.Node[3].NodeElev = kInf; },
       "OVERFLOW AT NODE " + std::string() + "@3: ELEVATION IS NOT A FINITE NUMBER"},
      {"flow", true, [](Network& n) { n.Item[Equip(n, "P2")].Flow = kNaN; },
       "INVALID OPERATION AT PIPE P2: FLOWRATE IS NOT A FINITE NUMBER"},
      {"flow error", true, [](Network& n) { n.Sol.FlowErr[1] = kInf; },
       "OVERFLOW AT NODE @c1: FLOWRATE ERROR IS NOT A FINITE NUMBER"},
      {"max error", true, [](Network& n) { n.Sol.MaxErr = kNaN; },
       "INVALID OPERATION IN THE SOLUTION: MAXIMUM FLOWRATE ERROR IS NOT A FINITE NUMBER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto net = kalvo::testing::LoadExample("LOOP.NET");
    ASSERT_TRUE(CompileNetwork(*net).compiled);
    ASSERT_TRUE(SolveNetwork(*net, RunTolerances{}, 1000).converged);
    EXPECT_EQ(FindNonFiniteValue(*net, true), std::nullopt);
    c.spoil(*net);
    std::string want = c.refusal;
    if (const auto at = want.find("@3"); at != std::string::npos) want.replace(at, 2, net->Node[3].NodeName);
    if (const auto at = want.find("@c1"); at != std::string::npos) want.replace(at, 3, net->Comp.NodeTab[1]);
    EXPECT_EQ(FindNonFiniteValue(*net, true), want);
    // The results are checked only where an output carries them.
    if (c.results) {
      EXPECT_EQ(FindNonFiniteValue(*net, false), std::nullopt);
    }
  }
}

// A pressure that overflows only as shown (an elevation far from the datum).
TEST(FiniteValues, ShownPressureIsChecked) {
  const auto net = kalvo::testing::LoadExample("LOOP.NET");
  ASSERT_TRUE(CompileNetwork(*net).compiled);
  ASSERT_TRUE(SolveNetwork(*net, RunTolerances{}, 1000).converged);
  net->Sol.NodePress[2] = kInf;
  const std::optional<std::string> refusal = FindNonFiniteValue(*net, true);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("PRESSURE IS NOT A FINITE NUMBER"), std::string::npos) << *refusal;
  try {
    RefuseNonFinite("LOOP.NET", *net, true);
    ADD_FAILURE() << "not refused";
  } catch (const CommandFailure& f) {
    EXPECT_EQ(f.status, kExitNotSolved);
    EXPECT_EQ(f.message, "LOOP.NET: " + *refusal);
  }
}

// Values finite in the program's US units that grow past the largest
// number in SI are refused when SI is written, as the US check refuses an
// infinite one; those that shrink in SI stay.
TEST(FiniteValues, CheckedInTheUnitsWritten) {
  const double big = std::numeric_limits<double>::max() / 2;
  struct Case {
    const char* what;
    std::function<void(Network&)> spoil;
    const char* siRefusal;  // nullptr: finite in SI too
  };
  const Case cases[] = {
      {"pressure", [&](Network& n) { n.Sol.NodePress[1] = big; }, "PRESSURE IS NOT A FINITE NUMBER"},
      {"density", [&](Network& n) { n.Liquid.Density = big / 5; }, "DENSITY IS NOT A FINITE NUMBER"},
      {"pipe diameter", [&](Network& n) { n.Equip[Equip(n, "P1")].D1 = big; }, "DIAMETER IS NOT A FINITE NUMBER"},
      // The shown pressure of a node far up: 0.43 psi to the foot, 6.9 kPa to the psi.
      {"elevation", [&](Network& n) { n.Node[3].NodeElev = big; }, "PRESSURE IS NOT A FINITE NUMBER"},
      {"flow", [&](Network& n) { n.Item[Equip(n, "P2")].Flow = big; }, nullptr},  // 0.23 m3/h to the gpm
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto net = kalvo::testing::LoadExample("LOOP.NET");
    ASSERT_TRUE(CompileNetwork(*net).compiled);
    ASSERT_TRUE(SolveNetwork(*net, RunTolerances{}, 1000).converged);
    c.spoil(*net);
    EXPECT_EQ(FindNonFiniteValue(*net, true, units::System::kUs), std::nullopt);
    const std::optional<std::string> si = FindNonFiniteValue(*net, true, units::System::kSi);
    if (c.siRefusal == nullptr) {
      EXPECT_EQ(si, std::nullopt);
    } else {
      ASSERT_TRUE(si.has_value());
      EXPECT_TRUE(si->starts_with("OVERFLOW ")) << *si;
      EXPECT_TRUE(si->ends_with(c.siRefusal)) << *si;
    }
  }
}

}  // namespace
}  // namespace kalvo::cli
