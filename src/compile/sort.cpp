#include "compile/sort.h"

#include <utility>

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
  if (lo < 1 || hi > kMaxRecords) {
    throw RunTimeError(kErrSubscriptOutOfRange, kPlaceSortRange, "sort range outside the table");
  }

  // A range of exactly two records is first judged by plain text order; only
  // when that finds them in order do they go through the partition.
  if (hi - lo == 1 && net.Equip[lo].EName > net.Equip[hi].EName) {
    SwapEquipment(net, lo, hi);
    return;
  }

  int depth = 0;
  for (;;) {
    // Partition lo..hi: the record that starts at lo travels between the two
    // ends with every exchange and settles at i.
    int i = lo;
    int j = hi;
    int d = -1;
    do {
      NameOrder(net, i, j, d);
      if (d == 1) {
        ++i;
      } else {
        --j;
      }
    } while (i != j);

    // Only right parts of two or more records wait on the stack; they never
    // overlap, so at most 50 are pending.
    if (i + 1 < hi) {
      if (depth + 1 >= kSlots) {
        throw RunTimeError(kErrSubscriptOutOfRange, kPlaceSortStack, "sort stack full");
      }
      ++depth;
      net.Comp.SortStack[depth] = {static_cast<Int16>(i + 1), static_cast<Int16>(hi)};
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
