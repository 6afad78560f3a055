// The equipment listing and equipment data screen, driven by scripted keys
// through the data entry menu ("E"): records, type counters, listing rows
// and which windows are left open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "support/entry_rig.h"

namespace kalvo {
namespace {

using testing::Compose;
using testing::EntryRig;
using testing::FillEquipment;
using testing::FillNodes;

constexpr int kSnap = HeadlessTerminal::kSnapshot;
// Menu help and menu window, listing, data window and its help window.
constexpr int kDepthAtName = 5;

bool ScreenHas(const Screen& s, std::string_view text) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (s.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

// Counters in the order pipes, valves, pumps, inlet/outlets.
std::vector<int> Counters(const Network& net) {
  return {net.NumPipes, net.NumValves, net.NumPumps, net.NumInOut};
}

TEST(EquipmentScreens, LayoutAndHelpPerField) {
  EntryRig rig;
  rig.Keys({'E', kSnap, kEnter, kSnap, kEnter, kSnap, kEnter, kSnap});
  EXPECT_FALSE(rig.Menu());
  const auto& shots = rig.term.snapshots();
  ASSERT_EQ(shots.size(), 4u);

  const Screen& s = shots[0];
  // Listing window with its column header and six empty slots.
  EXPECT_EQ(s.At(16, 1).ch, 218);
  EXPECT_EQ(s.Text(16, 32, 19), " Equipment Listing ");
  EXPECT_EQ(s.At(16, 32).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(24, 77, 2), " 3");
  const std::string header =
      "J   EName  EType  UpNode  DnNode    D1       D2       D3       D4       D5";
  EXPECT_EQ(s.Text(17, 3, header.size()), header);
  EXPECT_EQ(s.At(17, 3).attr, ColorAttr(7, 1));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.Text(17 + i, 2, 78), Compose(2, 78, {{2, NumText(i)}}));
  // Data window: double frame, yellow titles, level 4.
  EXPECT_EQ(s.At(5, 1).ch, 201);
  EXPECT_EQ(s.Text(5, 13, 16), " Equipment Data ");
  EXPECT_EQ(s.At(5, 13).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(15, 9, 25), " Press [ESC] to Continue ");
  EXPECT_EQ(s.At(15, 9).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(15, 37, 2), " 4");
  const char* labels[] = {"Equipment Name", "Equipment Type", "Upstream Node", "Downstream Node"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Text(6 + i, 3, std::string(labels[i]).size()), labels[i]);
  EXPECT_EQ(s.At(6, 28).attr, ColorAttr(1, 7));
  // Help window with the name help, level 5.
  EXPECT_EQ(s.At(5, 41).ch, 201);
  EXPECT_EQ(s.Text(5, 55, 13), " Help Window ");
  EXPECT_EQ(s.At(5, 55).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(15, 77, 2), " 5");
  const char* nameHelp[] = {"* Every piece of equipment must", "  have an unique name.  To edit an ",
                            "  existing entry, enter the name", "  of that equipment and enter the",
                            "  revised data.",                  "* Use the [PGUP] and [PGDN] keys",
                            "  to scroll the equipment display.", "* Hit the [HOME] after entering",
                            "  equip name to delete."};
  for (int i = 0; i < 9; ++i) {
    const std::string t = nameHelp[i];
    EXPECT_EQ(s.Text(6 + i, 43, 37), t + std::string(37 - t.size(), ' ')) << i;
  }

  const Screen& t = shots[1];  // type field
  EXPECT_EQ(t.Text(6, 43, 37), "Types of Equipment" + std::string(19, ' '));
  EXPECT_EQ(t.Text(7, 43, 10), "  1 - Pipe");
  EXPECT_EQ(t.Text(8, 43, 11), "  2 - Valve");
  EXPECT_EQ(t.Text(9, 43, 10), "  3 - Pump");
  EXPECT_EQ(t.Text(10, 43, 18), "  4 - Inlet/Outlet");
  EXPECT_EQ(t.Text(11, 43, 37), std::string(37, ' '));
  EXPECT_EQ(t.At(7, 28).attr, ColorAttr(1, 7));
  EXPECT_NE(t.At(7, 29).attr, ColorAttr(1, 7));  // one cell wide

  // Node fields: the help window is empty.
  for (int k : {2, 3}) {
    const Screen& n = shots[k];
    for (int r = 6; r <= 14; ++r) EXPECT_EQ(n.Text(r, 42, 38), std::string(38, ' ')) << k << ' ' << r;
    EXPECT_EQ(n.At(6 + k, 28).attr, ColorAttr(1, 7)) << k;
  }
}

TEST(EquipmentScreens, NewPipeGoesToThePipeScreenForSlotOne) {
  EntryRig rig;
  rig.Key('E');
  rig.Field("P1", kEnter);
  rig.Field("1", kEnter);
  rig.Field("A", kEnter);
  rig.Field("B", kEsc);
  EXPECT_FALSE(rig.Menu());  // waits in the pipe screen
  EXPECT_EQ(rig.st.CurEquip, 1);
  EXPECT_TRUE(rig.RowHas(11, " Pipe Data "));
  // Pipe data and help windows over the equipment data window.
  EXPECT_EQ(rig.con.win().Depth(), 6);
  EXPECT_TRUE(rig.RowHas(5, " Equipment Data "));
  const Network& net = rig.st.net;
  EXPECT_EQ(net.NumEquip, 1);
  EXPECT_EQ(net.NumPipes, 1);
  EXPECT_EQ(net.Equip[1].EName, "P1");
  EXPECT_EQ(net.Equip[1].EType, kPipe);
  EXPECT_EQ(net.Equip[1].UpNode, "A");
  EXPECT_EQ(net.Equip[1].DnNode, "B");
}

TEST(EquipmentScreens, EachTypeCountsAndRunsItsDetailScreen) {
  struct Case {
    const char* type;
    const char* title;
    int titleRow;
    std::vector<int> counters;
  } const cases[] = {
      {"1", " Pipe Data ", 11, {1, 0, 0, 0}},
      {"2", " Valve Data ", 10, {0, 1, 0, 0}},
      {"3", " Pump Data ", 10, {0, 0, 1, 0}},
      {"4", " Inlet/Outlet Data ", 10, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    rig.Key('E');
    rig.Field("X", kEnter);
    rig.Field(c.type, kEsc);
    rig.Keys({kSnap, kEsc});  // leave the detail screen
    rig.Keys({kSnap, kEsc, 'G'});
    ASSERT_TRUE(rig.Menu()) << c.type;
    const auto& shots = rig.term.snapshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NE(shots[0].RowText(c.titleRow).find(c.title), std::string::npos) << c.type;
    EXPECT_EQ(Counters(rig.st.net), c.counters) << c.type;
    EXPECT_EQ(rig.st.net.NumEquip, 1);
    // Back at the next name: the detail screen closed the data window too,
    // and the listing shows the new record with its type.
    EXPECT_EQ(shots[1].Text(18, 2, 16), Compose(2, 16, {{2, " 1"}, {7, "X"}, {16, std::string(" ") + c.type}}))
        << c.type;
    EXPECT_FALSE(ScreenHas(shots[1], c.title)) << c.type;
  }
}

TEST(EquipmentScreens, PipeChangedToValveKeepsD2ToD5) {
  EntryRig rig;
  FillEquipment(rig.st.net, 3, kPipe);
  rig.Key('E');
  rig.Field("E2", kEnter);
  rig.Erase(1);
  rig.Field("2", kEnter);
  rig.Erase(2);
  rig.Field("U", kEnter);
  rig.Erase(2);
  rig.Key(kEsc);
  rig.Field("7", kEnter);  // the valve's Cv
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  EXPECT_EQ(net.NumEquip, 3);
  EXPECT_EQ(Counters(net), (std::vector<int>{2, 1, 0, 0}));
  EXPECT_EQ(net.Equip[2].EType, kValve);
  EXPECT_EQ(net.Equip[2].UpNode, "U");
  EXPECT_EQ(net.Equip[2].DnNode, "");  // the node texts replace the old ones
  EXPECT_EQ(net.Equip[2].D1, 7);
  EXPECT_EQ(net.Equip[2].D2, 20);
  EXPECT_EQ(net.Equip[2].D3, 200);
  EXPECT_EQ(net.Equip[2].D4, 2000);
  EXPECT_EQ(net.Equip[2].D5, 20000);
}

TEST(EquipmentScreens, RecordWithoutTypeCountsOnlyInNumEquip) {
  EntryRig rig;
  FillEquipment(rig.st.net, 1, kPump);
  rig.Key('E');
  rig.Field("T", kEsc);
  rig.Key(kSnap);
  EXPECT_FALSE(rig.Menu());
  const Network& net = rig.st.net;
  EXPECT_EQ(net.NumEquip, 2);
  EXPECT_EQ(net.Equip[2].EType, kNoType);
  EXPECT_EQ(Counters(net), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(net.Equip[2].D1 + net.Equip[2].D2 + net.Equip[2].D3 + net.Equip[2].D4 + net.Equip[2].D5, 0);
  // No detail screen, and the data window was closed before the next name.
  EXPECT_EQ(rig.con.win().Depth(), kDepthAtName);
  EXPECT_EQ(rig.term.snapshots().at(0).Text(19, 2, 16), Compose(2, 16, {{2, " 2"}, {7, "T"}}));
}

TEST(EquipmentScreens, NewRecordInAStaleSlotStartsWithZeroData) {
  EntryRig rig;
  Network& net = rig.st.net;
  FillEquipment(net, 3, kPump);
  net.NumEquip = 1;  // slots 2 and 3 hold an earlier network's records
  net.NumPumps = 1;
  rig.Key('E');
  rig.Field("NEW", kEsc);
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(net.Equip[2].EName, "NEW");
  EXPECT_EQ(net.Equip[2].D1 + net.Equip[2].D2 + net.Equip[2].D3 + net.Equip[2].D4 + net.Equip[2].D5, 0);
}

TEST(EquipmentScreens, EditingAnUntypedRecordIntoAType) {
  EntryRig rig;
  FillEquipment(rig.st.net, 2, kNoType);
  rig.Key('E');
  rig.Field("E1", kEnter);
  rig.Field("4", kEsc);
  rig.Field("50", kEnter);  // inlet/outlet pressure
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(Counters(rig.st.net), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(rig.st.net.Equip[1].D1, 50);
  EXPECT_EQ(rig.st.net.Equip[1].D2, 10);  // kept
}

TEST(EquipmentScreens, DeleteFirstMiddleLastWithCounters) {
  struct Case {
    const char* name;
    std::vector<std::string> left;
    std::vector<int> counters;
  } const cases[] = {
      {"E1", {"E2", "E3"}, {0, 1, 1, 0}},
      {"E2", {"E1", "E3"}, {1, 0, 1, 0}},
      {"E3", {"E1", "E2"}, {1, 1, 0, 0}},
      {"ZZ", {"E1", "E2", "E3"}, {1, 1, 1, 0}},  // Home on a name that does not exist
  };
  for (const Case& c : cases) {
    EntryRig rig;
    Network& net = rig.st.net;
    FillEquipment(net, 3, kPipe);
    net.Equip[2].EType = kValve;
    net.Equip[3].EType = kPump;
    net.NumPipes = net.NumValves = net.NumPumps = 1;
    rig.Key('E');
    rig.Field(c.name, kHome);
    rig.Key(kSnap);
    EXPECT_FALSE(rig.Menu()) << c.name;
    EXPECT_EQ(net.NumEquip, static_cast<int>(c.left.size())) << c.name;
    for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(net.Equip[i + 1].EName, c.left[i]) << c.name;
    EXPECT_EQ(Counters(net), c.counters) << c.name;
    EXPECT_EQ(rig.con.win().Depth(), kDepthAtName) << c.name;
    // The freed slot is cleared and its listing row shows only its number.
    if (c.left.size() == 2) {
      EXPECT_EQ(net.Equip[3].EName, "");
      EXPECT_EQ(net.Equip[3].EType, kNoType);
      EXPECT_EQ(rig.term.snapshots().at(0).Text(20, 2, 78), Compose(2, 78, {{2, " 3"}})) << c.name;
    }
  }
}

TEST(EquipmentScreens, HomeAfterChoosingATypeStillOnlyDeletes) {
  EntryRig rig;
  FillEquipment(rig.st.net, 3, kPump);
  rig.Key('E');
  rig.Field("E2", kEnter);
  rig.Field("1", kEnter);
  rig.Key(kHome);  // in the upstream node field
  rig.Key(kSnap);
  EXPECT_FALSE(rig.Menu());
  const Network& net = rig.st.net;
  EXPECT_EQ(net.NumEquip, 2);
  EXPECT_EQ(net.Equip[2].EName, "E3");
  EXPECT_EQ(net.Equip[2].D1, 3);  // moved with all its fields
  EXPECT_EQ(Counters(net), (std::vector<int>{0, 0, 2, 0}));
  EXPECT_EQ(rig.con.win().Depth(), kDepthAtName);
  EXPECT_FALSE(ScreenHas(rig.term.snapshots().at(0), " Pipe Data "));
}

TEST(EquipmentScreens, TypeWithoutANameEndsTheEntry) {
  EntryRig rig;
  rig.Keys({'E', kEnter});
  rig.Field("1", kEsc);
  EXPECT_FALSE(rig.Menu());  // back in the data entry menu
  EXPECT_EQ(rig.st.net.NumEquip, 0);
  EXPECT_EQ(Counters(rig.st.net), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(rig.con.win().Depth(), 2);
  EXPECT_TRUE(rig.RowHas(5, " DATA ENTRY / EDIT MENU "));
  EXPECT_FALSE(ScreenHas(rig.screen(), " Equipment Listing "));
}

TEST(EquipmentScreens, EscAtOnceStoresNothing) {
  EntryRig rig;
  rig.Keys({'E', kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.NumEquip, 0);
  EXPECT_EQ(rig.st.net.Equip[1].EName, "");
}

TEST(EquipmentScreens, EmptyNameNeverTouchesARecordWithAnEmptyName) {
  for (int key : {kEsc, kHome}) {
    EntryRig rig;
    FillEquipment(rig.st.net, 3, kPump);
    rig.st.net.Equip[2].EName.clear();
    rig.Keys({'E', key, 'G'});
    ASSERT_TRUE(rig.Menu());
    EXPECT_EQ(rig.st.net.NumEquip, 3);
    EXPECT_EQ(rig.st.net.Equip[2].EType, kPump);
    EXPECT_EQ(rig.st.net.Equip[2].UpNode, "U2");
    EXPECT_EQ(rig.st.net.NumPumps, 3);
  }
}

TEST(EquipmentScreens, ChoiceFieldBeepsOutside1234) {
  EntryRig rig;
  rig.Key('E');
  rig.Field("V", kEnter);
  rig.Field("7", kEnter);  // refused: beep, the field stays empty and waits again
  rig.Field("2", kEsc);
  rig.Keys({kSnap, kEnter, kEsc, 'G'});  // Cv screen: leave with Enter
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.term.beeps(), 1);
  EXPECT_EQ(rig.st.net.Equip[1].EType, kValve);
  EXPECT_TRUE(ScreenHas(rig.term.snapshots().at(0), " Valve Data "));
}

TEST(EquipmentScreens, PageKeysMoveTheListingAndKeepTheField) {
  struct Case {
    int records;
    std::vector<int> keys;
    int top;
  } const cases[] = {
      {98, {kPgDn}, 95},
      {9, {kPgUp}, 1},
      {0, {kPgDn}, 7},
      {30, {kPgUp, kPgUp}, 13},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    FillEquipment(rig.st.net, c.records, kPump);
    rig.Keys({'E', kEnter});  // in the type field
    for (int k : c.keys) rig.Key(k);
    EXPECT_FALSE(rig.Menu());
    EXPECT_EQ(rig.st.ListTop, c.top) << c.records;
    for (int i = 0; i < 6; ++i) {
      const std::string n = NumText(c.top + i);
      EXPECT_EQ(rig.Text(18 + i, 2, n.size()), n) << c.records << ' ' << i;
    }
    // Still on the type field.
    EXPECT_TRUE(rig.RowHas(6, "Types of Equipment")) << c.records;
    EXPECT_EQ(rig.Attr(7, 28), ColorAttr(1, 7)) << c.records;
  }
}

TEST(EquipmentScreens, ListingColumnsPerType) {
  EntryRig rig;
  Network& net = rig.st.net;
  FillEquipment(net, 5, kPipe);
  const Int16 types[] = {kPipe, kValve, kPump, kInOut, kNoType};
  for (int i = 1; i <= 5; ++i) {
    net.Equip[i].EType = types[i - 1];
    net.Equip[i].D1 = 4;
    net.Equip[i].D2 = 250;
    net.Equip[i].D3 = 0.0000375;     // " .0000375": cut to 8 characters
    net.Equip[i].D4 = 123456789.5;   // cut to 8
    net.Equip[i].D5 = 12.3456789;    // cut to 7
  }
  net.Equip[5].D2 = 0;  // zero shows nothing
  rig.Key('E');
  EXPECT_FALSE(rig.Menu());
  const std::string d1 = " 4", d2 = " 250", d3 = " .000037", d4 = " 1234567", d5 = " 12.345";
  auto row = [&](int i, std::initializer_list<std::pair<int, std::string>> data) {
    std::vector<std::pair<int, std::string>> items = {{2, NumText(i)}, {7, "E" + std::to_string(i)},
                                                      {21, "U" + std::to_string(i)},
                                                      {29, "D" + std::to_string(i)}};
    items.insert(items.end(), data);
    std::string expect(79, ' ');
    for (const auto& [col, text] : items) expect.replace(col - 1, text.size(), text);
    return expect.substr(1, 78);
  };
  EXPECT_EQ(rig.Text(18, 2, 78), row(1, {{16, " 1"}, {38, d1}, {47, d2}, {56, d3}}));
  EXPECT_EQ(rig.Text(19, 2, 78), row(2, {{16, " 2"}, {38, d1}}));
  EXPECT_EQ(rig.Text(20, 2, 78), row(3, {{16, " 3"}, {38, d1}, {47, d2}, {56, d3}, {65, d4}, {74, d5}}));
  EXPECT_EQ(rig.Text(21, 2, 78), row(4, {{16, " 4"}, {38, d1}}));
  EXPECT_EQ(rig.Text(22, 2, 78), row(5, {{38, d1}, {56, d3}, {65, d4}, {74, d5}}));
  // The pump's D5 is seven characters from column 74, up to the frame column.
  EXPECT_EQ(rig.Text(20, 74, 7), d5);
}

// A name as long as a name may be stops at the listing's edge: the frame's
// column 80 stays, and the columns to its right still show theirs.
TEST(EquipmentScreens, LongNamesStopAtTheListingsEdge) {
  const std::string name(251, 'N');
  constexpr std::uint8_t frame = 0xB3;  // the listing's single-line frame
  struct Case {
    char key;  // E: equipment, N: nodes
    std::function<void(Network&)> fill;
    int col;  // where the long name starts
  };
  const Case cases[] = {
      {'E', [&](Network& n) { FillEquipment(n, 1, kValve); n.Equip[1].EName = name; }, 7},
      {'E', [&](Network& n) { FillEquipment(n, 1, kValve); n.Equip[1].DnNode = name; }, 29},
      {'N', [&](Network& n) { FillNodes(n, 1); n.Node[1].NodeName = name; }, 6},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    c.fill(rig.st.net);
    rig.Key(c.key);
    EXPECT_FALSE(rig.Menu());
    EXPECT_EQ(rig.Text(18, 79, 1), "N") << c.key << c.col;
    EXPECT_EQ(rig.Char(18, 80), frame) << c.key << c.col;
  }
}

TEST(EquipmentScreens, FullTableRefusesANewNameKeepsEditAndDelete) {
  EntryRig rig;
  Network& net = rig.st.net;
  FillEquipment(net, 100, kPipe);
  rig.Key('E');
  rig.Field("NEW", kEnter);
  rig.Field("1", kEsc);
  rig.Keys({kSnap, ' '});  // the message, dismissed
  rig.Key(kSnap);          // back at the next name
  rig.Field("E100", kEnter);
  rig.Erase(1);
  rig.Field("2", kEsc);
  rig.Field("9", kEnter);  // valve Cv for record 100
  rig.Field("E1", kHome);
  rig.Field("NEW", kEsc);  // room again: stored without a type
  rig.Keys({kEsc, 'G'});
  ASSERT_TRUE(rig.Menu());
  const auto& shots = rig.term.snapshots();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(ScreenHas(shots[0], "EQUIPMENT TABLE FULL"));
  EXPECT_FALSE(ScreenHas(shots[0], " Pipe Data "));
  EXPECT_FALSE(ScreenHas(shots[1], "EQUIPMENT TABLE FULL"));
  EXPECT_EQ(net.NumEquip, 100);
  EXPECT_EQ(net.Equip[99].EName, "E100");
  EXPECT_EQ(net.Equip[99].EType, kValve);
  EXPECT_EQ(net.Equip[99].D1, 9);
  EXPECT_EQ(net.Equip[100].EName, "NEW");
  EXPECT_EQ(net.Equip[100].EType, kNoType);
  EXPECT_EQ(Counters(net), (std::vector<int>{98, 1, 0, 0}));
}

TEST(EquipmentScreens, FullTableLeavesNoWindowBehind) {
  EntryRig rig;
  FillEquipment(rig.st.net, 100, kPump);
  rig.Key('E');
  rig.Field("NEW", kEsc);
  rig.Key(kEnter);  // dismiss the message
  EXPECT_FALSE(rig.Menu());
  EXPECT_EQ(rig.con.win().Depth(), kDepthAtName);
  EXPECT_EQ(rig.st.net.NumEquip, 100);
  EXPECT_EQ(rig.st.net.NumPumps, 100);
  EXPECT_EQ(rig.st.net.Equip[100].EName, "E100");
  EXPECT_EQ(rig.st.ListTop, 95);
}

// The old trap as reported: typing the name of an existing inlet/outlet and
// Esc cleared its type and node; the record kept EType 0 and NumInOut fell
// to 0. Now the type and nodes are filled from the record and drawn, and the
// detail screen that follows starts from the record too: Esc, Esc changes
// nothing. The same holds for every type.
TEST(EquipmentScreens, EscOnAnExistingRecordChangesNothing) {
  for (Int16 type : {kPipe, kValve, kPump, kInOut}) {
    SCOPED_TRACE(type);
    EntryRig rig;
    Network& net = rig.st.net;
    FillEquipment(net, 3, type);
    net.Equip[2].EName = "IO1";
    net.Equip[2].UpNode = "";
    net.Equip[2].D1 = 14.7;
    net.Equip[2].D3 = 0.00015 / 14.7;  // a pipe's ratio: its roughness comes back with round-off
    net.Equip[2].D5 = 0.1 + 0.2;
    const std::string saved = FormatDataFile(net);
    rig.Key('E');
    rig.Field("IO1", kEsc);
    rig.Keys({kSnap, kEsc});  // the detail screen
    rig.Field("IO1", kEnter);
    rig.Keys({kSnap, kEsc, kEsc, kEsc, 'G'});
    ASSERT_TRUE(rig.Menu());
    EXPECT_EQ(FormatDataFile(net), saved);
    EXPECT_EQ(Counters(net)[static_cast<std::size_t>(type - 1)], 3);
    // The detail screen shows the record's value; the data screen its type
    // and nodes while the type field is edited.
    const Screen& detail = rig.term.snapshots().at(0);
    EXPECT_TRUE(ScreenHas(detail, "14.70"));
    const Screen& data = rig.term.snapshots().at(1);
    EXPECT_EQ(data.Text(7, 28, 1), std::to_string(type));
    EXPECT_EQ(data.Text(9, 28, 10), "D2        ");
  }
}

}  // namespace
}  // namespace kalvo
