#include "support/linear.h"

#include <gtest/gtest.h>

#include "support/plain_elimination.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace kalvo {
namespace {

using testing::PlainSolveLinear;

struct System {
  std::unique_ptr<Matrix> mat = std::make_unique<Matrix>();
  Table<double> rhs = NewTable<double>();
  int n = 0;

  // rows[r][c] is the coefficient of unknown c+1 in equation r+1.
  static System From(const std::vector<std::vector<float>>& rows, const std::vector<double>& b) {
    System s;
    s.n = static_cast<int>(rows.size());
    for (int r = 1; r <= s.n; ++r) {
      for (int c = 1; c <= s.n; ++c) (*s.mat)[c][r] = rows[r - 1][c - 1];
      s.rhs[r] = b[r - 1];
    }
    return s;
  }
  System Copy() const {
    System s;
    *s.mat = *mat;
    s.rhs = rhs;
    s.n = n;
    return s;
  }
  Int16 Solve() { return SolveLinear(*mat, rhs, n); }
};

void ExpectIdentity(const Matrix& mat, int n) {
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= n; ++r) EXPECT_EQ(mat[c][r], c == r ? 1.0f : 0.0f) << c << "," << r;
  }
}

TEST(SolveLinear, OneUnknownIsOneDivision) {
  System s = System::From({{-4}}, {10});
  EXPECT_EQ(s.Solve(), 0);
  EXPECT_EQ(s.rhs[1], 10 * (1.0 / -4.0));
  EXPECT_EQ((*s.mat)[1][1], 1.0f);
}

TEST(SolveLinear, DiagonalDividesEachRow) {
  System s = System::From({{2, 0, 0}, {0, -8, 0}, {0, 0, 0.5f}}, {1, 2, 3});
  EXPECT_EQ(s.Solve(), 0);
  EXPECT_EQ(s.rhs[1], 0.5);
  EXPECT_EQ(s.rhs[2], -0.25);
  EXPECT_EQ(s.rhs[3], 6);
  ExpectIdentity(*s.mat, 3);
}

TEST(SolveLinear, ZeroLeadingEntryExchangesRows) {
  // 0 x + 2 y = 4; 3 x + 1 y = 5  ->  y = 2, x = 1
  System s = System::From({{0, 2}, {3, 1}}, {4, 5});
  EXPECT_EQ(s.Solve(), 0);
  // Row 2 is the pivot: Rhs(1) = 5 / 3 before elimination, and the float
  // entry 1/3 leaves the answer a few float steps from exact.
  EXPECT_NEAR(s.rhs[1], 1, 1e-6);
  EXPECT_NEAR(s.rhs[2], 2, 1e-6);
  ExpectIdentity(*s.mat, 2);
}

TEST(SolveLinear, FirstOfEqualMagnitudesIsThePivot) {
  // Column 1 holds 1, 2, -2: row 2 is the pivot (row 3 would give Rhs(1) = -4).
  // Column 3 is zero, so the run stops there and shows the rows as moved.
  System s = System::From({{1, 5, 0}, {2, 0, 0}, {-2, 0, 0}}, {1, 4, 8});
  EXPECT_EQ(s.Solve(), 1);
  EXPECT_EQ(s.rhs[1], 2);     // row 2 on top, divided by 2
  EXPECT_EQ(s.rhs[2], -0.2);  // old row 1: (1 - 1 * 2) / 5
  EXPECT_EQ(s.rhs[3], 12);    // 8 - 2 * (-2), not exchanged
  EXPECT_EQ((*s.mat)[1][3], 0.0f);
}

TEST(SolveLinear, ZeroColumnStopsAtOnce) {
  // Column 2 is zero in rows 2..3 after column 1; column 3 holds a NaN that
  // would spread if it were examined.
  const float nan = std::nanf("");
  System s = System::From({{1, 1, 0}, {2, 2, 0}, {3, 3, nan}}, {1, 2, 3});
  System ref = s.Copy();
  EXPECT_EQ(s.Solve(), 1);
  EXPECT_EQ(PlainSolveLinear(*ref.mat, ref.rhs, ref.n), 1);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s.rhs[r]), std::bit_cast<std::uint64_t>(ref.rhs[r]));
    EXPECT_FALSE(std::isnan(s.rhs[r]));
  }
  EXPECT_TRUE(std::isnan((*s.mat)[3][3]));  // untouched
  // A first column of zeros changes nothing at all.
  System z = System::From({{0, 1}, {0, 2}}, {7, 8});
  EXPECT_EQ(z.Solve(), 1);
  EXPECT_EQ(z.rhs[1], 7);
  EXPECT_EQ((*z.mat)[2][1], 1.0f);
}

