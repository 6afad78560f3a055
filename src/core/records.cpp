// Record rules of the network tables: field values of typed texts, name
// search, deletion and the type counters.
#include <charconv>
#include <cmath>
#include <utility>

#include "core/records.h"

namespace kalvo {

double WithoutRoundOff(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double rounded = x;
  if (res.ec == std::errc()) std::from_chars(buf, res.ptr, rounded);
  return rounded;
}

double FieldValue(const std::string& text, const FilledText& from) {
  return from.filled && text == from.text ? from.value : DecimalValue(text);
}

int FindNode(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= NodeCount(net); ++k)
    if (net.Node[k].NodeName == name) return k;
  return 0;
}

int FindEquip(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= EquipCount(net); ++k)
    if (net.Equip[k].EName == name) return k;
  return 0;
}

namespace {
// Moves records k+1..count down one slot and clears the freed last slot.
template <typename Record>
void RemoveRecord(Table<Record>& table, int& count, int k) {
  const int n = count;
  if (k < 1 || k > n || static_cast<std::size_t>(n) >= table.size()) return;
  for (int i = k; i < n; ++i) table[i] = std::move(table[i + 1]);
  table[n] = Record{};
  --count;
}
}  // namespace

void RemoveNode(Network& net, int k) { RemoveRecord(net.Node, net.NumNodes, k); }

void RemoveEquip(Network& net, int k) { RemoveRecord(net.Equip, net.NumEquip, k); }

int* TypeCounter(Network& net, Int16 type) {
  switch (type) {
    case kPipe: return &net.NumPipes;
    case kValve: return &net.NumValves;
    case kPump: return &net.NumPumps;
    case kInOut: return &net.NumInOut;
    default: return nullptr;
  }
}

}  // namespace kalvo
