// Writes the data files the tests make from networks built in code, as fuzz
// seeds: the printed-report networks, and every example network as saved
// after compiling and after solving (compiled order, solver coefficients
// that need every digit the file keeps).
//   seed_writer <source dir> <output dir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/errors.h"
#include "solver/network_solver.h"
#include "support/report_networks.h"

namespace {

class QuietReporter : public kalvo::CompileReporter {
 public:
  void Stage(kalvo::CompileStage) override {}
  void Message(const kalvo::CompileMessage&) override {}
};

void Write(const std::filesystem::path& dir, const std::string& name, const kalvo::Network& net) {
  if (kalvo::FindUnwritableValue(net)) {
    std::fprintf(stderr, "%s cannot be written, skipped\n", name.c_str());
    return;
  }
  std::ofstream out(dir / (name + ".NET"), std::ios::binary);
  out << kalvo::FormatDataFile(net);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seed_writer <source dir> <output dir>\n");
    return 2;
  }
  const std::filesystem::path source = argv[1], dir = argv[2];
  std::filesystem::create_directories(dir);
  Write(dir, "written_small_report", kalvo::testnet::SmallNetwork());
  Write(dir, "written_long_report", kalvo::testnet::LongNetwork());
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples")) {
    if (entry.path().extension() != ".NET") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string stem = entry.path().stem().string();
    auto net = std::make_unique<kalvo::Network>();
    try {
      kalvo::ApplyDataFile(kalvo::ParseDataFile(bytes), *net);
      QuietReporter quiet;
      if (kalvo::CompileModel(*net, quiet) != kalvo::CompileOutcome::Compiled) continue;
      Write(dir, "written_compiled_" + stem, *net);
      kalvo::SolveToTolerance(*net, 0.01, 200);
      Write(dir, "written_solved_" + stem, *net);
    } catch (const kalvo::RunTimeError& e) {
      std::fprintf(stderr, "%s: error %d at %d\n", stem.c_str(), e.number, static_cast<int>(e.place));
    }
  }
  return 0;
}
