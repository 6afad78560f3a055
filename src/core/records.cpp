// Record rules of the network tables: field values of typed texts, name
// search, deletion and the type counters.
#include <utility>

#include "core/records.h"

namespace kalvo {

double FieldValue(const std::string& text, const FilledText& from) {
  return from.filled && text == from.text ? from.value : DecimalValue(text);
}

int FindNode(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= net.NumNodes && k <= kMaxRecords; ++k)
    if (net.Node[k].NodeName == name) return k;
  return 0;
}

int FindEquip(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= net.NumEquip && k <= kMaxRecords; ++k)
    if (net.Equip[k].EName == name) return k;
  return 0;
}

namespace {
// Moves records k+1..count down one slot and clears the freed last slot.
template <typename Record>
void RemoveRecord(Table<Record>& table, Int16& count, int k) {
  const int n = count;
  if (k < 1 || k > n || n > kMaxRecords) return;
  for (int i = k; i < n; ++i) table[i] = std::move(table[i + 1]);
  table[n] = Record{};
  --count;
}
}  // namespace

void RemoveNode(Network& net, int k) { RemoveRecord(net.Node, net.NumNodes, k); }

void RemoveEquip(Network& net, int k) { RemoveRecord(net.Equip, net.NumEquip, k); }

Int16* TypeCounter(Network& net, Int16 type) {
  switch (type) {
    case kPipe: return &net.NumPipes;
    case kValve: return &net.NumValves;
    case kPump: return &net.NumPumps;
    case kInOut: return &net.NumInOut;
    default: return nullptr;
  }
}

}  // namespace kalvo
