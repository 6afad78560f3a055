#include "solver/supernodal_ldl.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstdint>

namespace kalvo {

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The widest supernode: a wider run of columns is cut into blocks of this
// many, so that a block being factored stays in the cache.
constexpr int kMaxColumns = 64;
// The block product works on four columns of its result at a time.
constexpr int kJ = 4;
int RoundUp(int m) { return (m + kJ - 1) / kJ * kJ; }
// A supernode's own block is factored this many columns at a time.
constexpr int kPanel = 8;

// T, the right-hand factor of a block product, packed four columns at a
// time: T(k, j) = D(k) L(p + j, k) for the w columns k of block l (nrow
// rows, column k's pivot in row d0 + k) and its m1 rows from p, zero past
// m1.
void PackRight(const double* l, int nrow, int w, int d0, int p, int m1, double* t) {
  for (int jb = 0; jb < m1; jb += kJ) {
    double* tb = t + U(jb) * U(w);
    for (int k = 0; k < w; ++k) {
      const double* lk = l + U(k) * U(nrow);
      const double dk = lk[d0 + k];
      for (int jj = 0; jj < kJ; ++jj) tb[U(k) * kJ + U(jj)] = jb + jj < m1 ? dk * lk[p + jb + jj] : 0.0;
    }
  }
}

// Where the processor family has wider vector units than its baseline, the
// block product is compiled for them as well (see BlockProduct).
#if defined(__x86_64__) && defined(__GNUC__)
#define KALVO_WIDER_VECTORS 1
#else
#define KALVO_WIDER_VECTORS 0
#endif

// Entries (i, j0..j0+3) of C for the R rows i0.. (see BlockProduct).
template <int R>
__attribute__((always_inline)) inline void BlockOfProduct(int i0, int j0, int m2, int w, const double* a, int ld,
                                                          const double* t, double* c) {
  const double* tb = t + U(j0) * U(w);
  double acc[kJ][R] = {};
  for (int k = 0; k < w; ++k) {
    const double* ak = a + U(k) * U(ld) + U(i0);
    const double* tk = tb + U(k) * kJ;
    for (int jj = 0; jj < kJ; ++jj) {
      for (int ii = 0; ii < R; ++ii) acc[jj][ii] += ak[ii] * tk[jj];
    }
  }
  for (int jj = 0; jj < kJ; ++jj) {
    for (int ii = 0; ii < R; ++ii) c[U(j0 + jj) * U(m2) + U(i0 + ii)] = acc[jj][ii];
  }
}

// C(i, j) = sum over k of A(i, k) T(k, j), k ascending, for the m1 columns
// j (rounded up to a multiple of four) and the m2 rows i >= j (and some
// above, which are not needed). A is m2 rows of a block with leading
// dimension ld and w columns; C has m2 rows. The rows are taken eight at a
// time, each eight against all the columns, so that they stay in the
// nearest cache. Each entry is one sum in a fixed order, the same whichever
// loop computes it; the loops over entries are independent, so vectorizing
// them changes no bits. The function is also compiled for wider vector
// units, used where the processor has them: the same operations on each
// entry, more entries at a time (there is no fused multiply-add:
// contraction is off).
__attribute__((always_inline)) inline void BlockProductOf(int m2, int m1, int w, const double* a, int ld,
                                                          const double* t, double* c) {
  int i = 0;
  for (; i + 8 <= m2; i += 8) {
    for (int jb = 0; jb < std::min(m1, i + 8); jb += kJ) BlockOfProduct<8>(i, jb, m2, w, a, ld, t, c);
  }
  for (; i + 4 <= m2; i += 4) {
    for (int jb = 0; jb < std::min(m1, i + 4); jb += kJ) BlockOfProduct<4>(i, jb, m2, w, a, ld, t, c);
  }
  for (; i < m2; ++i) {
    for (int jb = 0; jb < std::min(m1, i + 1); jb += kJ) BlockOfProduct<1>(i, jb, m2, w, a, ld, t, c);
  }
}

void BaselineBlockProduct(int m2, int m1, int w, const double* a, int ld, const double* t, double* c) {
  BlockProductOf(m2, m1, w, a, ld, t, c);
}

#if KALVO_WIDER_VECTORS
__attribute__((target("avx2"))) void WideBlockProduct(int m2, int m1, int w, const double* a, int ld,
                                                      const double* t, double* c) {
  BlockProductOf(m2, m1, w, a, ld, t, c);
}

// True when the processor and the system run AVX2: the processor says so
// and the system saves the vector registers (XCR0 holds the SSE and AVX
// states). Asked by the first supernodal factorization, not at the
// program's start, where the processor's answers cost as much as a small
// network's whole solve on a virtual machine.
bool RunsAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}
#endif

