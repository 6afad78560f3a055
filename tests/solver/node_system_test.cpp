#include "solver/node_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/network.h"
#include "solver/network_solver.h"

namespace kalvo {
namespace {

// Node equations built directly in the compiled tables: n solved nodes,
// f fixed-pressure nodes after them, and items given as (node, node,
// coefficient) pairs; every item between solved nodes is listed at both.
struct Item {
  int a, b;
  double g;
};

std::unique_ptr<Network> NodeEquations(int n, int f, const std::vector<Item>& items,
                                       std::mt19937& rng) {
  auto net = std::make_unique<Network>();
  net->Comp.NumUnknown = static_cast<Int16>(n);
  net->Comp.NumCompNodes = static_cast<Int16>(n + f);
  std::uniform_real_distribution<double> value(-50, 50);
  for (int i = 1; i <= n + f; ++i) net->Sol.NodePress[i] = value(rng);
  for (int i = 1; i <= n; ++i) net->Node[i].NetFlow = value(rng);
  int p = 1;
  for (int i = 1; i <= n; ++i) {
    int count = 0;
    for (std::size_t e = 0; e < items.size(); ++e) {
      const Item& it = items[e];
      if (it.a != i && it.b != i) continue;
      const int other = it.a == i ? it.b : it.a;
      net->Item[e + 1].LinCoef = it.g;
      SetNodeItem(net->Comp, p, {other, static_cast<int>(e + 1), ConnectionKindOf(kPipe, it.a == i, other > n)});
      p += kNodeItemStride;
      ++count;
    }
    net->Comp.ItemCount[i] = static_cast<Int16>(count);
  }
  return net;
}

// Gauss-Jordan with partial pivoting by rows in double precision: the
// reference solution of the same equations.
std::vector<double> Reference(const Network& net) {
  const int n = net.Comp.NumUnknown;
  std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0));
  NodeItemWalk walk(net.Comp);
  for (int i = 0; i < n; ++i) {
    double b = net.Node[i + 1].NetFlow;
    for (const NodeItem item : walk.Next(i + 1)) {
      const int o = item.other;
      const double g = net.Item[item.equip].LinCoef;
      m[i][i] -= g;
      if (o <= n) {
        m[i][o - 1] += g;
      } else {
        b -= net.Sol.NodePress[o] * g;
      }
    }
    m[i][n] = b;
  }
  for (int k = 0; k < n; ++k) {
    int piv = k;
    for (int r = k + 1; r < n; ++r) {
      if (std::fabs(m[r][k]) > std::fabs(m[piv][k])) piv = r;
    }
    std::swap(m[k], m[piv]);
    const double inv = 1 / m[k][k];
    for (int c = k; c <= n; ++c) m[k][c] *= inv;
    for (int r = 0; r < n; ++r) {
      if (r == k || m[r][k] == 0) continue;
      const double fr = m[r][k];
      for (int c = k; c <= n; ++c) m[r][c] -= m[k][c] * fr;
    }
  }
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = m[i][n];
  return x;
}

// Random connected networks: a spanning tree, then extra items (sparse, or
// dense for a heavy fill), some of them in parallel, and ties to the fixed
// nodes.
std::vector<Item> RandomItems(int n, int f, int extra, std::mt19937& rng) {
  std::uniform_real_distribution<double> coef(0.5, 5000);
  std::vector<Item> items;
  for (int i = 2; i <= n; ++i) {
    items.push_back({i, std::uniform_int_distribution<int>(1, i - 1)(rng), coef(rng)});
  }
  for (int k = 0; k < extra; ++k) {
    const int a = std::uniform_int_distribution<int>(1, n)(rng);
    const int b = std::uniform_int_distribution<int>(1, n)(rng);
    if (a != b) items.push_back({a, b, coef(rng)});
  }
  const std::size_t before = items.size();
  for (std::size_t e = 0; e < before && items.size() < before + 5; e += 7) items.push_back(items[e]);
  for (int k = 1; k <= f; ++k) {
    items.push_back({std::uniform_int_distribution<int>(1, n)(rng), n + k, coef(rng)});
  }
  return items;
}

TEST(NodeSystem, SolvesRandomNodeSystemsLikeTheElimination) {
  std::mt19937 rng(20261222);
  struct Shape {
    int n, f, extra;
  } shapes[] = {{1, 1, 0}, {2, 1, 1}, {10, 2, 5}, {45, 4, 45}, {85, 8, 0}, {20, 2, 70}};
  for (const Shape& sh : shapes) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(testing::Message() << sh.n << " unknowns, round " << round);
      const int n = sh.n, f = sh.f;
      const std::vector<Item> items = RandomItems(n, f, sh.extra, rng);
      ASSERT_LE(items.size(), static_cast<std::size_t>(kMaxRecords));
      auto net = NodeEquations(n, f, items, rng);
      const std::vector<double> x = Reference(*net);
      auto sys = std::make_unique<NodeSystem>();
      sys->Analyze(*net);
      sys->Assemble(*net);
      ASSERT_EQ(sys->Solve(*net), 0);
      double scale = 0;
      for (double v : x) scale = std::max(scale, std::fabs(v));
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(net->Sol.Rhs[i], x[i - 1], 1e-12 * scale) << i;
      // FlowErr starts from the withdrawals, as in the 32-bit assembly.
      EXPECT_EQ(net->Sol.FlowErr[1], -net->Node[1].NetFlow);
    }
  }
}

TEST(NodeSystem, SystemsWithoutASolutionAreSingular) {
  std::mt19937 rng(7);
  struct Case {
    const char* what;
    int n, f;
    std::vector<Item> items;
  } cases[] = {
      // Nodes 3 and 4 reach each other but no fixed pressure.
      {"island", 4, 1, {{1, 2, 10}, {2, 5, 10}, {3, 4, 10}}},
      // Node 2's only item has no coefficient.
      {"zero coefficients", 2, 1, {{1, 3, 10}, {1, 2, 0}}},
      // A node with no items at all.
      {"no items", 2, 1, {{1, 3, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = NodeEquations(c.n, c.f, c.items, rng);
    auto sys = std::make_unique<NodeSystem>();
    sys->Analyze(*net);
    sys->Assemble(*net);
    const Table<double> assembled = net->Sol.Rhs;
    EXPECT_EQ(sys->Solve(*net), 1);
    EXPECT_EQ(net->Sol.Rhs, assembled);  // left as assembled
  }
}

}  // namespace
}  // namespace kalvo
