// Node matching: the node records rearranged so that record n holds
// compiled node n. Each name is found through an index built once, so the
// matching takes time in proportion to the records.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/flow_formulas.h"
#include "core/name_index.h"
#include "solver/network_solver.h"

namespace kalvo {

namespace {

// How many names ahead a pass asks for the index slot of a name, and for
// the characters the slot holds (NameIndex::PrefetchSlot, PrefetchName).
constexpr int kSlotAhead = 16, kNameAhead = 8;

// Compiled node names to their numbers (views of NodeTab, which matching
// never changes); a name that two compiled nodes share keeps the first.
// hashes: work table, by compiled node its name's hash.
NameIndex CompiledNames(const Network& net, std::vector<std::size_t>& hashes) {
  const int count = net.Comp.NumCompNodes;
  NameIndex names(static_cast<std::size_t>(count));
  hashes.assign(static_cast<std::size_t>(count) + 1, 0);
  for (int n = 1; n <= count; ++n) hashes[static_cast<std::size_t>(n)] = NameIndex::HashOf(net.Comp.NodeTab[n]);
  for (int n = 1; n <= count; ++n) {
    if (n + kSlotAhead <= count) names.PrefetchSlot(hashes[static_cast<std::size_t>(n + kSlotAhead)]);
    names.Emplace(net.Comp.NodeTab[n], n, hashes[static_cast<std::size_t>(n)]);
  }
  return names;
}

}  // namespace

int MatchNodes(Network& net) {
  net.Sol.PsiPerFt = law::PsiPerFt(net.Liquid.Density);
  const int numNodes = NodeCount(net);
  const std::size_t size = static_cast<std::size_t>(numNodes) + 2;
  std::vector<std::size_t> hashes;
  const NameIndex names = CompiledNames(net, hashes);
  hashes.assign(size, 0);
  for (int m = 1; m <= numNodes; ++m) hashes[static_cast<std::size_t>(m)] = NameIndex::HashOf(net.Node[m].NodeName);
  // For compiled node c, the record positions holding its name, ascending:
  // first[c], then next[position] (0 ends a list). Record n is matched as
  // the search from n onward would match it: the first position of its name
  // at or after n, which is the first of its list, since the positions
  // before n hold the other compiled nodes already matched.
  std::vector<int> first(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, 0), next(size, 0), number(size, 0);
  std::vector<int> last(first.size(), 0);
  for (int m = 1; m <= numNodes; ++m) {
    if (m + kSlotAhead <= numNodes) names.PrefetchSlot(hashes[static_cast<std::size_t>(m + kSlotAhead)]);
    if (m + kNameAhead <= numNodes) names.PrefetchName(hashes[static_cast<std::size_t>(m + kNameAhead)]);
    const int c = std::max(names.Find(net.Node[m].NodeName, hashes[static_cast<std::size_t>(m)]), 0);  // 0: no compiled node
    number[static_cast<std::size_t>(m)] = c;
    if (c == 0) continue;
    if (first[static_cast<std::size_t>(c)] == 0) first[static_cast<std::size_t>(c)] = m;
    else next[static_cast<std::size_t>(last[static_cast<std::size_t>(c)])] = m;
    last[static_cast<std::size_t>(c)] = m;
  }
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    const int m = first[static_cast<std::size_t>(n)];
    if (m == 0 || m < n) return n;
    first[static_cast<std::size_t>(n)] = next[static_cast<std::size_t>(m)];
    if (m == n) continue;
    std::swap(net.Node[n].NodeName, net.Node[m].NodeName);
    std::swap(net.Node[n].NodeElev, net.Node[m].NodeElev);
    std::swap(net.Node[n].NetFlow, net.Node[m].NetFlow);
    std::swap(net.Node[n].EmitterK, net.Node[m].EmitterK);
    std::swap(net.Node[n].EmitterExp, net.Node[m].EmitterExp);
    // The record that was at n now sits at m: its name's list loses n and
    // takes m in order. A name already matched keeps no list.
    const int x = number[static_cast<std::size_t>(n)];
    number[static_cast<std::size_t>(m)] = x;
    number[static_cast<std::size_t>(n)] = n;
    if (x > n) {
      std::size_t xs = static_cast<std::size_t>(x);
      first[xs] = next[static_cast<std::size_t>(n)];
      int* link = &first[xs];
      while (*link != 0 && *link < m) link = &next[static_cast<std::size_t>(*link)];
      next[static_cast<std::size_t>(m)] = *link;
      *link = m;
    }
  }
  return 0;
}

std::vector<int> NodesWithoutRecords(const Network& net) {
  std::vector<int> missing;
  if (net.Comp.NumCompNodes < 0 || !IsNodeSlot(net, net.Comp.NumCompNodes)) return missing;
  std::vector<std::size_t> hashes;
  const NameIndex names = CompiledNames(net, hashes);
  std::vector<char> hasRecord(static_cast<std::size_t>(net.Comp.NumCompNodes) + 1, 0);
  for (int m = 1; m <= NodeCount(net); ++m) {
    // A record whose name is no compiled node (Find gives -1) matches none.
    const int c = names.Find(net.Node[m].NodeName);
    if (c > 0) hasRecord[static_cast<std::size_t>(c)] = 1;
  }
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (hasRecord[static_cast<std::size_t>(n)] == 0) missing.push_back(n);
  }
  return missing;
}

}  // namespace kalvo
