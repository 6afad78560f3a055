// Closed items: outside the node equations, no flow, the network solved as
// if they were not there; a part of the network they cut off from every
// fixed pressure is refused by its nodes and the closed items.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "core/node_items.h"
#include "core/records.h"
#include "solver/network_solver.h"
#include "support/examples.h"

namespace kalvo {
namespace {

class Lines : public CompileReporter {
 public:
  void Stage(CompileStage) override {}
  void Message(const CompileMessage& m) override {
    lines.push_back(MessageLine(m));
    if (m.kind == MessageKind::kRefusal) refusal = lines.back();
  }
  std::vector<std::string> lines;
  std::string refusal;
};

std::unique_ptr<Network> LoopClosing(const std::vector<std::string>& closed) {
  auto net = testing::LoadExample("LOOP.NET");
  for (const std::string& name : closed) {
    const int j = FindEquip(*net, name);
    EXPECT_GT(j, 0) << name;
    if (j > 0) net->Equip[j].Status = ItemStatus::kClosed;
  }
  return net;
}

int NodeNumber(const Network& net, const std::string& name) {
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Comp.NodeTab[n] == name) return n;
  }
  return 0;
}

TEST(ItemStatus, ClosedItemSolvesAsIfRemoved) {
  struct Case {
    const char* closed;
  };
  for (const Case c : {Case{"P3"}, Case{"P4"}, Case{"P2"}}) {
    SCOPED_TRACE(c.closed);
    auto closed = LoopClosing({c.closed});
    auto removed = testing::LoadExample("LOOP.NET");
    RemoveEquip(*removed, FindEquip(*removed, c.closed));
    Lines a, b;
    ASSERT_EQ(CompileModel(*closed, a), CompileOutcome::Compiled) << a.refusal;
    ASSERT_EQ(CompileModel(*removed, b), CompileOutcome::Compiled) << b.refusal;
    // The closed item is at no node of the equations.
    const int jc = FindEquip(*closed, c.closed);
    NodeItemWalk walk(closed->Comp);
    for (int i = 1; i <= closed->Comp.NumUnknown; ++i) {
      for (const NodeItem item : walk.Next(i)) EXPECT_NE(item.equip, jc);
    }
    ASSERT_EQ(SolveToTolerance(*closed, 0.001, 200), RunOutcome::kConverged);
    ASSERT_EQ(SolveToTolerance(*removed, 0.001, 200), RunOutcome::kConverged);
    EXPECT_EQ(closed->Item[jc].Flow, 0.0);
    for (int j = 1; j <= removed->NumEquip; ++j) {
      const int k = FindEquip(*closed, removed->Equip[j].EName);
      EXPECT_NEAR(closed->Item[k].Flow, removed->Item[j].Flow, 1e-6) << removed->Equip[j].EName;
    }
    for (int n = 1; n <= removed->Comp.NumCompNodes; ++n) {
      const int m = NodeNumber(*closed, removed->Comp.NodeTab[n]);
      ASSERT_GT(m, 0);
      EXPECT_NEAR(closed->Sol.NodePress[m], removed->Sol.NodePress[n], 1e-6);
    }
    // Its ends still have their pressures, for the results.
    EXPECT_GT(closed->Comp.UpNodeNo[jc], 0);
    EXPECT_GT(closed->Comp.DnNodeNo[jc], 0);
  }
}

TEST(ItemStatus, PartCutOffByClosedItemsIsRefusedByName) {
  struct Case {
    std::vector<std::string> closed;
    const char* refusal;  // empty: compiles
  };
  const Case cases[] = {
      {{"P1", "PUMP1"}, "NODE DISCH IS CUT OFF FROM EVERY FIXED PRESSURE BY CLOSED PUMP1, P1"},
      {{"P1", "P5", "V1"}, "NODES J1, J2, J3 ARE CUT OFF FROM EVERY FIXED PRESSURE BY CLOSED P1, P5, V1"},
      // Still joined through the pump and P1, or through V1 and P5.
      {{"P5", "V1"}, ""},
      {{"P1"}, ""},
  };
  for (const Case& c : cases) {
    auto net = LoopClosing(c.closed);
    Lines out;
    const CompileOutcome outcome = CompileModel(*net, out);
    EXPECT_EQ(outcome, *c.refusal ? CompileOutcome::Refused : CompileOutcome::Compiled) << out.refusal;
    EXPECT_EQ(out.refusal, c.refusal);
    EXPECT_EQ(net->NotCompiled, *c.refusal ? 1 : 0);
  }
}

// The dead-end warnings are those of the network as drawn: a node joined by
// an open and a closed item has two items.
TEST(ItemStatus, DeadEndsCountClosedItems) {
  auto net = LoopClosing({"P1"});
  Lines out;
  ASSERT_EQ(CompileModel(*net, out), CompileOutcome::Compiled);
  for (const std::string& line : out.lines) EXPECT_EQ(line.find("HAS ONLY ONE ITEM"), std::string::npos) << line;
}

}  // namespace
}  // namespace kalvo
