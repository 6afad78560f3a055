/*
 * Adds up a pipe's given coefficient and its counted fittings, whose K scales with a friction
 * factor looked up by diameter.
 */
#include "core/fittings.h"

#include <cmath>

namespace kalvo {

namespace {

// Schedule 40 inside diameter (in) and f_T of the nominal sizes 1/2 in to
// 24 in.
struct SizeFriction {
  double insideDiameter, friction;
};
constexpr SizeFriction kTurbulentFriction[] = {
    {0.622, 0.027}, {0.824, 0.025}, {1.049, 0.023}, {1.380, 0.022}, {1.610, 0.021},  {2.067, 0.019},
    {2.469, 0.018}, {3.068, 0.018}, {4.026, 0.017}, {5.047, 0.016}, {6.065, 0.015},  {7.981, 0.014},
    {10.020, 0.014}, {11.938, 0.013}, {13.124, 0.013}, {15.000, 0.013}, {16.876, 0.012}, {18.812, 0.012},
    {22.624, 0.012},
};

}  // namespace

double TurbulentFriction(double d) {
  // Stays the result when d is zero, negative or NaN, since no distance is then below infinity.
  double best = kTurbulentFriction[0].friction;
  double bestDistance = INFINITY;
  for (const SizeFriction& s : kTurbulentFriction) {
    // By ratio, 0.72 in is nearer 0.824 (0.135) than 0.622 (0.146), giving 0.025; plain difference
    // would pick 0.622.
    const double distance = std::fabs(std::log(d / s.insideDiameter));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = s.friction;
    }
  }
  return best;
}

double FittingK(int f, double d) {
  const Fitting& k = kFittings[static_cast<std::size_t>(f)];
  // A standard 90 degree elbow at 2.067 in gives 30 x 0.019 = 0.57.
  return k.lengthRatio == 0 ? k.fixedK : k.lengthRatio * TurbulentFriction(d);
}

double MinorLossK(const EquipRecord& e, double d) {
  double k = e.MinorLossK;
  for (int f = 0; f < kFittingKinds; ++f) {
    // A zero count skips the table search.
    if (const int n = e.Fittings[static_cast<std::size_t>(f)]; n != 0) k += n * FittingK(f, d);
  }
  return k;
}

}  // namespace kalvo
