/*
 * Runs CompileModel over small hand-built networks and checks its outcome, its messages and the
 * tables it leaves. A list of records goes through MakeNetwork, is compiled with a reporter that
 * records what is shown, and is then compared with values worked out by hand. The tables count
 * from 1, and node numbers come in two blocks, first the nodes to be solved and then the
 * inlet/outlet nodes. The refusal tests also check how much is left alone, since bad records stop
 * the compiler before it moves anything, while faults in the network are found after the records
 * are grouped.
 */
#include "compile/compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/compile_rig.h"

namespace kalvo {
namespace {

using testing::MakeNetwork;
using testing::Names;
using testing::Rec;
using testing::RecordingReporter;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// Compiled node numbers that the compiler must leave alone (an inlet/outlet's
// upstream end) are preset to this.
constexpr int kKept = -7;

// One network that compiles, with the tables expected from it. The recs are given out of order in
// several cases, so that item numbers can only come out right if they are taken after grouping and
// sorting.
struct GoodCase {
  const char* what;
  std::vector<Rec> recs;
  Strings messages;
  Strings order;  // equipment names after grouping and sorting
  Strings nodeTab;
  // itemCount counts the inlet/outlet record too, so an inlet/outlet node with one pipe has 2 and
  // gives no dead-end warning. nodeItems holds three numbers for each item at a solved node, which
  // are the node at the item's far end, the item's number and a kind.
  Ints itemCount, upNo, dnNo, nodeItems;
};

// Copies slots 1 to count of a table, leaving out slot 0, so that it can be compared with a plain
// list. The table must have at least count + 1 elements.
template <typename T>
std::vector<T> Slots(const std::vector<T>& table, int count) {
  return std::vector<T>(table.begin() + 1, table.begin() + 1 + count);
}

TEST(CompileModelTest, CompilesSmallNetworks) {
  // In the first case sorting makes A item 1 and B item 2. N2 is the only node without an
  // inlet/outlet, so it is node 1, and N1 and OUT follow as 2 and 3 in the order of I1 and I2.
  // N2's triples are then 2, 1, 4 for A coming from N1, and 3, 2, 4 for B going to OUT. Kind 4
  // marks a far end of fixed pressure, and kind 1 a far end that is itself solved.
  const std::vector<GoodCase> cases = {
      {.what = "two pipes between two inlet/outlets",
       .recs = {{"B", kPipe, "N2", "OUT"}, {"I2", kInOut, "", "OUT"},
                {"A", kPipe, "N1", "N2"}, {"I1", kInOut, "", "N1"}},
       .messages = {"MODEL COMPILED"},
       .order = {"A", "B", "I1", "I2"},
       .nodeTab = {"N2", "N1", "OUT"},
       .itemCount = {2, 2, 2},
       .upNo = {2, 1, kKept, kKept},
       .dnNo = {1, 3, 2, 3},
       .nodeItems = {2, 1, 4, 3, 2, 4}},
      {.what = "nodes 1 and 11, 1 reached first",
       .recs = {{"I1", kInOut, "", "X"}, {"P1", kPipe, "X", "1"}, {"P2", kPipe, "1", "11"},
                {"P3", kPipe, "11", "Y"}, {"I2", kInOut, "", "Y"}},
       .messages = {"MODEL COMPILED"},
       .order = {"P1", "P2", "P3", "I1", "I2"},
       .nodeTab = {"1", "11", "X", "Y"},
       .itemCount = {2, 2, 2, 2},
       .upNo = {3, 1, 2, kKept, kKept},
       .dnNo = {1, 2, 4, 3, 4},
       .nodeItems = {3, 1, 4, 2, 2, 1, 1, 2, 1, 4, 3, 4}},
      {.what = "nodes 1 and 11, 11 reached first",
       .recs = {{"I1", kInOut, "", "X"}, {"P1", kPipe, "X", "11"}, {"P2", kPipe, "11", "1"},
                {"P3", kPipe, "1", "Y"}, {"I2", kInOut, "", "Y"}},
       .messages = {"MODEL COMPILED"},
       .order = {"P1", "P2", "P3", "I1", "I2"},
       .nodeTab = {"11", "1", "X", "Y"},
       .itemCount = {2, 2, 2, 2},
       .upNo = {3, 1, 2, kKept, kKept},
       .dnNo = {1, 2, 4, 3, 4},
       .nodeItems = {3, 1, 4, 2, 2, 1, 1, 2, 1, 4, 3, 4}},
      {.what = "pump nodes come first, suction kind 2, discharge kind 3",
       .recs = {{"P2", kPipe, "D", "B"}, {"I1", kInOut, "", "A"}, {"PU", kPump, "S", "D"},
                {"P1", kPipe, "A", "S"}, {"I2", kInOut, "", "B"}},
       .messages = {"MODEL COMPILED"},
       .order = {"PU", "P1", "P2", "I1", "I2"},
       .nodeTab = {"S", "D", "A", "B"},
       .itemCount = {2, 2, 2, 2},
       .upNo = {1, 3, 2, kKept, kKept},
       .dnNo = {2, 1, 4, 3, 4},
       .nodeItems = {2, 1, 2, 3, 2, 4, 1, 1, 3, 4, 3, 4}},
      {.what = "pumps against fixed-pressure nodes, kinds 6 and 5",
       .recs = {{"I1", kInOut, "", "A"}, {"PU2", kPump, "M", "B"}, {"PU1", kPump, "A", "M"},
                {"I2", kInOut, "", "B"}},
       .messages = {"MODEL COMPILED"},
       .order = {"PU1", "PU2", "I1", "I2"},
       .nodeTab = {"M", "A", "B"},
       .itemCount = {2, 2, 2},
       .upNo = {2, 1, kKept, kKept},
       .dnNo = {1, 3, 2, 3},
       .nodeItems = {2, 1, 6, 3, 2, 5}},
      {.what = "a valve and a record without a type, which sorts with the inlet/outlets",
       .recs = {{"X", kNoType, "B", "C"}, {"V1", kValve, "C", "D"}, {"P1", kPipe, "A", "B"},
                {"I1", kInOut, "", "A"}, {"I2", kInOut, "", "D"}},
       .messages = {"MODEL COMPILED"},
       .order = {"P1", "V1", "I1", "I2", "X"},
       .nodeTab = {"B", "C", "A", "D"},
       .itemCount = {2, 2, 2, 2},
       .upNo = {3, 2, kKept, kKept, 1},
       .dnNo = {1, 4, 3, 4, 2},
       .nodeItems = {3, 1, 4, 2, 5, 1, 4, 2, 4, 1, 5, 1}},
      {.what = "a dead end is only a warning",
       .recs = {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "N"}, {"P2", kPipe, "N", "B"},
                {"P3", kPipe, "N", "END"}, {"I2", kInOut, "", "B"}},
       .messages = {"NODE END HAS ONLY ONE ITEM", "MODEL COMPILED"},
       .order = {"P1", "P2", "P3", "I1", "I2"},
       .nodeTab = {"N", "END", "A", "B"},
       .itemCount = {3, 1, 2, 2},
       .upNo = {3, 1, 1, kKept, kKept},
       .dnNo = {1, 4, 2, 3, 4},
       .nodeItems = {3, 1, 4, 4, 2, 4, 2, 3, 1, 1, 3, 1}},
  };
  for (const GoodCase& c : cases) {
    // The cases share one set of checks, so the name of the case has to be added to a failure to
    // tell which network it came from.
    SCOPED_TRACE(c.what);
    Network net = MakeNetwork(c.recs);
    // Both tables are filled with the preset before compiling, so a number that is not written
    // shows up as -7. The expected lists have it only as the upstream end of inlet/outlets, while
    // a record without a type gets both its numbers.
    std::fill(net.Comp.UpNodeNo.begin(), net.Comp.UpNodeNo.end(), kKept);
    std::fill(net.Comp.DnNodeNo.begin(), net.Comp.DnNodeNo.end(), kKept);
    RecordingReporter rep;
    EXPECT_EQ(CompileModel(net, rep), CompileOutcome::Compiled);
    EXPECT_EQ(rep.messages, c.messages);
    EXPECT_EQ(net.NotCompiled, 0);
    EXPECT_EQ(Names(net), c.order);
    const int nodes = static_cast<int>(c.nodeTab.size());
    EXPECT_EQ(net.Comp.NumCompNodes, nodes);
    // The subtraction holds because two inlet/outlets on one node are refused, which leaves each
    // inlet/outlet with a node of its own. Three nodes with two inlet/outlets leave 1 to solve.
    EXPECT_EQ(net.Comp.NumUnknown, nodes - net.NumInOut);
    // A record without a type is not counted here, although it joins nodes like a pipe. In the
    // case with record X the count is 2, for P1 and V1, yet X appears as item 5 in the triples of
    // nodes B and C.
    EXPECT_EQ(net.Comp.NumFlowItems, net.NumPumps + net.NumPipes + net.NumValves);
    EXPECT_EQ(Slots(net.Comp.NodeTab, nodes), c.nodeTab);
    EXPECT_EQ(Slots(net.Comp.ItemCount, nodes), c.itemCount);
    EXPECT_EQ(Slots(net.Comp.UpNodeNo, net.NumEquip), c.upNo);
    EXPECT_EQ(Slots(net.Comp.DnNodeNo, net.NumEquip), c.dnNo);
    // The triples of the solved nodes lie one after another with no gaps, so this also checks
    // where each node's group starts. With the dead end, N has three triples and END one, which
    // fill slots 1 to 12.
    EXPECT_EQ(Slots(net.Comp.NodeItems, static_cast<int>(c.nodeItems.size())), c.nodeItems);
  }
}

// One network that must be refused, with the messages and the record order it leaves behind.
struct BadCase {
  const char* what;
  std::vector<Rec> recs;
  Strings messages;
  Strings order;  // the grouping already made stays
};

TEST(CompileModelTest, RefusesBadNetworksAndKeepsNotCompiled) {
  // The order column shows how far the compiler came. An empty end name leaves the records as
  // entered, while the other faults are found after grouping, so those lists are sorted. Several
  // cases turn on the number of nodes left to solve: A and B with an inlet/outlet on both leave 2
  // - 2 = 0.
  const std::vector<BadCase> cases = {
      {"no inlet/outlet", {{"P2", kPipe, "A", "B"}, {"P1", kPipe, "B", "C"}},
       {"NO IN/OUTLETS"}, {"P1", "P2"}},
      // No node left to solve: the message names the item that joins two
      // inlet/outlet nodes, or says there is none; with a tie the tie is
      // what is wrong (the pipe's far end would be a solved node).
      {"only inlet/outlet nodes",
       {{"I2", kInOut, "", "B"}, {"P1", kPipe, "A", "B"}, {"I1", kInOut, "", "A"}},
       {"INVALID NETWORK / PIPE P1 HAS IN/OUTLETS AT BOTH ENDS"}, {"P1", "I1", "I2"}},
      {"a long pump name between inlet/outlet nodes",
       {{"I1", kInOut, "", "A"}, {std::string(40, 'U'), kPump, "A", "B"}, {"I2", kInOut, "", "B"}},
       {"INVALID NETWORK / PUMP / " + std::string(35, 'U') + "... / HAS IN/OUTLETS AT BOTH ENDS"},
       {std::string(40, 'U'), "I1", "I2"}},
      {"only inlet/outlets", {{"I2", kInOut, "", "B"}, {"I1", kInOut, "", "A"}},
       {"INVALID NETWORK / NO PIPE, VALVE OR PUMP"}, {"I1", "I2"}},
      {"two inlet/outlets on one node and no other node to solve",
       {{"I2", kInOut, "", "A"}, {"P1", kPipe, "A", "B"}, {"I1", kInOut, "", "A"}},
       {"IN/OUTLETS TIED AT NODE A"}, {"P1", "I1", "I2"}},
      {"two inlet/outlets on one node",
       {{"I1", kInOut, "", "A"}, {"I2", kInOut, "", "A"}, {"P1", kPipe, "A", "B"},
        {"I3", kInOut, "", "C"}, {"P2", kPipe, "B", "C"}, {"P3", kPipe, "B", "D"},
        {"P4", kPipe, "D", "C"}},
       {"IN/OUTLETS TIED AT NODE A"}, {"P1", "P2", "P3", "P4", "I1", "I2", "I3"}},
      {"more inlet/outlets than their nodes",
       {{"I1", kInOut, "", "N"}, {"I2", kInOut, "", "N"}, {"I3", kInOut, "", "N"},
        {"I4", kInOut, "", "X"}, {"P1", kPipe, "X", "N"}},
       {"IN/OUTLETS TIED AT NODE N"}, {"P1", "I1", "I2", "I3", "I4"}},
      {"a valve with both ends on one node",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "N"}, {"V1", kValve, "N", "N"},
        {"P2", kPipe, "N", "B"}, {"I2", kInOut, "", "B"}},
       {"NODE DATA ERROR AT NODE N"}, {"P1", "P2", "V1", "I1", "I2"}},
      {"an inlet/outlet whose upstream node is a network node",
       {{"I1", kInOut, "B", "A"}, {"P1", kPipe, "A", "B"}, {"P2", kPipe, "B", "C"},
        {"I2", kInOut, "", "C"}},
       {"IN/OUTLET I1 / UPSTREAM NODE IS A NETWORK NODE"}, {"P1", "P2", "I1", "I2"}},
      {"an inlet/outlet with both ends on its own node",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "B"}, {"P2", kPipe, "B", "C"},
        {"I2", kInOut, "C", "C"}},
       {"IN/OUTLET I2 / UPSTREAM NODE IS A NETWORK NODE"}, {"P1", "P2", "I1", "I2"}},
      // An empty end name is reported on its item, in record order, before
      // anything is regrouped.
      {"a pipe whose downstream name is empty",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", ""}, {"P2", kPipe, "", "B"},
        {"I2", kInOut, "OUT", "B"}},
       {"PIPE P1 / DOWNSTREAM NODE NAME IS EMPTY"}, {"I1", "P1", "P2", "I2"}},
      {"a pump whose upstream name is empty",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "S"}, {"PU1", kPump, "", "D"},
        {"P2", kPipe, "D", "B"}, {"I2", kInOut, "", "B"}},
       {"PUMP PU1 / UPSTREAM NODE NAME IS EMPTY"}, {"I1", "P1", "PU1", "P2", "I2"}},
      {"a valve with both names empty",
       {{"I1", kInOut, "", "A"}, {"V1", kValve, "", ""}, {"I2", kInOut, "", "B"}},
       {"VALVE V1 / UPSTREAM NODE NAME IS EMPTY"}, {"I1", "V1", "I2"}},
      // A part that reaches no inlet/outlet has no pressure to start from.
      {"a loop that reaches no inlet/outlet",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "B"}, {"I2", kInOut, "", "B"}, {"P2", kPipe, "X", "Y"},
        {"V1", kValve, "Y", "X"}},
       {"NO IN/OUTLET FOR NODES X, Y"}, {"P1", "P2", "V1", "I1", "I2"}},
      {"a long pump name with an empty name",
       {{"I1", kInOut, "", "A"}, {std::string(40, 'U'), kPump, "A", ""}, {"I2", kInOut, "", "B"}},
       {"PUMP / " + std::string(35, 'U') + "... / DOWNSTREAM NODE NAME IS EMPTY"},
       {"I1", std::string(40, 'U'), "I2"}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal must leave the flag as it was, whether the network counted as compiled before or
    // not. Starting from 1 alone would not show a refusal that sets it to 1. The network is built
    // again for both runs because compiling may reorder its records.
    for (Int16 before : {Int16{1}, Int16{0}}) {
      Network net = MakeNetwork(c.recs);
      net.NotCompiled = before;
      RecordingReporter rep;
      EXPECT_EQ(CompileModel(net, rep), CompileOutcome::Refused);
      EXPECT_EQ(rep.messages, c.messages);
      EXPECT_EQ(net.NotCompiled, before);
      EXPECT_EQ(Names(net), c.order);
      // Four inlet/outlets on the two nodes X and N make the difference 2 - 4 = -2, so a slot
      // worked out from it could fall to 0 or below. The tie has to be found before such a slot is
      // written.
      EXPECT_EQ(net.Comp.NodeTab[0], "");  // never written, whatever the counts
    }
  }
}