TEST(SolveLinear, TinyPivotIsUsedAsItIs) {
  System s = System::From({{1e-30f, 0}, {0, 1}}, {1e-30, 2});
  EXPECT_EQ(s.Solve(), 0);
  EXPECT_NEAR(s.rhs[1], 1, 1e-6);
  EXPECT_EQ(s.rhs[2], 2);
}

TEST(SolveLinear, NetworkFormUsesNumUnknownAndSetsSingular) {
  auto net = std::make_unique<Network>();
  auto sys = std::make_unique<ReferenceSystem>();
  net->Comp.NumUnknown = 2;
  sys->Mat[1][1] = 2;
  sys->Mat[2][2] = 4;
  sys->Mat[3][3] = 0;  // outside n: ignored
  sys->Rhs[1] = 2;
  sys->Rhs[2] = 2;
  sys->Singular = 1;
  SolveLinear(*net, *sys);
  EXPECT_EQ(sys->Singular, 0);
  EXPECT_EQ(sys->Rhs[1], 1);
  EXPECT_EQ(sys->Rhs[2], 0.5);
  sys->Mat[1][1] = 0;
  sys->Mat[2][1] = 0;
  SolveLinear(*net, *sys);
  EXPECT_EQ(sys->Singular, 1);
}

// Random sparse systems shaped like node equations (a negative diagonal, a
// few positive neighbours) and some arbitrary ones with ties and zero
// columns: the sparse elimination must match the plain one bit for bit in the
// right-hand side and in every nonzero matrix entry.
TEST(SolveLinear, SparseEliminationMatchesPlainBitForBit) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int singular = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + static_cast<int>(unit(rng) * 100);
    const double density = trial % 4 == 0 ? 0.5 : 4.0 / n;
    const bool nodeLike = trial % 3 != 0;
    System s;
    s.n = n;
    Matrix& m = *s.mat;
    for (int r = 1; r <= n; ++r) {
      double diag = 0;
      for (int c = 1; c <= n; ++c) {
        if (c == r || unit(rng) >= density) continue;
        float v = static_cast<float>(nodeLike ? unit(rng) * 100 : (unit(rng) - 0.5) * 10);
        if (!nodeLike && unit(rng) < 0.1) v = (unit(rng) < 0.5 ? 2.0f : -2.0f);  // ties
        m[c][r] = v;
        m[r][c] = nodeLike ? v : m[r][c];
        diag -= v;
      }
      if (nodeLike) {
        m[r][r] = static_cast<float>(diag - unit(rng) * 10);
      } else if (unit(rng) < 0.7) {
        m[r][r] = static_cast<float>((unit(rng) - 0.5) * 20);
      }
      s.rhs[r] = (unit(rng) - 0.5) * 1000;
    }
    if (trial % 10 == 5) {  // a column of zeros somewhere
      const int c = 1 + static_cast<int>(unit(rng) * n);
      for (int r = 1; r <= n; ++r) m[c][r] = 0;
    }
    System ref = s.Copy();
    const Int16 got = s.Solve();
    const Int16 want = PlainSolveLinear(*ref.mat, ref.rhs, n);
    ASSERT_EQ(got, want) << "trial " << trial;
    singular += got;
    for (int r = 1; r <= n; ++r) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(s.rhs[r]), std::bit_cast<std::uint64_t>(ref.rhs[r]))
          << "trial " << trial << " row " << r;
    }
    for (int c = 1; c <= n; ++c) {
      for (int r = 1; r <= n; ++r) {
        const float a = m[c][r], b = (*ref.mat)[c][r];
        if (a == 0 && b == 0) continue;  // the sign of a zero may differ
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b))
            << "trial " << trial << " at " << c << "," << r;
      }
    }
    if (got == 0) ExpectIdentity(m, n);
  }
  EXPECT_GT(singular, 0);
  EXPECT_LT(singular, 400);
}

TEST(SolveLinear, SolvesNodeLikeSystemToFloatAccuracy) {
  // A chain of 50 nodes: -2 on the diagonal, 1 beside it. The matrix is
  // single precision, so the residual is of float rounding size.
  const int n = 50;
  System s;
  s.n = n;
  for (int r = 1; r <= n; ++r) {
    (*s.mat)[r][r] = -2;
    if (r > 1) (*s.mat)[r - 1][r] = 1;
    if (r < n) (*s.mat)[r + 1][r] = 1;
    s.rhs[r] = r % 7 - 3;
  }
  const System original = s.Copy();
  ASSERT_EQ(s.Solve(), 0);
  for (int r = 1; r <= n; ++r) {
    double sum = 0;
    for (int c = 1; c <= n; ++c) sum += (*original.mat)[c][r] * s.rhs[c];
    EXPECT_NEAR(sum, original.rhs[r], 1e-3) << r;
  }
}

}  // namespace
}  // namespace kalvo
