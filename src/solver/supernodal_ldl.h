// The supernodal L D L^T of a large sparse symmetric system, for the node
// systems whose factor is dense enough in places (meshes) that working on
// dense blocks pays. Columns of L that share their pattern below the
// diagonal are kept together as one dense block (a supernode), rows by
// column; a supernode takes the updates of the supernodes below it in the
// elimination tree one block product at a time, then factors its own block.
// The dense loops run over independent entries only: every entry's sums are
// taken in an order the code fixes, so the factor is the same bits on every
// machine whether or not the compiler vectorizes them. All storage is sized
// by Analyze; Factor and Solve allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvo {

class SupernodalLdl {
 public:
  // The ordered system's upper triangle by column (ap, ai: column k's rows
  // ascending, the diagonal last), its elimination tree (parent, -1 at a
  // root) and the entries of each column of L below the diagonal (counts),
  // with the columns in a postorder of the tree. Value slot p of the system
  // is entry p of ai.
  void Analyze(int n, const std::vector<int>& ap, const std::vector<int>& ai, const std::vector<int>& parent,
               const std::vector<int>& counts);

  // Factors the system whose values by slot are ax. Returns false when a
  // pivot is not negative (the node matrix must be negative definite).
  bool Factor(const std::vector<double>& ax);
  // Solves with the factor in the ordered numbering: y becomes the solution.
  void Solve(double* y) const;

  int Supernodes() const { return ns_; }
  // Entries the blocks hold below their diagonals (the structural zeros of
  // amalgamated blocks included).
  long long BlockEntries() const { return blockEntries_; }

 private:
  // The supernodes from the tree and the counts: runs of columns with one
  // pattern, small ones merged into their parents, cut into blocks.
  void FindSupernodes(const std::vector<int>& parent, const std::vector<int>& counts);
  // Each supernode's rows, from the system's lower triangle by column and
  // the supernodes below it in the tree.
  void FormSupernodeRows(const std::vector<int>& lp, const std::vector<int>& lrow, const std::vector<int>& counts);
  void SizeBlocks();

  int ColumnsOf(int s) const { return super_[static_cast<std::size_t>(s) + 1] - super_[static_cast<std::size_t>(s)]; }
  int RowsOf(int s) const { return spi_[static_cast<std::size_t>(s) + 1] - spi_[static_cast<std::size_t>(s)]; }

  int n_ = 0, ns_ = 0;
  long long blockEntries_ = 0;
  std::vector<int> super_;           // first column of each supernode, and n
  std::vector<int> superOf_;         // column -> its supernode
  std::vector<int> spi_, srow_;      // each supernode's rows (its own columns first), ascending
  std::vector<std::size_t> spx_;     // where each supernode's block starts in lx_
  // The system's value slots by supernode: supernode s's are
  // slotOf_[slotFrom_[s]..slotFrom_[s+1]), each going to slotAt_ in its
  // block (a block of at most kMaxColumns columns holds far fewer than
  // 2^32 entries).
  std::vector<int> slotOf_;
  std::vector<std::uint32_t> slotAt_;
  std::vector<std::size_t> slotFrom_;
  std::vector<double> lx_;           // the blocks, by column: L below, D on the diagonal
  // Work of Factor: the row -> block-row map of the supernode being formed,
  // the lists of supernodes waiting to update each supernode and how far
  // each one has got, the block product and its packed right-hand factor.
  std::vector<int> map_, head_, next_, at_, rel_;
  std::vector<double> c_, t_, w_;
};

}  // namespace kalvo