// A node record that no item end names is in no equation: without a flow it
// is a warning, with one a refusal by name, since its flow would be lost.
TEST(CompileModelTest, NodeRecordsThatNoItemJoins) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, double>> nodes;  // name, net flow
    CompileOutcome outcome;
    Strings messages;
  };
  // The network below is A to N to B, with N its only solved node. The warnings come out in record
  // order, and a refusal keeps those given before it, as with S and then X. A supply of -0.5 is
  // refused like a demand, so it is any flow other than 0 that matters and not its sign.
  const std::vector<Case> cases = {
      {"every record joined", {{"A", 0}, {"N", 5}, {"B", 0}}, CompileOutcome::Compiled, {"MODEL COMPILED"}},
      {"a spare record without a flow", {{"A", 0}, {"SPARE", 0}, {"N", 0}, {"B", 0}}, CompileOutcome::Compiled,
       {"NODE SPARE IS NOT JOINED TO ANY ITEM", "MODEL COMPILED"}},
      {"a record with a demand", {{"A", 0}, {"X", 5}, {"N", 0}}, CompileOutcome::Refused,
       {"NODE X IS NOT JOINED TO ANY ITEM, / SO ITS NET FLOW CANNOT BE DELIVERED"}},
      {"a record with a supply after a spare one", {{"S", 0}, {"X", -0.5}}, CompileOutcome::Refused,
       {"NODE S IS NOT JOINED TO ANY ITEM", "NODE X IS NOT JOINED TO ANY ITEM, / SO ITS NET FLOW CANNOT BE DELIVERED"}},
      // Names are exact: a case or a blank apart is another node.
      {"a name in another case", {{"n", 5}}, CompileOutcome::Refused,
       {"NODE n IS NOT JOINED TO ANY ITEM, / SO ITS NET FLOW CANNOT BE DELIVERED"}},
      // An inlet/outlet's upstream name is outside the network.
      {"the upstream name of an inlet/outlet", {{"OUTSIDE", 0}}, CompileOutcome::Compiled,
       {"NODE OUTSIDE IS NOT JOINED TO ANY ITEM", "MODEL COMPILED"}},
      {"a long name", {{std::string(40, 'X'), 1}}, CompileOutcome::Refused,
       {"NODE / " + std::string(35, 'X') + "... / IS NOT JOINED TO ANY ITEM, / SO ITS NET FLOW CANNOT BE DELIVERED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network net = MakeNetwork({{"I1", kInOut, "OUTSIDE", "A"}, {"P1", kPipe, "A", "N"}, {"P2", kPipe, "N", "B"},
                               {"I2", kInOut, "", "B"}});
    for (const auto& [name, flow] : c.nodes) {
      // The count goes up first because node records start at slot 1. The last value of the record
      // is its net flow.
      ++net.NumNodes;
      net.Node[net.NumNodes] = {name, 0, flow};
    }
    RecordingReporter rep;
    EXPECT_EQ(CompileModel(net, rep), c.outcome);
    EXPECT_EQ(rep.messages, c.messages);
    // The network starts with the flag at 1. Only a completed compilation sets it to 0, and a
    // warning about a spare record does not prevent that.
    EXPECT_EQ(net.NotCompiled, c.outcome == CompileOutcome::Compiled ? 0 : 1);
  }
}

