// A terminal without a display for tests: keys come from a script, the screen
// is kept as it was last presented, and nothing pauses.
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tui/terminal.h"

namespace kalvo {

// Thrown by ReadKey when the script has run out, so a test can stop the
// program wherever it waits and look at the screen.
struct ScriptEnded {};

class HeadlessTerminal : public Terminal {
 public:
  // A script entry that records the presented screen in snapshots() instead
  // of being delivered as a key.
  static constexpr int kSnapshot = -100;

  void Push(int key) { keys_.push_back(key); }
  void Push(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  // Each character of text as one key.
  void Type(std::string_view text);
  bool ScriptEmpty() const { return keys_.empty(); }

  int PollKey() override;
  int ReadKey() override;
  void Present(const Screen& screen) override;
  void Beep() override { ++beeps_; }
  void Pause(int) override {}
  bool HasColors() const override { return colors_; }

  void SetColors(bool on) { colors_ = on; }
  const Screen& screen() const { return screen_; }  // as last presented
  const std::vector<Screen>& snapshots() const { return snapshots_; }
  int beeps() const { return beeps_; }
  int presents() const { return presents_; }

 private:
  int Next();
  std::deque<int> keys_;
  Screen screen_;
  std::vector<Screen> snapshots_;
  int beeps_ = 0;
  int presents_ = 0;
  bool colors_ = true;
  // The screen presented most recently, even between Present calls the
  // console makes lazily: the console presents before every read.
};

}  // namespace kalvo
