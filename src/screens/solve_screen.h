// What the solver window shows of its figures.
#pragma once

#include <cstddef>
#include <string>

namespace kalvo {

// A flowrate error for a field of room columns: the whole number text where
// it fits, else the value rounded to the digits that fit (ClippedNumText).
// A small value whose number text has no exponent (2.8E-14 is
// " .000000000000028") cannot be rounded into the room; it gets the exponent
// form of the number text, rounded to fit (" 2.8E-014").
std::string ErrorFieldText(double value, std::size_t room);

}  // namespace kalvo