// A part without an inlet/outlet is named by its first ten nodes and how
// many more it has, in full on one line and in the window's rows.
TEST(CompileModelTest, PartWithoutFixedPressureNamesItsNodes) {
  // Keeps the message as one full line, together with the node count it carries, where
  // RecordingReporter keeps the rows cut to fit the window. A later message replaces an earlier
  // one, so the checks below see the last.
  struct Captured : CompileReporter {
    void Stage(CompileStage) override {}
    void Message(const CompileMessage& m) override {
      line = MessageLine(m);
      nodes = m.nodes;
    }
    std::string line;
    int nodes = 0;
  };
  // The sizes lie around the limit of ten names: 2 is the smallest loop of separate nodes, 10 is
  // still named in full, 11 is the first to need a count (AND 1 MORE), and 25 leaves 15 unnamed.
  for (const int ring : {2, 10, 11, 25}) {
    SCOPED_TRACE(ring);
    std::vector<Rec> recs = {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "B"}, {"I2", kInOut, "", "B"}};
    for (int i = 0; i < ring; ++i) {
      // The remainder closes the loop. With ring 2, R0 runs from N0 to N1 and R1 back from N1 to
      // N0. Without it the chain would have two dead ends, and their warnings would come into the
      // test.
      recs.push_back({"R" + std::to_string(i), kPipe, "N" + std::to_string(i), "N" + std::to_string((i + 1) % ring)});
    }
    Network net = MakeNetwork(recs);
    Captured out;
    EXPECT_EQ(CompileModel(net, out), CompileOutcome::Refused);
    EXPECT_EQ(net.NotCompiled, 1);
    EXPECT_EQ(out.nodes, ring);
    std::string names;
    // The names are read back from the node table, which is already filled when this refusal
    // comes. The loop's nodes are the only ones without an inlet/outlet, so they hold slots 1 to
    // ring, and the test need not know in which order sorting reached them.
    for (int n = 1; n <= std::min(ring, 10); ++n) names += (n > 1 ? ", " : "") + net.Comp.NodeTab[n];
    const std::string more = ring > 10 ? " AND " + std::to_string(ring - 10) + " MORE" : "";
    EXPECT_EQ(out.line, "NO IN/OUTLET FOR NODES " + names + more);
    RecordingReporter rows;
    CompileModel(net, rows);
    ASSERT_FALSE(rows.messages.empty());
    if (ring > 10) {
      EXPECT_TRUE(rows.messages.back().ends_with(" / AND " + std::to_string(ring - 10) + " MORE"));
    }
  }
}

