// Code page 437 and Unicode: the glyph of every code, the way back from a
// typed character, the ASCII look-alikes and names as UTF-8.
#include "core/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>

namespace kalvo {
namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyph) {
  std::set<char32_t> seen;
  for (int c = 1; c < 256; ++c) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(seen.insert(cp).second) << "code " << c << " repeats U+" << std::hex << static_cast<unsigned>(cp);
    EXPECT_GE(cp, 0x20u) << c;  // never a control character
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << c;
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  struct Anchor {
    int code;
    char32_t cp;
  };
  const Anchor anchors[] = {
      {1, 0x263A},   {3, 0x2665},   {7, 0x2022},   {24, 0x2191},  {31, 0x25BC},  {'A', 'A'},
      {127, 0x2302}, {128, 0xC7},   {158, 0x20A7}, {176, 0x2591}, {179, 0x2502}, {186, 0x2551},
      {196, 0x2500}, {201, 0x2554}, {205, 0x2550}, {213, 0x2552}, {214, 0x2553}, {217, 0x2518},
      {218, 0x250C}, {219, 0x2588}, {224, 0x3B1},  {227, 0x3C0},  {248, 0xB0},   {254, 0x25A0},
      {255, 0xA0},
  };
  for (const Anchor& a : anchors) EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(a.code)), a.cp) << a.code;
}

TEST(Cp437, TypedCharactersMapBack) {
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(0x4E2D), -1);
  EXPECT_EQ(UnicodeToCp437(0x110000), -1);
}

TEST(Cp437, GlyphsAreOneCellWide) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c)))), 1) << c;
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, AsciiLookAlikes) {
  struct Case {
    int code;
    char ascii;
  };
  const Case cases[] = {{0, ' '},   {' ', ' '}, {'a', 'a'}, {'~', '~'}, {196, '-'}, {205, '='},
                        {179, '|'}, {186, '|'}, {218, '+'}, {201, '+'}, {188, '+'}, {197, '+'},
                        {219, '#'}, {176, '#'}, {223, '#'}, {1, '?'},   {127, '?'}, {130, '?'},
                        {255, ' '}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToAscii(static_cast<std::uint8_t>(c.code)), c.ascii) << c.code;
  for (int c = 0; c < 256; ++c) {
    const char a = Cp437ToAscii(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(a >= 32 && a <= 126) << c;
  }
}

TEST(Cp437, NamesAsUtf8ShowEveryByteAsItsGlyph) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"Caf\x82", "Caf\u00e9"},
      {"Stra\xE1" "e", "Stra\u00dfe"},
      {"A\x01" "B", "A\u263aB"},       // control codes as their symbols
      {"\x1F\x7F", "\u25bc\u2302"},
      {std::string("N\0M", 3), "N M"},  // code 0 as a blank
      {"\xC9\xCD\xBB\xFF", "\u2554\u2550\u2557\u00a0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.bytes), c.utf8) << c.bytes;
  // No byte becomes a control character.
  for (int c = 0; c < 256; ++c) {
    const std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    ASSERT_FALSE(u.empty());
    EXPECT_FALSE(static_cast<unsigned char>(u[0]) < 0x20 || u[0] == 0x7F) << c;
  }
}

// As data, the control codes stay the characters they are (a JSON writer
// escapes them, a CSV writer quotes them); every other byte is its glyph.
TEST(Cp437, DataKeepsTheControlCodes) {
  EXPECT_EQ(Cp437ToUtf8(std::string("P\x1b]2;X\x07\0\x7f", 8), ControlCodes::kKept),
            std::string("P\x1b]2;X\x07\0\x7f", 8));
  EXPECT_EQ(Cp437ToUtf8("Caf\x82", ControlCodes::kKept), "Caf\u00e9");
}

