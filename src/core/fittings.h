// The fittings a pipe may count, and the minor loss they and a given K add
// to it. A fitting's K is (L/D)eq x f_T, its equivalent length in pipe
// diameters times the friction factor of clean commercial steel pipe of the
// pipe's own size in fully turbulent flow, as the common industrial method
// tabulates both; an entrance and an exit have a K of their own, the same at
// every size.
#pragma once

#include <array>
#include <string_view>

#include "core/network.h"

namespace kalvo {

struct Fitting {
  std::string_view key;    // its key in a JSON network's "fittings"
  std::string_view words;  // what the messages, the README and the legend call it
  double lengthRatio;      // (L/D)eq, or 0 for a fitting with a fixed K
  double fixedK;           // the K of a fitting without (L/D)eq
};

inline constexpr std::array<Fitting, kFittingKinds> kFittings{{
    {"elbow_90", "90 degree standard elbow", 30, 0},
    {"elbow_45", "45 degree standard elbow", 16, 0},
    {"elbow_90_long_radius", "90 degree long-radius elbow", 20, 0},
    {"tee_run", "standard tee, flow through run", 20, 0},
    {"tee_branch", "standard tee, flow through branch", 60, 0},
    {"gate_valve", "gate valve, fully open", 8, 0},
    {"globe_valve", "globe valve, fully open", 340, 0},
    {"ball_valve", "ball valve, full port", 3, 0},
    {"butterfly_valve", "butterfly valve, fully open", 45, 0},
    {"swing_check_valve", "swing check valve", 100, 0},
    {"entrance_sharp", "sharp-edged entrance", 0, 0.5},
    {"entrance_rounded", "rounded entrance", 0, 0.04},
    {"exit", "exit", 0, 1.0},
}};

// f_T of clean commercial steel pipe in fully turbulent flow at inside
// diameter d (in): the tabulated value of the nominal size whose schedule 40
// inside diameter is nearest d (by ratio), from 1/2 in to 24 in; the end
// sizes' beyond them.
double TurbulentFriction(double d);

// The K of one fitting of kind f in a pipe of inside diameter d (in).
double FittingK(int f, double d);

// The item's whole minor loss coefficient on its velocity head: its
// minor_loss_k and each fitting's K times its count, at diameter d.
double MinorLossK(const EquipRecord& e, double d);

// Whether the item counts any minor loss.
inline bool HasMinorLoss(const EquipRecord& e) {
  if (e.MinorLossK != 0) return true;
  for (const int n : e.Fittings) {
    if (n != 0) return true;
  }
  return false;
}

}  // namespace kalvo
