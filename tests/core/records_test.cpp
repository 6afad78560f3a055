// Record rules of the network tables: the decimal reading of typed texts,
// name search, records with their counters, the liquid's viscosity units.
#include <gtest/gtest.h>

#include <limits>

#include "core/records.h"
#include "support/fill_records.h"

namespace kalvo {
namespace {

using testing::FillEquipment;
using testing::FillNodes;

TEST(DecimalValue, Table) {
  struct Case {
    const char* text;
    double value;
  } const cases[] = {
      {"", 0},
      {"   ", 0},
      {"52.83", 52.83},
      {" 52.83", 52.83},  // the refilled form, with NumText's blank
      {"  -3.5", -3.5},
      {"+7", 7},
      {".5", 0.5},
      {"5.", 5},
      {"12abc", 12},
      {"abc12", 0},  // does not begin with a number
      {"-", 0},
      {".", 0},
      {"1e3", 1000},
      {"1.5E-2", 0.015},
      {"2e", 2},     // no exponent digits: the exponent is not part of the number
      {"2e+", 2},
      {"3E+x", 3},
      {"1,5", 1},    // a comma ends the number
      {"&H10", 0},   // only decimal notation
      {"1D2", 1},
      {"0.00015", 0.00015},
      {"123.456", 123.456},
      {"1e-400", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(DecimalValue, OverflowStaysFinite) {
  EXPECT_EQ(DecimalValue("1e999"), std::numeric_limits<double>::max());
  EXPECT_EQ(DecimalValue("-1e999"), -std::numeric_limits<double>::max());
  EXPECT_EQ(DecimalValue("9999999999"), 9999999999.0);
}

TEST(FindRecord, ExactFirstMatchAndEmptyNeverMatches) {
  Network net;
  FillNodes(net, 3);
  net.Node[3].NodeName = "N1";  // a loaded file may repeat a name: the first counts
  EXPECT_EQ(FindNode(net, "N1"), 1);
  EXPECT_EQ(FindNode(net, "N2"), 2);
  EXPECT_EQ(FindNode(net, "n2"), 0);   // case matters
  EXPECT_EQ(FindNode(net, "N2 "), 0);  // blanks matter
  net.Node[4].NodeName = "N4";              // beyond the count: not a record
  EXPECT_EQ(FindNode(net, "N4"), 0);
  net.Node[2].NodeName.clear();
  EXPECT_EQ(FindNode(net, ""), 0);

  FillEquipment(net, 2, kPipe);
  EXPECT_EQ(FindEquip(net, "E2"), 2);
  EXPECT_EQ(FindEquip(net, "E3"), 0);
  net.Equip[1].EName.clear();
  EXPECT_EQ(FindEquip(net, ""), 0);
}

TEST(RemoveNode, FirstMiddleLast) {
  for (int k : {1, 3, 5}) {
    Network net;
    FillNodes(net, 5);
    RemoveNode(net, k);
    EXPECT_EQ(net.NumNodes, 4) << k;
    int expect = 1;
    for (int i = 1; i <= 4; ++i, ++expect) {
      if (expect == k) ++expect;
      EXPECT_EQ(net.Node[i].NodeName, "N" + std::to_string(expect)) << k << ' ' << i;
      EXPECT_EQ(net.Node[i].NodeElev, expect);
      EXPECT_EQ(net.Node[i].NetFlow, -expect);
    }
    // The freed slot is cleared.
    EXPECT_EQ(net.Node[5].NodeName, "");
    EXPECT_EQ(net.Node[5].NodeElev, 0);
    EXPECT_EQ(net.Node[5].NetFlow, 0);
  }
}

TEST(RemoveNode, FullTableClearsSlot100) {
  Network net;
  FillNodes(net, 100);
  RemoveNode(net, 1);
  EXPECT_EQ(net.NumNodes, 99);
  EXPECT_EQ(net.Node[99].NodeName, "N100");
  EXPECT_EQ(net.Node[100].NodeName, "");
}

TEST(RemoveEquip, MovesAllNineFieldsAndClearsFreedSlot) {
  for (int k : {1, 2, 3}) {
    Network net;
    FillEquipment(net, 3, kPump);
    net.Equip[2].EType = kValve;
    net.NumPumps = 2;
    net.NumValves = 1;
    RemoveEquip(net, k);
    EXPECT_EQ(net.NumEquip, 2);
    int expect = 1;
    for (int i = 1; i <= 2; ++i, ++expect) {
      if (expect == k) ++expect;
      const std::string n = std::to_string(expect);
      EXPECT_EQ(net.Equip[i].EName, "E" + n);
      EXPECT_EQ(net.Equip[i].EType, expect == 2 ? kValve : kPump);
      EXPECT_EQ(net.Equip[i].UpNode, "U" + n);
      EXPECT_EQ(net.Equip[i].DnNode, "D" + n);
      EXPECT_EQ(net.Equip[i].D1, expect);
      EXPECT_EQ(net.Equip[i].D2, 10 * expect);
      EXPECT_EQ(net.Equip[i].D3, 100 * expect);
      EXPECT_EQ(net.Equip[i].D4, 1000 * expect);
      EXPECT_EQ(net.Equip[i].D5, 10000 * expect);
    }
    EXPECT_EQ(net.Equip[3].EName, "");
    EXPECT_EQ(net.Equip[3].EType, kNoType);
    EXPECT_EQ(net.Equip[3].UpNode, "");
    EXPECT_EQ(net.Equip[3].DnNode, "");
    EXPECT_EQ(net.Equip[3].D1 + net.Equip[3].D2 + net.Equip[3].D3 + net.Equip[3].D4 + net.Equip[3].D5, 0);
    // The removed record leaves its type's counter.
    EXPECT_EQ(net.NumPumps, k == 2 ? 2 : 1);
    EXPECT_EQ(net.NumValves, k == 2 ? 0 : 1);
  }
}

// Every change leaves NumEquip and the four type counters counting the
// records as they stand.
void ExpectCountsMatch(const Network& net) {
  int byType[5] = {};
  for (int i = 1; i <= net.NumEquip; ++i)
    if (net.Equip[i].EType >= 0 && net.Equip[i].EType <= 4) ++byType[net.Equip[i].EType];
  EXPECT_EQ(net.NumPipes, byType[kPipe]);
  EXPECT_EQ(net.NumValves, byType[kValve]);
  EXPECT_EQ(net.NumPumps, byType[kPump]);
  EXPECT_EQ(net.NumInOut, byType[kInOut]);
}

TEST(EquipmentRecords, AddReplaceRemoveKeepTheCounters) {
  Network net;
  EXPECT_EQ(AddEquip(net, {"P1", kPipe, "A", "B"}), 1);
  EXPECT_EQ(AddEquip(net, {"V1", kValve, "B", "C"}), 2);
  EXPECT_EQ(AddEquip(net, {"X", kNoType, "C", "D"}), 3);  // no type: counted by NumEquip only
  EXPECT_EQ(net.NumEquip, 3);
  ExpectCountsMatch(net);

  net.Equip[1].D1 = 6;
  ReplaceEquip(net, 1, {"P1", kPump, "A", "B"});  // a new type, the data kept
  EXPECT_EQ(net.Equip[1].EType, kPump);
  EXPECT_EQ(net.Equip[1].D1, 6);
  ExpectCountsMatch(net);
  ReplaceEquip(net, 3, {"X", kInOut, "C", ""});
  ExpectCountsMatch(net);

  RemoveEquip(net, 2);
  EXPECT_EQ(net.NumEquip, 2);
  EXPECT_EQ(net.Equip[2].EName, "X");
  ExpectCountsMatch(net);

  // Out of range: nothing changes.
  const Network before = net;
  ReplaceEquip(net, 0, {"Q", kPipe, "", ""});
  ReplaceEquip(net, 3, {"Q", kPipe, "", ""});
  RemoveEquip(net, 3);
  EXPECT_EQ(net.NumEquip, before.NumEquip);
  EXPECT_EQ(net.Equip[3], before.Equip[3]);
  ExpectCountsMatch(net);
}

TEST(EquipmentRecords, AddClearsTheSlotsDataAndRefusesAFullTable) {
  Network net;
  net.Equip[1].D3 = 7;  // left over in the free slot
  ASSERT_EQ(AddEquip(net, {"P", kPipe, "A", "B"}), 1);
  EXPECT_EQ(net.Equip[1].D3, 0);
  FillEquipment(net, kMaxRecords, kPipe);
  EXPECT_EQ(AddEquip(net, {"Q", kPipe, "A", "B"}), 0);
  EXPECT_EQ(net.NumEquip, kMaxRecords);
  EXPECT_EQ(net.NumPipes, kMaxRecords);
}

TEST(NodeRecords, AddReplaceAndAFullTable) {
  Network net;
  ASSERT_TRUE(AddNode(net, {"A", 10, 5}));
  ASSERT_TRUE(AddNode(net, {"B", 20, -5}));
  ReplaceNode(net, 1, {"A", 11, 0});
  EXPECT_EQ(net.NumNodes, 2);
  EXPECT_EQ(net.Node[1], (NodeRecord{"A", 11, 0}));
  EXPECT_EQ(net.Node[2], (NodeRecord{"B", 20, -5}));
  FillNodes(net, kMaxRecords);
  EXPECT_FALSE(AddNode(net, {"C", 0, 0}));
  EXPECT_EQ(net.NumNodes, kMaxRecords);
}

TEST(LiquidViscosity, CentistokesEnteredCentipoiseHeld) {
  struct Case {
    double density, centistokes, held;
  };
  const Case cases[] = {
      {62.37, 1.12, 1.12},                          // water: the same number
      {54.88, 0.68, 54.88 * 0.68 / 62.37},
      {0, 5, 0},
      {1e300, 1e300, std::numeric_limits<double>::max()},   // never an infinity
      {-1e300, 1e300, -std::numeric_limits<double>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(HeldViscosity(c.density, c.centistokes), c.held) << c.density;

  // Shown back as typed, without the round-off of the two conversions.
  for (double typed : {0.68, 0.51, 1.12, 46.15, 0.0000375}) {
    LiquidRecord liquid{"L", 54.88, HeldViscosity(54.88, typed), 1};
    EXPECT_EQ(ShownViscosity(liquid), typed);
  }
  EXPECT_EQ(ShownViscosity(LiquidRecord{"L", 0, 3, 1}), 0);
  EXPECT_EQ(ShownViscosity(LiquidRecord{"L", 50, 0, 1}), 0);
}

TEST(TypeCounter, OnePerTypeNoneOtherwise) {
  Network net;
  EXPECT_EQ(TypeCounter(net, kPipe), &net.NumPipes);
  EXPECT_EQ(TypeCounter(net, kValve), &net.NumValves);
  EXPECT_EQ(TypeCounter(net, kPump), &net.NumPumps);
  EXPECT_EQ(TypeCounter(net, kInOut), &net.NumInOut);
  EXPECT_EQ(TypeCounter(net, kNoType), nullptr);
  EXPECT_EQ(TypeCounter(net, 5), nullptr);
  EXPECT_EQ(TypeCounter(net, -1), nullptr);
}

}  // namespace
}  // namespace kalvo
