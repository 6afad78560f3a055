#include "compile/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "support/compile_rig.h"

namespace kalvo {
namespace {

using testing::Names;
using testing::RecordingReporter;

Network PipesNamed(const std::vector<std::string>& names) {
  std::vector<testing::Rec> recs;
  for (const std::string& n : names) recs.push_back({n, kPipe, "U" + n, "D" + n});
  return testing::MakeNetwork(recs);
}

struct OrderCase {
  std::string a, b;
  bool outOfOrder;
};

TEST(NameOrderTest, DecidesWhetherTwoNamesAreOutOfOrder) {
  const std::vector<OrderCase> cases = {
      // Equal lengths: plain byte order.
      {"P10", "P09", true},
      {"P09", "P10", false},
      {"C1", "B2", true},
      {"B2", "C1", false},
      {"P9", "P9", false},
      {"\xC8", "Z", true},  // bytes above 127 sort after letters
      // Different lengths: alphabetic prefix, then the number of the rest.
      {"P10", "P2", true},
      {"P2", "P10", false},
      {"PUMP2", "P10", true},
      {"P10", "PUMP2", false},
      {"A10", "B1", false},
      {"B1", "A10", true},
      {"A1", "A01", false},
      {"A01", "A1", false},
      {"A:1", "A5", true},    // the colon belongs to the prefix
      {"A@", "A10", true},    // so does the at sign
      {"A 50", "A7", true},   // a blank ends the prefix; " 50" reads as 50
      {"A10", "A-", true},    // a rest that is no number reads as 0
      {"", "A", false},       // an empty name has an empty prefix
      {"A", "", true},
      {"Q1.5", "Q12", false},
      {"\xC8" "1", "Z12", true},
      {"P" + std::string(254, '9'), "P1", true},  // a 255-character name
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(NamesOutOfOrder(c.a, c.b), c.outOfOrder) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(NameOrderTest, SwapsAndReversesDirectionOnlyWhenOutOfOrder) {
  Network net = PipesNamed({"P10", "P2"});
  int d = -1;
  NameOrder(net, 1, 2, d);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"P2", "P10"}));
  EXPECT_EQ(d, 1);
  NameOrder(net, 1, 2, d);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"P2", "P10"}));
  EXPECT_EQ(d, 1);
}

TEST(SwapEquipmentTest, MovesTheNineStoredFieldsOnly) {
  Network net = testing::MakeNetwork({{"A", kPipe, "U1", "D1"}, {"B", kPump, "U2", "D2"}});
  net.Equip[1].D2 = 2.5;
  net.Equip[1].D3 = 3.5;
  net.Equip[2].D4 = 4.5;
  net.Comp.UpNodeNo[1] = 7;
  net.Comp.DnNodeNo[2] = 8;
  net.Item[1].Flow = 1.25;
  net.Item[2].Conduct = 9.75;
  SwapEquipment(net, 1, 2);
  EXPECT_EQ(net.Equip[1].EName, "B");
  EXPECT_EQ(net.Equip[1].EType, kPump);
  EXPECT_EQ(net.Equip[1].UpNode, "U2");
  EXPECT_EQ(net.Equip[1].DnNode, "D2");
  EXPECT_EQ(net.Equip[1].D1, 21);
  EXPECT_EQ(net.Equip[1].D4, 4.5);
  EXPECT_EQ(net.Equip[1].D5, 25);
  EXPECT_EQ(net.Equip[2].EName, "A");
  EXPECT_EQ(net.Equip[2].EType, kPipe);
  EXPECT_EQ(net.Equip[2].D2, 2.5);
  EXPECT_EQ(net.Equip[2].D3, 3.5);
  // Compiled and solution values stay where they were.
  EXPECT_EQ(net.Comp.UpNodeNo[1], 7);
  EXPECT_EQ(net.Comp.DnNodeNo[2], 8);
  EXPECT_EQ(net.Item[1].Flow, 1.25);
  EXPECT_EQ(net.Item[2].Conduct, 9.75);
}

struct SortCase {
  const char* what;
  std::vector<std::string> in, out;
};

TEST(SortEquipmentTest, PutsRangesIntoNameOrder) {
  const std::vector<SortCase> cases = {
      {"numbers after a prefix", {"P10", "P2", "P1"}, {"P1", "P2", "P10"}},
      {"longer prefix sorts later", {"PUMP2", "P10"}, {"P10", "PUMP2"}},
      {"prefix decides first", {"B1", "A10"}, {"A10", "B1"}},
      {"equal numbers keep their places", {"A1", "A01", "B"}, {"A1", "A01", "B"}},
      {"six names", {"P3", "P10", "P1", "P2", "P20", "P11"}, {"P1", "P2", "P3", "P10", "P11", "P20"}},
      {"two records P9 P10: plain order swaps", {"P9", "P10"}, {"P10", "P9"}},
      {"two records P10 P9: name order swaps", {"P10", "P9"}, {"P9", "P10"}},
      {"two records A1 A01: plain order swaps", {"A1", "A01"}, {"A01", "A1"}},
      {"equal lengths in plain order", {"C1", "B2", "P10", "P09"}, {"B2", "C1", "P09", "P10"}},
      {"one record", {"Z9"}, {"Z9"}},
      {"empty names first", {"B", "", "A"}, {"", "A", "B"}},
  };
  for (const SortCase& c : cases) {
    Network net = PipesNamed(c.in);
    RecordingReporter rep;
    SortEquipment(net, 1, net.NumEquip, rep);
    EXPECT_EQ(Names(net), c.out) << c.what;
    EXPECT_EQ(rep.events, std::vector<std::string>{"1 SORTING DATA"}) << c.what;
    // Every record keeps its own nodes and data.
    for (int j = 1; j <= net.NumEquip; ++j) {
      EXPECT_EQ(net.Equip[j].UpNode, "U" + net.Equip[j].EName) << c.what;
      const auto from = std::find(c.in.begin(), c.in.end(), net.Equip[j].EName) - c.in.begin() + 1;
      EXPECT_EQ(net.Equip[j].D1, 10 * from + 1) << c.what;
    }
  }
}