// The block product for this processor, chosen once.
void BlockProduct(int m2, int m1, int w, const double* a, int ld, const double* t, double* c) {
#if KALVO_WIDER_VECTORS
  static const auto product = RunsAvx2() ? WideBlockProduct : BaselineBlockProduct;
  product(m2, m1, w, a, ld, t, c);
#else
  BaselineBlockProduct(m2, m1, w, a, ld, t, c);
#endif
}
}  // namespace

namespace {

// The lower triangle of a system given as its upper triangle by column
// (ap, ai), by column: column j's rows lrow[lp[j]..lp[j+1]) with the value
// slot of each.
struct LowerTriangle {
  std::vector<int> lp, lrow, lslot;
};

LowerTriangle LowerByColumn(int n, const std::vector<int>& ap, const std::vector<int>& ai) {
  LowerTriangle t;
  t.lp.assign(U(n) + 1, 0);
  for (int k = 0; k < n; ++k) {
    for (int p = ap[U(k)]; p < ap[U(k) + 1]; ++p) ++t.lp[U(ai[U(p)]) + 1];
  }
  for (int k = 0; k < n; ++k) t.lp[U(k) + 1] += t.lp[U(k)];
  t.lrow.resize(U(t.lp[U(n)]));
  t.lslot.resize(U(t.lp[U(n)]));
  std::vector<int> fill(t.lp.begin(), t.lp.end() - 1);
  for (int k = 0; k < n; ++k) {
    for (int p = ap[U(k)]; p < ap[U(k) + 1]; ++p) {
      const int at = fill[U(ai[U(p)])]++;
      t.lrow[U(at)] = k;
      t.lslot[U(at)] = p;
    }
  }
  return t;
}

}  // namespace

void SupernodalLdl::Analyze(int n, const std::vector<int>& ap, const std::vector<int>& ai,
                            const std::vector<int>& parent, const std::vector<int>& counts) {
  n_ = n;
  FindSupernodes(parent, counts);
  const LowerTriangle lower = LowerByColumn(n, ap, ai);
  FormSupernodeRows(lower.lp, lower.lrow, counts);
  SizeBlocks();
  // Where each value slot of the system goes in the blocks, supernode by
  // supernode: Factor sets up each block just before it works on it.
  const std::size_t slots = ap.empty() ? 0 : U(ap[U(n)]);
  slotOf_.assign(slots, 0);
  slotAt_.assign(slots, 0);
  slotFrom_.assign(U(ns_) + 1, 0);
  std::size_t q = 0;
  for (int s = 0; s < ns_; ++s) {
    slotFrom_[U(s)] = q;
    const int f = super_[U(s)], nrow = RowsOf(s);
    for (int r = 0; r < nrow; ++r) map_[U(srow_[U(spi_[U(s)] + r)])] = r;
    for (int j = f; j < super_[U(s) + 1]; ++j) {
      for (int x = lower.lp[U(j)]; x < lower.lp[U(j) + 1]; ++x, ++q) {
        slotOf_[q] = lower.lslot[U(x)];
        slotAt_[q] = static_cast<std::uint32_t>(U(j - f) * U(nrow) + U(map_[U(lower.lrow[U(x)])]));
      }
    }
  }
  slotFrom_[U(ns_)] = q;
}

