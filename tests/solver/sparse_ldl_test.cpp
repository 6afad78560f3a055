// The sparse factorization on meshes large enough for the nested dissection
// order and for supernodes: the system it solves is the one it was given,
// the order kept gives a factor no larger than minimum degree's alone
// would, the row by row and the supernodal factors agree, and a pivot that
// is not negative is refused.
#include "solver/sparse_ldl.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace kalvo {
namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// A side x side mesh, each node coupled to its four neighbours, with a
// second coupling to the node two columns on every seventh row (so that
// the supernodes are not all alike).
struct Mesh {
  explicit Mesh(int side) : n(side * side) {
    start.push_back(0);
    for (int r = 0; r < side; ++r) {
      for (int c = 0; c < side; ++c) {
        for (auto [dr, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          if (r + dr >= 0 && r + dr < side && c + dc >= 0 && c + dc < side) adj.push_back((r + dr) * side + c + dc);
        }
        if (r % 7 == 3 && c + 2 < side) adj.push_back(r * side + c + 2);
        if (r % 7 == 3 && c >= 2) adj.push_back(r * side + c - 2);
        start.push_back(static_cast<int>(adj.size()));
      }
    }
  }
  // A negative definite node matrix, -(sum of its couplings + a little) on
  // the diagonal, couplings between 0.2 and 1 off it, and b = A x for a
  // known x.
  void Fill(SparseLdl& ldl, std::vector<double>& x, std::vector<double>& b) const {
    x.assign(U(n), 0.0);
    b.assign(U(n), 0.0);
    for (int i = 0; i < n; ++i) x[U(i)] = std::sin(0.37 * i) + 0.1 * (i % 13);
    auto& v = ldl.Values();
    auto coupling = [](int r, int c) { return 1.0 / (1 + (r + c) % 5); };
    for (int r = 0; r < n; ++r) {
      double diag = -0.01 * (1 + r % 3);
      for (int k = start[U(r)]; k < start[U(r) + 1]; ++k) {
        const int c = adj[U(k)];
        v[U(ldl.OffDiagonalSlot(r, c))] = coupling(r, c);
        b[U(r)] += coupling(r, c) * x[U(c)];
        diag -= coupling(r, c);
      }
      v[U(ldl.DiagonalSlot(r))] = diag;
      b[U(r)] += diag * x[U(r)];
    }
  }
  int n;
  std::vector<int> start, adj;
};

double WorstError(const std::vector<double>& got, const std::vector<double>& want) {
  double worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
  return worst;
}

TEST(SparseLdl, SolvesALargeMeshInItsChosenOrder) {
  const int side = 150, n = side * side;  // above the rows where nested dissection may be tried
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
  // Minimum degree alone leaves 546,416 entries below the diagonal of this
  // mesh's factor, the nested dissection order about 475,000; at this size
  // the dissection takes longer than it saves and is not tried.
  const struct {
    LdlOrder order;
    long long lowest, highest;
  } orders[] = {{LdlOrder::kChosen, 546416, 546416}, {LdlOrder::kTryDissection, 0, 520000}};
  for (const auto& o : orders) {
    SparseLdl ldl;
    ldl.Analyze(n, start, adj, LdlMethod::kChosen, o.order);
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
    EXPECT_GE(ldl.FactorEntries(), o.lowest);
    EXPECT_LE(ldl.FactorEntries(), o.highest);
  }
}

TEST(SparseLdl, NestedDissectionIsTriedWhereItMayPayInTime) {
  // Minimum degree's factor work and the couplings of generated networks:
  // grids gain from about 300,000 nodes, trees and the mix never at these sizes.
  const struct {
    const char* network;
    double work;
    long long couplings;
    bool tried;
  } cases[] = {
      {"grid 40,000", 1.13e8, 79200, false},
      {"grid 90,000", 4.65e8, 178500, false},
      {"grid 250,000", 2.29e9, 496500, false},
      {"mix 90,000", 1.27e8, 144265, false},
      {"a mesh of twice grid 250,000's work per coupling", 4.58e9, 496500, true},
      {"no couplings", 0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NestedDissectionMayPay(c.work, c.couplings), c.tried) << c.network;
}

TEST(SparseLdl, SupernodesAndRowsAgreeAndAreRepeatable) {
  const Mesh mesh(160);
  SparseLdl rows, super;
  rows.Analyze(mesh.n, mesh.start, mesh.adj, LdlMethod::kRowByRow);
  super.Analyze(mesh.n, mesh.start, mesh.adj, LdlMethod::kSupernodal);
  ASSERT_FALSE(rows.Supernodal());
  ASSERT_TRUE(super.Supernodal());
  // The same order and fill either way.
  EXPECT_EQ(rows.FactorEntries(), super.FactorEntries());
  std::vector<double> x, b1, b2;
  mesh.Fill(rows, x, b1);
  mesh.Fill(super, x, b2);
  const std::vector<double> b = b2;
  ASSERT_TRUE(rows.Factor());
  ASSERT_TRUE(super.Factor());
  rows.Solve(b1.data());
  super.Solve(b2.data());
  EXPECT_LT(WorstError(b1, x), 1e-9);
  EXPECT_LT(WorstError(b2, x), 1e-9);
  EXPECT_LT(WorstError(b1, b2), 1e-10);
  // A second factorization of the same values gives the same bits.
  std::vector<double> again = b;
  ASSERT_TRUE(super.Factor());
  super.Solve(again.data());
  for (std::size_t i = 0; i < b2.size(); ++i) ASSERT_EQ(again[i], b2[i]) << i;
}

// On a tree the factor has about as many entries as the tree has pipes and
// its columns are short: row by row is the faster way, and it is kept there
// at any size, while a mesh of the same size goes by supernodes.
TEST(SparseLdl, ChoosesSupernodesForMeshesNotForTrees) {
  const int n = 30000;
  std::vector<int> start(1, 0), adj;
  for (int i = 0; i < n; ++i) {  // node i's parent is (i - 1) / 3
    if (i > 0) adj.push_back((i - 1) / 3);
    for (int c = 3 * i + 1; c <= 3 * i + 3 && c < n; ++c) adj.push_back(c);
    start.push_back(static_cast<int>(adj.size()));
  }
  SparseLdl tree;
  tree.Analyze(n, start, adj);
  EXPECT_FALSE(tree.Supernodal());
  EXPECT_LT(tree.FactorEntries(), 2 * n);
  const Mesh mesh(174);  // 30,276 nodes
  SparseLdl ldl;
  ldl.Analyze(mesh.n, mesh.start, mesh.adj);
  EXPECT_TRUE(ldl.Supernodal());
}

// A node whose couplings are all zero has a zero pivot: refused either way,
// wherever it falls in the order, and the next good matrix factors again.
TEST(SparseLdl, RefusesAPivotThatIsNotNegative) {
  const Mesh mesh(150);
  for (const LdlMethod method : {LdlMethod::kRowByRow, LdlMethod::kSupernodal}) {
    SparseLdl ldl;
    ldl.Analyze(mesh.n, mesh.start, mesh.adj, method);
    for (const int bad : {0, mesh.n / 2 + 75, mesh.n - 1}) {
      std::vector<double> x, b;
      mesh.Fill(ldl, x, b);
      auto& v = ldl.Values();
      v[U(ldl.DiagonalSlot(bad))] = 0.0;
      for (int k = mesh.start[U(bad)]; k < mesh.start[U(bad) + 1]; ++k) {
        v[U(ldl.OffDiagonalSlot(bad, mesh.adj[U(k)]))] = 0.0;
      }
      EXPECT_FALSE(ldl.Factor()) << bad;
      v[U(ldl.DiagonalSlot(bad))] = 1.0;  // positive
      EXPECT_FALSE(ldl.Factor()) << bad;
      mesh.Fill(ldl, x, b);
      ASSERT_TRUE(ldl.Factor()) << bad;
      ldl.Solve(b.data());
      EXPECT_LT(WorstError(b, x), 1e-9);
    }
  }
}

// METIS catches SIGTERM while it orders and jumps out on it: an ending
// signal that arrives during the ordering must neither be lost nor change
// the order. A thread that holds the signal off itself sends it, again and
// again, to the process while it orders.
std::atomic<int> gTerms{0};
extern "C" void CountTerm(int) { gTerms.fetch_add(1); }

TEST(SparseLdl, AnEndingSignalDuringTheOrderingIsDeliveredAfterIt) {
  const Mesh mesh(200);  // past the rows where nested dissection is tried
  SparseLdl quiet;
  quiet.Analyze(mesh.n, mesh.start, mesh.adj);
  struct sigaction count{}, old{};
  count.sa_handler = CountTerm;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &count, &old), 0);
  std::atomic<bool> ordering{true};
  std::thread sender([&] {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    while (ordering) {
      kill(getpid(), SIGTERM);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (int run = 0; run < 5; ++run) {
    SparseLdl ldl;
    ldl.Analyze(mesh.n, mesh.start, mesh.adj);
    EXPECT_EQ(ldl.FactorEntries(), quiet.FactorEntries()) << "run " << run;
  }
  ordering = false;
  sender.join();
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_GT(gTerms.load(), 0);
}

}  // namespace
}  // namespace kalvo
