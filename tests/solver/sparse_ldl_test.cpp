// The sparse factorization on a mesh large enough for the nested dissection
// order: the system it solves is the one it was given, and the order kept
// gives a factor no larger than minimum degree's alone would.
#include "solver/sparse_ldl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvo {
namespace {

TEST(SparseLdl, SolvesALargeMeshInItsChosenOrder) {
  const int side = 150, n = side * side;  // above the rows where nested dissection is tried
  std::vector<int> start(1, 0), adj;
  auto at = [side](int r, int c) { return r * side + c; };
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      for (auto [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        if (r + dr >= 0 && r + dr < side && c + dc >= 0 && c + dc < side) adj.push_back(at(r + dr, c + dc));
      }
      start.push_back(static_cast<int>(adj.size()));
    }
  }
  SparseLdl ldl;
  ldl.Analyze(n, start, adj);
  // A negative definite node matrix: -(degree + 0.01) on the diagonal, 1 off it.
  std::vector<double> x(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.37 * i);
  auto& v = ldl.Values();
  for (int r = 0; r < n; ++r) {
    const int degree = start[r + 1] - start[r];
    v[static_cast<std::size_t>(ldl.DiagonalSlot(r))] = -(degree + 0.01);
    b[static_cast<std::size_t>(r)] += -(degree + 0.01) * x[static_cast<std::size_t>(r)];
    for (int k = start[r]; k < start[r + 1]; ++k) {
      v[static_cast<std::size_t>(ldl.OffDiagonalSlot(r, adj[k]))] = 1;
      b[static_cast<std::size_t>(r)] += x[static_cast<std::size_t>(adj[k])];
    }
  }
  ASSERT_TRUE(ldl.Factor());
  ldl.Solve(b.data());
  double worst = 0;
  for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(b[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)]));
  EXPECT_LT(worst, 1e-8);
  // Minimum degree alone leaves 546,416 entries below the diagonal of this
  // mesh's factor; the nested dissection order about 475,000.
  EXPECT_LT(ldl.FactorEntries(), 520000) << ldl.FactorEntries();
}

}  // namespace
}  // namespace kalvo
