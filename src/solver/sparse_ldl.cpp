#include "solver/sparse_ldl.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <metis.h>

#include "core/interrupt.h"

namespace kalvo {

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }

// From this many rows a nested dissection order may be tried beside the
// approximate minimum degree one, and kept when its factor is less work.
constexpr int kNestedDissectionRows = 20000;
// From this many rows the factor is computed by supernodes where its
// columns are long enough for dense blocks to pay (see DenseEnough): on a
// square mesh they tie with row by row at about 900 rows and take 0.8 of
// its time at 2,500, 0.66 at 4,900 and 0.5 at 10,000.
constexpr int kSupernodalRows = 2000;

// The size of the factor L of an order: its entries below the diagonal,
// and the work of computing it (the sum over its columns of the square of
// each column's entries: the multiply-adds of a left-looking factorization,
// to a constant).
// With them the elimination tree (parent, -1 at a root) and the entries of
// each column, by position.
struct FactorSize {
  long long entries = 0;
  double work = 0;
  std::vector<int> parent, column;
};

// The factor of the order node (position to row) and pos (row to position),
// its columns counted along the elimination tree.
FactorSize FactorOf(int n, const std::vector<int>& start, const std::vector<int>& adj, const std::vector<int>& node,
                    const std::vector<int>& pos) {
  FactorSize size;
  std::vector<int> flag(U(n), -1);
  std::vector<int>& parent = size.parent;
  std::vector<int>& column = size.column;
  parent.assign(U(n), -1);
  column.assign(U(n), 0);
  for (int k = 0; k < n; ++k) {
    flag[U(k)] = k;
    const int r = node[U(k)];
    for (int x = start[U(r)]; x < start[U(r) + 1]; ++x) {
      for (int i = pos[U(adj[U(x)])]; i < k && flag[U(i)] != k; i = parent[U(i)]) {
        if (parent[U(i)] == -1) parent[U(i)] = k;
        ++column[U(i)];
        flag[U(i)] = k;
      }
    }
  }
  for (const int c : column) {
    size.entries += c;
    size.work += static_cast<double>(c) * c;
  }
  return size;
}

// METIS, loaded by the first order that tries it and kept for the life of
// the process: most commands order no large mesh, and none should pay for
// loading it at its start. Null members when it cannot be loaded.
struct Metis {
  decltype(&METIS_SetDefaultOptions) setDefaultOptions = nullptr;
  decltype(&METIS_NodeND) nodeNd = nullptr;
};

const Metis& LoadedMetis() {
  static const Metis metis = [] {
    Metis m;
    void* handle = ::dlopen(KALVO_METIS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return m;
    m.setDefaultOptions = reinterpret_cast<decltype(m.setDefaultOptions)>(::dlsym(handle, "METIS_SetDefaultOptions"));
    m.nodeNd = reinterpret_cast<decltype(m.nodeNd)>(::dlsym(handle, "METIS_NodeND"));
    if (m.setDefaultOptions == nullptr || m.nodeNd == nullptr) m = {};
    return m;
  }();
  return metis;
}

// METIS's nested dissection of the pattern, its seed fixed so that every run
// gives the same order; false when it fails or METIS cannot be loaded.
bool NestedDissection(int n, const std::vector<int>& start, const std::vector<int>& adj, std::vector<int>& node,
                      std::vector<int>& pos) {
  std::vector<idx_t> xadj(U(n) + 1, 0), adjncy;
  adjncy.reserve(adj.size());
  for (int r = 0; r < n; ++r) {
    const std::size_t first = adjncy.size();
    for (int x = start[U(r)]; x < start[U(r) + 1]; ++x) {
      if (adj[U(x)] != r) adjncy.push_back(adj[U(x)]);
    }
    std::sort(adjncy.begin() + static_cast<std::ptrdiff_t>(first), adjncy.end());
    adjncy.erase(std::unique(adjncy.begin() + static_cast<std::ptrdiff_t>(first), adjncy.end()), adjncy.end());
    xadj[U(r) + 1] = static_cast<idx_t>(adjncy.size());
  }
  const Metis& metis = LoadedMetis();
  if (metis.nodeNd == nullptr) return false;
  idx_t options[METIS_NOPTIONS];
  metis.setDefaultOptions(options);
  options[METIS_OPTION_SEED] = 1;
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t nv = n;
  std::vector<idx_t> perm(U(n)), iperm(U(n));
  // METIS catches SIGTERM while it works and jumps out of the ordering on
  // it, which would lose the signal: the ending signals wait for its end.
  int ordered = 0;
  {
    const SignalsKeptFromLibrary kept;
    ordered = metis.nodeNd(&nv, xadj.data(), adjncy.data(), nullptr, options, perm.data(), iperm.data());
  }
  if (ordered != METIS_OK) return false;
  node.assign(perm.begin(), perm.end());
  pos.assign(iperm.begin(), iperm.end());
  return true;
}
}  // namespace

