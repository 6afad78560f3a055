// The whole solve of a network as the command line makes it, in one
// process and without writing results: the data file read, compiled and
// solved to 0.1 gpm (Newton's step above the screens' size, as `kalvo
// solve` chooses). The networks are files named on the command line after
// the benchmark flags, for example those generate_network.py writes:
//   whole_solve_bench --benchmark_min_time=2 tree10000.NET tree100000.NET
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/network_run.h"

namespace kalvo {
namespace {

void WholeSolveOfFile(benchmark::State& state, const std::string& path) {
  int iterations = 0;
  for (auto _ : state) {
    const auto net = LoadNetworkFile(path);
    if (!CompileNetwork(*net).compiled) {
      state.SkipWithError("does not compile");
      return;
    }
    const SolveResult solved = SolveNetwork(*net, RunTolerances{}, 1000);
    if (!solved.converged) {
      state.SkipWithError("not solved");
      return;
    }
    iterations = net->Sol.IterCount;
    benchmark::DoNotOptimize(net->Sol.MaxErr);
  }
  state.counters["iterations"] = iterations;
}

}  // namespace
}  // namespace kalvo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // What Initialize left are the networks.
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    benchmark::RegisterBenchmark(("WholeSolve/" + path).c_str(), kalvo::WholeSolveOfFile, path)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