TEST(SortEquipmentTest, SortsOnlyTheGivenRange) {
  Network net = PipesNamed({"Z", "P3", "P1", "P2", "A"});
  RecordingReporter rep;
  SortEquipment(net, 2, 4, rep);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"Z", "P1", "P2", "P3", "A"}));
}

// Full tables in the orders that stress the pending-range stack most.
TEST(SortEquipmentTest, HundredRecordsInAnyStartingOrder) {
  std::vector<std::string> sorted;
  for (int k = 1; k <= 100; ++k) sorted.push_back("P" + std::to_string(k));
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> shuffled = sorted;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
  std::vector<std::string> organ;  // small and large names alternating
  for (int k = 0; k < 50; ++k) {
    organ.push_back(sorted[k]);
    organ.push_back(sorted[99 - k]);
  }
  for (const auto& in : {sorted, reversed, shuffled, organ}) {
    Network net = PipesNamed(in);
    RecordingReporter rep;
    SortEquipment(net, 1, 100, rep);
    EXPECT_EQ(Names(net), sorted);
  }
}

// The order the screens' quicksort gives the names, compared by
// NamesOutOfOrder as it always has been: the partition that carries its
// first record between the two ends, right parts waiting on a stack.
std::vector<std::string> ReferenceQuicksort(std::vector<std::string> names) {
  int lo = 0, hi = static_cast<int>(names.size()) - 1;
  if (lo >= hi) return names;
  if (hi - lo == 1 && names[0] > names[1]) {
    std::swap(names[0], names[1]);
    return names;
  }
  std::vector<std::pair<int, int>> stack;
  for (;;) {
    int i = lo, j = hi, d = -1;
    do {
      if (NamesOutOfOrder(names[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(j)])) {
        std::swap(names[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(j)]);
        d = -d;
      }
      if (d == 1) ++i;
      else --j;
    } while (i != j);
    if (i + 1 < hi) stack.push_back({i + 1, hi});
    hi = i - 1;
    if (hi > lo) continue;
    if (stack.empty()) return names;
    std::tie(lo, hi) = stack.back();
    stack.pop_back();
  }
}

// A range the screens hold keeps the quicksort's order exactly, whatever
// the names: ties by number (A1, A01), cycles (A10 < A2X < A9 < A10),
// bytes 0 and above 127, names and prefixes alike in their first 8 bytes.
TEST(SortEquipmentTest, ScreenRangesKeepTheQuicksortsOrder) {
  std::mt19937 rng(11);
  const std::vector<std::string> stems = {"A",    "A0",        "A2X",       "P",  "PIPE", "H0_", "", std::string("P\0", 2),
                                          "\xC4", "PIPELINE_", "PIPELINE_A", "PIPELINE0"};
  for (int set = 0; set < 400; ++set) {
    std::vector<std::string> names;
    const int count = 2 + static_cast<int>(rng() % 99);
    for (int k = 0; k < count; ++k) {
      std::string name = stems[rng() % stems.size()];
      if (rng() % 4 != 0) name += std::to_string(rng() % 40);
      if (rng() % 6 == 0) name += "X";
      names.push_back(name);
    }
    Network net = PipesNamed(names);
    RecordingReporter rep;
    SortEquipment(net, 1, count, rep);
    ASSERT_EQ(Names(net), ReferenceQuicksort(names));
  }
}

// The order a plain bottom-up merge by NamesOutOfOrder gives the names.
std::vector<std::string> ReferenceMerge(std::vector<std::string> names) {
  std::vector<std::string> merged(names.size());
  for (std::size_t width = 1; width < names.size(); width *= 2) {
    for (std::size_t left = 0; left < names.size(); left += 2 * width) {
      const std::size_t mid = std::min(left + width, names.size());
      const std::size_t right = std::min(left + 2 * width, names.size());
      std::size_t a = left, b = mid, out = left;
      while (a < mid && b < right) merged[out++] = NamesOutOfOrder(names[a], names[b]) ? names[b++] : names[a++];
      while (a < mid) merged[out++] = names[a++];
      while (b < right) merged[out++] = names[b++];
    }
    names.swap(merged);
  }
  return names;
}