TEST(CompileModelTest, EmptyNetworkChangesNothing) {
  Network net;
  net.NumPipes = 3;  // counters are not looked at without records
  RecordingReporter rep;
  EXPECT_EQ(CompileModel(net, rep), CompileOutcome::NoData);
  // An event that shows a row starts with the row's number, so the text begins at row 2 after the
  // window is cleared.
  EXPECT_EQ(rep.events, (Strings{"clear", "2 NO DATA", "3 Enter equipment and node",
                                 "4 data and try to Compile.", "wait"}));
  EXPECT_EQ(net.NotCompiled, 1);
  EXPECT_EQ(net.Comp.NumFlowItems, 0);
}

TEST(CompileModelTest, ShowsEachStepInItsRow) {
  Network net = MakeNetwork({{"P1", kPipe, "A", "S"}, {"PU", kPump, "S", "D"},
                             {"P2", kPipe, "D", "B"}, {"I1", kInOut, "", "A"},
                             {"I2", kInOut, "", "B"}});
  RecordingReporter rep;
  CompileModel(net, rep);
  // The whole list is compared, so a changed row, a missing clear or a step out of order fails.
  // The second clear belongs to the pump step, which uses row 2 again, and the network without
  // pumps below goes straight from row 3 to row 4.
  EXPECT_EQ(rep.events, (Strings{"1 SORTING DATA", "1 SORTING DATA", "1 SORTING DATA", "clear",
                                 "2 COUNTING NODES", "3 ASSIGNING IN/OUTLET NODES", "clear",
                                 "2 ASSIGNING PUMP NODES", "4 ASSIGNING REMAINDER OF NODES",
                                 "5 FORMING NODE ITEM ARRAY", "clear", "2 MODEL COMPILED",
                                 "wait"}));
  // Without pumps the pump step shows nothing and the window is not cleared.
  Network noPumps = MakeNetwork({{"P1", kPipe, "A", "N"}, {"V1", kValve, "N", "B"},
                                 {"I1", kInOut, "", "A"}, {"I2", kInOut, "", "B"}});
  RecordingReporter rep2;
  CompileModel(noPumps, rep2);
  EXPECT_EQ(rep2.events, (Strings{"1 SORTING DATA", "1 SORTING DATA", "1 SORTING DATA", "clear",
                                  "2 COUNTING NODES", "3 ASSIGNING IN/OUTLET NODES",
                                  "4 ASSIGNING REMAINDER OF NODES", "5 FORMING NODE ITEM ARRAY",
                                  "clear", "2 MODEL COMPILED", "wait"}));
}

