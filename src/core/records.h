// Record rules of the network tables: field values of typed texts, name
// search, deletion and the type counters. No terminal.
#pragma once

#include <string>
#include <string_view>

#include "core/network.h"
#include "core/numtext.h"  // DecimalValue

namespace kalvo {

// x rounded to 15 significant digits: a value computed back from a stored one
// (the viscosity in centistokes, a pipe's absolute roughness) loses the
// round-off of the two conversions and shows as it was typed.
double WithoutRoundOff(double x);

// A field text filled from a stored value. While the text is left as filled,
// the stored value is kept exactly: a shown text need not read back as the
// very same number (16 digits at most, or cut to the field).
struct FilledText {
  std::string text;
  double value = 0;
  bool filled = false;
};
// The stored value while text is the filled text, else DecimalValue(text).
double FieldValue(const std::string& text, const FilledText& from);

// First record 1..count whose name equals name exactly, or 0. An empty name
// never matches: it is the user's way of leaving the listing.
int FindNode(const Network& net, const std::string& name);
int FindEquip(const Network& net, const std::string& name);

// Removes record k: the later records move down one slot, the freed slot at
// the end is cleared, the count drops by one.
void RemoveNode(Network& net, int k);
void RemoveEquip(Network& net, int k);

// The counter of an equipment type (NumPipes for 1 ... NumInOut for 4), or
// null for any other type.
int* TypeCounter(Network& net, Int16 type);

}  // namespace kalvo
