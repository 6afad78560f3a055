// The node listing and node data screen, driven by scripted keys through the
// data entry menu ("N"); records, counts and listing rows are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datafile.h"
#include "support/entry_rig.h"

namespace kalvo {
namespace {

using testing::EntryRig;
using testing::Compose;
using testing::FillNodes;

constexpr int kSnap = HeadlessTerminal::kSnapshot;

// The listing row of slot i when the listing starts at top.
int ListRow(int i, int top) { return 18 + (i - top); }

TEST(NodeScreens, LayoutAndHelpPerField) {
  EntryRig rig;
  rig.Keys({'N', kSnap, kEnter, kSnap, kEnter, kSnap});
  EXPECT_FALSE(rig.Menu());
  const auto& shots = rig.term.snapshots();
  ASSERT_EQ(shots.size(), 3u);

  const Screen& s = shots[0];  // name field
  // Listing window over rows 16..24, level 3, header and six empty slots.
  EXPECT_EQ(s.At(16, 1).ch, 218);
  EXPECT_EQ(s.Text(16, 34, 14), " Node Listing ");
  EXPECT_EQ(s.At(16, 34).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(24, 77, 2), " 3");
  EXPECT_EQ(s.Text(17, 3, 37), "K  Node Name   Node Elev.    Net Flow");
  EXPECT_EQ(s.At(17, 3).attr, ColorAttr(7, 1));
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(s.Text(ListRow(i, 1), 2, 78), NumText(i) + std::string(78 - 2, ' ')) << i;
    EXPECT_EQ(s.At(ListRow(i, 1), 3).attr, ColorAttr(7, 1));
  }
  // Data window.
  EXPECT_EQ(s.At(5, 1).ch, 214);
  EXPECT_EQ(s.Text(5, 16, 11), " Node Data ");
  EXPECT_EQ(s.At(5, 16).attr, ColorAttr(15, 1));
  EXPECT_EQ(s.Text(15, 9, 25), " Press [ESC] to Continue ");
  EXPECT_EQ(s.Text(15, 37, 2), " 4");
  EXPECT_EQ(s.Text(7, 3, 9), "Node Name");
  EXPECT_EQ(s.Text(8, 3, 14), "Elevation [ft]");
  EXPECT_EQ(s.Text(9, 3, 14), "Net Flow [gpm]");
  EXPECT_EQ(s.At(7, 28).attr, ColorAttr(1, 7));
  // Help window for the name.
  EXPECT_EQ(s.At(5, 41).ch, 201);
  EXPECT_EQ(s.Text(5, 55, 13), " Help Window ");
  EXPECT_EQ(s.At(5, 55).attr, ColorAttr(15, 1));
  EXPECT_EQ(s.Text(15, 77, 2), " 5");
  const char* nameHelp[] = {"* Every node must have a unique",    "  name.  To edit an existing",
                            "  entry, enter the name of the",     "  node and enter the revised data.",
                            "",                                   "* Use the [PGUP] and [PGDN] keys",
                            "  to scroll the node listing.",      "* Hit the [HOME] after entering",
                            "  the node name to delete the node."};
  for (int i = 0; i < 9; ++i) {
    const std::string t = nameHelp[i];
    EXPECT_EQ(s.Text(6 + i, 43, 37), t + std::string(37 - t.size(), ' ')) << i;
  }

  const Screen& e = shots[1];  // elevation field
  EXPECT_EQ(e.Text(6, 43, 37), std::string(37, ' '));
  EXPECT_EQ(e.Text(7, 43, 29), "* Enter the elevation, or net");
  EXPECT_EQ(e.Text(8, 43, 26), "  elevation, for the node.");
  EXPECT_EQ(e.Text(11, 43, 37), std::string(37, ' '));
  EXPECT_EQ(e.At(8, 28).attr, ColorAttr(1, 7));

