// The integer type of counts, indices, codes and flags in every table and
// screen state: 16-bit signed, as the data files carry them.
#pragma once

#include <cstdint>

namespace kalvo {

using Int16 = std::int16_t;

// A pipe's friction law (EquipRecord::Law): KALVO's own, or one an INP file
// names, as the reference solver has it: Darcy-Weisbach (D3 the roughness
// as KALVO's, with its laminar and transition ranges), Hazen-Williams
// (LawCoef its C) or Chezy-Manning (LawCoef its n).
enum class PipeLaw : std::uint8_t { kKalvo, kDarcyWeisbach, kHazenWilliams, kChezyManning };

}  // namespace kalvo
