// Loading and saving the example networks: the reader and writer on their
// own, and the whole load and save as the file screens do them (read, parse
// and apply; check, format and the safe write with its flush to the disk).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/datafile.h"
#include "core/network.h"
#include "host/safe_write.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// A loaded network, or an error on the benchmark.
std::unique_ptr<Network> Loaded(benchmark::State& state, const std::string& path) {
  auto net = std::make_unique<Network>();
  try {
    const auto contents = std::make_unique<DataFileContents>(ParseDataFile(ReadWholeFile(path)));
    ApplyDataFile(*contents, *net);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
  return net;
}

void Parse(benchmark::State& state, const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  auto contents = std::make_unique<DataFileContents>();
  for (auto _ : state) {
    *contents = ParseDataFile(bytes);
    benchmark::DoNotOptimize(contents->NumEquip);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// What "Load Data" does once the name is settled.
void Load(benchmark::State& state, const std::string& path) {
  auto net = std::make_unique<Network>();
  for (auto _ : state) {
    const auto contents = std::make_unique<DataFileContents>(ParseDataFile(ReadWholeFile(path)));
    ApplyDataFile(*contents, *net);
    benchmark::DoNotOptimize(net->NumEquip);
  }
}

void Format(benchmark::State& state, const std::string& path) {
  const auto net = Loaded(state, path);
  if (!net) return;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = FormatDataFile(*net);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// What "File Data" does once the name is settled, into a scratch directory.
void Save(benchmark::State& state, const std::string& path) {
  const auto net = Loaded(state, path);
  if (!net) return;
  std::string dir = (fs::temp_directory_path() / "kalvo-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string target = dir + "/SAVED.NET";
  for (auto _ : state) {
    if (FindUnwritableValue(*net)) {
      state.SkipWithError("the network cannot be written");
      break;
    }
    SafeWriteFile(target, FormatDataFile(*net));
  }
  fs::remove_all(dir);
}

// Every example network, largest first in the output's order of files.
int RegisterExamples() {
  const fs::path dir = fs::path(KALVO_SOURCE_DIR) / "examples";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".NET") continue;
    const std::string path = entry.path().string();
    const std::string name = entry.path().stem().string();
    benchmark::RegisterBenchmark(("Parse/" + name).c_str(), Parse, path);
    benchmark::RegisterBenchmark(("Load/" + name).c_str(), Load, path);
    benchmark::RegisterBenchmark(("Format/" + name).c_str(), Format, path);
    benchmark::RegisterBenchmark(("Save/" + name).c_str(), Save, path)->Unit(benchmark::kMicrosecond);
  }
  return 0;
}
const int registered = RegisterExamples();

}  // namespace
}  // namespace kalvo