// SortEquipment over records named so, each record's D1 its first place.
void ExpectReferenceOrder(const std::vector<std::string>& names) {
  Network net;
  SizeRecordTables(net, 0, static_cast<int>(names.size()));
  for (std::size_t j = 0; j < names.size(); ++j) {
    net.Equip[j + 1].EName = names[j];
    net.Equip[j + 1].D1 = static_cast<double>(j);
  }
  net.NumEquip = static_cast<int>(names.size());
  RecordingReporter rep;
  SortEquipment(net, 1, net.NumEquip, rep);
  ASSERT_EQ(Names(net), ReferenceMerge(names));
  // Each record moved whole: its data still belongs to its name.
  for (int j = 1; j <= net.NumEquip; ++j) EXPECT_EQ(names[static_cast<std::size_t>(net.Equip[j].D1)], net.Equip[j].EName);
}

// A range longer than the screens hold is merged, its comparisons mostly
// decided by the names' leading bytes, and left as it is when it is in
// order already: it must give exactly the order a plain merge by
// NamesOutOfOrder gives, also for names that agree in their first 16
// bytes, hold bytes 0 or above 127, tie by number, or are ordered in a
// cycle; and as well when they come in that merge's own order, or nearly.
TEST(SortEquipmentTest, LongRangesMergeAsTheNameOrderSays) {
  std::mt19937 rng(7);
  const std::vector<std::string> stems = {"P", "PIPE", "PIPELINE_SECTION_", "PIPELINE_SECTION_B", "Q",
                                          std::string("P\0", 2), "\xC4\xC4", "A", "", "H0_"};
  for (int set = 0; set < 60; ++set) {
    std::vector<std::string> names;
    const int count = 101 + static_cast<int>(rng() % 700);
    for (int k = 0; k < count; ++k) {
      std::string name = stems[rng() % stems.size()];
      if (rng() % 4 != 0) name += std::to_string(rng() % 60);
      if (rng() % 5 == 0) name += rng() % 2 ? "X" : "-1";
      if (rng() % 7 == 0) name = "0" + name;
      names.push_back(name);
    }
    ExpectReferenceOrder(names);
    // The merge's own order (which need not be in order pair by pair), and
    // that order with a neighbouring pair or two far apart exchanged.
    std::vector<std::string> merged = ReferenceMerge(names);
    ExpectReferenceOrder(merged);
    std::swap(merged[rng() % (merged.size() - 1)], merged[rng() % (merged.size() - 1) + 1]);
    ExpectReferenceOrder(merged);
    const std::size_t k = rng() % (merged.size() - 1);
    std::swap(merged[k], merged[k + 1]);
    ExpectReferenceOrder(merged);
  }
  // Names a user would give (a word, then a number, some with leading
  // zeros that tie with the same number unpadded), in the merge's order:
  // mostly in order pair by pair, and then left as they are.
  const std::vector<std::string> words = {"P", "PIPE", "Q", "PIPELINE_SECTION_", "VALVE"};
  for (int set = 0; set < 40; ++set) {
    std::vector<std::string> names;
    const int count = 101 + static_cast<int>(rng() % 400);
    for (int k = 0; k < count; ++k) {
      std::string number = std::to_string(rng() % 3000);
      if (rng() % 9 == 0) number = "0" + number;
      names.push_back(words[rng() % words.size()] + number);
    }
    std::vector<std::string> merged = ReferenceMerge(names);
    ExpectReferenceOrder(merged);
    const std::size_t k = rng() % (merged.size() - 1);
    std::swap(merged[k], merged[k + 1]);
    ExpectReferenceOrder(merged);
  }
  // Ranges in name order already, and the same with one record out of place.
  std::vector<std::string> plain, grid, cycle;
  for (int k = 1; k <= 500; ++k) plain.push_back("P" + std::to_string(k));
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 12; ++c) grid.push_back("H" + std::to_string(r) + "_" + std::to_string(c));
  }
  for (int k = 0; k < 40; ++k) {
    for (const char* name : {"A10", "A2X", "A9"}) cycle.push_back(name);
  }
  for (const auto& names : {plain, ReferenceMerge(grid), grid, cycle, ReferenceMerge(cycle)}) {
    ExpectReferenceOrder(names);
    std::vector<std::string> moved = names;
    std::rotate(moved.begin() + 3, moved.begin() + 4, moved.end() - 5);
    ExpectReferenceOrder(moved);
  }
}

TEST(SortEquipmentTest, RangesOutsideTheTableAreRefused) {
  Network net = PipesNamed({"B", "A"});
  RecordingReporter rep;
  for (auto [lo, hi] : {std::pair{0, 2}, std::pair{99, 101}, std::pair{-5, 1}}) {
    try {
      SortEquipment(net, lo, hi, rep);
      ADD_FAILURE() << lo << ".." << hi << " was accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, kErrSubscriptOutOfRange);
    }
  }
  // An empty range changes nothing.
  SortEquipment(net, 2, 1, rep);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"B", "A"}));
}

}  // namespace
}  // namespace kalvo
