#include "compile/sort.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "compile/compiler.h"
#include "core/errors.h"
#include "core/places.h"
#include "core/numtext.h"

namespace kalvo {

namespace {

constexpr int kPlaceSortRange = place::kCompile + 1;
constexpr int kPlaceSortStack = place::kCompile + 2;

// Length of the alphabetic prefix: the leading characters whose code is 58
// (the colon) or more.
std::size_t PrefixLength(std::string_view name) {
  std::size_t n = 0;
  while (n < name.size() && static_cast<unsigned char>(name[n]) >= 58) ++n;
  return n;
}

// Merge sort of records low..high by NamesOutOfOrder: n log n at any size,
// records that need not move keep their order, and it stays in bounds
// whatever the comparison says (names such as A1 and A01 tie, and the
// order is not transitive across lengths).
// The first bytes of text as big-endian words, zero-padded: where two
// texts' words differ, they order as the texts do (a text that ends first
// pads with 0, which is below any byte that follows in the other); where
// they agree, only the whole texts can tell.
template <std::size_t kWords>
struct TextHead {
  std::array<std::uint64_t, kWords> words{};
  TextHead() = default;
  explicit TextHead(std::string_view text) {
    for (std::size_t k = 0; k < 8 * kWords && k < text.size(); ++k) {
      words[k / 8] |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * (7 - k % 8));
    }
  }
  // Word by word: a library comparison of the array would call memcmp.
  friend bool operator==(const TextHead& a, const TextHead& b) {
    for (std::size_t k = 0; k < kWords; ++k) {
      if (a.words[k] != b.words[k]) return false;
    }
    return true;
  }
  friend bool operator>(const TextHead& a, const TextHead& b) {
    for (std::size_t k = 0; k < kWords; ++k) {
      if (a.words[k] != b.words[k]) return a.words[k] > b.words[k];
    }
    return false;
  }
};

// True when no record of low..high must come after any record behind it.
// The merge below then moves nothing: every comparison it makes is between
// a record and one that stood behind it, so each merge takes its left-hand
// records first. This is what a range already in name order (a network
// saved after it was compiled) costs: one pass. The order itself is not
// transitive across lengths (A10 < A2X < A9 < A10, and H0_9 ties H0_10 and
// H0_8 while H0_8 < H0_9), so no merge that skips ordered runs gives this
// merge's order on every range; the pass checks every pair instead, in
// linear time: names of one length must stand in text order, which is
// transitive, so each need only follow the last of its length; names of
// different lengths must not have a prefix and number below any of another
// length before them, and the largest of those is the largest seen before
// (best), or, for a name of best's length, the largest of the other
// lengths (second).
template <typename TextAfter, typename NumberAfter>
bool PairwiseInOrder(const Network& net, int low, int high, const TextAfter& textAfter, const NumberAfter& numberAfter) {
  std::map<std::size_t, int> lastOfLength;
  int best = 0, second = 0;  // record numbers; 0 is none
  for (int j = low; j <= high; ++j) {
    const std::size_t length = net.Equip[j].EName.size();
    auto [last, first] = lastOfLength.try_emplace(length, j);
    if (!first) {
      if (textAfter(last->second, j)) return false;
      last->second = j;
    }
    const bool bestSameLength = best != 0 && net.Equip[best].EName.size() == length;
    const int largestOther = bestSameLength ? second : best;
    if (largestOther != 0 && numberAfter(largestOther, j)) return false;
    if (best == 0 || numberAfter(j, best)) {
      if (!bestSameLength) second = best;
      best = j;
    } else if (!bestSameLength && (second == 0 || numberAfter(j, second))) {
      second = j;
    }
  }
  return true;
}

void MergeSortEquipment(Network& net, int low, int high) {
  const std::size_t n = static_cast<std::size_t>(high - low + 1);
  // NamesOutOfOrder with each name's prefix, number and leading bytes read
  // once into a compact key, so that most comparisons read two keys and no
  // record.
  struct Key {
    TextHead<2> nameHead;
    TextHead<1> prefixHead;
    double number;
    std::size_t nameLength, prefixLength;
  };
  std::vector<Key> keys;
  keys.reserve(n);
  for (int j = low; j <= high; ++j) {
    const std::string_view name = net.Equip[j].EName;
    const std::size_t p = PrefixLength(name);
    keys.push_back({TextHead<2>(name), TextHead<1>(name.substr(0, p)), TextNumber(name.substr(p)), name.size(), p});
  }
  // The records' names are read only where the heads agree and do not hold
  // the whole text: equal heads of names or prefixes that fit in them are
  // the same text (a prefix holds no 0 byte, and names of one length pad
  // alike).
  // Names of one length: record i's after record j's as plain text.
  auto textAfter = [&](int i, int j) {
    const Key& a = keys[static_cast<std::size_t>(i - low)];
    const Key& b = keys[static_cast<std::size_t>(j - low)];
    if (a.nameHead != b.nameHead) return a.nameHead > b.nameHead;
    if (a.nameLength <= sizeof a.nameHead.words) return false;
    return std::string_view(net.Equip[i].EName) > std::string_view(net.Equip[j].EName);
  };
  // Names of different lengths: record i's prefix and number after j's.
  auto numberAfter = [&](int i, int j) {
    const Key& a = keys[static_cast<std::size_t>(i - low)];
    const Key& b = keys[static_cast<std::size_t>(j - low)];
    if (a.prefixHead != b.prefixHead) return a.prefixHead > b.prefixHead;
    if (a.prefixLength <= sizeof a.prefixHead.words && b.prefixLength <= sizeof b.prefixHead.words) {
      return a.number > b.number;
    }
    const std::string_view prefixA = std::string_view(net.Equip[i].EName).substr(0, a.prefixLength);
    const std::string_view prefixB = std::string_view(net.Equip[j].EName).substr(0, b.prefixLength);
    if (prefixA != prefixB) return prefixA > prefixB;
    return a.number > b.number;
  };
  auto outOfOrder = [&](int i, int j) {
    const bool sameLength = keys[static_cast<std::size_t>(i - low)].nameLength ==
                            keys[static_cast<std::size_t>(j - low)].nameLength;
    return sameLength ? textAfter(i, j) : numberAfter(i, j);
  };
  if (PairwiseInOrder(net, low, high, textAfter, numberAfter)) return;
  std::vector<int> order(n), merged(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = low + static_cast<int>(i);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t left = 0; left < n; left += 2 * width) {
      const std::size_t mid = std::min(left + width, n), right = std::min(left + 2 * width, n);
      std::size_t a = left, b = mid, out = left;
      while (a < mid && b < right) {
        // The right-hand record goes first only when the left must come after it.
        if (outOfOrder(order[a], order[b])) {
          merged[out++] = order[b++];
        } else {
          merged[out++] = order[a++];
        }
      }
      while (a < mid) merged[out++] = order[a++];
      while (b < right) merged[out++] = order[b++];
    }
    order.swap(merged);
  }
  keys = {};
  merged = {};
  std::vector<char> placed(n, 0);
  // Position low + i takes record order[i]: the permutation is applied in
  // place, a cycle at a time, so that no second copy of the records is held.
  // placed marks the positions already filled.
  for (std::size_t start = 0; start < n; ++start) {
    if (placed[start] != 0) continue;
    EquipRecord held = std::move(net.Equip[low + static_cast<int>(start)]);
    std::size_t i = start;
    for (;;) {
      placed[i] = 1;
      const std::size_t from = static_cast<std::size_t>(order[i] - low);
      if (from == start) {
        net.Equip[low + static_cast<int>(i)] = std::move(held);
        break;
      }
      net.Equip[low + static_cast<int>(i)] = std::move(net.Equip[order[i]]);
      i = from;
    }
  }
}

}  // namespace

