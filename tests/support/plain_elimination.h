// The plain elimination, visiting every column of every row whose
// pivot-column entry is nonzero: the reference the sparse SolveLinear is
// tested and measured against. Header-only, for the tests and the benchmarks.
#pragma once

#include <cmath>
#include <utility>

#include "support/linear.h"

namespace kalvo::testing {

inline Int16 PlainSolveLinear(Matrix& mat, Table<double>& rhs, int n) {
  for (int k = 1; k <= n; ++k) {
    float big = std::fabs(mat[k][k]);
    int p = k;
    if (k < n) {
      for (int r = k + 1; r <= n; ++r) {
        if (std::fabs(mat[k][r]) > big) {
          big = std::fabs(mat[k][r]);
          p = r;
        }
      }
    }
    if (big <= 0) return 1;
    const double inv = 1.0 / static_cast<double>(mat[k][p]);
    if (p != k) {
      for (int c = k; c <= n; ++c) std::swap(mat[c][k], mat[c][p]);
      std::swap(rhs[k], rhs[p]);
    }
    for (int c = k; c <= n; ++c) mat[c][k] = static_cast<float>(inv * mat[c][k]);
    rhs[k] = inv * rhs[k];
    for (int r = 1; r <= n; ++r) {
      if (r == k) continue;
      const double f = mat[k][r];
      if (f != 0) {
        for (int c = k; c <= n; ++c) {
          mat[c][r] = static_cast<float>(static_cast<double>(mat[c][r]) - mat[c][k] * f);
        }
        rhs[r] = rhs[r] - rhs[k] * f;
      }
    }
  }
  return 0;
}

}  // namespace kalvo::testing
