// The integer type of counts, indices, codes and flags in every table and
// screen state: 16-bit signed, as the data files carry them.
#pragma once

#include <cstdint>

namespace kalvo {

using Int16 = std::int16_t;

}  // namespace kalvo
