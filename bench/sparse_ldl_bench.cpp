// The sparse factorization of the node matrix of a square mesh (a grid of
// side x side nodes, each coupled to its four neighbours), row by row and
// by supernodes, in the order Analyze finds: one factorization and solve
// per iteration, as the solver makes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "solver/sparse_ldl.h"

namespace kalvo {
namespace {

void Mesh(benchmark::State& state, LdlMethod method) {
  const int side = static_cast<int>(state.range(0)), n = side * side;
  std::vector<int> start(1, 0), adj;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      if (r > 0) adj.push_back((r - 1) * side + c);
      if (r + 1 < side) adj.push_back((r + 1) * side + c);
      if (c > 0) adj.push_back(r * side + c - 1);
      if (c + 1 < side) adj.push_back(r * side + c + 1);
      start.push_back(static_cast<int>(adj.size()));
    }
  }
  SparseLdl ldl;
  ldl.Analyze(n, start, adj, method);
  std::vector<double> b(static_cast<std::size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    auto& v = ldl.Values();
    for (int r = 0; r < n; ++r) {
      v[static_cast<std::size_t>(ldl.DiagonalSlot(r))] = -(start[r + 1] - start[r] + 0.01 * (1 + r % 7));
      for (int k = start[r]; k < start[r + 1]; ++k) {
        if (adj[k] < r) v[static_cast<std::size_t>(ldl.OffDiagonalSlot(r, adj[k]))] = 1.0 / (1 + (r + adj[k]) % 5);
      }
      b[static_cast<std::size_t>(r)] = std::sin(0.37 * r);
    }
    state.ResumeTiming();
    if (!ldl.Factor()) state.SkipWithError("pivot not negative");
    ldl.Solve(b.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["factorEntries"] = static_cast<double>(ldl.FactorEntries());
}

void RowByRow(benchmark::State& state) { Mesh(state, LdlMethod::kRowByRow); }
void Supernodal(benchmark::State& state) { Mesh(state, LdlMethod::kSupernodal); }

BENCHMARK(RowByRow)->Arg(30)->Arg(50)->Arg(70)->Arg(100)->Arg(150)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Supernodal)->Arg(30)->Arg(50)->Arg(70)->Arg(100)->Arg(150)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvo
