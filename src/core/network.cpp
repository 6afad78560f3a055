/*
 * Enlarges the network's tables to fit its counts, keeping existing records and default-filling
 * new slots. Growth may move a table, so references into it must be taken afterwards.
 */
#include "core/network.h"

namespace kalvo {

namespace {

template <typename T>
void Grow(Table<T>& table, std::size_t size) {
  if (table.size() < size) table.resize(size);
}

}  // namespace

void SizeRecordTables(Network& net, int numNodes, int numEquip) {
  Grow(net.Node, SlotsFor(numNodes));
  const std::size_t equip = SlotsFor(numEquip);
  // These four tables share one record index, so they grow together.
  Grow(net.Equip, equip);
  Grow(net.Item, equip);
  Grow(net.Comp.UpNodeNo, equip);
  Grow(net.Comp.DnNodeNo, equip);
}

void SizeNodeTables(Network& net, int numCompNodes, int entries) {
  const std::size_t nodes = SlotsFor(numCompNodes);
  Grow(net.Comp.NodeTab, nodes);
  Grow(net.Comp.ItemCount, nodes);
  Grow(net.Sol.NodePress, nodes);
  Grow(net.Sol.FlowErr, nodes);
  Grow(net.Sol.Rhs, nodes);
  // Node records are matched to compiled nodes slot by slot.
  Grow(net.Node, nodes);
  // Slot 0 needs the extra one: 700 entries take 701 slots.
  Grow(net.Comp.NodeItems, std::max<std::size_t>(static_cast<std::size_t>(entries) + 1, kNodeItemSlots));
}

}  // namespace kalvo
