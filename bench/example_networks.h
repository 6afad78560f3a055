// The shipped examples as the solver benchmarks start from them.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "compile/compiler.h"
#include "core/datafile.h"
#include "solver/network_solver.h"

namespace kalvo::bench {

class Quiet : public CompileReporter {
 public:
  void Stage(CompileStage) override {}
  void Message(const CompileMessage&) override {}
};

// The example compiled, as a run finds it before its checks.
inline std::unique_ptr<Network> Compiled(const char* file) {
  std::ifstream in(std::string(KALVO_SOURCE_DIR) + "/examples/" + file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto net = std::make_unique<Network>();
  ApplyDataFile(ParseDataFile(bytes), *net);
  Quiet quiet;
  if (CompileModel(*net, quiet) != CompileOutcome::Compiled) throw std::runtime_error(file);
  return net;
}

// Ready for its first iteration: nodes matched, fixed pressures, initial flows.
inline std::unique_ptr<Network> Started(const char* file) {
  auto net = Compiled(file);
  MatchNodes(*net);
  SetFixedPressures(*net);
  InitFlowLaws(*net);
  net->Sol.IterCount = 0;
  return net;
}

}  // namespace kalvo::bench
