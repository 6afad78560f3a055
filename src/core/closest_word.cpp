/*
 * Finds the candidate a mistyped word most likely stands for. Each candidate is measured by edit
 * distance, and the nearest within a small limit wins. When none is near enough, or different
 * candidates are equally near, a candidate that begins with the word is given instead, provided it
 * is the sole one.
 */
#include "core/closest_word.h"

#include <algorithm>
#include <vector>

namespace kalvo {

namespace {

// Edits (a letter changed, added, removed, or two neighbours swapped) that
// turn a into b.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap counts as one edit: "slo" to "sol" takes d[1][1] + 1 = 1, where two changed letters
      // would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string ClosestWord(std::string_view word, std::span<const std::string> candidates) {
  if (word.empty()) return {};
  std::string best;
  std::size_t bestDistance = word.size() <= 3 ? 1 : 2;
  bool tie = false;
  for (const std::string& c : candidates) {
    const std::size_t d = Distance(word, c);
    // bestDistance starts as the limit, so the first candidate exactly on it must still be
    // accepted.
    if (d < bestDistance || (d == bestDistance && best.empty())) {
      best = c;
      bestDistance = d;
      tie = false;
    } else if (d == bestDistance && c != best) {
      tie = true;
    }
  }
  if (!best.empty() && !tie) return best;
  // The start of a single candidate ("sol" for solve).
  std::string prefixOf;
  for (const std::string& c : candidates) {
    if (word.size() >= 2 && c.starts_with(word)) {
      if (!prefixOf.empty()) return {};
      prefixOf = c;
    }
  }
  return prefixOf;
}

}  // namespace kalvo