// The factorizations of a run (about ten) with a mesh's dissection saving about
// 0.4 of minimum degree's work (0.38 to 0.43 on grids of 40,000 to 250,000
// nodes), against the dissection's own time, about as much as 27,000 units
// of factor work per coupling (0.9 us a coupling, against 3E10 units a
// second in the supernodal factor). A grid first gains from about 300,000
// nodes; a tree or a network of few loops never does (its elimination makes
// next to no fill). A rule on the pattern alone, so that every machine
// takes the same order.
bool NestedDissectionMayPay(double minimumDegreeWork, long long couplings) {
  constexpr double kFactorizations = 10, kSavedShare = 0.4, kWorkPerCoupling = 27000;
  return kFactorizations * kSavedShare * minimumDegreeWork > kWorkPerCoupling * static_cast<double>(couplings);
}

void SparseLdl::Analyze(int n, const std::vector<int>& start, const std::vector<int>& adj, LdlMethod method,
                        LdlOrder order) {
  n_ = n;
  // The order: approximate minimum degree on the pattern, given to the
  // ordering as compressed columns built straight from the adjacency (each
  // column sorted, repeats dropped, the diagonal included), which holds far
  // less than a list of triplets would while it is assembled.
  std::vector<int> outer(U(n) + 1, 0), inner;
  inner.reserve(adj.size() + U(n));
  for (int r = 0; r < n; ++r) {
    const std::size_t first = inner.size();
    inner.push_back(r);
    for (int x = start[U(r)]; x < start[U(r) + 1]; ++x) inner.push_back(adj[U(x)]);
    std::sort(inner.begin() + static_cast<std::ptrdiff_t>(first), inner.end());
    inner.erase(std::unique(inner.begin() + static_cast<std::ptrdiff_t>(first), inner.end()), inner.end());
    outer[U(r) + 1] = static_cast<int>(inner.size());
  }
  Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
  {
    // The ordering reads the structure only: one-byte values keep its copies
    // of the pattern small.
    Eigen::SparseMatrix<signed char, Eigen::ColMajor, int> pattern(n, n);
    pattern.resizeNonZeros(static_cast<Eigen::Index>(inner.size()));
    std::copy(outer.begin(), outer.end(), pattern.outerIndexPtr());
    std::copy(inner.begin(), inner.end(), pattern.innerIndexPtr());
    std::fill(pattern.valuePtr(), pattern.valuePtr() + inner.size(), static_cast<signed char>(1));
    outer = {};
    inner = {};
    Eigen::AMDOrdering<int> amd;
    amd(pattern, perm);
  }
  // perm maps an ordered position to its row.
  pos_.assign(U(n), 0);
  node_.assign(U(n), 0);
  for (int k = 0; k < n; ++k) {
    const int r = perm.indices()[k];
    node_[U(k)] = r;
    pos_[U(r)] = k;
  }
  bool counted = false;
  if (n >= kNestedDissectionRows || order == LdlOrder::kTryDissection) {
    // Each coupling is listed from both ends: adj.size() / 2 entries below
    // the diagonal (parallel items count more than once, which only raises
    // the bar).
    FactorSize kept = FactorOf(n, start, adj, node_, pos_);
    const long long below = static_cast<long long>(adj.size()) / 2;
    std::vector<int> node, pos;
    const bool tried = order == LdlOrder::kTryDissection || NestedDissectionMayPay(kept.work, below);
    if (tried && NestedDissection(n, start, adj, node, pos)) {
      FactorSize dissected = FactorOf(n, start, adj, node, pos);
      if (dissected.work < kept.work) {
        node_.swap(node);
        pos_.swap(pos);
        kept = std::move(dissected);
      }
    }
    // The kept order's tree and counts are those TreeAndCounts would find.
    parent_ = std::move(kept.parent);
    lnz_ = std::move(kept.column);
    entries_ = kept.entries;
    counted = true;
  }

  OrderedUpperTriangle(start, adj);
  if (counted) {
    flag_.assign(U(n), 0);
  } else {
    TreeAndCounts();
  }
  supernodal_ = method == LdlMethod::kSupernodal ||
                (method == LdlMethod::kChosen && n >= kSupernodalRows && DenseEnough());
  if (!supernodal_) {
    super_ = SupernodalLdl{};
    AnalyzeRowByRow();
    return;
  }
  // Supernodes need the columns of each one together: the order becomes a
  // postorder of its elimination tree (the same factor, renumbered).
  PostorderTree();
  OrderedUpperTriangle(start, adj);
  super_.Analyze(n, ap_, ai_, parent_, lnz_);
  parent_ = {};
  lnz_ = {};
  flag_ = {};
  pattern_ = {};
  lp_ = {};
  li_ = {};
  lx_ = {};
  d_ = {};
  rowStart_ = {};
  rowCol_ = {};
  rowAt_ = {};
  y_.assign(U(n), 0.0);
}