// The two-record rule makes a group of exactly P9 and P10 change places at
// every compilation; the compiled model follows the order each time.
TEST(CompileModelTest, TwoPipesP9AndP10AlternateBetweenCompilations) {
  Network net = MakeNetwork({{"P9", kPipe, "A", "M"}, {"P10", kPipe, "M", "B"},
                             {"I1", kInOut, "", "A"}, {"I2", kInOut, "", "B"}});
  const Strings expected[] = {{"P10", "P9", "I1", "I2"}, {"P9", "P10", "I1", "I2"},
                              {"P10", "P9", "I1", "I2"}};
  // The same network is compiled three times without being rebuilt, so each run sorts what the run
  // before left. A fresh network for each run would give P10, P9 every time.
  for (const Strings& order : expected) {
    RecordingReporter rep;
    ASSERT_EQ(CompileModel(net, rep), CompileOutcome::Compiled);
    EXPECT_EQ(Names(net), order);
    EXPECT_EQ(net.Comp.NodeTab[1], "M");
    // The two pipes hold slots 1 and 2, so 3 - p10 is the slot of P9. The node numbers stay M 1, A
    // 2 and B 3 in both orders, as M is the only solved node and I1 and I2 do not move.
    const int p10 = order[0] == "P10" ? 1 : 2;
    EXPECT_EQ(net.Comp.DnNodeNo[p10], 3);  // P10 ends at B
    EXPECT_EQ(net.Comp.UpNodeNo[3 - p10], 2);  // P9 starts at A
  }
}

