// Helpers for the compiler tests: a reporter that records what the compile
// window shows, and a builder for small networks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compile/compiler.h"
#include "compile/compile_layout.h"
#include "core/network.h"

namespace kalvo::testing {

// Records every call of the compile window's layout; Messages() gives, for
// each wait, the rows written since the window was last cleared, joined with
// " / ". Any row wider than the compile window fails the test.
class RecordingReporter : public CompileWindowLayout {
 public:
  void Clear() override {
    events.push_back("clear");
    rows_.clear();
  }
  void Line(int row, std::string_view text) override {
    EXPECT_LE(text.size(), static_cast<std::size_t>(kCompileWindowWidth)) << text;
    EXPECT_GE(row, 1);
    EXPECT_LE(row, 8);
    events.push_back(std::to_string(row) + " " + std::string(text));
    rows_.emplace_back(text);
  }
  void Pause() override {
    events.push_back("wait");
    std::string joined;
    for (const std::string& r : rows_) joined += (joined.empty() ? "" : " / ") + r;
    messages.push_back(joined);
  }

  std::vector<std::string> events;
  std::vector<std::string> messages;

 private:
  std::vector<std::string> rows_;
};

struct Rec {
  std::string name;
  Int16 type;
  std::string up, dn;
};

// A network holding the records in the given order, with counters that match
// them.
inline Network MakeNetwork(const std::vector<Rec>& recs) {
  Network net;
  int j = 0;
  for (const Rec& r : recs) {
    ++j;
    net.Equip[j].EName = r.name;
    net.Equip[j].EType = r.type;
    net.Equip[j].UpNode = r.up;
    net.Equip[j].DnNode = r.dn;
    net.Equip[j].D1 = 10 * j + 1;  // data that must travel with its record
    net.Equip[j].D5 = 10 * j + 5;
    if (r.type == kPipe) ++net.NumPipes;
    if (r.type == kValve) ++net.NumValves;
    if (r.type == kPump) ++net.NumPumps;
    if (r.type == kInOut) ++net.NumInOut;
  }
  net.NumEquip = static_cast<Int16>(j);
  return net;
}

inline std::vector<std::string> Names(const Network& net) {
  std::vector<std::string> out;
  for (int j = 1; j <= net.NumEquip; ++j) out.push_back(net.Equip[j].EName);
  return out;
}

}  // namespace kalvo::testing