void SupernodalLdl::FindSupernodes(const std::vector<int>& parent, const std::vector<int>& counts) {
  const int n = n_;
  // Column j joins column j-1's supernode when it is j-1's parent and their
  // patterns below j agree (then one count is the other's plus one).
  std::vector<int> first(1, 0);
  for (int j = 1; j < n; ++j) {
    if (!(parent[U(j) - 1] == j && counts[U(j) - 1] == counts[U(j)] + 1)) first.push_back(j);
  }
  const int nf = n > 0 ? static_cast<int>(first.size()) : 0;
  first.push_back(n);
  // Small supernodes are merged into their parent where it follows them
  // directly, at the price of some zeros in the blocks: fewer, larger block
  // products. From the last to the first, so that a parent has taken in its
  // own parent already. cols, rows: each (merged) block's shape; zeros:
  // the zeros it holds.
  std::vector<int> cols(U(nf)), rowsOf(U(nf)), up(U(nf), -1);
  std::vector<long long> zeros(U(nf), 0);
  std::vector<char> joinsNext(U(nf), 0);
  std::vector<int> fundamentalOf(U(n));
  for (int f = 0; f < nf; ++f) {
    for (int j = first[U(f)]; j < first[U(f) + 1]; ++j) fundamentalOf[U(j)] = f;
  }
  for (int f = 0; f < nf; ++f) {
    const int last = first[U(f) + 1] - 1;
    cols[U(f)] = first[U(f) + 1] - first[U(f)];
    rowsOf[U(f)] = cols[U(f)] + counts[U(last)];
    up[U(f)] = parent[U(last)] == -1 ? -1 : fundamentalOf[U(parent[U(last)])];
  }
  for (int f = nf - 2; f >= 0; --f) {
    if (up[U(f)] != f + 1) continue;
    const long long c0 = cols[U(f)], r0 = rowsOf[U(f)], c1 = cols[U(f) + 1], r1 = rowsOf[U(f) + 1];
    const long long c = c0 + c1, r = c0 + r1;
    const long long z = zeros[U(f)] + zeros[U(f) + 1] + c0 * (c0 + r1 - r0);
    const double share = static_cast<double>(z) / static_cast<double>(c * r - c * (c - 1) / 2);
    if (c <= 4 || (c <= 16 && share < 0.8) || (c <= 48 && share < 0.1) || share < 0.05) {
      joinsNext[U(f)] = 1;
      cols[U(f)] = static_cast<int>(c);
      rowsOf[U(f)] = static_cast<int>(r);
      zeros[U(f)] = z;
    }
  }
  // The supernodes: the merged runs, cut into blocks of at most kMaxColumns.
  super_.assign(1, 0);
  for (int f = 0; f < nf; ++f) {
    if (f > 0 && joinsNext[U(f) - 1]) continue;
    int g = f;
    while (joinsNext[U(g)]) ++g;
    const int end = first[U(g) + 1];
    for (int j = first[U(f)] + kMaxColumns; j < end; j += kMaxColumns) super_.push_back(j);
    super_.push_back(end);
  }
  if (n == 0) super_.assign(1, 0);
  ns_ = static_cast<int>(super_.size()) - 1;
  superOf_.assign(U(n), 0);
  for (int s = 0; s < ns_; ++s) {
    for (int j = super_[U(s)]; j < super_[U(s) + 1]; ++j) superOf_[U(j)] = s;
  }
}

void SupernodalLdl::FormSupernodeRows(const std::vector<int>& lp, const std::vector<int>& lrow,
                                      const std::vector<int>& counts) {
  const int n = n_;
  // Each supernode's rows: its columns, then the rows below them of the
  // system's columns and of its children in the tree of supernodes.
  std::vector<int> mark(U(n), -1), childHead(U(ns_), -1), childNext(U(ns_), -1);
  spi_.assign(U(ns_) + 1, 0);
  srow_.clear();
  long long rows = 0;
  for (int s = 0; s < ns_; ++s) rows += ColumnsOf(s) + counts[U(super_[U(s) + 1]) - 1];
  srow_.reserve(static_cast<std::size_t>(rows));
  for (int s = 0; s < ns_; ++s) {
    const int f = super_[U(s)], l = super_[U(s) + 1];
    spi_[U(s)] = static_cast<int>(srow_.size());
    for (int j = f; j < l; ++j) {
      srow_.push_back(j);
      mark[U(j)] = s;
    }
    auto add = [&](int r) {
      if (mark[U(r)] != s) {
        mark[U(r)] = s;
        srow_.push_back(r);
      }
    };
    for (int j = f; j < l; ++j) {
      for (int x = lp[U(j)]; x < lp[U(j) + 1]; ++x) add(lrow[U(x)]);
    }
    for (int c = childHead[U(s)]; c != -1; c = childNext[U(c)]) {
      for (int x = spi_[U(c)] + ColumnsOf(c); x < spi_[U(c) + 1]; ++x) add(srow_[U(x)]);
    }
    std::sort(srow_.begin() + spi_[U(s)] + (l - f), srow_.end());
    spi_[U(s) + 1] = static_cast<int>(srow_.size());
    if (RowsOf(s) > l - f) {
      const int up = superOf_[U(srow_[U(spi_[U(s)] + l - f)])];
      childNext[U(s)] = childHead[U(up)];
      childHead[U(up)] = s;
    }
  }
  spi_[U(ns_)] = static_cast<int>(srow_.size());

}

// Each supernode's place in lx_, the entries below the blocks' diagonals,
// and the work tables sized for the largest block and block product.
void SupernodalLdl::SizeBlocks() {
  spx_.assign(U(ns_) + 1, 0);
  blockEntries_ = 0;
  int maxRows = 0;
  std::size_t cSize = 0, tSize = 0;
  for (int s = 0; s < ns_; ++s) {
    const int ncol = ColumnsOf(s), nrow = RowsOf(s);
    spx_[U(s) + 1] = spx_[U(s)] + U(ncol) * U(nrow);
    blockEntries_ += static_cast<long long>(ncol) * nrow - static_cast<long long>(ncol) * (ncol + 1) / 2;
    maxRows = std::max(maxRows, nrow);
    cSize = std::max(cSize, U(nrow) * U(RoundUp(ncol)));
    tSize = std::max(tSize, U(RoundUp(ncol)) * kPanel);
    // The block products this supernode makes: one for each supernode its
    // rows below its own columns reach.
    const int* srows = srow_.data() + spi_[U(s)];
    for (int p = ncol; p < nrow;) {
      const int last = super_[U(superOf_[U(srows[p])]) + 1];
      int end = p;
      while (end < nrow && srows[end] < last) ++end;
      cSize = std::max(cSize, U(nrow - p) * U(RoundUp(end - p)));
      tSize = std::max(tSize, U(RoundUp(end - p)) * U(ncol));
      p = end;
    }
  }
  lx_.assign(spx_[U(ns_)], 0.0);

  map_.assign(U(n_), 0);
  head_.assign(U(ns_), -1);
  next_.assign(U(ns_), -1);
  at_.assign(U(ns_), 0);
  rel_.assign(U(maxRows), 0);
  w_.assign(U(maxRows), 0.0);
  c_.assign(cSize, 0.0);
  t_.assign(tSize, 0.0);
}

