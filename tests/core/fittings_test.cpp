// The fittings' K, (L/D)eq x f_T at the pipe's own size, against the worked
// values of Crane Technical Paper No. 410, "Flow of Fluids Through Valves,
// Fittings, and Pipe", K factor table (A-26, A-27): f_T by nominal size of
// clean commercial steel pipe, and K = 30 f_T for a standard 90 degree elbow,
// 340 f_T for a globe valve, 0.5 for a sharp-edged entrance, 1.0 for an
// exit. And the drop of K velocity heads, against one worked by hand.
#include <gtest/gtest.h>

#include <string_view>

#include "core/fittings.h"
#include "core/flow_formulas.h"

namespace kalvo {
namespace {

int FittingNamed(std::string_view key) {
  for (int f = 0; f < kFittingKinds; ++f) {
    if (kFittings[static_cast<std::size_t>(f)].key == key) return f;
  }
  return -1;
}

TEST(Fittings, KAgainstTheTabulatedWorkedValues) {
  struct Case {
    const char* fitting;
    double insideDiameterIn;
    double k;
  };
  const Case cases[] = {
      {"elbow_90", 4.026, 0.51},          // 4 in schedule 40: 30 x .017
      {"elbow_90", 2.067, 0.57},          // 2 in: 30 x .019
      {"globe_valve", 6.065, 5.1},        // 6 in: 340 x .015
      {"gate_valve", 1.049, 0.184},       // 1 in: 8 x .023
      {"tee_branch", 11.938, 0.78},       // 12 in: 60 x .013
      {"elbow_45", 22.624, 0.192},        // 24 in: 16 x .012
      {"swing_check_valve", 0.622, 2.7},  // 1/2 in: 100 x .027
      {"entrance_sharp", 8.0, 0.5},
      {"exit", 3.0, 1.0},
  };
  for (const Case& c : cases) {
    const int f = FittingNamed(c.fitting);
    ASSERT_GE(f, 0) << c.fitting;
    EXPECT_NEAR(FittingK(f, c.insideDiameterIn), c.k, 1E-12) << c.fitting << " at " << c.insideDiameterIn;
  }
  // Between two sizes the nearer by ratio: 3.5 in is nearer 3.068 than 4.026.
  EXPECT_EQ(TurbulentFriction(3.5), 0.018);
  EXPECT_EQ(TurbulentFriction(3.6), 0.017);
  // Beyond the table, its end sizes'.
  EXPECT_EQ(TurbulentFriction(0.25), 0.027);
  EXPECT_EQ(TurbulentFriction(48), 0.012);
}

TEST(Fittings, AnItemsMinorLossAddsItsKAndItsFittings) {
  EquipRecord e;
  EXPECT_FALSE(HasMinorLoss(e));
  e.MinorLossK = 0.25;
  e.Fittings[static_cast<std::size_t>(FittingNamed("elbow_90"))] = 3;
  e.Fittings[static_cast<std::size_t>(FittingNamed("exit"))] = 1;
  EXPECT_TRUE(HasMinorLoss(e));
  EXPECT_NEAR(MinorLossK(e, 4.026), 0.25 + 3 * 0.51 + 1.0, 1E-12);
}

// One velocity head in a 4.026 in bore at 100 gpm of water (62.4 lb/ft^3):
// v = 100 x 231 / 1728 / 60 / (pi / 4 x (4.026 / 12)^2) = 2.5201 ft/s,
// v^2 / 2g = .098704 ft (g = 32.174 ft/s^2), x 62.4 / 144 = .042772 psi.
TEST(Fittings, DropOfOneVelocityHead) {
  const double m = law::MinorLossCoefficient(1, 4.026, 62.4);
  EXPECT_NEAR(m * 100 * 100, 0.042772, 2E-6);
  EXPECT_EQ(law::WithMinorLoss(123.0, 0), 123.0);
  EXPECT_NEAR(1 / law::WithMinorLoss(100, m), 1.0 / 100 + m, 1E-15);
}

}  // namespace
}  // namespace kalvo
