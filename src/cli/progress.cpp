#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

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
  return now - start_ >= kFirstAfter && (!shown_ || now - last_ >= kEvery);
}

void ProgressLine::Show(const std::string& text) {
  if (!Due()) return;
  last_ = Clock::now();
  shown_ = true;
  std::fprintf(stderr, "\r\033[Kkalvo: %s", text.c_str());
  std::fflush(stderr);
}

}  // namespace kalvo::cli
