// Whole solves of every shipped example (EXAMPLE.NET is only a file layout
// and does not compile) at three tolerances, one iteration
// of a run, and the linear solve alone. It builds against older trees of the
// solver as well (without the node system), so that one run can time both.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "compile/compiler.h"
#include "example_networks.h"
#include "core/datafile.h"
#include "support/linear.h"
#include "solver/network_solver.h"

#if __has_include("solver/node_system.h")
#define KALVO_NODE_SYSTEM 1
#include <Eigen/SparseCholesky>
#include <vector>

#include "solver/node_system.h"
#endif

namespace kalvo {
namespace {

using bench::Compiled;
using bench::Started;

constexpr int kLimit = 3000;

void Solve(benchmark::State& state, const char* file, double tolerance) {
  const auto compiled = Compiled(file);
  auto net = std::make_unique<Network>();
  RunOutcome outcome{};
  for (auto _ : state) {
    state.PauseTiming();
    *net = *compiled;
    state.ResumeTiming();
    outcome = SolveToTolerance(*net, tolerance, kLimit);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["iterations"] = net->Sol.IterCount;
  state.counters["converged"] = outcome == RunOutcome::kConverged;
  state.counters["maxErr"] = net->Sol.MaxErr;
}

// The setup of a run on the compiled network: node matching, fixed
// pressures, initial flows and (where there is one) the analysis of the node
// equations. The copy of the compiled network is not timed.
enum class SetupPart { kAll, kMatch, kFixed, kInit, kAnalyze };

void Setup(benchmark::State& state, const char* file, SetupPart part) {
  const auto compiled = Compiled(file);
  auto net = std::make_unique<Network>();
#ifdef KALVO_NODE_SYSTEM
  auto run = std::make_unique<SolverRun>();
#endif
  for (auto _ : state) {
    state.PauseTiming();
    *net = *compiled;
    if (part != SetupPart::kAll && part != SetupPart::kMatch) MatchNodes(*net);
    if (part == SetupPart::kInit || part == SetupPart::kAnalyze) SetFixedPressures(*net);
    if (part == SetupPart::kAnalyze) InitFlowLaws(*net);
    state.ResumeTiming();
    if (part == SetupPart::kAll || part == SetupPart::kMatch) benchmark::DoNotOptimize(MatchNodes(*net));
    if (part == SetupPart::kAll || part == SetupPart::kFixed) SetFixedPressures(*net);
    if (part == SetupPart::kAll || part == SetupPart::kInit) InitFlowLaws(*net);
#ifdef KALVO_NODE_SYSTEM
    if (part == SetupPart::kAll || part == SetupPart::kAnalyze) StartIterations(*net, *run);
#endif
    benchmark::ClobberMemory();
  }
}

// The flow laws of one iteration alone.
void FlowLaws(benchmark::State& state, const char* file) {
  auto net = Started(file);
  for (int i = 0; i < 5; ++i) Iterate(*net);
  for (auto _ : state) {
    UpdateFlowLaws(*net);
    benchmark::ClobberMemory();
  }
}

// One iteration of a run from its fifth on.
void Iteration(benchmark::State& state, const char* file) {
  auto net = Started(file);
#ifdef KALVO_NODE_SYSTEM
  auto run = std::make_unique<SolverRun>();
  StartIterations(*net, *run);
  for (int i = 0; i < 5; ++i) Iterate(*net, *run);
  for (auto _ : state) benchmark::DoNotOptimize(Iterate(*net, *run));
#else
  for (int i = 0; i < 5; ++i) Iterate(*net);
  for (auto _ : state) benchmark::DoNotOptimize(Iterate(*net));
#endif
}

// The linear solve of an iteration. The 32-bit elimination works in place,
// so the matrix is copied back each time (the copy is timed as well; see
// LinearCopyOnly). The node system's factor overwrites its storage, so it is
// timed with its assembly (see AssemblyOnly).
void Linear(benchmark::State& state, const char* file) {
  auto net = Started(file);
  UpdateFlowLaws(*net);
#ifdef KALVO_NODE_SYSTEM
  auto sys = std::make_unique<NodeSystem>();
  sys->Analyze(*net);
  for (auto _ : state) {
    sys->Assemble(*net);
    benchmark::DoNotOptimize(sys->Solve(*net));
  }
  state.counters["factorEntries"] = sys->FactorEntries();
#else
  auto ref = std::make_unique<ReferenceSystem>();
  AssembleEquations(*net, *ref);
  const auto mat = std::make_unique<Matrix>(ref->Mat);
  const Table<double> rhs = ref->Rhs;
  for (auto _ : state) {
    ref->Mat = *mat;
    ref->Rhs = rhs;
    SolveLinear(*net, *ref);
    benchmark::DoNotOptimize(ref->Singular);
  }
#endif
}

void LinearCopyOnly(benchmark::State& state, const char* file) {
  auto net = Started(file);
  UpdateFlowLaws(*net);
  auto ref = std::make_unique<ReferenceSystem>();
  AssembleEquations(*net, *ref);
  const auto mat = std::make_unique<Matrix>(ref->Mat);
  const Table<double> rhs = ref->Rhs;
  for (auto _ : state) {
    ref->Mat = *mat;
    ref->Rhs = rhs;
    benchmark::ClobberMemory();
  }
}

#ifdef KALVO_NODE_SYSTEM
void AssemblyOnly(benchmark::State& state, const char* file) {
  auto net = Started(file);
  UpdateFlowLaws(*net);
  auto sys = std::make_unique<NodeSystem>();
  sys->Analyze(*net);
  for (auto _ : state) {
    sys->Assemble(*net);
    benchmark::ClobberMemory();
  }
}

// Eigen's SimplicialLDLT on the same equations (negated: positive definite),
// pattern analysed once, factorised per iteration, with the assembly into
// its value array timed too, as in Linear.
void EigenLinear(benchmark::State& state, const char* file) {
  auto net = Started(file);
  UpdateFlowLaws(*net);
  const int n = net->Comp.NumUnknown;
  // The lower triangle's pattern, and for each NodeItems triple where its
  // coefficient goes.
  std::vector<Eigen::Triplet<double>> trip;
  int p = 1;
  for (int i = 1; i <= n; ++i) {
    trip.emplace_back(i - 1, i - 1, 1.0);
    for (int t = 0; t < net->Comp.ItemCount[i]; ++t, p += 3) {
      const int o = net->Comp.NodeItems[p];
      if (!OtherEndFixed(net->Comp.NodeItems[p + 2]) && o < i) trip.emplace_back(i - 1, o - 1, 1.0);
    }
  }
  Eigen::SparseMatrix<double> a(n, n);
  a.setFromTriplets(trip.begin(), trip.end());
  a.makeCompressed();
  std::vector<double*> diag(n + 1);
  std::vector<double*> slot(kNodeItemSlots, nullptr);
  p = 1;
  for (int i = 1; i <= n; ++i) {
    diag[i] = &a.coeffRef(i - 1, i - 1);
    for (int t = 0; t < net->Comp.ItemCount[i]; ++t, p += 3) {
      const int o = net->Comp.NodeItems[p];
      if (!OtherEndFixed(net->Comp.NodeItems[p + 2]) && o < i) slot[p] = &a.coeffRef(i - 1, o - 1);
    }
  }
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt;
  ldlt.analyzePattern(a);
  Eigen::VectorXd b(n), x(n);
  for (auto _ : state) {
    std::fill(a.valuePtr(), a.valuePtr() + a.nonZeros(), 0.0);
    int q = 1;
    for (int i = 1; i <= n; ++i) {
      double s = 0, r = net->Node[i].NetFlow;
      for (int t = 0; t < net->Comp.ItemCount[i]; ++t, q += 3) {
        const double g = net->Item[net->Comp.NodeItems[q + 1]].LinCoef;
        s += g;
        if (slot[q]) *slot[q] -= g;
        if (OtherEndFixed(net->Comp.NodeItems[q + 2])) r -= net->Sol.NodePress[net->Comp.NodeItems[q]] * g;
      }
      *diag[i] = s;
      b[i - 1] = -r;
    }
    ldlt.factorize(a);
    x = ldlt.solve(b);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["factorEntries"] = static_cast<double>(ldlt.matrixL().nestedExpression().nonZeros());
}
#endif

#define KALVO_EXAMPLE(name, file)                                 \
  BENCHMARK_CAPTURE(Solve, name##_0_1, file, 0.1);                \
  BENCHMARK_CAPTURE(Solve, name##_0_001, file, 0.001);            \
  BENCHMARK_CAPTURE(Solve, name##_1E_6, file, 1e-6);              \
  BENCHMARK_CAPTURE(Iteration, name, file);                       \
  BENCHMARK_CAPTURE(Linear, name, file);                          \
  BENCHMARK_CAPTURE(LinearCopyOnly, name, file);                  \
  BENCHMARK_CAPTURE(Setup, name##_all, file, SetupPart::kAll);     \
  BENCHMARK_CAPTURE(Setup, name##_match, file, SetupPart::kMatch); \
  BENCHMARK_CAPTURE(Setup, name##_fixed, file, SetupPart::kFixed); \
  BENCHMARK_CAPTURE(Setup, name##_init, file, SetupPart::kInit);   \
  BENCHMARK_CAPTURE(Setup, name##_analyze, file, SetupPart::kAnalyze); \
  BENCHMARK_CAPTURE(FlowLaws, name, file);

KALVO_EXAMPLE(LARGE, "LARGE.NET")
KALVO_EXAMPLE(GRID, "GRID.NET")
KALVO_EXAMPLE(BIG, "BIG.NET")
KALVO_EXAMPLE(LOOP, "LOOP.NET")

#ifdef KALVO_NODE_SYSTEM
BENCHMARK_CAPTURE(AssemblyOnly, LARGE, "LARGE.NET");
BENCHMARK_CAPTURE(AssemblyOnly, GRID, "GRID.NET");
BENCHMARK_CAPTURE(AssemblyOnly, BIG, "BIG.NET");
BENCHMARK_CAPTURE(EigenLinear, LARGE, "LARGE.NET");
BENCHMARK_CAPTURE(EigenLinear, GRID, "GRID.NET");
BENCHMARK_CAPTURE(EigenLinear, BIG, "BIG.NET");
#endif

}  // namespace
}  // namespace kalvo