bool SupernodalLdl::Factor(const std::vector<double>& ax) {
  std::fill(head_.begin(), head_.end(), -1);
  for (int s = 0; s < ns_; ++s) {
    const int f = super_[U(s)], l = super_[U(s) + 1], ncol = l - f, nrow = RowsOf(s);
    const int* rows = srow_.data() + spi_[U(s)];
    double* ls = lx_.data() + spx_[U(s)];
    // The block from the system's values, set up just before its updates
    // while it is still in the cache the next steps work in: no block is
    // read or written before its own turn.
    std::fill(ls, lx_.data() + spx_[U(s) + 1], 0.0);
    for (std::size_t q = slotFrom_[U(s)]; q < slotFrom_[U(s) + 1]; ++q) ls[slotAt_[q]] = ax[U(slotOf_[q])];
    for (int r = 0; r < nrow; ++r) map_[U(rows[r])] = r;
    // The updates of the supernodes below whose rows reach these columns,
    // in the order they joined this supernode's list.
    for (int d = head_[U(s)]; d != -1;) {
      const int dNext = next_[U(d)];
      const int dcol = ColumnsOf(d), drow = RowsOf(d);
      const int* drows = srow_.data() + spi_[U(d)];
      const double* ld = lx_.data() + spx_[U(d)];
      const int p = at_[U(d)];
      int end = p;
      while (end < drow && drows[end] < l) ++end;
      const int m1 = end - p, m2 = drow - p;
      PackRight(ld, drow, dcol, 0, p, m1, t_.data());
      BlockProduct(m2, m1, dcol, ld + p, drow, t_.data(), c_.data());
      for (int i = 0; i < m2; ++i) rel_[U(i)] = map_[U(drows[p + i])];
      // The rows map in ascending order; where they are consecutive rows of
      // this supernode too, the subtraction runs over a plain range.
      const bool consecutive = rel_[U(m2) - 1] - rel_[0] == m2 - 1;
      for (int j = 0; j < m1; ++j) {
        double* col = ls + U(drows[p + j] - f) * U(nrow);
        const double* cj = c_.data() + U(j) * U(m2);
        if (consecutive) {
          double* at = col + rel_[0];
          for (int i = j; i < m2; ++i) at[i] -= cj[i];
        } else {
          for (int i = j; i < m2; ++i) col[rel_[U(i)]] -= cj[i];
        }
      }
      at_[U(d)] = end;
      if (end < drow) {
        const int t = superOf_[U(drows[end])];
        next_[U(d)] = head_[U(t)];
        head_[U(t)] = d;
      }
      d = dNext;
    }
    // The supernode's own block, kPanel columns at a time: each column's
    // pivot, its multipliers and its update of the rest of those columns,
    // then their update of the later columns as one block product.
    for (int kb = 0; kb < ncol; kb += kPanel) {
      const int ke = std::min(ncol, kb + kPanel);
      for (int k = kb; k < ke; ++k) {
        double* pk = ls + U(k) * U(nrow);
        const double dk = pk[k];
        if (!(dk < 0)) return false;
        for (int i = k + 1; i < nrow; ++i) {
          w_[U(i)] = pk[i];
          pk[i] = w_[U(i)] / dk;
        }
        for (int j = k + 1; j < ke; ++j) {
          const double t = w_[U(j)];
          double* pj = ls + U(j) * U(nrow);
          for (int i = j; i < nrow; ++i) pj[i] -= pk[i] * t;
        }
      }
      if (ke < ncol) {
        const int m1 = ncol - ke, m2 = nrow - ke;
        const double* lb = ls + U(kb) * U(nrow);
        PackRight(lb, nrow, ke - kb, kb, ke, m1, t_.data());
        BlockProduct(m2, m1, ke - kb, lb + ke, nrow, t_.data(), c_.data());
        for (int j = 0; j < m1; ++j) {
          double* pj = ls + U(ke + j) * U(nrow) + U(ke);
          const double* cj = c_.data() + U(j) * U(m2);
          for (int i = j; i < m2; ++i) pj[i] -= cj[i];
        }
      }
    }
    if (ncol < nrow) {
      at_[U(s)] = ncol;
      const int t = superOf_[U(rows[ncol])];
      next_[U(s)] = head_[U(t)];
      head_[U(t)] = s;
    }
  }
  return true;
}

void SupernodalLdl::Solve(double* y) const {
  for (int s = 0; s < ns_; ++s) {
    const int f = super_[U(s)], ncol = ColumnsOf(s), nrow = RowsOf(s);
    const int* rows = srow_.data() + spi_[U(s)];
    const double* ls = lx_.data() + spx_[U(s)];
    for (int j = 0; j < ncol; ++j) {
      const double yj = y[f + j];
      const double* pj = ls + U(j) * U(nrow);
      for (int i = j + 1; i < nrow; ++i) y[rows[i]] -= pj[i] * yj;
    }
  }
  for (int s = 0; s < ns_; ++s) {
    const int f = super_[U(s)], ncol = ColumnsOf(s), nrow = RowsOf(s);
    const double* ls = lx_.data() + spx_[U(s)];
    for (int j = 0; j < ncol; ++j) y[f + j] /= ls[U(j) * U(nrow) + U(j)];
  }
  for (int s = ns_ - 1; s >= 0; --s) {
    const int f = super_[U(s)], ncol = ColumnsOf(s), nrow = RowsOf(s);
    const int* rows = srow_.data() + spi_[U(s)];
    const double* ls = lx_.data() + spx_[U(s)];
    for (int j = ncol - 1; j >= 0; --j) {
      double v = y[f + j];
      const double* pj = ls + U(j) * U(nrow);
      for (int i = j + 1; i < nrow; ++i) v -= pj[i] * y[rows[i]];
      y[f + j] = v;
    }
  }
}

}  // namespace kalvo
