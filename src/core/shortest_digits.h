// The shortest decimal digits of a double that read back as it, found by
// exact integer arithmetic in one step (a 64 by 128-bit product per bound),
// the digits std::to_chars gives for its shortest forms, in a fraction of
// its instructions. The machine-read outputs write every number through it.
#pragma once

#include <cstdint>

namespace kalvo {

// |x| as digits x 10^exponent: the fewest digits that read back as x, the
// closest to x of those (a tie to the even last digit), without trailing
// zeros. 0 is {0, 0}. x must be finite.
struct ShortestDecimal {
  std::uint64_t digits;
  int exponent;
};
ShortestDecimal ShortestDigits(double x);

// The digits of ShortestDigits(x) as characters into out (room for 17),
// their count returned, and point set so that |x| = 0.d1d2...dn x 10^point.
// 0 is the one digit "0" with point 1.
int ShortestDigitText(double x, char* out, int& point);

}  // namespace kalvo
