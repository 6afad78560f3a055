// The data file writer and reader: canonical bytes, the loose reading, round
// trips of every field, and damaged input.
#include "core/datafile.h"

#include <gtest/gtest.h>

#include "support/decimal_comma_locale.h"
#include "support/examples.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "core/errors.h"
#include "solver/network_solver.h"
#include "support/files.h"

namespace kalvo {
namespace {

// The same network exists twice, as these bytes and as the one ExampleNetwork() builds by hand.
// Writer and reader tests compare one with the other, so a change to either needs the matching
// change in the other and in EXAMPLE.NET.
const std::string& kExampleBytes = testing::kSmallNetworkBytes;

// Fills one equipment record, with the arguments in the order of the file's record line: name,
// upstream node, downstream node, D1 to D5, type. Indexes start at 1. The counters are not
// touched, so the caller sets NumEquip and the type counters itself.
void SetEquip(Network& n, int i, const char* name, const char* up, const char* dn, double d1, double d2,
              double d3, double d4, double d5, Int16 type) {
  n.Equip[i].EName = name;
  n.Equip[i].UpNode = up;
  n.Equip[i].DnNode = dn;
  n.Equip[i].D1 = d1;
  n.Equip[i].D2 = d2;
  n.Equip[i].D3 = d3;
  n.Equip[i].D4 = d4;
  n.Equip[i].D5 = d5;
  n.Equip[i].EType = type;
}

// Fills one node record, again counted from 1 and without raising NumNodes. A node beyond the
// caller's NumNodes is not written to the file.
void SetNode(Network& n, int i, const char* name, double elev, double flow) {
  n.Node[i].NodeName = name;
  n.Node[i].NodeElev = elev;
  n.Node[i].NetFlow = flow;
}

// The counters are set by hand because the header stores them as they are: this network gives
// 3,2,2,1,0,0 followed by the liquid's 1,62.37,1.12,"Water". NumPumps and NumValves keep their
// zero default. In the record lines kPipe appears as 1 and kInOut as 4.
Network ExampleNetwork() {
  Network n;
  n.NumEquip = 3;
  n.NumNodes = 2;
  n.NumInOut = 2;
  n.NumPipes = 1;
  n.Liquid.LiquidEntered = 1;
  n.Liquid.Density = 62.37;
  n.Liquid.Viscosity = 1.12;
  n.Liquid.LiquidName = "Water";
  SetEquip(n, 1, "IN", "", "A", 50, 0, 0, 0, 0, kInOut);
  SetEquip(n, 2, "P1", "A", "B", 4, 250, 0.0000375, 0, 0, kPipe);
  SetEquip(n, 3, "OUT", "", "B", 0, 0, 0, 0, 0, kInOut);
  SetNode(n, 1, "A", 0, 0);
  SetNode(n, 2, "B", 0, 0);
  return n;
}

// Parses first and then applies the result to a new Network, so whatever the file does not carry
// keeps its default. A parse error leaves as a RunTimeError and fails the test that called this.
Network Load(std::string_view bytes) {
  Network n;
  ApplyDataFile(ParseDataFile(bytes), n);
  return n;
}

// Every stored field of the records 1..count, the liquid and the counters.
void ExpectSameStored(const Network& a, const Network& b) {
  // The counters are compared before the records because the loops below run to a's counts only.
  // Extra records in b show up here and nowhere else.
  EXPECT_EQ(a.NumEquip, b.NumEquip);
  EXPECT_EQ(a.NumNodes, b.NumNodes);
  EXPECT_EQ(a.NumInOut, b.NumInOut);
  EXPECT_EQ(a.NumPipes, b.NumPipes);
  EXPECT_EQ(a.NumPumps, b.NumPumps);
  EXPECT_EQ(a.NumValves, b.NumValves);
  EXPECT_EQ(a.Liquid.LiquidEntered, b.Liquid.LiquidEntered);
  EXPECT_EQ(a.Liquid.Density, b.Liquid.Density);
  EXPECT_EQ(a.Liquid.Viscosity, b.Liquid.Viscosity);
  EXPECT_EQ(a.Liquid.LiquidName, b.Liquid.LiquidName);
  // The second bound keeps a wrong count from indexing past the record tables. The count check
  // above reports such a count but does not stop the function.
  for (int i = 1; i <= a.NumEquip && i <= kMaxRecords; ++i) {
    SCOPED_TRACE("equipment " + std::to_string(i));
    EXPECT_EQ(a.Equip[i].EName, b.Equip[i].EName);
    EXPECT_EQ(a.Equip[i].UpNode, b.Equip[i].UpNode);
    EXPECT_EQ(a.Equip[i].DnNode, b.Equip[i].DnNode);
    // These comparisons are exact, with no tolerance for rounding, but 0.0 and -0.0 count as
    // equal. A test that cares about the sign of zero has to check it separately.
    EXPECT_EQ(a.Equip[i].D1, b.Equip[i].D1);
    EXPECT_EQ(a.Equip[i].D2, b.Equip[i].D2);
    EXPECT_EQ(a.Equip[i].D3, b.Equip[i].D3);
    EXPECT_EQ(a.Equip[i].D4, b.Equip[i].D4);
    EXPECT_EQ(a.Equip[i].D5, b.Equip[i].D5);
    EXPECT_EQ(a.Equip[i].EType, b.Equip[i].EType);
  }
  for (int i = 1; i <= a.NumNodes && i <= kMaxRecords; ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    EXPECT_EQ(a.Node[i].NodeName, b.Node[i].NodeName);
    EXPECT_EQ(a.Node[i].NodeElev, b.Node[i].NodeElev);
    EXPECT_EQ(a.Node[i].NetFlow, b.Node[i].NetFlow);
  }
}

// Returns the number of the reader's error, or 0 when the bytes parse. Only RunTimeError is
// caught, so another exception type escapes and fails the test. Nothing is applied to a network
// here.
int ErrorOf(std::string_view bytes) {
  try {
    ParseDataFile(bytes);
  } catch (const RunTimeError& e) {
    return e.number;
  }
  return 0;
}

// ---------------------------------------------------------------- writer

TEST(DataFileWriter, ExampleNetworkComesOutByteForByte) {
  EXPECT_EQ(FormatDataFile(ExampleNetwork()), kExampleBytes);
}

TEST(DataFileWriter, EmptyNetworkIsOneLine) {
  // Even an empty network has the whole ten-item header: nine zeros and a quoted empty name, ended
  // by CR LF. With both record counts at 0 no further line follows.
  EXPECT_EQ(FormatDataFile(Network{}), "0,0,0,0,0,0,0,0,0,\"\"\r\n");
}

TEST(DataFileWriter, NumberItemsAreNumberTextWithoutLeadingBlank) {
  // The zero before the point is dropped, so 0.5 becomes .5 and -0.5 becomes -.5. Negative zero
  // loses its sign. Exponents have a sign and at least three digits, as in 1.5E+020, while
  // 1234567890123456 with its 16 digits still goes out in full.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0000375, ".0000375"}, {-0.5, "-.5"},     {0.5, ".5"},         {250, "250"},
      {0, "0"},                {-0.0, "0"},       {62.37, "62.37"},    {-12.25, "-12.25"},
      {1.5e20, "1.5E+020"},    {-1e-17, "-1E-017"}, {1234567890123456.0, "1234567890123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNumberText(c.value), c.text) << c.value;
}

TEST(DataFileWriter, StringWithQuoteGoesUnquotedAndReadsBack) {
  Network n = ExampleNetwork();
  // A quote inside a quoted item would end it early, so this name must go out bare. That works
  // because the quote is not the first character and the name has no comma, line end or trailing
  // blank that would cut it short when read.
  n.Equip[2].EName = "6\" MAIN";
  ASSERT_FALSE(FindUnwritableValue(n));
  const std::string bytes = FormatDataFile(n);
  // The line end in front of the search text proves that the record starts with the bare 6 and not
  // with an opening quote.
  EXPECT_NE(bytes.find("\r\n6\" MAIN,\"A\",\"B\","), std::string::npos);
  ExpectSameStored(Load(bytes), n);
}

TEST(DataFileWriter, FindsValuesNoFileCanCarry) {
  // Each change spoils one field of a network that is otherwise writable. The kQuote rows need
  // quotes around the item because of a comma, line end or trailing blank, or start with a quote
  // themselves, and the quote inside rules that out. Liquid fields report index 0, and rows that
  // give no reason expect kQuote.
  const struct {
    const char* what;
    void (*change)(Network&);
    UnwritableValue::Record record;
    int index;
    const char* field;
    UnwritableValue::Reason reason = UnwritableValue::kQuote;
  } cases[] = {
      {"leading quote", [](Network& n) { n.Equip[3].EName = "\"X"; }, UnwritableValue::kEquipment, 3, "EName"},
      {"quote and comma", [](Network& n) { n.Equip[2].UpNode = "A\",B"; }, UnwritableValue::kEquipment, 2, "UpNode"},
      {"quote and blank end", [](Network& n) { n.Node[2].NodeName = "B\" "; }, UnwritableValue::kNode, 2, "NodeName"},
      {"quote and line end", [](Network& n) { n.Liquid.LiquidName = "W\"\nX"; }, UnwritableValue::kLiquid, 0, "LiquidName"},
      {"too long", [](Network& n) { n.Equip[1].DnNode = std::string(256, 'x'); }, UnwritableValue::kEquipment, 1, "DnNode",
       UnwritableValue::kTooLong},
      {"infinite", [](Network& n) { n.Equip[2].D4 = HUGE_VAL; }, UnwritableValue::kEquipment, 2, "D4",
       UnwritableValue::kNotFinite},
      {"not a number", [](Network& n) { n.Node[1].NetFlow = std::nan(""); }, UnwritableValue::kNode, 1, "NetFlow",
       UnwritableValue::kNotFinite},
      {"density", [](Network& n) { n.Liquid.Density = -HUGE_VAL; }, UnwritableValue::kLiquid, 0, "Density",
       UnwritableValue::kNotFinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Network n = ExampleNetwork();
    c.change(n);
    const std::optional<UnwritableValue> bad = FindUnwritableValue(n);
    // The optional must hold a value before the lines below dereference it. ASSERT leaves the
    // whole test, so the cases after a missed one do not run.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->record, c.record);
    EXPECT_EQ(bad->index, c.index);
    EXPECT_EQ(bad->field, c.field);
    EXPECT_EQ(bad->reason, c.reason);
  }
  // Quoted strings may hold commas and line ends; slots above the counts are
  // not written and not checked.
  Network n = ExampleNetwork();
  n.Liquid.LiquidName = "Brine, 10%\r\nat 60 F";
  // NumEquip is 3, so this lone quote in slot 50 would be reported only if the check walked past
  // the count.
  n.Equip[50].EName = "\"";
  EXPECT_FALSE(FindUnwritableValue(n));
  ExpectSameStored(Load(FormatDataFile(n)), n);
}

// ---------------------------------------------------------------- reader

TEST(DataFileReader, ExampleFileLoadsIntoTheNetwork) {
  ExpectSameStored(Load(kExampleBytes), ExampleNetwork());
}

TEST(DataFileReader, LooseFormsLoadLikeTheCanonicalForm) {
  // Each text must load exactly like ExampleNetwork(). In the unquoted case 6237E-2 is 62.37,
  // 1.12D0 uses D as its exponent letter, and an empty item between commas is an empty name.
  // Blanks alone may separate numbers, as in 0 0 0 0 0 4. The byte-order mark is a literal of its
  // own because the 3 after it would otherwise be read as part of the hex escape.
  const char* cases[] = {
      // blanks around the commas
      "3 , 2 , 2 , 1 , 0 , 0 , 1 , 62.37 , 1.12 , \"Water\"\r\n"
      " \"IN\" , \"\" , \"A\" , 50 , 0 , 0 , 0 , 0 , 4\r\n"
      "\"P1\",  \"A\",\"B\",  4,250,  .0000375,0,0,1  \r\n"
      "\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n\"A\",0,0\r\n\"B\",0,0\r\n",
      // line feeds only, and everything on one line
      "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\n\"IN\",\"\",\"A\",50,0,0,0,0,4\n"
      "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\n\"A\",0,0\n\"B\",0,0",
      "3,2,2,1,0,0,1,62.37,1.12,\"Water\",\"IN\",\"\",\"A\",50,0,0,0,0,4,\"P1\",\"A\",\"B\",4,250,"
      ".0000375,0,0,1,\"OUT\",\"\",\"B\",0,0,0,0,0,4,\"A\",0,0,\"B\",0,0",
      // items spread over other line breaks, with blank lines
      "3,2,2,1,0\r\n0,1,62.37\r\n1.12\r\n\r\n\"Water\"\r\n\"IN\"\n\"\"\n\"A\"\n50\n0\n0\n0\n0\n4\r\n"
      "\"P1\",\"A\",\r\n\"B\",4,250,.0000375,0,0,1\r\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n\"A\",0,0\r\n\"B\",0,0\r\n",
      // unquoted strings, other number notations, numbers ended by blanks
      "3.0,2,+2,1e0,0,-0,1,6237E-2,1.12D0,Water\r\n"
      "IN,,A,5e1,0,0,0,0,4\r\n"
      "P1 , A , B ,4.,2.5E+2,3.75E-05,0.0,000,1\r\n"
      "OUT,\"\",B,0 0 0 0 0 4\r\n"
      "A,0,0\tB\t,0,0\r\n",
      // a UTF-8 byte-order mark before the first item, as some editors save
      "\xEF\xBB\xBF" "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
      "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n\"A\",0,0\r\n\"B\",0,0\r\n",
      // anything after the last expected item is ignored
      "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
      "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n"
      "\"A\",0,0\r\n\"B\",0,0\r\n\"C\",1,2\r\n\x1a\xff junk\"",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    ExpectSameStored(Load(c), ExampleNetwork());
  }
}

TEST(DataFileReader, WholeNumberFieldsRoundHalfToEven) {
  // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. At the 16-bit edge, -32768.5
  // goes to -32768 and just fits, whereas 32767.5 would go to 32768 and is an overflow in the
  // damage table below.
  const struct {
    const char* item;
    Int16 value;
  } cases[] = {
      {"2.5", 2},  {"3.5", 4},        {"-2.5", -2},       {"0.5", 0},          {"1.5", 2},
      {"1.49", 1}, {"-0.6", -1},      {"32767.4", 32767}, {"-32768.5", -32768}, {"4e0", 4},
      {"-32767.5", -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // the item is LiquidEntered and EType of the one record
    const std::string bytes = std::string("1,0,0,0,0,0,") + c.item + ",0,0,\"\"\r\n\"E\",\"\",\"\",0,0,0,0,0," +
                              c.item + "\r\n";
    const Network n = Load(bytes);
    EXPECT_EQ(n.Liquid.LiquidEntered, c.value);
    EXPECT_EQ(n.Equip[1].EType, c.value);
  }
}

TEST(DataFileReader, NumbersAtTheEdgesOfTheDoubleRange) {
  // A value too small for a double becomes zero and keeps its sign, and an empty item is zero.
  // DBL_MAX cut to 16 digits is 1.797693134862316E+308, slightly above the double range, so the
  // reader has to take it back as DBL_MAX for the largest value to survive a round trip. 1E+309 is
  // still an overflow.
  const struct {
    const char* item;
    double value;
  } cases[] = {
      {"1E-400", 0},
      {"", 0},
      {"-1E-400", -0.0},
      {"4.940656458412465E-324", 5e-324},
      {"1.797693134862316E+308", DBL_MAX},
      {"-1.797693134862316E+308", -DBL_MAX},
      {"1.797693134862315E+308", 1.797693134862315e308},
      {"0000000000000000000000000000000000000000012.5", 12.5},
      {"1E+0000000000000000000000000000002", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Density is the eighth header item, after seven zeros.
    const Network n = Load(std::string("0,0,0,0,0,0,0,") + c.item + ",0,\"\"");
    EXPECT_EQ(n.Liquid.Density, c.value);
    // -0.0 equals 0.0 in the comparison above, so the sign kept by -1E-400 needs this check.
    EXPECT_EQ(std::signbit(n.Liquid.Density), std::signbit(c.value));
  }
}

TEST(DataFileReader, ItemOf255CharactersIsTheLongestAccepted) {
  const std::string longest(255, 'n');
  // The quotes do not count toward the 255 characters; the item takes up 257 bytes of the file.
  const Network quoted = Load("0,0,0,0,0,0,0,0,0,\"" + longest + "\"");
  EXPECT_EQ(quoted.Liquid.LiquidName, longest);
  // Blanks after a bare item are dropped before its length is judged, so these three neither fail
  // the read nor end up in the name.
  const Network bare = Load("0,0,0,0,0,0,0,0,0," + longest + "   \r\n");
  EXPECT_EQ(bare.Liquid.LiquidName, longest);
  EXPECT_EQ(ErrorOf("0,0,0,0,0,0,0,0,0,\"" + longest + "n\""), kErrIllegalFunctionCall);
  EXPECT_EQ(ErrorOf("0,0,0,0,0,0,0,0,0," + longest + "n"), kErrIllegalFunctionCall);
}

TEST(DataFileReader, DamagedInputGivesItsError) {
  // The undamaged header from which many cases below differ by one item. It is parsed at the end
  // to show that their errors come from the damage and not from the header itself.
  const std::string ok = "0,0,0,0,0,0,0,0,0,\"\"";
  // A count of 101 must give the subscript error although its records are absent too, so counts
  // are checked before records are read. 40000 exceeds 16 bits but is still a subscript error;
  // only a count beyond an int overflows. An empty item between commas is zero, but a comma at the
  // very end of the input is input past end. The bytes are a std::string with a given length
  // because the binary case starts with a NUL.
  const struct {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"empty file", "", kErrInputPastEnd},
      {"blanks only", " \r\n \r\n", kErrInputPastEnd},
      {"header cut short", "3,2,2,1,0,0,1,62.37", kErrInputPastEnd},
      {"header says 2 records, one present",
       "2,0,0,1,0,0,1,62.37,1.12,\"Water\"\r\n\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n", kErrInputPastEnd},
      {"node lines missing", kExampleBytes.substr(0, kExampleBytes.find("\"A\",0,0")), kErrInputPastEnd},
      {"cut inside a quoted item", kExampleBytes.substr(0, kExampleBytes.find("\"OUT\"") + 2), kErrInputPastEnd},
      {"trailing comma at the end", "0,0,0,0,0,0,0,0,0,", kErrInputPastEnd},
      {"101 equipment records", "101,0,0,0,0,0,0,0,0,\"\"", kErrSubscriptOutOfRange},
      {"101 nodes", "0,101,0,0,0,0,0,0,0,\"\"", kErrSubscriptOutOfRange},
      {"negative count", "-1,0,0,0,0,0,0,0,0,\"\"", kErrSubscriptOutOfRange},
      {"huge count", "30000,0,0,0,0,0,0,0,0,\"\"", kErrSubscriptOutOfRange},
      {"count beyond the screens", "40000,0,0,0,0,0,0,0,0,\"\"", kErrSubscriptOutOfRange},
      {"count beyond an int", "3000000000,0,0,0,0,0,0,0,0,\"\"", kErrOverflow},
      {"rounds beyond 16 bits", "0,0,0,0,0,0,32767.5,0,0,\"\"", kErrOverflow},
      {"type counter beyond an int", "0,0,0,-2147483649,0,0,0,0,0,\"\"", kErrOverflow},
      {"density beyond double", "0,0,0,0,0,0,0,1E+309,0,\"\"", kErrOverflow},
      {"viscosity beyond double", "0,0,0,0,0,0,0,0,-2e400,\"\"", kErrOverflow},
      {"number over 255 characters", "0,0,0,0,0,0,0," + std::string(300, '1') + ",0,\"\"",
       kErrIllegalFunctionCall},
      {"text after a closing quote", "0,0,0,0,0,0,0,0,0,\"Water\"x", kErrIllegalFunctionCall},
      {"second quoted item without comma", "0,0,0,0,0,0,0,0,0,\"W\" \"X\"", kErrIllegalFunctionCall},
      {"quoted number", "0,0,0,0,0,0,0,\"5\",0,\"\"", kErrIllegalFunctionCall},
      {"quote after a number", "0,0,0,0,0,0,0,5\",0,\"\"", kErrIllegalFunctionCall},
      {"word for a number", "0,0,0,0,0,0,0,abc,0,\"\"", kErrIllegalFunctionCall},
      {"exponent without digits", "0,0,0,0,0,0,0,1e,0,\"\"", kErrIllegalFunctionCall},
      {"point alone", "0,0,0,0,0,0,0,.,0,\"\"", kErrIllegalFunctionCall},
      {"two points", "0,0,0,0,0,0,0,1.2.3,0,\"\"", kErrIllegalFunctionCall},
      {"hexadecimal", "0,0,0,0,0,0,0,&H10,0,\"\"", kErrIllegalFunctionCall},
      {"nan", "0,0,0,0,0,0,0,nan,0,\"\"", kErrIllegalFunctionCall},
      {"inf", "0,0,0,0,0,0,0,inf,0,\"\"", kErrIllegalFunctionCall},
      {"binary junk", std::string("\x00\x01\xfe\xff,\x80", 6), kErrIllegalFunctionCall},
      {"junk in a record number", "1,0,0,0,0,0,0,0,0,\"\"\r\n\"E\",\"\",\"\",0,\x7f,0,0,0,1",
       kErrIllegalFunctionCall},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.bytes), c.error) << c.what;
  EXPECT_EQ(ErrorOf(ok), 0);
}

// ---------------------------------------------------------------- round trip

Network EveryFieldNetwork() {
  // Values here have at most 16 significant digits, as many as the file keeps, so that the exact
  // comparison after reading can hold. Keep to that when adding fields.
  Network n;
  n.NumEquip = 5;
  n.NumNodes = 4;
  n.NumInOut = 2;
  n.NumPipes = 1;
  n.NumPumps = 1;
  n.NumValves = 7;  // taken as stored, not recounted
  n.Liquid.LiquidEntered = -3;
  n.Liquid.Density = 62.37;
  n.Liquid.Viscosity = 0.001234567890123456;
  n.Liquid.LiquidName = "Water, 60 F";
  SetEquip(n, 1, "PUMP 1", "SUCT", "DISCH", 100, 95, 80, 55, 200, kPump);
  SetEquip(n, 2, "P-2", "DISCH", "J 3", 12, 1999.5, 0.0000125, 1234567.891234567, -0.000001, kPipe);
  SetEquip(n, 3, "VALVE", "J 3", "OUT", 1.5e20, -7.25e-30, 0, 0, 0, kValve);
  SetEquip(n, 4, "IN", "", "SUCT", 20, 0, 0, 0, 0, kInOut);
  // An empty name, no type and an upstream node that is not in the node list: the reader stores
  // records as they stand and does not check that they refer to each other.
  SetEquip(n, 5, "", "up", "", -80, 1e-300, 9.999999999999999e22, 0, 0, kNoType);
  SetNode(n, 1, "SUCT", -12.5, 0);
  SetNode(n, 2, "DISCH", 1000000, -0.5);
  SetNode(n, 3, "J 3", 0.1, 250.75);
  // Control and high bytes in a name must pass through unchanged, with no conversion of the
  // character set.
  SetNode(n, 4, "a\x01\xb0\xdb\xff", -1e-5, 3.0e-200);
  return n;
}

TEST(DataFileRoundTrip, EveryFieldTypeReadsBackTheSame) {
  const Network n = EveryFieldNetwork();
  ASSERT_FALSE(FindUnwritableValue(n));
  const std::string bytes = FormatDataFile(n);
  const Network back = Load(bytes);
  ExpectSameStored(back, n);
  // Writing what was read gives the same bytes, so loading and saving a file again does not make
  // its values drift.
  EXPECT_EQ(FormatDataFile(back), bytes);
}

TEST(DataFileRoundTrip, CapacityNetworkReadsBack) {
  Network n;
  n.NumEquip = kMaxRecords;
  n.NumNodes = kMaxRecords;
  // Item i runs from node i to node i + 1, and the modulo sends the last one back to N1. Types
  // cycle through 0 to 4. Elevations and flows are halves and whole numbers, which the file
  // carries exactly.
  for (int i = 1; i <= kMaxRecords; ++i) {
    SetEquip(n, i, ("E" + std::to_string(i)).c_str(), ("N" + std::to_string(i)).c_str(),
             ("N" + std::to_string(i % kMaxRecords + 1)).c_str(), i * 0.25, i * 10, 0.00015 / i, 0, 0,
             static_cast<Int16>(i % 5));
    SetNode(n, i, ("N" + std::to_string(i)).c_str(), i - 50.5, i % 7 - 3);
  }
  // 0.00015 / i needs 17 digits for the exact double; the file keeps 16, so
  // those come back within an ulp or so and are written the same again.
  const std::string bytes = FormatDataFile(n);
  const Network back = Load(bytes);
  EXPECT_EQ(FormatDataFile(back), bytes);
  for (int i = 1; i <= kMaxRecords; ++i) {
    EXPECT_EQ(back.Equip[i].EName, n.Equip[i].EName);
    EXPECT_EQ(back.Equip[i].DnNode, n.Equip[i].DnNode);
    EXPECT_EQ(back.Equip[i].EType, n.Equip[i].EType);
    // Only D3 needs this looser comparison, which allows 4 ulps; the other fields checked here
    // must match exactly.
    EXPECT_DOUBLE_EQ(back.Equip[i].D3, n.Equip[i].D3);
    EXPECT_EQ(back.Node[i].NodeElev, n.Node[i].NodeElev);
  }
}

TEST(DataFileLoad, ReplacesRecordsAndLeavesTheRestAlone) {
  // Starts with 5 equipment records and 4 nodes, then loads a file with 3 and 2, so that slots
  // above the new counts hold something that could be lost.
  Network n = EveryFieldNetwork();
  // Marks the network as compiled. Loading must set the flag back to 1, because the compiled
  // tables belong to the old records.
  n.NotCompiled = 0;
  n.Comp.NumCompNodes = 4;
  n.Comp.NodeTab[2] = "DISCH";
  n.Item[1].Flow = 123;
  ApplyDataFile(ParseDataFile(kExampleBytes), n);
  ExpectSameStored(n, ExampleNetwork());
  EXPECT_EQ(n.NotCompiled, 1);
  // Slots above the new counts keep what they held.
  EXPECT_EQ(n.Equip[4].EName, "IN");
  EXPECT_EQ(n.Equip[5].EName, "");
  EXPECT_EQ(n.Equip[5].EType, kNoType);
  // This value shows that slot 5 was kept, since the empty name checked above would also be there
  // after a reset.
  EXPECT_EQ(n.Equip[5].UpNode, "up");
  EXPECT_EQ(n.Node[3].NodeName, "J 3");
  EXPECT_EQ(n.Node[4].NetFlow, 3.0e-200);
  // Compiled and solution tables are not part of the file.
  EXPECT_EQ(n.Comp.NumCompNodes, 4);
  EXPECT_EQ(n.Comp.NodeTab[2], "DISCH");
  EXPECT_EQ(n.Item[1].Flow, 123);
}

TEST(DataFileLoad, FailedParseChangesNothing) {
  Network n = EveryFieldNetwork();
  const std::string before = FormatDataFile(n);
  // The last line, "B",0,0 with its CR LF, is 9 bytes long. Dropping 8 leaves just its opening
  // quote, so the parse fails only after the header, all equipment and the first node have been
  // read.
  std::string cut = kExampleBytes.substr(0, kExampleBytes.size() - 8);
  // The argument is evaluated first, so the exception comes before ApplyDataFile starts. This is
  // what leaves n whole: parsing fills a separate DataFileContents and not the network.
  EXPECT_THROW(ApplyDataFile(ParseDataFile(cut), n), RunTimeError);
  EXPECT_EQ(FormatDataFile(n), before);
}

TEST(DataFileLocale, NumbersIgnoreTheUserLocale) {
  // A locale with a decimal comma, where one exists on this machine.
  const bool found = testing::SetDecimalCommaLocale();
  if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
  const std::string bytes = FormatDataFile(ExampleNetwork());
  const Network back = Load(bytes);
  // The locale belongs to the whole process. It is reset once writing and reading are done, so
  // that the comparisons and later tests run under "C" again.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(bytes, kExampleBytes);
  ExpectSameStored(back, ExampleNetwork());
}

// ---------------------------------------------------------------- hostile input

// Random and mutated inputs: each parses or fails with one of the reader's
// errors; nothing else may happen (run under the sanitizers as well).
TEST(DataFileReader, RandomAndMutatedBytesNeverMisbehave) {
  // The seed is fixed, so every run sees the same inputs and a failure can be repeated. It must
  // not be zero, because the shifts and XORs below would then return zero for ever.
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // The length is given because the text contains a NUL, at which a plain C string would end.
  // These are mostly characters of numbers and separators, so random input gets further into the
  // parser than evenly spread bytes would.
  const std::string alphabet("0123456789.,\"\r\n -+eEdD9X\x00\xff", 26);
  auto check = [](const std::string& bytes) {
    try {
      const DataFileContents f = ParseDataFile(bytes);
      // Code that uses the contents indexes the record tables by these counts, so a successful
      // parse must keep them within 0 to kMaxRecords.
      EXPECT_GE(f.NumEquip, 0);
      EXPECT_LE(f.NumEquip, kMaxRecords);
      EXPECT_GE(f.NumNodes, 0);
      EXPECT_LE(f.NumNodes, kMaxRecords);
      for (int i = 1; i <= f.NumEquip; ++i) EXPECT_LE(f.equip[i].EName.size(), kMaxItemChars);
    } catch (const RunTimeError& e) {
      const int n = e.number;
      // These four are the only errors damaged bytes may cause. Another number fails here, and
      // another exception type is not caught and fails the test.
      EXPECT_TRUE(n == kErrInputPastEnd || n == kErrSubscriptOutOfRange || n == kErrOverflow ||
                  n == kErrIllegalFunctionCall)
          << n;
    }
  };
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Lengths run from 0 to 159 bytes. About a quarter of the bytes come from the full range of
    // 256 values and the rest from the alphabet.
    const std::size_t len = next() % 160;
    for (std::size_t i = 0; i < len; ++i)
      bytes += (next() % 4 == 0) ? static_cast<char>(next() & 0xff) : alphabet[next() % alphabet.size()];
    check(bytes);
  }
  // Edits to a valid file reach the record and node lines, which purely random bytes seldom do
  // because they must first form a complete header.
  const std::string base = FormatDataFile(EveryFieldNetwork());
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(next() % 4);
    // Erasing can use up the text, and the position below is taken modulo its size, so the loop
    // stops when nothing is left.
    for (int k = 0; k < edits && !bytes.empty(); ++k) {
      const std::size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = alphabet[next() % alphabet.size()]; break;
        // Removes 1 to 8 bytes; near the end of the text erase takes only what is there.
        case 1: bytes.erase(at, 1 + next() % 8); break;
        default: bytes.insert(at, 1, static_cast<char>(next() & 0xff)); break;
      }
    }
    check(bytes);
  }
}

// ---------------------------------------------------------------- shipped files

// Records the compiler's messages.
struct MessageLog : CompileReporter {
  void Stage(CompileStage) override {}
  // Messages are kept as finished text in the order they arrive, so the last line tells why a
  // network was refused.
  void Message(const CompileMessage& m) override { lines.push_back(MessageLine(m)); }
  std::vector<std::string> lines;
};

const char* const kExamples[] = {"EXAMPLE.NET", "LOOP.NET", "BIG.NET"};

TEST(DataFileExamples, ShippedNetworksLoadAndWriteBackUnchanged) {
  for (const char* name : kExamples) {
    SCOPED_TRACE(name);
    const std::string bytes = testing::ReadExample(name);
    const Network n = Load(bytes);
    // The shipped files must be in the writer's canonical form. One saved by an editor in another
    // layout may load correctly and still fail here.
    EXPECT_EQ(FormatDataFile(n), bytes);
    EXPECT_GT(n.NumEquip, 0);
    // The reader takes the type counters as stored and does not recount them, so this is what
    // finds a shipped header that disagrees with its records.
    EXPECT_EQ(n.NumPipes + n.NumValves + n.NumPumps + n.NumInOut, n.NumEquip);
  }
  EXPECT_EQ(testing::ReadExample("EXAMPLE.NET"), kExampleBytes);
}

TEST(DataFileExamples, ShippedNetworksCompileWithoutWarningsAndSolve) {
  // The format example has only inlet/outlet nodes, so nothing is left to
  // solve for; the compiler refuses it.
  {
    Network n = Load(testing::ReadExample("EXAMPLE.NET"));
    MessageLog log;
    EXPECT_EQ(CompileModel(n, log), CompileOutcome::Refused);
    // Pipe P1 joins A and B, and IN and OUT sit on those two nodes.
    EXPECT_EQ(log.lines.back(), "INVALID NETWORK: PIPE P1 HAS IN/OUTLETS AT BOTH ENDS");
  }
  // Everyday tolerances; the tight ones are tested with the solver.
  const struct {
    const char* name;
    double tolerance;
  } solvable[] = {{"LOOP.NET", 0.01}, {"BIG.NET", 0.1}};
  for (const auto& [name, tolerance] : solvable) {
    SCOPED_TRACE(name);
    auto n = std::make_unique<Network>(Load(testing::ReadExample(name)));
    MessageLog log;
    const CompileOutcome outcome = CompileModel(*n, log);
    std::string all;
    // Joins the messages so that a failed compile shows the compiler's reasons in the test output.
    for (const std::string& line : log.lines) all += line + " / ";
    // ASSERT ends the test here, so the solver does not run on a network that was not compiled.
    ASSERT_EQ(outcome, CompileOutcome::Compiled) << all;
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("ONLY ONE ITEM"), std::string::npos) << line;
    EXPECT_EQ(SolveToTolerance(*n, tolerance, 200), RunOutcome::kConverged);
  }
}

}  // namespace
}  // namespace kalvo
