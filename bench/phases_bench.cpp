// Each phase of `kalvo solve` on its own, on data files named on the command
// line after the benchmark flags: reading the bytes into records, compiling,
// the solve (whole, and its start alone), and
// writing the results as JSON, as CSV (both tables, or the nodes alone) and
// as text. The solved network every writer reads is made once per file.
//   phases_bench --benchmark_filter=Json grid10000.NET tree10000.NET
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/network_run.h"
#include "report/results_formats.h"
#include "report/run_warnings.h"
#include "solver/network_solver.h"

namespace kalvo {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The network of a file, read, compiled and solved once.
struct Solved {
  std::unique_ptr<Network> net;
  RunSummary run;
};
const Solved& SolvedFile(const std::string& path) {
  static std::map<std::string, Solved> solved;
  auto it = solved.find(path);
  if (it != solved.end()) return it->second;
  Solved s{LoadNetworkFile(path), {}};
  if (s.net && CompileNetwork(*s.net).compiled) {
    const SolveResult r = SolveNetwork(*s.net, RunTolerances{}, 1000);
    s.run.converged = s.run.hasResults = r.converged;
    s.run.tolerance = RunTolerances{}.flow;
    if (r.converged) s.run.warnings = RunWarnings(*s.net);
  }
  return solved.emplace(path, std::move(s)).first->second;
}

void Read(benchmark::State& state, const std::string& path) {
  const std::string bytes = FileBytes(path);
  for (auto _ : state) {
    auto net = ParseNetworkBytes(bytes, path);
    benchmark::DoNotOptimize(net.get());
  }
}

void Compile(benchmark::State& state, const std::string& path) {
  const std::string bytes = FileBytes(path);
  for (auto _ : state) {
    state.PauseTiming();
    auto net = ParseNetworkBytes(bytes, path);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CompileNetwork(*net).compiled);
  }
}

void Solve(benchmark::State& state, const std::string& path) {
  const std::string bytes = FileBytes(path);
  for (auto _ : state) {
    state.PauseTiming();
    auto net = ParseNetworkBytes(bytes, path);
    CompileNetwork(*net);
    state.ResumeTiming();
    benchmark::DoNotOptimize(SolveNetwork(*net, RunTolerances{}, 1000).converged);
    state.counters["iterations"] = net->Sol.IterCount;
  }
}

// The solve's start alone: the checks, the fixed pressures, the initial
// laws and the node equations' analysis (their order and the factor's
// pattern), as Newton's run makes it. The iterations are Solve less this.
void SolveStart(benchmark::State& state, const std::string& path) {
  const std::string bytes = FileBytes(path);
  for (auto _ : state) {
    state.PauseTiming();
    auto net = ParseNetworkBytes(bytes, path);
    CompileNetwork(*net);
    SolverRun run;
    SetMethod(run, Method::kNewton);
    SetRunTolerance(run, RunTolerances{}.flow);
    state.ResumeTiming();
    benchmark::DoNotOptimize(StartRun(*net, run).Started());
  }
}

// One format written whole into memory, as `kalvo solve -f FORMAT` writes
// it (a 64 KB piece at a time to the output).
void Write(benchmark::State& state, const std::string& path, std::string format, CsvTables tables) {
  const Solved& s = SolvedFile(path);
  if (!s.run.converged) {
    state.SkipWithError("not solved");
    return;
  }
  ResultsOptions options;
  options.format = format;
  options.tables = tables;
  std::size_t bytes = 0;
  for (auto _ : state) {
    TextSink sink;
    sink.flush = [&bytes](std::string_view piece) { bytes += piece.size(); };
    ResultsWriterFor(format).write(sink, *s.net, s.run, options);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace
}  // namespace kalvo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using kalvo::CsvTables;
  // What Initialize left are the networks.
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    auto add = [&](const std::string& phase, auto fn) {
      benchmark::RegisterBenchmark((phase + "/" + path).c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    add("Read", [path](benchmark::State& s) { kalvo::Read(s, path); });
    add("Compile", [path](benchmark::State& s) { kalvo::Compile(s, path); });
    add("Solve", [path](benchmark::State& s) { kalvo::Solve(s, path); });
    add("SolveStart", [path](benchmark::State& s) { kalvo::SolveStart(s, path); });
    add("Json", [path](benchmark::State& s) { kalvo::Write(s, path, "json", CsvTables::kBoth); });
    add("Csv", [path](benchmark::State& s) { kalvo::Write(s, path, "csv", CsvTables::kBoth); });
    add("CsvNodes", [path](benchmark::State& s) { kalvo::Write(s, path, "csv", CsvTables::kNodes); });
    add("Text", [path](benchmark::State& s) { kalvo::Write(s, path, "text", CsvTables::kBoth); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
