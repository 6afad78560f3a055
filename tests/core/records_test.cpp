// Record rules of the network tables: the decimal reading
// of typed texts, name search, deletion and the type counters.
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
  net.NodeName[3] = "N1";  // a loaded file may repeat a name: the first counts
  EXPECT_EQ(FindNode(net, "N1"), 1);
  EXPECT_EQ(FindNode(net, "N2"), 2);
  EXPECT_EQ(FindNode(net, "n2"), 0);   // case matters
  EXPECT_EQ(FindNode(net, "N2 "), 0);  // blanks matter
  net.NodeName[4] = "N4";              // beyond the count: not a record
  EXPECT_EQ(FindNode(net, "N4"), 0);
  net.NodeName[2].clear();
  EXPECT_EQ(FindNode(net, ""), 0);

  FillEquipment(net, 2, kPipe);
  EXPECT_EQ(FindEquip(net, "E2"), 2);
  EXPECT_EQ(FindEquip(net, "E3"), 0);
  net.EName[1].clear();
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
      EXPECT_EQ(net.NodeName[i], "N" + std::to_string(expect)) << k << ' ' << i;
      EXPECT_EQ(net.NodeElev[i], expect);
      EXPECT_EQ(net.NetFlow[i], -expect);
    }
    // The freed slot is cleared.
    EXPECT_EQ(net.NodeName[5], "");
    EXPECT_EQ(net.NodeElev[5], 0);
    EXPECT_EQ(net.NetFlow[5], 0);
  }
}

TEST(RemoveNode, FullTableClearsSlot100) {
  Network net;
  FillNodes(net, 100);
  RemoveNode(net, 1);
  EXPECT_EQ(net.NumNodes, 99);
  EXPECT_EQ(net.NodeName[99], "N100");
  EXPECT_EQ(net.NodeName[100], "");
}

TEST(RemoveEquip, MovesAllNineFieldsAndClearsFreedSlot) {
  for (int k : {1, 2, 3}) {
    Network net;
    FillEquipment(net, 3, kPump);
    net.EType[2] = kValve;
    RemoveEquip(net, k);
    EXPECT_EQ(net.NumEquip, 2);
    int expect = 1;
    for (int i = 1; i <= 2; ++i, ++expect) {
      if (expect == k) ++expect;
      const std::string n = std::to_string(expect);
      EXPECT_EQ(net.EName[i], "E" + n);
      EXPECT_EQ(net.EType[i], expect == 2 ? kValve : kPump);
      EXPECT_EQ(net.UpNode[i], "U" + n);
      EXPECT_EQ(net.DnNode[i], "D" + n);
      EXPECT_EQ(net.D1[i], expect);
      EXPECT_EQ(net.D2[i], 10 * expect);
      EXPECT_EQ(net.D3[i], 100 * expect);
      EXPECT_EQ(net.D4[i], 1000 * expect);
      EXPECT_EQ(net.D5[i], 10000 * expect);
    }
    EXPECT_EQ(net.EName[3], "");
    EXPECT_EQ(net.EType[3], kNoType);
    EXPECT_EQ(net.UpNode[3], "");
    EXPECT_EQ(net.DnNode[3], "");
    EXPECT_EQ(net.D1[3] + net.D2[3] + net.D3[3] + net.D4[3] + net.D5[3], 0);
    // Counters are the listing's business, not the removal's.
    EXPECT_EQ(net.NumPumps, 3);
  }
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
