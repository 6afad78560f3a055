#include "cli/progress.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>

#include "cli/network_run.h"
#include "cli/results_formats.h"

namespace kalvo::cli {

namespace {

// Four significant digits, the same on every machine and in every locale.
std::string Figure(double x) {
  if (!std::isfinite(x)) return "-";
  std::array<char, 32> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 4);
  return std::string(buf.data(), res.ptr);
}

}  // namespace

IterationCallback IterationLines(CommandIo& io, const std::string& name) {
  if (io.verbosity != Verbosity::kVerbose) return {};
  // The pressures of the iteration before, kept outside the iterations.
  struct Before {
    decltype(SolutionState::NodePress) press{};
    bool any = false;
  };
  auto before = std::make_shared<Before>();
  return [&io, name, before](const Network& net, const SolverRun& run) {
    std::string pressureChange = "-";
    if (before->any) {
      double most = 0;
      for (int n = 1; n <= net.Comp.NumUnknown; ++n) most = std::fmax(most, std::fabs(net.Sol.NodePress[n] - before->press[n]));
      pressureChange = Figure(most);
    }
    before->press = net.Sol.NodePress;
    before->any = true;
    io.err << "kalvo: " << name << ": iteration " << net.Sol.IterCount << ": flow error " << Figure(net.Sol.MaxErr)
           << " gpm at node " << NameUtf8(MaxErrNodeName(net)) << ", flow change " << Figure(run.MaxFlowChange)
           << " gpm, pressure change " << pressureChange << " psi\n";
  };
}

}  // namespace kalvo::cli