void SparseLdl::OrderedUpperTriangle(const std::vector<int>& start, const std::vector<int>& adj) {
  const int n = n_;
  // The upper triangle by column in the ordered numbering, rows ascending,
  // the diagonal last in each column.
  std::vector<int> count(U(n) + 1, 0);
  for (int r = 0; r < n; ++r) {
    for (int x = start[U(r)]; x < start[U(r) + 1]; ++x) {
      const int a = pos_[U(r)], b = pos_[U(adj[U(x)])];
      if (a < b) ++count[U(b)];
      else if (b < a) ++count[U(a)];
    }
  }
  ap_.assign(U(n) + 1, 0);
  for (int k = 0; k < n; ++k) ap_[U(k) + 1] = ap_[U(k)] + count[U(k)] + 1;
  ai_.assign(U(ap_[U(n)]), 0);
  std::vector<int> fill(ap_.begin(), ap_.end() - 1);
  for (int r = 0; r < n; ++r) {
    for (int x = start[U(r)]; x < start[U(r) + 1]; ++x) {
      const int a = pos_[U(r)], b = pos_[U(adj[U(x)])];
      if (a < b) ai_[U(fill[U(b)]++)] = a;
      else if (b < a) ai_[U(fill[U(a)]++)] = b;
    }
  }
  // Sorted and without repeats (each coupling is listed from both rows).
  std::vector<int> ap(U(n) + 1, 0);
  int e = 0;
  for (int k = 0; k < n; ++k) {
    auto first = ai_.begin() + ap_[U(k)], last = ai_.begin() + fill[U(k)];
    std::sort(first, last);
    last = std::unique(first, last);
    ap[U(k)] = e;
    for (auto it = first; it != last; ++it) ai_[U(e++)] = *it;
    ai_[U(e++)] = k;
  }
  ap[U(n)] = e;
  ai_.resize(U(e));
  ai_.shrink_to_fit();
  ap_.swap(ap);
  diag_.assign(U(n), 0);
  for (int k = 0; k < n; ++k) diag_[U(k)] = ap_[U(k) + 1] - 1;
  ax_.assign(U(e), 0.0);
}

