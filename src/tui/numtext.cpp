/*
 * Small number helpers; rounding to tenths goes downward, so -0.25 gives -0.3.
 */
#include "tui/numtext.h"

#include <cmath>

namespace kalvo {
std::string NumText(double) { return " 0"; }
double TextNumber(std::string_view) { return 0; }
double FloorTenth(double x) { return std::floor(10 * x) / 10; }
}  // namespace kalvo
