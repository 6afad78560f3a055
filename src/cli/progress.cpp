#include "cli/progress.h"

#include <array>
#include <charconv>
#include <cmath>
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
  return [&io, name](const Network& net, const RunDetails& details) {
    io.err << "kalvo: " << name << ": iteration " << details.iterations << ": flow error " << Figure(net.Sol.MaxErr)
           << " gpm at node " << NameUtf8(MaxErrNodeName(net)) << ", flow change " << Figure(details.lastFlowChange)
           << " gpm, pressure change " << Figure(details.lastPressChange) << " psi\n";
  };
}

}  // namespace kalvo::cli
