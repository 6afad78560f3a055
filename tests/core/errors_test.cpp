// The table of error meanings.
#include "core/errors.h"

#include <gtest/gtest.h>

#include <set>

namespace kalvo {
namespace {

TEST(ErrorTable, EachNumberOnceWithItsMeaning) {
  std::set<int> numbers;
  for (const ErrorInfo& e : kErrorTable) {
    // The second member of insert's result is false for a number already present, so a repeated
    // row fails here.
    EXPECT_TRUE(numbers.insert(e.number).second) << e.number;
    EXPECT_FALSE(e.meaning.empty()) << e.number;
    EXPECT_EQ(ErrorMeaning(e.number), e.meaning);
  }
  EXPECT_EQ(ErrorMeaning(kErrFileNotFound), "file not found");
  EXPECT_EQ(ErrorMeaning(kErrDiskFull), "disk full");
  // A number without a meaning of its own gets this general text, never an empty one.
  EXPECT_EQ(ErrorMeaning(0), "run-time error");
  EXPECT_EQ(ErrorMeaning(999), "run-time error");
}

}  // namespace
}  // namespace kalvo
