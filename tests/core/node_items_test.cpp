/*
 * Checks how a node's connections are coded and stored. Each connection is a triple of other end,
 * equipment and kind, packed in one flat array in node order; ItemCount alone tells where one
 * node's triples stop and the next begin.
 */
#include "core/node_items.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// The kinds are stored numbers: the compiler's tests hold them as such.
TEST(NodeItems, KindOfEachEnd) {
  struct Case {
    Int16 type;
    bool upstream, otherFixed;
    int kind;
  };
  // A fixed other end adds 3 to the kind: a pump's 2 and 3 become 5 and 6, and 1 becomes 4.
  const Case cases[] = {
      {kPipe, true, false, 1},  {kValve, false, false, 1}, {kNoType, true, false, 1}, {kPump, true, false, 2},
      {kPump, false, false, 3}, {kPipe, false, true, 4},   {kPump, true, true, 5},    {kPump, false, true, 6},
  };
  for (const Case& c : cases) {
    const int kind = ConnectionKindOf(c.type, c.upstream, c.otherFixed);
    EXPECT_EQ(kind, c.kind) << c.type << c.upstream << c.otherFixed;
    EXPECT_EQ(OtherEndFixed(kind), c.otherFixed);
  }
}

TEST(NodeItems, WalkReadsEachNodesTriplesInTurn) {
  auto net = std::make_unique<Network>();
  CompiledModel& c = net->Comp;
  c.ItemCount[1] = 2;
  c.ItemCount[2] = 0;
  c.ItemCount[3] = 1;
  const NodeItem written[] = {{3, 1, kConnItem}, {4, 2, kConnItemToFixed}, {1, 1, kConnPumpDischarge}};
  // Entries count from 1, so the triples start at 1, 4 and 7.
  int p = 1;
  for (const NodeItem& it : written) {
    SetNodeItem(c, p, it);
    p += kNodeItemStride;
  }
  EXPECT_EQ(c.NodeItems[4], 4);
  EXPECT_EQ(c.NodeItems[6], kConnItemToFixed);
  NodeItemWalk walk(c);
  std::vector<std::vector<int>> seen;
  // The nodes are taken in ascending order; node 2, with count 0, yields nothing and node 3 still
  // starts at 7.
  for (int i = 1; i <= 3; ++i) {
    seen.emplace_back();
    for (const NodeItem it : walk.Next(i)) seen.back().insert(seen.back().end(), {it.other, it.equip, it.kind});
  }
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{3, 1, 1, 4, 2, 4}, {}, {1, 1, 3}}));
  const NodeItemSpan third(c, 7, 1);
  EXPECT_EQ(third.begin().Entry(), 7);
  // One past the last entry: 7 + 1 x 3.
  EXPECT_EQ(third.End(), 10);
}

}  // namespace
}  // namespace kalvo
