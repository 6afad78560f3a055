// Place numbers carried by RunTimeError. Each folder owns a range and numbers
// its raising sites within it, so a reported place points at one site.
#pragma once

namespace kalvo::place {
constexpr int kApp = 1000;      // app/      1000..1999
constexpr int kModel = 2000;    // model/    2000..2999
constexpr int kEntry = 3000;    // entry/    3000..3999
constexpr int kCompile = 4000;  // compile/  4000..4999
constexpr int kSolver = 5000;   // solver/   5000..5999
constexpr int kOutput = 6000;   // output/   6000..6999
constexpr int kTui = 7000;      // tui/      7000..7999
}  // namespace kalvo::place
