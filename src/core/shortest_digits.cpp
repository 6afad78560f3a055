#include "core/shortest_digits.h"

#include <bit>
#include <cstring>
#include <utility>

namespace kalvo {

namespace {

struct Uint128 {
  std::uint64_t high, low;
};
// The compiler's 128-bit integer, for the full products of 64-bit words.
__extension__ using Product = unsigned __int128;

// g(k), the first 128 bits of 10^k rounded up, for k from kMinPow10.
constexpr int kMinPow10 = -292;
constexpr Uint128 kPow10[] = {
#include "core/pow10_table.inc"
};

// floor(log10(2^e)) and floor(log10(3/4 * 2^e)) for |e| up to 1,650, and
// floor(log2(10^e)) for |e| up to 1,233, by fixed-point multiplication.
constexpr int FloorLog10Pow2(int e) { return (e * 1262611) >> 22; }
constexpr int FloorLog10ThreeQuartersPow2(int e) { return (e * 1262611 - 524031) >> 22; }
constexpr int FloorLog2Pow10(int e) { return (e * 1741647) >> 19; }

// The product g * cp / 2^128, rounded to odd: its integer part with the last
// bit set when a fraction is left. g exceeds the power it stands for by less
// than one unit, which leaves at most 1 in the part below the integer when
// the exact product has no fraction.
std::uint64_t RoundToOdd(Uint128 g, std::uint64_t cp) {
  const Product x = static_cast<Product>(cp) * g.low;
  const Product y = static_cast<Product>(cp) * g.high + static_cast<std::uint64_t>(x >> 64);
  const auto y0 = static_cast<std::uint64_t>(y);
  const auto y1 = static_cast<std::uint64_t>(y >> 64);
  return y1 | (y0 > 1 ? 1 : 0);
}

// A double c * 2^q as the shortest decimal in its rounding interval: the
// bounds halfway to its neighbours, taken in only when c is even (a tie
// reads back as the even significand). Of the decimals one digit shorter
// than 10^k's units, one inside the interval wins; otherwise the closest
// at 10^k, a tie going to the even digit.
ShortestDecimal ToDecimal(std::uint64_t bits) {
  constexpr int kSignificandBits = 52;
  constexpr int kExponentBias = 1023 + kSignificandBits;
  constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kSignificandBits;
  const std::uint64_t fraction = bits & (kHiddenBit - 1);
  const int biased = static_cast<int>((bits >> kSignificandBits) & 0x7ff);
  std::uint64_t c;
  int q;
  if (biased != 0) {
    c = kHiddenBit | fraction;
    q = biased - kExponentBias;
    // A whole number below 2^53 is its own digits.
    if (q <= 0 && -q <= kSignificandBits && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0};
  } else {
    c = fraction;
    q = 1 - kExponentBias;
  }
  const bool even = c % 2 == 0;
  // The interval below a power of two is half as wide as above it.
  const bool lowerCloser = fraction == 0 && biased > 1;
  const std::uint64_t cbl = 4 * c - 2 + (lowerCloser ? 1 : 0);
  const std::uint64_t cb = 4 * c;
  const std::uint64_t cbr = 4 * c + 2;
  const int k = lowerCloser ? FloorLog10ThreeQuartersPow2(q) : FloorLog10Pow2(q);
  const int h = q + FloorLog2Pow10(-k) + 1;
  const Uint128 g = kPow10[-k - kMinPow10];
  const std::uint64_t vbl = RoundToOdd(g, cbl << h);
  const std::uint64_t vb = RoundToOdd(g, cb << h);
  const std::uint64_t vbr = RoundToOdd(g, cbr << h);
  const std::uint64_t lower = vbl + (even ? 0 : 1);
  const std::uint64_t upper = vbr - (even ? 0 : 1);
  const std::uint64_t s = vb / 4;
  if (s >= 10) {
    const std::uint64_t sp = s / 10;
    const bool upInside = lower <= 40 * sp;
    const bool wpInside = 40 * sp + 40 <= upper;
    if (upInside != wpInside) return {sp + (wpInside ? 1 : 0), k + 1};
  }
  const bool uInside = lower <= 4 * s;
  const bool wInside = 4 * s + 4 <= upper;
  if (uInside != wInside) return {s + (wInside ? 1 : 0), k};
  const std::uint64_t mid = 4 * s + 2;
  const bool roundUp = vb > mid || (vb == mid && (s & 1) != 0);
  return {s + (roundUp ? 1 : 0), k};
}

}  // namespace

ShortestDecimal ShortestDigits(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x) & ~(std::uint64_t{1} << 63);
  if (bits == 0) return {0, 0};
  ShortestDecimal d = ToDecimal(bits);
  // The trailing zeros (up to 16 of them for a short decimal) eight, four,
  // two and one at a time.
  while (d.digits % 100000000 == 0) {
    d.digits /= 100000000;
    d.exponent += 8;
  }
  for (const auto& [power, zeros] : {std::pair{10000u, 4}, std::pair{100u, 2}, std::pair{10u, 1}}) {
    if (d.digits % power == 0) {
      d.digits /= power;
      d.exponent += zeros;
    }
  }
  return d;
}

int ShortestDigitText(double x, char* out, int& point) {
  const ShortestDecimal d = ShortestDigits(x);
  if (d.digits == 0) {
    out[0] = '0';
    point = 1;
    return 1;
  }
  static constexpr std::uint64_t kPowers[] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000};
  // The number of digits from the number of bits (1233 / 4096 is just
  // above log10(2)), one more where the value reaches the next power.
  const int bits = 64 - std::countl_zero(d.digits);
  int n = (bits * 1233) >> 12;
  n += d.digits >= kPowers[n] ? 1 : 0;
  // From the right: eight digits at a time in 32-bit arithmetic, each as
  // four pairs, then the pairs and the single digit left.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = out + n;
  std::uint64_t v = d.digits;
  while (v >= 100000000) {
    auto eight = static_cast<std::uint32_t>(v % 100000000);
    v /= 100000000;
    for (int k = 0; k < 4; ++k) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * (eight % 100), 2);
      eight /= 100;
    }
  }
  auto w = static_cast<std::uint32_t>(v);
  while (w >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (w % 100), 2);
    w /= 100;
  }
  if (w >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * w, 2);
  } else {
    *--p = static_cast<char>('0' + w);
  }
  point = d.exponent + n;
  return n;
}

}  // namespace kalvo
