#include "term/headless_terminal.h"

#include "tui/keys.h"

namespace kalvo {

void HeadlessTerminal::Type(std::string_view text) {
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

// The next scripted key; snapshot entries on the way record the screen as
// last presented. kNoKey when the script is used up.
int HeadlessTerminal::Next() {
  while (!keys_.empty()) {
    const int key = keys_.front();
    keys_.pop_front();
    if (key == kSnapshot) {
      snapshots_.push_back(screen_);
      continue;
    }
    return key;
  }
  return kNoKey;
}

int HeadlessTerminal::PollKey() { return Next(); }

// A kNoKey entry in the script stands for a poll that finds nothing; a
// blocking read passes over it.
int HeadlessTerminal::ReadKey() {
  for (;;) {
    if (keys_.empty()) throw ScriptEnded{};
    const int key = Next();
    if (key != kNoKey) return key;
  }
}

void HeadlessTerminal::Present(const Screen& screen) {
  screen_ = screen;
  ++presents_;
}

}  // namespace kalvo