// Counters that disagree with the records, unknown type codes and counts
// outside the table are refused before anything moves.
TEST(CompileModelTest, RefusesInconsistentRecordsBeforeGrouping) {
  // One way to spoil a good network, and the message it must bring.
  struct Damage {
    const char* what;
    std::function<void(Network&)> apply;
    std::string message;
  };
  // The changes go by slot in the network built below: 1 is P2, 2 is I2, 3 is P1 and 4 is I1, with
  // counts of two pipes and two inlet/outlets. Each must leave the rest in order, or an earlier
  // check would answer with another message.
  const std::vector<Damage> cases = {
      {"one pipe too many", [](Network& n) { ++n.NumPipes; }, "TYPE COUNTS DO NOT MATCH DATA"},
      {"one pipe too few", [](Network& n) { --n.NumPipes; }, "TYPE COUNTS DO NOT MATCH DATA"},
      {"valves that are not there", [](Network& n) { n.NumValves = 1; },
       "TYPE COUNTS DO NOT MATCH DATA"},
      {"negative pump count", [](Network& n) { n.NumPumps = -1; },
       "TYPE COUNTS DO NOT MATCH DATA"},
      {"inlet/outlets beyond the table", [](Network& n) { n.NumInOut = 101; },
       "TYPE COUNTS DO NOT MATCH DATA"},
      {"last record outside the count", [](Network& n) { --n.NumEquip; },
       "TYPE COUNTS DO NOT MATCH DATA"},
      {"type code 5", [](Network& n) { n.Equip[2].EType = 5; }, "UNKNOWN TYPE FOR I2"},
      {"negative type code", [](Network& n) { n.Equip[1].EType = -1; }, "UNKNOWN TYPE FOR P2"},
      {"more than 100 records", [](Network& n) { n.NumEquip = 101; },
       "EQUIPMENT COUNT OUT OF RANGE"},
      {"negative record count", [](Network& n) { n.NumEquip = -3; },
       "EQUIPMENT COUNT OUT OF RANGE"},
      // Ambiguous names and values no network can mean, by name and field.
      {"two items of one name", [](Network& n) { n.Equip[3].EName = "P2"; }, "TWO ITEMS NAMED P2"},
      {"an inlet/outlet named as a pipe", [](Network& n) { n.Equip[4].EName = "P1"; }, "TWO ITEMS NAMED P1"},
      {"two node records of one name",
       [](Network& n) {
         // The two records named A are in slots 1 and 3 with N between them, so comparing only
         // neighbours would miss the pair.
         n.NumNodes = 3;
         n.Node[1].NodeName = "A";
         n.Node[2].NodeName = "N";
         n.Node[3].NodeName = "A";
       },
       "TWO NODE RECORDS FOR A"},
      {"diameter 0", [](Network& n) { n.Equip[3].D1 = 0; }, "PIPE P1 / DIAMETER IS 0"},
      {"diameter not a number", [](Network& n) { n.Equip[3].D1 = NAN; }, "PIPE P1 / DIAMETER IS NOT A NUMBER"},
      {"length negative", [](Network& n) { n.Equip[1].D2 = -5; }, "PIPE P2 / LENGTH IS NEGATIVE"},
      {"length infinite", [](Network& n) { n.Equip[1].D2 = INFINITY; }, "PIPE P2 / LENGTH IS NOT A NUMBER"},
      {"roughness negative", [](Network& n) { n.Equip[1].D3 = -1e-5; }, "PIPE P2 / ROUGHNESS IS NEGATIVE"},
      {"valve Cv negative",
       [](Network& n) {
         // Changing the type needs the counts changed with it, from two pipes to one pipe and one
         // valve. Otherwise the refusal would be for the type counts and the Cv would not be
         // reached. D1 is read by type, as a diameter for a pipe, a Cv for a valve and a pressure
         // for an inlet/outlet.
         n.Equip[1].EType = kValve;
         n.NumPipes = 1;
         n.NumValves = 1;
         n.Equip[1].D1 = -25;
       },
       "VALVE P2 / CV IS NEGATIVE"},
      {"pump rated flow 0",
       [](Network& n) {
         n.Equip[1].EType = kPump;
         n.NumPipes = 1;
         n.NumPumps = 1;
         n.Equip[1].D5 = 0;
       },
       "PUMP P2 / RATED FLOW IS 0"},
      {"pump curve not a number",
       [](Network& n) {
         n.Equip[1].EType = kPump;
         n.NumPipes = 1;
         n.NumPumps = 1;
         n.Equip[1].D3 = NAN;
       },
       "PUMP P2 / PRESSURE AT 100% IS NOT A NUMBER"},
      {"fixed pressure infinite", [](Network& n) { n.Equip[2].D1 = -INFINITY; }, "IN/OUTLET I2 / PRESSURE IS NOT A NUMBER"},
      {"density 0",
       [](Network& n) {
         // The liquid is marked as entered and the other property is given a usable value, so that
         // the density alone is at fault.
         n.Liquid.LiquidEntered = 1;
         n.Liquid.Density = 0;
         n.Liquid.Viscosity = 1;
       },
       "LIQUID DENSITY IS 0"},
      {"viscosity negative",
       [](Network& n) {
         n.Liquid.LiquidEntered = 1;
         n.Liquid.Density = 62.4;
         n.Liquid.Viscosity = -1;
       },
       "LIQUID VISCOSITY IS NEGATIVE"},
      {"node elevation not a number",
       [](Network& n) {
         n.NumNodes = 1;
         n.Node[1].NodeName = "N";
         n.Node[1].NodeElev = NAN;
       },
       "NODE N / ELEVATION IS NOT A NUMBER"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    Network net = MakeNetwork({{"P2", kPipe, "N", "B"}, {"I2", kInOut, "", "B"},
                               {"P1", kPipe, "A", "N"}, {"I1", kInOut, "", "A"}});
    // Marks of an earlier compilation. If they are still there afterwards, the refusal came before
    // the compiler wrote its counts or its node table.
    net.Comp.NumFlowItems = 77;
    net.Comp.NumCompNodes = 66;
    net.Comp.NodeTab[1] = "OLD";
    c.apply(net);
    // Reads slots 1 to 4 directly and does not go by NumEquip, which some cases set to 101 or -3.
    // The names are taken after the damage, because two cases rename an item.
    auto firstFour = [&] {
      Strings names;
      for (int j = 1; j <= 4; ++j) names.push_back(net.Equip[j].EName);
      return names;
    };
    const Strings names = firstFour();
    RecordingReporter rep;
    EXPECT_EQ(CompileModel(net, rep), CompileOutcome::Refused);
    // The message's rows, " / " between them.
    Strings events = {"clear"};
    std::string rest = c.message;
    // Turns the message into the events of its rows. PIPE P1 / DIAMETER IS 0 becomes "2 PIPE P1"
    // and "3 DIAMETER IS 0". The slash in IN/OUTLET has no blanks around it, so it does not split
    // a row.
    for (int row = 2;; ++row) {
      const std::size_t cut = rest.find(" / ");
      events.push_back(std::to_string(row) + " " + rest.substr(0, cut));
      if (cut == std::string::npos) break;
      rest = rest.substr(cut + 3);
    }
    events.push_back("wait");
    EXPECT_EQ(rep.events, events);
    EXPECT_EQ(firstFour(), names);
    EXPECT_EQ(net.Comp.NumFlowItems, 77);
    EXPECT_EQ(net.Comp.NumCompNodes, 66);
    EXPECT_EQ(net.Comp.NodeTab[1], "OLD");
    EXPECT_EQ(net.NotCompiled, 1);
  }
}

// A chain of pipes N0 -> N1 -> ... with an inlet/outlet at N0.
Network Chain(int pipes, const std::string& inletNode) {
  // Makes pipes + 1 records that name pipes + 1 nodes, N0 to the last. An inletNode outside the
  // chain adds one more node.
  std::vector<Rec> recs;
  for (int k = 1; k <= pipes; ++k) {
    recs.push_back({"P" + std::to_string(k), kPipe, "N" + std::to_string(k - 1),
                    "N" + std::to_string(k)});
  }
  recs.push_back({"IN", kInOut, "", inletNode});
  return MakeNetwork(recs);
}

TEST(CompileModelTest, HundredNodesFitAndTheHundredAndFirstIsRefused) {
  {
    Network net = Chain(99, "N0");  // 100 records, 100 nodes
    RecordingReporter rep;
    ASSERT_EQ(CompileModel(net, rep), CompileOutcome::Compiled);
    EXPECT_EQ(rep.messages, (Strings{"NODE N99 HAS ONLY ONE ITEM", "MODEL COMPILED"}));
    EXPECT_EQ(net.Comp.NumCompNodes, 100);
    EXPECT_EQ(net.Comp.NumUnknown, 99);
    EXPECT_EQ(net.Comp.NodeTab[1], "N1");
    EXPECT_EQ(net.Comp.NodeTab[99], "N99");
    EXPECT_EQ(net.Comp.NodeTab[100], "N0");
    // 197 triples: one at N1 for P1, two at every node N1..N98, one at N99.
    int triples = 0;
    for (int n = 1; n <= net.Comp.NumUnknown; ++n) triples += net.Comp.ItemCount[n];
    EXPECT_EQ(triples, 197);
    // Nodes N1 to N98 have two triples each, 196 in all, which take up slots 1 to 588. The one
    // triple of N99 therefore starts at 589.
    EXPECT_EQ((Ints{net.Comp.NodeItems[589], net.Comp.NodeItems[590], net.Comp.NodeItems[591]}),
              (Ints{98, 99, 1}));  // N99: P99 from node 98
  }
  {
    Network net = Chain(99, "Z");  // the inlet/outlet adds a 101st name
    net.Comp.NumCompNodes = 5;
    RecordingReporter rep;
    EXPECT_EQ(CompileModel(net, rep), CompileOutcome::Refused);
    EXPECT_EQ(rep.messages, Strings{"MORE THAN 100 NODES"});
    // The count of 5 from before is still there, so the 101st name is refused before the new count
    // is stored.
    EXPECT_EQ(net.Comp.NumCompNodes, 5);
    EXPECT_EQ(net.NotCompiled, 1);
  }
}

TEST(CompileModelTest, LongNamesStayInsideTheWindow) {
  // A row of the window holds 38 characters. A name too long for a row of its own is cut to 35 and
  // gets three dots, which makes exactly 38.
  const std::string longNode(255, 'N');
  const std::string shown = std::string(35, 'N') + "...";
  struct LongCase {
    const char* what;
    std::vector<Rec> recs;
    Strings messages;
  };
  // A name that does not fit into its sentence gets a row to itself, with the words before and
  // after it on rows of their own. The last case is the longest that still fits on one row: 5 for
  // "NODE ", 15 for the name and 18 for the rest make 38.
  const std::vector<LongCase> cases = {
      {"dead end",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "M"}, {"P2", kPipe, "M", "B"},
        {"P3", kPipe, "M", longNode}, {"I2", kInOut, "", "B"}},
       {"NODE / " + shown + " / HAS ONLY ONE ITEM", "MODEL COMPILED"}},
      {"both ends on one node",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", longNode}, {"V1", kValve, longNode, longNode},
        {"P2", kPipe, longNode, "B"}, {"I2", kInOut, "", "B"}},
       {"NODE DATA ERROR AT NODE / " + shown}},
      {"tied inlet/outlets",
       {{"I1", kInOut, "", longNode}, {"I2", kInOut, "", longNode}, {"P1", kPipe, longNode, "M"},
        {"P2", kPipe, "M", "B"}, {"I3", kInOut, "", "B"}, {"P3", kPipe, "M", "Q"},
        {"P4", kPipe, "Q", "B"}},
       {"IN/OUTLETS TIED AT NODE / " + shown}},
      {"inlet/outlet name",
       {{std::string(40, 'I'), kInOut, "M", "A"}, {"P1", kPipe, "A", "M"},
        {"P2", kPipe, "M", "B"}, {"I2", kInOut, "", "B"}},
       {"IN/OUTLET / " + std::string(35, 'I') + "... / UPSTREAM NODE IS A NETWORK NODE"}},
      // Names that just fit keep the one-row form.
      {"fifteen-character dead end",
       {{"I1", kInOut, "", "A"}, {"P1", kPipe, "A", "M"}, {"P2", kPipe, "M", "B"},
        {"P3", kPipe, "M", "DEADENDDEADEND1"}, {"I2", kInOut, "", "B"}},
       {"NODE DEADENDDEADEND1 HAS ONLY ONE ITEM", "MODEL COMPILED"}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.what);
    Network net = MakeNetwork(c.recs);
    RecordingReporter rep;  // fails the test on any row wider than the window
    CompileModel(net, rep);
    EXPECT_EQ(rep.messages, c.messages);
  }
}

// Tries both limits of the 38-character row. "AT " with 35 characters fills it exactly, and one
// more moves the name to its own row, still uncut. At 39 the name is too long even there and is
// cut. The blank after AT is dropped when the row is split, and the empty ending adds no third
// row.
TEST(MessageRowsTest, SplitsOnlyWhatDoesNotFit) {
  EXPECT_EQ(MessageRows("NODE ", "A", " HAS ONLY ONE ITEM"), Strings{"NODE A HAS ONLY ONE ITEM"});
  EXPECT_EQ(MessageRows("AT ", std::string(35, 'x'), ""), Strings{"AT " + std::string(35, 'x')});
  EXPECT_EQ(MessageRows("AT ", std::string(36, 'x'), ""), (Strings{"AT", std::string(36, 'x')}));
  EXPECT_EQ(MessageRows("AT ", std::string(39, 'x'), ""),
            (Strings{"AT", std::string(35, 'x') + "..."}));
}

}  // namespace
}  // namespace kalvo
