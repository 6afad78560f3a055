// Speed of the hydraulic solution on the shipped large networks: one
// iteration, fifty iterations, a whole run to 0.1 gpm, and the elimination
// alone (sparse, and the plain form for comparison).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "screens/screens.h"
#include "screens/state.h"
#include "compile/compiler.h"
#include "example_networks.h"
#include "core/datafile.h"
#include "support/linear.h"
#include "solver/network_solver.h"
#include "support/plain_elimination.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"

namespace kalvo {
namespace {

using bench::Compiled;
using bench::Started;

void OneIteration(benchmark::State& state, const char* file) {
  auto net = Started(file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Iterate(*net));
  }
  state.counters["unknowns"] = net->Comp.NumUnknown;
}

void FiftyIterations(benchmark::State& state, const char* file) {
  const auto start = Started(file);
  auto net = std::make_unique<Network>();
  for (auto _ : state) {
    state.PauseTiming();
    *net = *start;
    state.ResumeTiming();
    for (int i = 0; i < 50; ++i) benchmark::DoNotOptimize(Iterate(*net));
  }
  state.counters["maxErr"] = net->Sol.MaxErr;
}

// A whole run to 0.1 gpm at the default pressure tolerance, or with the
// flow tests alone (pressureRule false), which stop where a run stopped
// before the pressure tolerance: the same work, for comparing the cost of
// a run with builds that had no pressure test.
void WholeSolve(benchmark::State& state, const char* file, bool pressureRule) {
  const auto compiled = Compiled(file);
  auto net = std::make_unique<Network>();
  const RunTolerances tolerances{0.1, pressureRule ? kDefaultPressureTolerance : HUGE_VAL};
  RunOutcome outcome{};
  for (auto _ : state) {
    state.PauseTiming();
    *net = *compiled;
    state.ResumeTiming();
    outcome = SolveToTolerance(*net, tolerances, 1000).outcome;
    benchmark::DoNotOptimize(outcome);
  }
  if (outcome != RunOutcome::kConverged) state.SkipWithError("did not converge");
  state.counters["iterations"] = net->Sol.IterCount;
  state.counters["maxErr"] = net->Sol.MaxErr;
}

void Elimination(benchmark::State& state, const char* file, bool sparse) {
  auto net = Started(file);
  UpdateFlowLaws(*net);
  auto ref = std::make_unique<ReferenceSystem>();
  AssembleEquations(*net, *ref);
  const auto mat = std::make_unique<Matrix>(ref->Mat);
  const Table<double> rhs = ref->Rhs;
  // The copy back is timed with the elimination: pausing the timer costs more
  // than copying the 40 KB matrix.
  for (auto _ : state) {
    ref->Mat = *mat;
    ref->Rhs = rhs;
    if (sparse) {
      benchmark::DoNotOptimize(SolveLinear(ref->Mat, ref->Rhs, net->Comp.NumUnknown));
    } else {
      benchmark::DoNotOptimize(testing::PlainSolveLinear(ref->Mat, ref->Rhs, net->Comp.NumUnknown));
    }
  }
}

// Fifty iterations in the solver window, with its status lines drawn on the
// virtual screen every iteration: tolerance 0, then H at the fiftieth poll,
// then Exit in the solution menu.
void FiftyIterationsInTheWindow(benchmark::State& state, const char* file) {
  const auto compiled = Compiled(file);
  auto st = std::make_unique<ProgramState>();
  HeadlessTerminal term;
  Console con(term);
  con.win().Init();
  InitMenus(st->menus, con.win().VideoMode());
  for (auto _ : state) {
    state.PauseTiming();
    st->net = *compiled;
    st->menus.state.current = 1;
    term.Type("0\r");
    for (int i = 0; i < 49; ++i) term.Push(kNoKey);
    term.Push('H');
    term.Push('E');
    state.ResumeTiming();
    benchmark::DoNotOptimize(SolveNetwork(con, *st));
  }
  if (st->net.Sol.IterCount != 50) state.SkipWithError("not fifty iterations");
}

BENCHMARK_CAPTURE(OneIteration, LARGE, "LARGE.NET");
BENCHMARK_CAPTURE(OneIteration, GRID, "GRID.NET");
BENCHMARK_CAPTURE(FiftyIterations, LARGE, "LARGE.NET");
BENCHMARK_CAPTURE(FiftyIterations, GRID, "GRID.NET");
BENCHMARK_CAPTURE(WholeSolve, LARGE, "LARGE.NET", true);
BENCHMARK_CAPTURE(WholeSolve, GRID, "GRID.NET", true);
BENCHMARK_CAPTURE(WholeSolve, LOOP, "LOOP.NET", true);
BENCHMARK_CAPTURE(WholeSolve, LARGE_flow_tests_alone, "LARGE.NET", false);
BENCHMARK_CAPTURE(WholeSolve, GRID_flow_tests_alone, "GRID.NET", false);
BENCHMARK_CAPTURE(FiftyIterationsInTheWindow, LARGE, "LARGE.NET");
BENCHMARK_CAPTURE(Elimination, LARGE_sparse, "LARGE.NET", true);
BENCHMARK_CAPTURE(Elimination, LARGE_plain, "LARGE.NET", false);
BENCHMARK_CAPTURE(Elimination, GRID_sparse, "GRID.NET", true);
BENCHMARK_CAPTURE(Elimination, GRID_plain, "GRID.NET", false);

}  // namespace
}  // namespace kalvo