  const Screen& f = shots[2];  // net flow field
  EXPECT_EQ(f.Text(7, 43, 37), std::string(37, ' '));
  const char* flowHelp[] = {"Enter the NET flow at the node.", "The NET flow should equal zero",
                            "unless the node is a point where", "liquid is added to or removed",
                            "from the network."};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Text(8 + i, 43, std::string(flowHelp[i]).size()), flowHelp[i]);
  EXPECT_EQ(f.At(9, 28).attr, ColorAttr(1, 7));
}

TEST(NodeScreens, AddEditDeleteTable) {
  struct Case {
    const char* name;
    int before;                      // nodes N1..N(before) present
    std::vector<std::string> script;  // name, elevation, net flow texts; "" skips
    int leaveKey;
    int numNodes;
    std::vector<std::string> names;  // expected N.. names in order
  };
  // Each case types one record: name Enter elev Enter flow, then leaveKey.
  const Case cases[] = {
      {"add to empty", 0, {"A", "5", "-2"}, kEsc, 1, {"A"}},
      {"add after ten", 10, {"X", "", ""}, kEsc, 11,
       {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10", "X"}},
      {"edit middle", 5, {"N3", "9", ""}, kEsc, 5, {"N1", "N2", "N3", "N4", "N5"}},
      {"delete first", 3, {"N1", "", ""}, kHome, 2, {"N2", "N3"}},
      {"delete middle", 3, {"N2", "", ""}, kHome, 2, {"N1", "N3"}},
      {"delete last", 3, {"N3", "", ""}, kHome, 2, {"N1", "N2"}},
      {"home on unknown name", 3, {"Q", "", ""}, kHome, 3, {"N1", "N2", "N3"}},
      {"name differs in case", 2, {"n1", "", ""}, kEsc, 3, {"N1", "N2", "n1"}},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    FillNodes(rig.st.net, c.before);
    rig.Key('N');
    rig.Field(c.script[0], kEnter);
    rig.Field(c.script[1], kEnter);
    rig.Field(c.script[2], c.leaveKey);
    rig.Keys({kEsc, 'G'});
    ASSERT_TRUE(rig.Menu()) << c.name;
    const Network& net = rig.st.net;
    EXPECT_EQ(net.NumNodes, c.numNodes) << c.name;
    for (int i = 0; i < c.numNodes; ++i) EXPECT_EQ(net.Node[i + 1].NodeName, c.names[i]) << c.name;
    // Freed slots are cleared.
    for (int i = c.numNodes + 1; i <= c.before; ++i) EXPECT_EQ(net.Node[i].NodeName, "") << c.name;
  }
}

TEST(NodeScreens, NewNodeTakesTheTypedValues) {
  EntryRig rig;
  rig.Key('N');
  rig.Field("A", kEnter);
  rig.Field("12.5", kEnter);
  rig.Field("-0.5", kEsc);
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.Node[1].NodeElev, 12.5);
  EXPECT_EQ(rig.st.net.Node[1].NetFlow, -0.5);
}

TEST(NodeScreens, EditChangesOnlyThatNode) {
  EntryRig rig;
  FillNodes(rig.st.net, 5);
  rig.Key('N');
  rig.Field("N3", kEnter);
  rig.Erase(2);  // the elevation text starts as the record's " 3"
  rig.Field("99", kEsc);
  rig.Keys({kSnap, kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  EXPECT_EQ(net.Node[3].NodeElev, 99);
  EXPECT_EQ(net.Node[3].NetFlow, -3);  // kept from the record
  for (int i : {1, 2, 4, 5}) {
    EXPECT_EQ(net.Node[i].NodeElev, i);
    EXPECT_EQ(net.Node[i].NetFlow, -i);
  }
  // The listing shows the edited row: number, name, elevation, net flow.
  const Screen& s = rig.term.snapshots().at(0);
  const int row = ListRow(3, 1);
  EXPECT_EQ(s.Text(row, 2, 2), " 3");
  EXPECT_EQ(s.Text(row, 6, 2), "N3");
  EXPECT_EQ(s.Text(row, 20, 3), " 99");
  EXPECT_EQ(s.Text(row, 33, 2), "-3");
  EXPECT_EQ(s.Text(ListRow(5, 1), 33, 2), "-5");
}

TEST(NodeScreens, DeletionEmptiesTheLastUsedRow) {
  EntryRig rig;
  FillNodes(rig.st.net, 5);
  rig.Key('N');
  rig.Field("N3", kHome);
  rig.Key(kSnap);
  EXPECT_FALSE(rig.Menu());
  const Screen& s = rig.term.snapshots().at(0);
  EXPECT_EQ(s.Text(ListRow(3, 1), 2, 8), " 3  N4  ");
  EXPECT_EQ(s.Text(ListRow(4, 1), 2, 8), " 4  N5  ");
  EXPECT_EQ(s.Text(ListRow(5, 1), 2, 78), " 5" + std::string(76, ' '));
}

TEST(NodeScreens, HomeInAnyFieldIsADeleteRequest) {
  EntryRig rig;
  FillNodes(rig.st.net, 3);
  rig.Key('N');
  rig.Field("N2", kEnter);
  rig.Field("7", kEnter);
  rig.Key(kHome);  // in the net flow field
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.NumNodes, 2);
  EXPECT_EQ(rig.st.net.Node[2].NodeName, "N3");
}

TEST(NodeScreens, ListingFollowsTheOfferedSlot) {
  struct Case {
    int nodes;
    int top;
  } const cases[] = {{0, 1}, {5, 1}, {6, 1}, {7, 2}, {10, 5}, {99, 94}, {100, 95}};
  for (const Case& c : cases) {
    EntryRig rig;
    FillNodes(rig.st.net, c.nodes);
    rig.Key('N');
    EXPECT_FALSE(rig.Menu());
    EXPECT_EQ(rig.st.ListTop, c.top) << c.nodes;
    EXPECT_EQ(rig.Text(18, 2, NumText(c.top).size()), NumText(c.top)) << c.nodes;
    EXPECT_EQ(rig.Text(23, 2, NumText(c.top + 5).size()), NumText(c.top + 5)) << c.nodes;
  }
}

TEST(NodeScreens, PageKeysMoveTheListingBySixWithinLimits) {
  struct Case {
    int nodes;  // ListTop starts at nodes + 1 - 6
    std::vector<int> keys;
    int top;
  } const cases[] = {
      {98, {kPgDn}, 95},           // from 93: records 95..100
      {9, {kPgUp}, 1},             // from 4: records 1..6
      {0, {kPgUp}, 1},
      {0, {kPgDn, kPgDn}, 13},
      {100, {kPgDn}, 95},
      {50, {kPgUp, kPgUp, kPgDn}, 39},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    FillNodes(rig.st.net, c.nodes);
    rig.Key('N');
    for (int k : c.keys) rig.Key(k);
    EXPECT_FALSE(rig.Menu());
    EXPECT_EQ(rig.st.ListTop, c.top) << c.nodes;
    for (int i = 0; i < 6; ++i) {
      const std::string n = NumText(c.top + i);
      EXPECT_EQ(rig.Text(18 + i, 2, n.size()), n) << c.nodes << ' ' << i;
    }
  }
}

TEST(NodeScreens, PageKeysLeaveTheFieldAsItWas) {
  EntryRig rig;
  FillNodes(rig.st.net, 20);
  rig.Key('N');
  rig.Field("N4", kEnter);
  rig.Erase(2);
  rig.Field("1", kPgUp);  // still the elevation field
  rig.Field("2", kPgDn);
  rig.Field("3", kEnter);
  rig.Erase(2);
  rig.Field("8", kEsc);
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.Node[4].NodeElev, 123);
  EXPECT_EQ(rig.st.net.Node[4].NetFlow, 8);
}

TEST(NodeScreens, ElevationAndNetFlowTextsCarryOver) {
  EntryRig rig;
  rig.Key('N');
  rig.Field("A", kEnter);
  rig.Field("5", kEnter);
  rig.Field("2", kEsc);
  rig.Field("B", kEnter);
  rig.Keys({kSnap, kEsc});
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  ASSERT_EQ(net.NumNodes, 2);
  EXPECT_EQ(net.Node[2].NodeElev, 5);
  EXPECT_EQ(net.Node[2].NetFlow, 2);
  // The elevation field of the second node offers the first one's text.
  EXPECT_EQ(rig.term.snapshots().at(0).Text(8, 28, 10), "5         ");
  // And the texts outlive the listing: a later visit starts with them too.
  EXPECT_EQ(rig.st.entry.ElevText, "5");
  EXPECT_EQ(rig.st.entry.NetFlowText, "2");
}

TEST(NodeScreens, EscAtOnceStoresNothing) {
  EntryRig rig;
  rig.st.entry.ElevText = "4";
  rig.Keys({'N', kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.NumNodes, 0);
  EXPECT_EQ(rig.st.net.Node[1].NodeName, "");
}

TEST(NodeScreens, EmptyNameNeverTouchesARecordWithAnEmptyName) {
  // A loaded file can hold a node without a name; leaving the listing with an
  // empty name must not overwrite or delete it.
  for (int key : {kEsc, kHome}) {
    EntryRig rig;
    FillNodes(rig.st.net, 3);
    rig.st.net.Node[2].NodeName.clear();
    rig.st.entry.ElevText = "77";
    rig.Keys({'N', key, 'G'});  // an empty name ends the listing either way
    ASSERT_TRUE(rig.Menu());
    EXPECT_EQ(rig.st.net.NumNodes, 3);
    EXPECT_EQ(rig.st.net.Node[2].NodeElev, 2);
    EXPECT_EQ(rig.st.net.Node[2].NetFlow, -2);
  }
}

TEST(NodeScreens, ListingShowsSlotsBeyondTheCount) {
  EntryRig rig;
  FillNodes(rig.st.net, 2);
  Network& net = rig.st.net;
  net.Node[3].NodeName = "OLD";  // left from an earlier, larger network
  net.Node[4].NodeElev = 4.5;    // no name, but a value
  net.Node[5].NetFlow = -1;
  rig.Key('N');
  EXPECT_FALSE(rig.Menu());
  EXPECT_EQ(rig.Text(20, 2, 78), Compose(2, 78, {{2, " 3"}, {6, "OLD"}, {20, " 0"}, {33, " 0"}}));
  EXPECT_EQ(rig.Text(21, 2, 78), Compose(2, 78, {{2, " 4"}, {20, " 4.5"}}));
  EXPECT_EQ(rig.Text(22, 2, 78), Compose(2, 78, {{2, " 5"}, {33, "-1"}}));
  EXPECT_EQ(rig.Text(23, 2, 78), Compose(2, 78, {{2, " 6"}}));
}

TEST(NodeScreens, LongValuesAreOverwrittenNotCut) {
  EntryRig rig;
  FillNodes(rig.st.net, 1);
  rig.st.net.Node[1].NodeElev = 123456789.125;  // " 123456789.125" runs into column 33
  rig.st.net.Node[1].NetFlow = 8;
  rig.Key('N');
  EXPECT_FALSE(rig.Menu());
  EXPECT_EQ(rig.Text(18, 20, 16), " 123456789.12 8 ");
}

TEST(NodeScreens, FullTableRefusesANewNameKeepsEditAndDelete) {
  EntryRig rig;
  FillNodes(rig.st.net, 100);
  rig.Key('N');
  rig.Field("NEW", kEsc);
  rig.Key(kSnap);
  rig.Key(' ');  // dismiss the message
  rig.Field("N50", kEnter);
  rig.Erase(3);
  rig.Field("1", kEsc);  // edit works
  rig.Field("N1", kHome);  // delete works
  rig.Field("NEW", kEsc);  // now there is room
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const Screen& s = rig.term.snapshots().at(0);
  bool shown = false;
  for (int r = 1; r <= 25; ++r) shown = shown || s.RowText(r).find("NODE TABLE FULL") != std::string::npos;
  EXPECT_TRUE(shown);
  const Network& net = rig.st.net;
  EXPECT_EQ(net.NumNodes, 100);
  EXPECT_EQ(net.Node[1].NodeName, "N2");
  EXPECT_EQ(net.Node[49].NodeName, "N50");
  EXPECT_EQ(net.Node[49].NodeElev, 1);
  EXPECT_EQ(net.Node[100].NodeName, "NEW");
}

TEST(NodeScreens, FullTableNeverMakesARecord101) {
  EntryRig rig;
  FillNodes(rig.st.net, 100);
  rig.Key('N');
  rig.Field("NEW", kEsc);
  rig.Key(kEnter);  // dismiss
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.NumNodes, 100);
  EXPECT_EQ(rig.st.net.Node[100].NodeName, "N100");
  EXPECT_EQ(rig.st.ListTop, 95);
}

// The old trap as reported: node A at 100 ft, then B at 5 ft; typing A and
// Esc used to set A to 5 ft with texts that were not even drawn. Typing an
// existing name now fills and draws the record's texts, so that Esc changes
// nothing, and the carried-over texts of a new name show from the start.
TEST(NodeScreens, ExistingNameStartsFromItsRecord) {
  EntryRig rig;
  rig.Key('N');
  rig.Field("A", kEnter);
  rig.Field("100", kEnter);
  rig.Field("2.5", kEsc);
  rig.Key(kSnap);  // a new name: the carried-over texts are shown
  rig.Field("B", kEnter);
  rig.Erase(4);
  rig.Field("5", kEsc);
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const std::string saved = FormatDataFile(rig.st.net);
  EXPECT_EQ(rig.st.net.Node[2].NodeElev, 5);
  EXPECT_EQ(rig.st.net.Node[2].NetFlow, 2.5);
  const Screen& carried = rig.term.snapshots().at(0);
  EXPECT_EQ(carried.Text(8, 28, 10), "100       ");
  EXPECT_EQ(carried.Text(9, 28, 10), "2.5       ");

  // A, Esc; and A, Enter, a look at the filled fields, Esc.
  rig.Keys({'N'});
  rig.Field("A", kEsc);
  rig.Field("A", kEnter);
  rig.Keys({kSnap, kEsc, kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(FormatDataFile(rig.st.net), saved);
  EXPECT_EQ(rig.st.net.Node[1].NodeElev, 100);
  const Screen& filled = rig.term.snapshots().at(1);
  EXPECT_EQ(filled.Text(8, 28, 10), " 100      ");
  EXPECT_EQ(filled.Text(9, 28, 10), " 2.5      ");
  EXPECT_EQ(filled.At(9, 28).attr, ColorAttr(7, 1));
}

// A stored value whose text is longer than NumText's 16 digits, or than the
// field, is kept exactly while its text is left alone; retyping the other
// field changes that one only.
TEST(NodeScreens, ExistingRecordKeepsValuesItsTextCannotHold) {
  EntryRig rig;
  FillNodes(rig.st.net, 2);
  rig.st.net.Node[2].NodeElev = 0.1 + 0.2;  // 0.30000000000000004
  rig.st.net.Node[2].NetFlow = 123456789.125;
  rig.Key('N');
  rig.Field("N2", kUp);  // to the net flow field
  rig.Erase(14);
  rig.Field("7", kEsc);
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.Node[2].NodeElev, 0.1 + 0.2);
  EXPECT_EQ(rig.st.net.Node[2].NetFlow, 7);
  EXPECT_EQ(rig.st.net.Node[1].NodeElev, 1);
}

}  // namespace
}  // namespace kalvo
