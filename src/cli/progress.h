// The progress of a solution run on stderr: with --verbose one line per
// iteration; else, on a terminal, a progress line for long work.
#pragma once

#include <chrono>
#include <string>

#include "cli/commands.h"
#include "solver/network_solver.h"

namespace kalvo::cli {

// A progress line on stderr for long work: shown only when stderr is a
// terminal and the work has run for about a second, rewritten in place at
// most a few times a second, and cleared when the work ends.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether a line would be shown now: the caller builds its text only then.
  bool Due() const;
  // Shows text (one line, no line end) if the line is due.
  void Show(const std::string& text);

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_ = false;
  bool shown_ = false;
  Clock::time_point start_, last_;
};

// With --verbose, a callback that prints one line per iteration:
//   kalvo: NET: iteration 3: flow error 0.0123 gpm at node J3, flow change 1.5 gpm, pressure change 0.25 psi
// (the largest node flow error and its node; the largest change of a flow
// and of a solved node's pressure in that iteration, as the run's stopping
// test reads them: the first iteration's from the start pressures of 0).
// With --quiet an empty callback. Otherwise a progress line (ProgressLine)
// of the iteration and the largest flow error, cleared when the callback
// and its copies are gone.
IterationCallback IterationLines(CommandIo& io, const std::string& name);

}  // namespace kalvo::cli