bool NamesOutOfOrder(std::string_view a, std::string_view b) {
  // string_view compares bytes as unsigned characters.
  if (a.size() == b.size()) return a > b;
  const std::size_t pa = PrefixLength(a);
  const std::size_t pb = PrefixLength(b);
  const std::string_view prefixA = a.substr(0, pa);
  const std::string_view prefixB = b.substr(0, pb);
  if (prefixA != prefixB) return prefixA > prefixB;
  return TextNumber(a.substr(pa)) > TextNumber(b.substr(pb));
}

void SwapEquipment(Network& net, int i, int j) {
  if (i != j) std::swap(net.Equip[i], net.Equip[j]);
}

void NameOrder(Network& net, int i, int j, int& d) {
  if (NamesOutOfOrder(net.Equip[i].EName, net.Equip[j].EName)) {
    SwapEquipment(net, i, j);
    d = -d;
  }
}

void SortEquipment(Network& net, int low, int high, CompileReporter& out) {
  out.Stage(CompileStage::kSorting);
  int lo = low;
  int hi = high;
  if (lo >= hi) return;
  if (lo < 1 || static_cast<std::size_t>(hi) >= net.Equip.size()) {
    throw RunTimeError(kErrSubscriptOutOfRange, kPlaceSortRange, "sort range outside the table");
  }
  // A range the screens can hold sorts as it always has; a longer one by
  // merging, since the quicksort below takes n^2 steps on a sorted range.
  if (hi - lo + 1 > kMaxRecords) {
    MergeSortEquipment(net, lo, hi);
    return;
  }

  // A range of exactly two records is first judged by plain text order; only
  // when that finds them in order do they go through the partition.
  if (hi - lo == 1 && net.Equip[lo].EName > net.Equip[hi].EName) {
    SwapEquipment(net, lo, hi);
    return;
  }

  // NameOrder with each record's prefix length and number read once, as
  // the partitions compare the same records many times; they move with
  // their records.
  // Their first bytes as words decide most comparisons without the names
  // (see TextHead).
  struct NameKey {
    TextHead<1> nameHead, prefixHead;
    std::size_t prefixLength;
    double number;
  };
  std::array<NameKey, kMaxRecords> keys;
  for (int k = lo; k <= hi; ++k) {
    const std::string_view name = net.Equip[k].EName;
    const std::size_t p = PrefixLength(name);
    keys[static_cast<std::size_t>(k - low)] = {TextHead<1>(name), TextHead<1>(name.substr(0, p)), p,
                                                TextNumber(name.substr(p))};
  }
  auto nameOrder = [&](int i, int j, int& d) {
    const std::string_view a = net.Equip[i].EName, b = net.Equip[j].EName;
    NameKey& ka = keys[static_cast<std::size_t>(i - low)];
    NameKey& kb = keys[static_cast<std::size_t>(j - low)];
    constexpr std::size_t kHeadBytes = sizeof ka.nameHead.words;
    bool after = false;
    if (a.size() == b.size()) {
      if (ka.nameHead != kb.nameHead) after = ka.nameHead > kb.nameHead;
      else after = a.size() > kHeadBytes && a > b;
    } else if (ka.prefixHead != kb.prefixHead) {
      after = ka.prefixHead > kb.prefixHead;
    } else if (ka.prefixLength <= kHeadBytes && kb.prefixLength <= kHeadBytes) {
      after = ka.number > kb.number;
    } else {
      const std::string_view prefixA = a.substr(0, ka.prefixLength), prefixB = b.substr(0, kb.prefixLength);
      after = prefixA != prefixB ? prefixA > prefixB : ka.number > kb.number;
    }
    if (after) {
      SwapEquipment(net, i, j);
      std::swap(ka, kb);
      d = -d;
    }
  };

  int depth = 0;
  for (;;) {
    // Partition lo..hi: the record that starts at lo travels between the two
    // ends with every exchange and settles at i.
    int i = lo;
    int j = hi;
    int d = -1;
    do {
      nameOrder(i, j, d);
      if (d == 1) {
        ++i;
      } else {
        --j;
      }
    } while (i != j);

    // Only right parts of two or more records wait on the stack; they never
    // overlap, so at most 50 are pending.
    if (i + 1 < hi) {
      if (static_cast<std::size_t>(depth) + 1 >= net.Comp.SortStack.size()) {
        throw RunTimeError(kErrSubscriptOutOfRange, kPlaceSortStack, "sort stack full");
      }
      ++depth;
      net.Comp.SortStack[depth] = {i + 1, hi};
    }
    hi = i - 1;
    if (hi > lo) continue;
    if (depth == 0) return;
    lo = net.Comp.SortStack[depth][0];
    hi = net.Comp.SortStack[depth][1];
    --depth;
  }
}

}  // namespace kalvo