void SparseLdl::TreeAndCounts() {
  const int n = n_;
  // The elimination tree and the column counts of L.
  parent_.assign(U(n), -1);
  lnz_.assign(U(n), 0);
  flag_.assign(U(n), 0);
  for (int k = 0; k < n; ++k) {
    parent_[U(k)] = -1;
    flag_[U(k)] = k;
    for (int p = ap_[U(k)]; p < ap_[U(k) + 1]; ++p) {
      for (int i = ai_[U(p)]; i < k && flag_[U(i)] != k; i = parent_[U(i)]) {
        if (parent_[U(i)] == -1) parent_[U(i)] = k;
        ++lnz_[U(i)];
        flag_[U(i)] = k;
      }
    }
  }
  entries_ = 0;
  for (int k = 0; k < n; ++k) entries_ += lnz_[U(k)];
}

bool SparseLdl::DenseEnough() const {
  // The mean column length of the factor weighted by each column's work
  // (its length squared): about 2 on trees, where row by row is three times
  // faster, and 50 to 130 on meshes and mixes, where supernodes are.
  double work = 0;
  for (int k = 0; k < n_; ++k) work += static_cast<double>(lnz_[U(k)]) * lnz_[U(k)];
  return entries_ > 0 && work >= 16.0 * static_cast<double>(entries_);
}

void SparseLdl::PostorderTree() {
  const int n = n_;
  // Children ascending, each subtree numbered before its root.
  std::vector<int> head(U(n), -1), next(U(n), -1), stack, post;
  stack.reserve(U(n));
  post.reserve(U(n));
  for (int j = n - 1; j >= 0; --j) {
    const int p = parent_[U(j)];
    if (p != -1) {
      next[U(j)] = head[U(p)];
      head[U(p)] = j;
    }
  }
  for (int root = 0; root < n; ++root) {
    if (parent_[U(root)] != -1) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const int p = stack.back();
      const int c = head[U(p)];
      if (c == -1) {
        stack.pop_back();
        post.push_back(p);
      } else {
        head[U(p)] = next[U(c)];
        stack.push_back(c);
      }
    }
  }
  std::vector<int> node(U(n));
  for (int k = 0; k < n; ++k) node[U(k)] = node_[U(post[U(k)])];
  node_.swap(node);
  for (int k = 0; k < n; ++k) pos_[U(node_[U(k)])] = k;
  // The renumbered factor has the same tree and column counts, each column
  // under its new number: they are carried over instead of counted again.
  std::vector<int> renumbered(U(n)), parent(U(n)), counts(U(n));
  for (int k = 0; k < n; ++k) renumbered[U(post[U(k)])] = k;
  for (int k = 0; k < n; ++k) {
    const int old = post[U(k)];
    parent[U(k)] = parent_[U(old)] == -1 ? -1 : renumbered[U(parent_[U(old)])];
    counts[U(k)] = lnz_[U(old)];
  }
  parent_.swap(parent);
  lnz_.swap(counts);
}

