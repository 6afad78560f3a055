/*
 * Judges a field's value against its limit and words the verdict to follow the field's name in a
 * message.
 */
#include "core/equipment_types.h"

#include <cmath>

namespace kalvo {

ValueFault FaultOf(double value, FieldLimit limit) {
  if (limit == FieldLimit::kNone) return ValueFault::kNone;
  // Must come before the sign tests: NaN compares false with 0 either way and would pass as kNone.
  if (!std::isfinite(value)) return ValueFault::kNotFinite;
  if (limit == FieldLimit::kFinite) return ValueFault::kNone;
  return value < 0                                    ? ValueFault::kNegative
         : value == 0 && limit == FieldLimit::kPositive ? ValueFault::kZero
                                                        : ValueFault::kNone;
}

std::string_view FaultWords(ValueFault fault) {
  switch (fault) {
    case ValueFault::kZero: return " IS 0";
    case ValueFault::kNegative: return " IS NEGATIVE";
    case ValueFault::kNotFinite: return " IS NOT A NUMBER";
    case ValueFault::kNone: break;
  }
  return "";
}

}  // namespace kalvo
