// The whole program driven without a display: start-up to the title screen,
// and the cost of one keystroke processed and drawn on a few screens.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "screens/program.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/terminal.h"

namespace kalvo {
namespace {

// Ends a run of the program from inside a key read.
struct StopRun {};

// Keys for the program: first a fixed lead-in that brings it to the screen
// under test, then, once per benchmark iteration, the next key of a cycle.
// The time of an iteration is thus the time from handing over one key to
// the program's next key wait: the key processed, the screen updated and
// presented. Without a State the first key read ends the run.
class BenchTerminal : public Terminal {
 public:
  BenchTerminal(benchmark::State* state, std::vector<int> leadIn, std::vector<int> cycle)
      : state_(state), leadIn_(std::move(leadIn)), cycle_(std::move(cycle)) {}

  int PollKey() override { return kNoKey; }
  int ReadKey() override {
    if (next_ < leadIn_.size()) return leadIn_[next_++];
    if (state_ == nullptr || cycle_.empty() || !state_->KeepRunning()) throw StopRun{};
    return cycle_[turn_++ % cycle_.size()];
  }
  void Present(const Screen& screen) override {
    shown_ = screen;
    ++presents_;
  }
  void Beep() override { ++beeps_; }
  void Pause(int) override {}
  bool HasColors() const override { return true; }

  const Screen& shown() const { return shown_; }
  long presents() const { return presents_; }
  long beeps() const { return beeps_; }

 private:
  benchmark::State* state_;
  std::vector<int> leadIn_, cycle_;
  std::size_t next_ = 0, turn_ = 0;
  Screen shown_;
  long presents_ = 0, beeps_ = 0;
};

std::vector<int> Keys(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stops the benchmark with a message unless the screen shows the text (the
// lead-in did not reach the screen under test).
bool Shows(benchmark::State& state, const Screen& screen, std::string_view text) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (screen.RowText(r).find(text) != std::string::npos) return true;
  state.SkipWithError((std::string("the screen does not show: ") + std::string(text)).c_str());
  return false;
}

// Runs the program through the lead-in and then one cycle key per
// iteration; checks that the lead-in reached the screen showing marker.
void RunKeys(benchmark::State& state, const std::vector<int>& leadIn, const std::vector<int>& cycle,
             std::string_view marker) {
  // One untimed run to the screen under test, to check where it is.
  {
    BenchTerminal probe(nullptr, leadIn, {});
    try {
      RunProgram(probe);
    } catch (const StopRun&) {
    }
    if (!Shows(state, probe.shown(), marker)) return;
  }
  BenchTerminal term(&state, leadIn, cycle);
  try {
    RunProgram(term);
  } catch (const StopRun&) {
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["presents_per_key"] =
      benchmark::Counter(static_cast<double>(term.presents()) / static_cast<double>(state.iterations()));
}

// Start-up: a fresh program state, the screen cleared and the title screen
// drawn, up to its key wait.
void BM_StartupToTitleScreen(benchmark::State& state) {
  for (auto _ : state) {
    BenchTerminal term(nullptr, {}, {});
    try {
      RunProgram(term);
    } catch (const StopRun&) {
    }
    benchmark::DoNotOptimize(term.shown());
  }
}
BENCHMARK(BM_StartupToTitleScreen);

// The main menu: the highlight bar moved down and back up.
void BM_KeyMainMenuDownUp(benchmark::State& state) {
  RunKeys(state, {' '}, {kDown, kUp}, "MAIN MENU");
}
BENCHMARK(BM_KeyMainMenuDownUp);

// The liquid name field: a character typed and rubbed out again.
void BM_KeyTypingInAField(benchmark::State& state) {
  RunKeys(state, Keys(" DL"), {'a', kBackspace}, "Liquid Data");
}
BENCHMARK(BM_KeyTypingInAField);

// The equipment screen with the largest example loaded: the listing paged
// down and up (each page key rewrites the whole listing window).
void BM_KeyEquipmentListingPage(benchmark::State& state) {
  const std::string dir = std::string(KALVO_SOURCE_DIR) + "/examples";
  const char* name = access((dir + "/LARGE.NET").c_str(), R_OK) == 0 ? "LARGE" : "BIG";
  if (chdir(dir.c_str()) != 0) {
    state.SkipWithError("no examples directory");
    return;
  }
  state.SetLabel(name);
  RunKeys(state, Join(Keys(" L"), Join(Keys(name), Keys("\rDE"))), {kPgDn, kPgDn, kPgUp, kPgUp},
          "Equipment Listing");
}
BENCHMARK(BM_KeyEquipmentListingPage);

// The help screen over the main menu: opened with F1 and closed with a key
// (two keys per round: the window saved, drawn and restored).
void BM_KeyHelpScreenOpenClose(benchmark::State& state) {
  RunKeys(state, {' '}, {kF1, ' '}, "MAIN MENU");
}
BENCHMARK(BM_KeyHelpScreenOpenClose);

}  // namespace
}  // namespace kalvo