void SparseLdl::AnalyzeRowByRow() {
  const int n = n_;
  lp_.assign(U(n) + 1, 0);
  for (int k = 0; k < n; ++k) lp_[U(k) + 1] = lp_[U(k)] + lnz_[U(k)];
  li_.assign(U(lp_[U(n)]), 0);
  lx_.assign(U(lp_[U(n)]), 0.0);
  d_.assign(U(n), 0.0);
  y_.assign(U(n), 0.0);
  pattern_.assign(U(n), 0);

  // Each row's pattern by the elimination tree, once, with the place of
  // every entry in L: the factorizations then only compute.
  rowStart_.assign(U(n) + 1, 0);
  rowCol_.assign(U(lp_[U(n)]), 0);
  rowAt_.assign(U(lp_[U(n)]), 0);
  std::vector<int> filled(U(n), 0);
  int at = 0;
  for (int k = 0; k < n; ++k) {
    rowStart_[U(k)] = at;
    int top = n;
    flag_[U(k)] = -1 - k;
    for (int p = ap_[U(k)]; p < ap_[U(k) + 1]; ++p) {
      int i = ai_[U(p)];
      int len = 0;
      for (; i != k && flag_[U(i)] != -1 - k; i = parent_[U(i)]) {
        pattern_[U(len++)] = i;
        flag_[U(i)] = -1 - k;
      }
      while (len > 0) pattern_[U(--top)] = pattern_[U(--len)];
    }
    for (; top < n; ++top) {
      const int i = pattern_[U(top)];
      rowCol_[U(at)] = i;
      rowAt_[U(at)] = lp_[U(i)] + filled[U(i)]++;
      ++at;
    }
  }
  rowStart_[U(n)] = at;
  // The rows of L by column are known now too.
  for (int k = 0; k < n; ++k) {
    for (int x = rowStart_[U(k)]; x < rowStart_[U(k) + 1]; ++x) li_[U(rowAt_[U(x)])] = k;
  }
}

int SparseLdl::OffDiagonalSlot(int r, int c) const {
  int a = pos_[U(r)], b = pos_[U(c)];
  if (a == b) return -1;
  if (a > b) std::swap(a, b);
  const auto first = ai_.begin() + ap_[U(b)], last = ai_.begin() + ap_[U(b) + 1] - 1;
  const auto it = std::lower_bound(first, last, a);
  return it != last && *it == a ? static_cast<int>(it - ai_.begin()) : -1;
}

bool SparseLdl::Factor() {
  if (supernodal_) return super_.Factor(ax_);
  // Up-looking: row k of L from the rows above it, over the pattern found
  // by Analyze. Each row leaves the work vector as it found it: zero.
  std::fill(y_.begin(), y_.end(), 0.0);
  for (int k = 0; k < n_; ++k) {
    for (int p = ap_[U(k)]; p < ap_[U(k) + 1]; ++p) y_[U(ai_[U(p)])] += ax_[U(p)];
    double dk = y_[U(k)];
    y_[U(k)] = 0;
    for (int x = rowStart_[U(k)]; x < rowStart_[U(k) + 1]; ++x) {
      const int i = rowCol_[U(x)];
      const double yi = y_[U(i)];
      y_[U(i)] = 0;
      const int p2 = rowAt_[U(x)];
      for (int p = lp_[U(i)]; p < p2; ++p) y_[U(li_[U(p)])] -= lx_[U(p)] * yi;
      const double lki = yi / d_[U(i)];
      dk -= lki * yi;
      lx_[U(p2)] = lki;
    }
    if (!(dk < 0)) return false;
    d_[U(k)] = dk;
  }
  return true;
}

void SparseLdl::Solve(double* b) {
  for (int k = 0; k < n_; ++k) y_[U(k)] = b[node_[U(k)]];
  if (supernodal_) {
    super_.Solve(y_.data());
  } else {
    for (int j = 0; j < n_; ++j) {
      const double yj = y_[U(j)];
      for (int p = lp_[U(j)]; p < lp_[U(j) + 1]; ++p) y_[U(li_[U(p)])] -= lx_[U(p)] * yj;
    }
    for (int j = 0; j < n_; ++j) y_[U(j)] /= d_[U(j)];
    for (int j = n_ - 1; j >= 0; --j) {
      double v = y_[U(j)];
      for (int p = lp_[U(j)]; p < lp_[U(j) + 1]; ++p) v -= lx_[U(p)] * y_[U(li_[U(p)])];
      y_[U(j)] = v;
    }
  }
  for (int k = 0; k < n_; ++k) b[node_[U(k)]] = y_[U(k)];
}

}  // namespace kalvo
