#include "support/linear.h"

#include <cmath>
#include <utility>

namespace kalvo {

// The node equations are sparse: a row has one entry per neighbouring solved
// node. Besides skipping rows whose entry in the pivot column is zero, the
// elimination visits only the nonzero entries of the pivot row. While the
// entries are finite, subtracting a zero product leaves a value unchanged, so
// every nonzero entry, every pivot choice and the whole right-hand side come
// out bit for bit as in the elimination that visits every column; the only
// possible difference is the sign of an entry that is zero either way.
Int16 SolveLinear(Matrix& mat, Table<double>& rhs, int n) {
  std::array<int, kSlots> cols{};    // nonzero columns of the pivot row
  std::array<int, kSlots> rows{};    // rows to eliminate
  std::array<double, kSlots> f{};    // their factors
  for (int k = 1; k <= n; ++k) {
    // Pivot: the first row with the largest magnitude in column k.
    const auto& pivotCol = mat[k];
    float big = std::fabs(pivotCol[k]);
    int p = k;
    for (int r = k + 1; r <= n; ++r) {
      const float m = std::fabs(pivotCol[r]);
      if (m > big) {
        big = m;
        p = r;
      }
    }
    if (big <= 0) return 1;

    const double inv = 1.0 / static_cast<double>(mat[k][p]);
    if (p != k) {
      for (int c = k; c <= n; ++c) std::swap(mat[c][k], mat[c][p]);
      std::swap(rhs[k], rhs[p]);
    }
    int numCols = 0;
    for (int c = k; c <= n; ++c) {
      float& e = mat[c][k];
      e = static_cast<float>(inv * static_cast<double>(e));
      if (e != 0) cols[numCols++] = c;
    }
    rhs[k] = inv * rhs[k];

    int numRows = 0;
    for (int r = 1; r <= n; ++r) {
      const float fr = mat[k][r];
      if (r != k && fr != 0) {
        rows[numRows] = r;
        f[numRows] = fr;
        ++numRows;
      }
    }
    for (int ci = 0; ci < numCols; ++ci) {
      auto& col = mat[cols[ci]];
      const double pivotEntry = col[k];
      for (int ri = 0; ri < numRows; ++ri) {
        float& e = col[rows[ri]];
        e = static_cast<float>(static_cast<double>(e) - pivotEntry * f[ri]);
      }
    }
    const double rk = rhs[k];
    for (int ri = 0; ri < numRows; ++ri) rhs[rows[ri]] = rhs[rows[ri]] - rk * f[ri];
  }
  return 0;
}

void SolveLinear(const Network& net, ReferenceSystem& sys) {
  sys.Singular = SolveLinear(sys.Mat, sys.Rhs, net.Comp.NumUnknown);
}

void AssembleEquations(Network& net, ReferenceSystem& sys) {
  const int n = net.Comp.NumUnknown;
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= n; ++r) sys.Mat[c][r] = 0;
  }
  NodeItemWalk walk(net.Comp);
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    double b = net.Node[i].NetFlow;
    net.Sol.FlowErr[i] = -net.Node[i].NetFlow;
    for (const NodeItem item : walk.Next(i)) {
      const int o = item.other, e = item.equip, kind = item.kind;
      const double g = net.Item[e].LinCoef;
      const double p0 = net.Equip[e].D1;
      s = s - g;
      // Items in parallel between the same two nodes add their coefficients.
      if (!OtherEndFixed(kind)) sys.Mat[o][i] = static_cast<float>(sys.Mat[o][i] + g);
      b = AddKnownFlow(b, kind, g, p0, net.Sol.NodePress[o]);
    }
    sys.Mat[i][i] = static_cast<float>(s);
    sys.Rhs[i] = b;
  }
}

}  // namespace kalvo
