/*
 * Checks the table of equipment types through its lookups and the rules it sets for data fields. A
 * type code leads to a table row, whose words, capitals and fields are then read, with the
 * caller's fallback text where a code has no row. Each field carries a limit; FaultOf judges a
 * value against it and FaultText words the result. ForEachCheckedField joins the two sides by
 * pairing a record's values with its type's checked fields.
 */
#include "core/equipment_types.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(EquipmentTypes, EachCodeFindsItsTypeAndNoOtherCodeDoes) {
  for (const Int16 code : {kPipe, kValve, kPump, kInOut}) {
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE(FindEquipType(code), nullptr) << code;
    EXPECT_EQ(FindEquipType(code)->code, code);
  }
  for (const Int16 code : {Int16{kNoType}, Int16{5}, Int16{-1}}) EXPECT_EQ(FindEquipType(code), nullptr) << code;
  EXPECT_EQ(TypeWord(kInOut, "none"), "inlet/outlet");
  EXPECT_EQ(TypeWord(7, "none"), "none");
  EXPECT_EQ(TypeCapsBlank(kInOut, ""), "IN/OUTLET ");
  EXPECT_EQ(TypeCapsBlank(kNoType, "EQUIPMENT "), "EQUIPMENT ");
}

// A field that is checked or shown has words to name it in a refusal and a
// label on its screen; one that is neither is the solver's or unused.
TEST(EquipmentTypes, CheckedAndShownFieldsAreNamed) {
  for (const EquipType& t : kEquipTypes) {
    for (const EquipField& f : t.fields) {
      // Such a field must have no words at all, and its label is left unexamined.
      if (f.limit == FieldLimit::kNone && !f.shown) {
        EXPECT_TRUE(f.words.empty()) << t.word;
        continue;
      }
      EXPECT_FALSE(f.words.empty()) << t.word;
      EXPECT_FALSE(f.label.empty()) << t.word << " " << f.words;
    }
  }
  // Fields count from 1, so 5 is D5; a pipe's D4 is unnamed, and 6 lies past the last field.
  EXPECT_EQ(FieldWords(kPump, 5), "RATED FLOW");
  EXPECT_EQ(FieldWords(kPipe, 4), "");
  EXPECT_EQ(FieldWords(kPipe, 6), "");
  EXPECT_EQ(FieldWords(kNoType, 1), "");
}

TEST(EquipmentTypes, FaultsOfEachLimit) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double value;
    FieldLimit limit;
    ValueFault fault;
  };
  // Finiteness is judged before sign, so minus infinity is kNotFinite, not kNegative. Negative
  // zero counts as zero, and there is no tolerance: 1e-300 is positive enough. With kNone even NaN
  // passes.
  const Case cases[] = {
      {nan, FieldLimit::kNone, ValueFault::kNone},          {-1, FieldLimit::kNone, ValueFault::kNone},
      {-inf, FieldLimit::kFinite, ValueFault::kNotFinite},  {-1e300, FieldLimit::kFinite, ValueFault::kNone},
      {0, FieldLimit::kNotNegative, ValueFault::kNone},     {-0.0, FieldLimit::kNotNegative, ValueFault::kNone},
      {-1e-300, FieldLimit::kNotNegative, ValueFault::kNegative}, {nan, FieldLimit::kNotNegative, ValueFault::kNotFinite},
      {0, FieldLimit::kPositive, ValueFault::kZero},        {-0.0, FieldLimit::kPositive, ValueFault::kZero},
      {-2, FieldLimit::kPositive, ValueFault::kNegative},   {inf, FieldLimit::kPositive, ValueFault::kNotFinite},
      {1e-300, FieldLimit::kPositive, ValueFault::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultOf(c.value, c.limit), c.fault) << c.value << " limit " << static_cast<int>(c.limit);
  }
  EXPECT_EQ(FaultText("CV", ValueFault::kZero), "CV IS 0");
  EXPECT_EQ(FaultText("LENGTH", ValueFault::kNegative), "LENGTH IS NEGATIVE");
  EXPECT_EQ(FaultText("PRESSURE", ValueFault::kNotFinite), "PRESSURE IS NOT A NUMBER");
}

TEST(EquipmentTypes, CheckedFieldsOfARecordInFieldOrder) {
  EquipRecord pump{"PU", kPump, "A", "B", 1, 2, 3, 4, 5};
  std::string seen;
  ForEachCheckedField(pump, [&](const EquipField& f, double v) {
    seen += std::string(f.words) + "=" + std::to_string(static_cast<int>(v)) + ";";
    // Returning false stops the walk, but the text is added first, so the 3 still appears while 4
    // and 5 are never reached.
    return v < 3;
  });
  EXPECT_EQ(seen, "BLOCK PRESSURE=1;PRESSURE AT 50%=2;PRESSURE AT 100%=3;");
  EquipRecord untyped{"X", kNoType, "A", "B", 1, 2, 3, 4, 5};
  // Without a type there are no checked fields: the callback, which would return false, never runs
  // and the result stays true.
  EXPECT_TRUE(ForEachCheckedField(untyped, [](const EquipField&, double) { return false; }));
}

}  // namespace
}  // namespace kalvo
