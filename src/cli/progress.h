// A progress line on stderr for long work: shown only when stderr is a
// terminal and the work has run for about a second, rewritten in place at
// most a few times a second, and cleared when the work ends.
#pragma once

#include <chrono>
#include <string>

namespace kalvo::cli {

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

}  // namespace kalvo::cli
