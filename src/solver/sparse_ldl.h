// A sparse symmetric L D L^T factorization for node systems of any size:
// the fill-reducing order (approximate minimum degree, or nested dissection
// where that gives a smaller factor, on large meshes) and the pattern of
// the factor are found once, and every factorization after that works in
// storage sized then, so it allocates nothing. A small or thinly filled
// system is factored row by row; a large one whose factor has dense parts
// (a mesh) by supernodes (SupernodalLdl), chosen once by Analyze.
#pragma once

#include <vector>

#include "solver/supernodal_ldl.h"

namespace kalvo {

// How the factor is computed: as Analyze chooses, or one way forced (for
// measurements and tests).
enum class LdlMethod { kChosen, kRowByRow, kSupernodal };

// How the order is found: minimum degree, with nested dissection tried
// beside it where NestedDissectionMayPay says (kChosen), or tried whatever
// the size (measurements and tests); either way the order of less factor
// work is kept.
enum class LdlOrder { kChosen, kTryDissection };

// Whether the factorizations of a run could save more time with a nested
// dissection order than the dissection takes, from minimum degree's factor
// work (the sum of the squares of its column counts) and the couplings
// below the diagonal. The pattern alone decides: every machine takes the
// same order.
bool NestedDissectionMayPay(double minimumDegreeWork, long long couplings);

class SparseLdl {
 public:
  // The system's pattern: for row r (0..n-1), the other rows adj[start[r]..
  // start[r+1]) it is coupled to (either order, repeats allowed). Finds the
  // order, the factor's pattern and the way it is computed.
  void Analyze(int n, const std::vector<int>& start, const std::vector<int>& adj,
               LdlMethod method = LdlMethod::kChosen, LdlOrder order = LdlOrder::kChosen);

  int Size() const { return n_; }
  // Where the coefficient of rows r and c (r != c) lives in Values(); -1 when
  // they are not coupled. Where row r's diagonal lives.
  int OffDiagonalSlot(int r, int c) const;
  int DiagonalSlot(int r) const { return diag_[static_cast<std::size_t>(pos_[static_cast<std::size_t>(r)])]; }
  // The matrix by slot, set by the caller before Factor.
  std::vector<double>& Values() { return ax_; }

  // Factors the matrix in Values(). Returns false when a pivot is not
  // negative (the node matrix must be negative definite).
  bool Factor();
  // Solves with the factor: b (by row) becomes the solution.
  void Solve(double* b);

  // Entries of L below the diagonal, fill included.
  long long FactorEntries() const { return entries_; }
  bool Supernodal() const { return supernodal_; }

 private:
  void OrderedUpperTriangle(const std::vector<int>& start, const std::vector<int>& adj);
  void TreeAndCounts();
  bool DenseEnough() const;
  void PostorderTree();
  void AnalyzeRowByRow();

  int n_ = 0;
  bool supernodal_ = false;
  long long entries_ = 0;
  SupernodalLdl super_;
  std::vector<int> pos_, node_;      // row -> ordered position and back
  std::vector<int> ap_, ai_, diag_;  // upper triangle of the ordered matrix by column
  std::vector<double> ax_;
  std::vector<int> parent_, lnz_, flag_, pattern_;  // elimination tree and work
  std::vector<int> lp_, li_;
  // Row k of L found once: the columns i < k where it has an entry, in the
  // order the factorization visits them (rowCol_), and where the entry goes
  // in L (rowAt_), from rowStart_[k].
  std::vector<int> rowStart_, rowCol_, rowAt_;
  std::vector<double> lx_, d_, y_;
};

}  // namespace kalvo
