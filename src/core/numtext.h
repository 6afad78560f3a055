// Number text shared by screens, reports and data files. Locale-independent.
#pragma once

#include <string>
#include <string_view>

namespace kalvo {

// General number-to-text form: a blank before a value >= 0, '-' otherwise; at
// most 16 significant digits, no trailing zeros, no point for whole numbers,
// no zero before the point below 1 (" .5"); exponent form "d.dddE+ddd" for
// magnitudes that need more than 17 digits before or 16 after the point.
std::string NumText(double x);

// The number read from a typed text: leading blanks, tabs and line feeds
// skipped; &H hex, &B binary, &O/&Q/&digits octal; otherwise sign, digits,
// point, digits, exponent (E or D). Stops at the first character that does
// not fit; no digits gives 0.
double TextNumber(std::string_view text);

// floor(10 x) / 10.
double FloorTenth(double x);

// a - b for two values already rounded to tenths, taken in whole tenths so
// that it is exactly the difference of the two values as shown (12.3 - 4.6
// gives 7.7, not 7.700000000000001).
double ShownDifference(double a, double b);

}  // namespace kalvo