// Code points of each UTF-8 length, at the ends of their ranges.
TEST(Cp437, CodePointsAsUtf8OfEachLength) {
  EXPECT_EQ(UnicodeToUtf8(U"\u0001\u007f"), "\x01\x7f");
  EXPECT_EQ(UnicodeToUtf8(U"\u0080\u07ff"), "\xc2\x80\xdf\xbf");
  EXPECT_EQ(UnicodeToUtf8(U"\u0800\uffff"), "\xe0\xa0\x80\xef\xbf\xbf");
  EXPECT_EQ(UnicodeToUtf8(U"\U00010000\U0010ffff"), "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf");
}

// Text for a terminal: every byte a terminal could take for a control
// made harmless, by the kind of terminal; what is already safe unchanged.
TEST(Cp437, TerminalTextLetsNoControlThrough) {
  struct Case {
    std::string bytes, utf8, other;  // as fed at once; on a UTF-8 terminal and on any other
  };
  const Case cases[] = {
      {"PIPE P1: LENGTH IS 0\r\n\f\tX\n", "PIPE P1: LENGTH IS 0\r\n\f\tX\n", "PIPE P1: LENGTH IS 0\r\n\f\tX\n"},
      {"P\x1b]2;X\x07\x7f", "P^[]2;X^G^?", "P^[]2;X^G^?"},
      {"A\rB", "A^MB", "A^MB"},                                          // a return that would overwrite the line
      {"\x9b" "31m\x85", "\u00a2" "31m\u00e0", "M-^[31mM-^E"},         // an 8-bit CSI and NEL
      {"Caf\xc3\xa9 \xe2\x80\xa6", "Caf\u00e9 \u2026", "Caf\xc3\xa9 \xe2M-^@\xa6"},  // UTF-8 file names
      {"\xc2\x9b\xc2\x85", "\u252c\u00a2\u252c\u00e0", "\xc2M-^[\xc2M-^E"},  // C1 as UTF-8: code page text
      {"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", "\u2514\u00bb\u03c6\u00e1\u00c7\u2320\u00c9\u00c7\u00c7",
       "\xc0\xaf\xed\xa0M-^@\xf4M-^PM-^@M-^@"},  // overlong, surrogate, past U+10FFFF
      {"\xc9\xcd\xc9", "\u2554\u2550\u2554", "\xc9\xcd\xc9"},  // code page box drawing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    for (const bool utf8 : {true, false}) {
      TerminalText whole(utf8);
      std::string out = whole.Feed(c.bytes);
      out += whole.Finish();
      EXPECT_EQ(out, utf8 ? c.utf8 : c.other);
      // A byte at a time: a sequence or a line end cut between pieces is the same.
      TerminalText bytewise(utf8);
      out.clear();
      for (const char b : c.bytes) out += bytewise.Feed(std::string(1, b));
      out += bytewise.Finish();
      EXPECT_EQ(out, utf8 ? c.utf8 : c.other);
    }
  }
  // A sequence or a return left cut short at the end is code page text, a control.
  TerminalText cut(true);
  EXPECT_EQ(cut.Feed("X\xe2\x80"), "X");
  EXPECT_EQ(cut.Finish(), "\u0393\u00c7");
  EXPECT_EQ(cut.Feed("\r"), "");
  EXPECT_EQ(cut.Finish(), "^M");
  // No single byte, nor any byte after a UTF-8 lead, reaches the terminal as a control.
  for (const bool utf8 : {true, false}) {
    for (int c = 0; c < 256; ++c) {
      for (const std::string lead : {"", "\xc2", "\xe2\x80"}) {
        TerminalText t(utf8);
        std::string out = t.Feed(lead + static_cast<char>(c));
        out += t.Finish();
        for (std::size_t i = 0; i < out.size(); ++i) {
          const auto u = static_cast<unsigned char>(out[i]);
          const bool c0 = (u < 0x20 && u != '\n' && u != '\t' && u != '\f') || u == 0x7f;
          EXPECT_FALSE(c0) << c;
          if (!utf8) {
            EXPECT_FALSE(u >= 0x80 && u < 0xa0) << c;
          }
          if (utf8 && u == 0xc2 && i + 1 < out.size()) {
            EXPECT_FALSE(static_cast<unsigned char>(out[i + 1]) < 0xa0) << c;  // U+0080..U+009F
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kalvo
