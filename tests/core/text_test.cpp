// Text for a terminal: control characters made visible, everything else kept.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace kalvo {
namespace {

TEST(VisibleText, Table) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"P1", "P1"},
      {"", ""},
      {"P1\x1b]2;PWNED\x07\x1b[2J", "P1^[]2;PWNED^G^[[2J"},
      {"A\r\nB", "A^M^JB"},
      {std::string("N\0L", 3), "N^@L"},
      {"\x7f\x1f\t", "^?^_^I"},
      // Code page 437 letters and glyphs above 127 are no control characters.
      {"Caf\x82 \xb3\xff", "Caf\x82 \xb3\xff"},
      {"a^b", "a^b"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}

TEST(VisibleText, NoControlCharacterSurvives) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string shown = VisibleText(all);
  for (const char c : shown) EXPECT_FALSE(IsControl(c)) << static_cast<int>(static_cast<unsigned char>(c));
}

}  // namespace
}  // namespace kalvo
