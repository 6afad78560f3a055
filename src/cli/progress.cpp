/*
 * Reports the solver's iterations on stderr through a callback picked by verbosity. At normal
 * verbosity the callback owns a ProgressLine, asks Due() before it builds any text, and leaves the
 * wiping of the line to the destructor. The verbose callback keeps no timing state and writes a
 * whole line to io.err at each call.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

#include "engine/network_run.h"
#include "core/equipment_types.h"
#include "core/numtext.h"
#include "core/text.h"
#include "report/results_formats.h"

namespace kalvo::cli {

namespace {
constexpr auto kFirstAfter = std::chrono::milliseconds(1000);
constexpr auto kEvery = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() {
  if (shown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

bool ProgressLine::Due() const {
  if (!terminal_) return false;
  const Clock::time_point now = Clock::now();
  // A line first shown 1000 ms after construction sets last_, so a call at 1150 ms is refused and
  // one at 1200 ms passes.
  return now - start_ >= kFirstAfter && (!shown_ || now - last_ >= kEvery);
}

void ProgressLine::Show(const std::string& text) {
  if (!Due()) return;
  last_ = Clock::now();
  shown_ = true;
  // The erase sequence keeps a shorter text from leaving the tail of a longer one; without a line
  // feed the next call overwrites this line.
  std::fprintf(stderr, "\r\033[Kkalvo: %s", text.c_str());
  std::fflush(stderr);
}

IterationCallback IterationLines(CommandIo& io, const std::string& name) {
  if (io.verbosity == Verbosity::kQuiet) return {};
  if (io.verbosity == Verbosity::kNormal) {
    auto line = std::make_shared<ProgressLine>();
    return [line](const Network& net, const RunDetails& details) {
      if (!line->Due()) return;  // nothing is built between iterations otherwise
      line->Show("solving: iteration " + std::to_string(details.iterations) + ", largest flow error " +
                 FigureText(net.Sol.MaxErr) + " gpm");
    };
  }
  // One line whatever the names in it hold.
  return [&io, name](const Network& net, const RunDetails& details) {
    // io is captured by reference, so it must outlive the callback; name is a copy.
    std::string line = name + ": iteration " + std::to_string(details.iterations) + ": flow error " +
                       FigureText(net.Sol.MaxErr) + " gpm at node " + NameUtf8(MaxErrNodeName(net)) + ", flow change " +
                       FigureText(details.lastFlowChange) + " gpm, pressure change " +
                       FigureText(details.lastPressChange) + " psi";
    for (const StatusChange& c : details.statusChanges) {
      line += "; " + NameUtf8(EquipmentWhereText(net, c.item).substr(3)) + " " + StatusChangeText(c);
    }
    io.err << "kalvo: " << VisibleText(line) << '\n';
  };
}

}  // namespace kalvo::cli
