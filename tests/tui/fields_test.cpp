#include "tui/fields.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {
namespace {

constexpr std::uint8_t kEdit = ColorAttr(1, 7);
constexpr std::uint8_t kNormal = ColorAttr(7, 1);
constexpr std::uint8_t kBody = ColorAttr(15, 1);

// Fields stand at row 12, column 28 in a window like the entry screens'.
constexpr int kRow = 12, kCol = 28;

class FieldTest : public ::testing::Test {
 protected:
  FieldTest() : con(term) {
    con.win().Init();
    con.win().OpenWindow(3, 5, 18, 70, kBody, ColorAttr(15, 2), 2);
  }

  // Scripted keys: text characters, with '\b' Backspace, '\r' Enter and
  // '\x1b' Esc as themselves.
  void Keys(std::string_view text) { term.Type(text); }

  // Runs the real field editor; false when the script ran out while the
  // editor waited.
  bool Real(double& value, char& exitKey, std::string_view exits = kExitUpDownEnterEsc, int width = 10) {
    try {
      exitKey = EditRealField(con, exits, width, {kRow, kCol}, value);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }
  bool Text(std::string& text, char& exitKey, int width, int digitsOnly = 0,
            std::string_view exits = kExitUpDownEnterEsc) {
    try {
      exitKey = EditTextField(con, exits, width, {kRow, kCol}, text, digitsOnly);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }
  bool Choice(std::string& text, char& exitKey, std::string_view valid = "1234") {
    try {
      exitKey = EditChoiceField(con, kExitUpDownEnterEsc, {kRow, kCol}, text, valid);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  std::string Field(int len) { return con.screen().Text(kRow, kCol, len); }
  // True when the len cells of the field all have attr.
  bool FieldAttr(int len, std::uint8_t attr) {
    for (int c = kCol; c < kCol + len; ++c) {
      if (con.screen().At(kRow, c).attr != attr) return false;
    }
    return true;
  }
  int CursorCol() { return con.screen().cursorCol; }

  HeadlessTerminal term;
  Console con;
};

TEST(RealFieldText, Table) {
  struct Case {
    double value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, "       .00"},
      {-0.0, 10, "       .00"},
      {2.5, 10, "      2.50"},
      {2.999, 10, "      3.00"},
      {12, 10, "     12.00"},
      {0.5, 10, "      0.50"},
      {-2.5, 10, "     -2.50"},
      {1234567.004, 10, "1234567.00"},
      {-123456.5, 10, "-123456.50"},
      {12345678, 10, "%12345678"},
      {-1234567, 10, "%-1234567"},
      {9999999.999, 10, "%9999999.999"},  // rounding makes the integer part too long
      {1e20, 10, "%100000000000000000000"},
      {999.99, 6, "999.99"},
      {1000, 6, "%1000"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealFieldText(c.value, c.width), c.text) << c.value;
}

TEST(CharInSet, Table) {
  struct Case {
    const char* c;
    const char* set;
    Int16 result;
  };
  const Case cases[] = {{"1", "1234", 1}, {"4", "1234", 1}, {"7", "1234", 0}, {"v", "VPvp", 1},
                        {"x", "VPvp", 0}, {"", "1234", 0},  {"12", "1234", 0}, {"a", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(CharInSet(c.c, c.set), c.result) << c.c << " in " << c.set;
}

TEST_F(FieldTest, ZeroRealFieldShowsPointZeroZeroAndBlankAfter) {
  double v = 0;
  char exit = 0;
  ASSERT_FALSE(Real(v, exit));
  EXPECT_EQ(Field(10), "       .00");
  EXPECT_TRUE(FieldAttr(10, kEdit));
  EXPECT_EQ(CursorCol(), kCol + 7);  // on the point
  EXPECT_EQ(con.screen().cursorRow, kRow);

  Keys("\r");
  ASSERT_TRUE(Real(v, exit));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(exit, '\r');
  EXPECT_EQ(Field(10), "          ");
  EXPECT_TRUE(FieldAttr(10, kNormal));
  EXPECT_EQ(con.win().CurrentAttr(), kNormal);
}

TEST_F(FieldTest, RealFieldEdits) {
  struct Case {
    double start;
    std::vector<int> keys;  // without the final Enter
    double result;
    const char* after;
  };
  const Case cases[] = {
      {12, {'.', '5'}, 12.5, "     12.50"},
      {12, {'3'}, 123, "    123.00"},
      {12, {}, 12, "     12.00"},
      {2.5, {'.', '7'}, 2.7, "      2.70"},
      {2.999, {'1'}, 21.99, "     21.99"},
      {2.999, {}, 2.999, "      3.00"},
      {2.999, {'.'}, 2.99, "      2.99"},  // an accepted key re-reads the digit strings
      {0.5, {'.', '2', '5'}, 0.25, "      0.25"},
      {0, {'4', '2', '.', '0', '5'}, 42.05, "     42.05"},
      // An eighth integer digit and a third decimal digit are ignored.
      {0, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 1234567, "1234567.00"},
      {12, {'.', '1', '2', '3'}, 12.12, "     12.12"},
      // A negative value loses its sign once a key is accepted.
      {-2.5, {'3'}, 23.5, "     23.50"},
      {-2.5, {'.'}, 2.5, "      2.50"},
      {-2.5, {}, -2.5, "     -2.50"},
      // Backspace in an empty integer part does nothing.
      {12, {'\b', '\b', '\b', '5'}, 5, "      5.00"},
      // Backspace in decimal mode with nothing typed goes back to the
      // integer part, where "." is accepted again.
      {12.34, {'.', '\b', '\b', '3'}, 13.34, "     13.34"},
      {12.34, {'.', '\b', '.', '9'}, 12.94, "     12.94"},
      // Backspace over typed decimals cuts the decimal digits.
      {12.34, {'.', '5', '6', '\b'}, 12.5, "     12.50"},
      {12.34, {'.', '5', '\b'}, 12, "     12.00"},
      {12.34, {'.', '5', '\b', '\b', '\b'}, 1, "      1.00"},
      {12, {'\b', '\b', '.'}, 0, "          "},
      // Keys neither accepted nor exits are ignored and change nothing.
      {12, {kLeft, kRight, FKey(2), 'x', '-', '+', ' ', kPgUp}, 12, "     12.00"},
      {2.999, {kLeft, 'a'}, 2.999, "      3.00"},
      // A value too large for the field; digits are ignored, Backspace works.
      {12345678, {}, 12345678, "%12345678 "},
      {12345678, {'9'}, 12345678, "%12345678 "},
      {12345678, {'\b'}, 1234567, "1234567.00"},
  };
  for (const auto& c : cases) {
    con.win().PutText(kRow, kCol, std::string(14, '#'), kBody);
    for (int k : c.keys) term.Push(k);
    term.Push(kEnter);
    double v = c.start;
    char exit = 0;
    ASSERT_TRUE(Real(v, exit)) << c.start;
    EXPECT_EQ(v, c.result) << c.start;
    EXPECT_EQ(exit, '\r');
    EXPECT_EQ(Field(10), c.after) << c.start;
    EXPECT_TRUE(FieldAttr(10, kNormal)) << c.start;
    EXPECT_EQ(con.screen().Text(kRow, kCol + 10, 4), "####");  // nothing written past the field
  }
  EXPECT_EQ(term.beeps(), 0);
}

TEST_F(FieldTest, RealFieldExitKeys) {
  struct Case {
    std::string_view exits;
    std::vector<int> keys;
    char exit;
    double result;
  };
  const Case cases[] = {
      {kExitUpDownEnterEsc, {'3', kEsc}, '\x1b', 123},  // Esc keeps what was typed
      {kExitUpDownEnterEsc, {kUp}, 'H', 12},
      {kExitUpDownEnterEsc, {'.', '5', kDown}, 'P', 12.5},
      {kExitUpDownEnterEsc, {kPgUp, kHome, kEnter}, '\r', 12},
      {"\rIQG", {kPgDn}, 'Q', 12},
      {"\rIQG", {kHome}, 'G', 12},
      {"\rIQG", {kEsc, kUp, '7', kPgUp}, 'I', 127},  // Esc and Up are not in this set
      {"\r\x1b", {'H', 'P', '1', kEnter}, '\r', 121},
  };
  for (const auto& c : cases) {
    for (int k : c.keys) term.Push(k);
    double v = 12;
    char exit = 0;
    ASSERT_TRUE(Real(v, exit, c.exits));
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(v, c.result);
  }
}

TEST_F(FieldTest, RealFieldDisplayAndCursorWhileEditing) {
  // 2.999 shows rounded, but typing appends to its digit string "2".
  double v = 2.999;
  char exit = 0;
  term.Push({HeadlessTerminal::kSnapshot, '1', HeadlessTerminal::kSnapshot, '.',
             HeadlessTerminal::kSnapshot, '4', HeadlessTerminal::kSnapshot, '5',
             HeadlessTerminal::kSnapshot, '6', HeadlessTerminal::kSnapshot, '\b',
             HeadlessTerminal::kSnapshot, '\b', HeadlessTerminal::kSnapshot, '\b',
             HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Real(v, exit));
  const auto& s = term.snapshots();
  ASSERT_EQ(s.size(), 9u);
  struct Expect {
    const char* text;
    int cursor;  // offset from the field's first cell
  };
  const Expect expect[] = {
      {"      3.00", 7},  // start: cursor on the point
      {"     21.00", 7},  // "1" appended to the integer digits
      {"     21.00", 8},  // "." moves to the first decimal cell
      {"     21.40", 9},
      {"     21.45", 9},  // after the second digit the cursor stays
      {"     21.45", 9},  // a third digit is ignored
      {"     21.40", 9},  // Backspace shows "0" in the cell of the last digit
      {"     21.00", 8},
      {"     21.00", 7},  // nothing typed here: back to the integer part
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].Text(kRow, kCol, 10), expect[i].text) << "step " << i;
    EXPECT_EQ(s[i].cursorCol, kCol + expect[i].cursor) << "step " << i;
    for (int c = kCol; c < kCol + 10; ++c) EXPECT_EQ(s[i].At(kRow, c).attr, kEdit) << "step " << i;
  }
  EXPECT_EQ(con.win().CurrentAttr(), kEdit);
}

TEST_F(FieldTest, RealFieldIntegerBackspaceRedrawsRightAligned) {
  double v = 1234;
  char exit = 0;
  term.Push({'\b', HeadlessTerminal::kSnapshot, '\b', '\b', '\b', HeadlessTerminal::kSnapshot, '\b',
             HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Real(v, exit));
  ASSERT_EQ(term.snapshots().size(), 3u);
  EXPECT_EQ(term.snapshots()[0].Text(kRow, kCol, 10), "    123.00");
  EXPECT_EQ(term.snapshots()[1].Text(kRow, kCol, 10), "       .00");
  EXPECT_EQ(term.snapshots()[2].Text(kRow, kCol, 10), "       .00");
  EXPECT_EQ(term.snapshots()[2].cursorCol, kCol + 7);
}

TEST_F(FieldTest, NegativeAndOversizedValuesAreRedrawnOnTheFirstKey) {
  double v = -2.5;
  char exit = 0;
  term.Push({HeadlessTerminal::kSnapshot, '.', HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Real(v, exit));
  EXPECT_EQ(term.snapshots()[0].Text(kRow, kCol, 10), "     -2.50");
  EXPECT_EQ(term.snapshots()[1].Text(kRow, kCol, 10), "      2.50");

  // The overflow form is longer than the field; its extra cells are cleared.
  HeadlessTerminal t;
  Console k(t);
  double big = 1e12;
  t.Push({HeadlessTerminal::kSnapshot, '.', HeadlessTerminal::kSnapshot, kEnter});
  exit = EditRealField(k, kExitEnterEsc, 10, {kRow, kCol}, big);
  EXPECT_EQ(t.snapshots()[0].Text(kRow, kCol, 14), "%1000000000000");
  // Only the last digits of the integer part fit its cells.
  EXPECT_EQ(t.snapshots()[1].Text(kRow, kCol, 14), "0000000.00    ");
  EXPECT_EQ(big, 1e12);
  EXPECT_EQ(k.screen().Text(kRow, kCol, 14), "%1000000000000");
}

TEST_F(FieldTest, RealFieldKeepsHugeDigitStringsInsideTheField) {
  double v = DBL_MAX;
  char exit = 0;
  term.Push({'\b', kEnter});
  ASSERT_TRUE(Real(v, exit));
  // 309 integer digits, the last one removed.
  EXPECT_DOUBLE_EQ(v, DBL_MAX / 10);
  EXPECT_EQ(con.screen().Text(kRow, kCol, 4), "%179");
  EXPECT_EQ(con.screen().At(kRow, kCol - 1).ch, ' ');  // nothing left of the field
}

TEST_F(FieldTest, TextFieldEdits) {
  struct Case {
    const char* start;
    int width;
    int digitsOnly;
    const char* keys;  // before the final Enter
    const char* result;
    int beeps;
  };
  const Case cases[] = {
      {"ab", 6, 0, "cd", "abcd", 0},
      {"", 6, 0, "", "", 0},
      {"", 6, 0, "\b\b", "", 0},  // Backspace on an empty field does nothing
      {"abc", 6, 0, "\b", "ab", 0},
      {"abc", 3, 0, "xy", "abc", 2},  // full: a beep for every character
      {"abc", 3, 0, "x\by", "aby", 1},
      {"", 6, 1, "a1b2.3", "123", 0},
      {"", 3, 1, "1234", "123", 1},
      {"", 10, 0, "Pipe 1,A.b", "Pipe 1,A.b", 0},
      {"", 6, 0, "HPKM", "HPKM", 0},  // letters are text, not exit keys
      {"abcdefgh", 4, 0, "x", "abcdefgh", 1},  // longer than the field: full
      {"abcdefgh", 4, 0, "\b\b\b\b\bz", "abcz", 0},
  };
  for (const auto& c : cases) {
    const int beepsBefore = term.beeps();
    Keys(c.keys);
    term.Push(kEnter);
    std::string text = c.start;
    char exit = 0;
    ASSERT_TRUE(Text(text, exit, c.width, c.digitsOnly)) << c.start << " + " << c.keys;
    EXPECT_EQ(text, c.result) << c.start << " + " << c.keys;
    EXPECT_EQ(exit, '\r');
    EXPECT_EQ(term.beeps() - beepsBefore, c.beeps) << c.start << " + " << c.keys;
    std::string shown = std::string(c.result).substr(0, static_cast<std::size_t>(c.width));
    shown.resize(static_cast<std::size_t>(c.width), ' ');
    EXPECT_EQ(Field(c.width), shown);
    EXPECT_TRUE(FieldAttr(c.width, kNormal));
  }
  EXPECT_EQ(con.win().CurrentAttr(), kNormal);
}

TEST_F(FieldTest, TextFieldWhileEditing) {
  std::string text = "Pump";
  char exit = 0;
  con.win().PutText(kRow, kCol, std::string(12, '#'), kBody);
  term.Push({HeadlessTerminal::kSnapshot, 'X', HeadlessTerminal::kSnapshot, '\b', '\b',
             HeadlessTerminal::kSnapshot});
  ASSERT_FALSE(Text(text, exit, 8));
  const auto& s = term.snapshots();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Text(kRow, kCol, 10), "Pump    ##");
  EXPECT_EQ(s[0].cursorCol, kCol + 4);
  EXPECT_EQ(s[1].Text(kRow, kCol, 8), "PumpX   ");
  EXPECT_EQ(s[1].cursorCol, kCol + 5);
  EXPECT_EQ(s[2].Text(kRow, kCol, 8), "Pum     ");
  EXPECT_EQ(s[2].cursorCol, kCol + 3);
  for (int c = kCol; c < kCol + 8; ++c) EXPECT_EQ(s[2].At(kRow, c).attr, kEdit);
  EXPECT_EQ(s[2].At(kRow, kCol + 8).attr, kBody);
  // The caller's text follows every key.
  EXPECT_EQ(text, "Pum");
}

TEST_F(FieldTest, TextFieldExitKeysAndControlCharacters) {
  struct Case {
    std::string_view exits;
    std::vector<int> keys;
    char exit;
    const char* result;
  };
  const Case cases[] = {
      {kExitUpDownEnterEsc, {'a', 'b', kEsc}, '\x1b', "ab"},  // Esc keeps the typed text
      {kExitUpDownEnterEsc, {'a', kUp}, 'H', "a"},
      {kExitUpDownEnterEsc, {kLeft, kRight, FKey(2), kPgDn, 'a', kDown}, 'P', "a"},
      {"HPIQG\r\x1b", {kPgUp}, 'I', ""},
      {"HPIQG\r\x1b", {kHome}, 'G', ""},
      // Control characters never enter the text, also Enter and Esc when
      // they are not exit keys.
      {"HP", {kEnter, kEsc, kTab, 10, 26, 0, 'z', kUp}, 'H', "z"},
  };
  for (const auto& c : cases) {
    for (int k : c.keys) term.Push(k);
    std::string text;
    char exit = 0;
    ASSERT_TRUE(Text(text, exit, 6, 0, c.exits));
    EXPECT_EQ(exit, c.exit);
    EXPECT_EQ(text, c.result);
  }
}

TEST_F(FieldTest, ChoiceField) {
  struct Case {
    const char* start;
    const char* valid;
    const char* keys;
    const char* result;
    int beeps;
  };
  const Case cases[] = {
      {"", "1234", "3\r", "3", 0},
      {"", "1234", "\r", "", 0},
      {"", "1234", "7\r\r", "", 1},  // cleared, a beep, and edited again
      {"", "1234", "7\r2\r", "2", 1},
      {"2", "1234", "3\b3\r", "3", 1},  // full until Backspace
      {"2", "1234", "\r", "2", 0},
      {"", "VPvp", "p\r", "p", 0},
      {"", "VPvp", "x\x1b\x1b", "", 1},  // Esc with an invalid character too
      {"9", "1234", "\r\r", "", 1},      // an invalid start is cleared as well
      {"23", "1234", "\r\r", "", 1},     // as is a text of two characters
  };
  for (const auto& c : cases) {
    const int beepsBefore = term.beeps();
    Keys(c.keys);
    std::string text = c.start;
    char exit = 0;
    ASSERT_TRUE(Choice(text, exit, c.valid)) << c.start << " + " << c.keys;
    EXPECT_EQ(text, c.result) << c.start << " + " << c.keys;
    EXPECT_EQ(term.beeps() - beepsBefore, c.beeps) << c.start << " + " << c.keys;
    EXPECT_TRUE(term.ScriptEmpty());
    EXPECT_EQ(Field(1), text.empty() ? " " : text);
  }

  // After a rejected character the field waits again, blank.
  std::string text;
  char exit = 0;
  Keys("7\r");
  ASSERT_FALSE(Choice(text, exit));
  EXPECT_EQ(text, "");
  EXPECT_EQ(Field(1), " ");
  EXPECT_TRUE(FieldAttr(1, kEdit));
}

TEST_F(FieldTest, KeyFilter) {
  struct Case {
    FieldKind kind;
    bool point;
    int key;
    bool accepted;
  };
  const Case cases[] = {
      {FieldKind::Real, true, '5', true},       {FieldKind::Real, true, '.', true},
      {FieldKind::Real, false, '.', false},     {FieldKind::Real, true, kBackspace, true},
      {FieldKind::Real, true, 'e', false},      {FieldKind::Real, true, '-', false},
      {FieldKind::Digits, true, '0', true},     {FieldKind::Digits, true, '.', false},
      {FieldKind::Digits, true, kBackspace, true}, {FieldKind::Digits, true, 'a', false},
      {FieldKind::Text, false, 'a', true},      {FieldKind::Text, false, ' ', true},
      {FieldKind::Text, false, 130, true},      {FieldKind::Text, false, kBackspace, true},
      {FieldKind::Text, false, kTab, false},    {FieldKind::Text, false, kLeft, false},
      {FieldKind::Real, true, FKey(2), false},
  };
  // Each key is followed by Enter: an ignored key lets Enter end the read.
  for (const auto& c : cases) {
    term.Push({c.key, kEnter});
    const FieldKey k = GetFieldKey(con, c.kind, kExitEnterEsc, c.point);
    EXPECT_EQ(k.exit, !c.accepted) << c.key;
    if (c.accepted) {
      EXPECT_EQ(k.key, c.key);
      const FieldKey end = GetFieldKey(con, c.kind, kExitEnterEsc, c.point);
      EXPECT_TRUE(end.exit);
      EXPECT_EQ(end.exitKey, '\r');
    } else {
      EXPECT_EQ(k.exitKey, '\r');
    }
    ASSERT_TRUE(term.ScriptEmpty());
  }
  EXPECT_EQ(term.beeps(), 0);
}

TEST_F(FieldTest, HotKeysAreServedWhileAFieldWaits) {
  std::vector<int> served;
  con.SetHotKeyHandler([&](int key) { served.push_back(key); });
  con.EnableHotKeys(true);
  // F1 (";") in the exit set never ends the edit while the trap is on.
  term.Push({'4', kF1, '2', kF10, kEnter});
  double v = 0;
  char exit = 0;
  ASSERT_TRUE(Real(v, exit, "\r\x1b;D"));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(exit, '\r');
  EXPECT_EQ(served, (std::vector<int>{kF1, kF10}));

  // With the trap off, a function key in the set is an exit key.
  con.EnableHotKeys(false);
  term.Push({'a', kF1});
  std::string text;
  ASSERT_TRUE(Text(text, exit, 6, 0, "\r\x1b;"));
  EXPECT_EQ(exit, ';');
  EXPECT_EQ(text, "a");
}

TEST(EditUntilEnterOrEsc, OtherExitKeysStartTheEditAgain) {
  struct Case {
    std::string_view exits;  // one edit per key
    int edits;
    char result;
  };
  const Case cases[] = {{"\r", 1, '\r'}, {"\x1b", 1, '\x1b'}, {"HPIQG\r", 6, '\r'}, {"H\x1bP", 2, '\x1b'}};
  for (const Case& c : cases) {
    int edits = 0;
    const char key = EditUntilEnterOrEsc([&] { return c.exits[static_cast<std::size_t>(edits++)]; });
    EXPECT_EQ(edits, c.edits) << c.exits;
    EXPECT_EQ(key, c.result) << c.exits;
  }
  // A set written by name is the one-character string, without a terminator.
  EXPECT_EQ(std::string_view(kExitUpDownEnterEsc), std::string_view("HP\r\x1b"));
  EXPECT_EQ(std::string_view(kExitEnterEsc), std::string_view("\r\x1b"));
}

TEST(MoveField, UpDownEnterWrapOtherKeysStay) {
  struct Case {
    int field;
    char key;
    int count, next;
  };
  const Case cases[] = {
      {1, 'H', 3, 3}, {2, 'H', 3, 1}, {3, 'P', 3, 1}, {1, 'P', 3, 2}, {3, '\r', 3, 1},
      {2, 'I', 3, 2}, {2, 'Q', 3, 2}, {2, '\x1b', 3, 2}, {1, 'H', 1, 1}, {1, 'P', 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MoveField(c.field, c.key, c.count), c.next) << c.field << " " << c.key;
}

}  // namespace
}  // namespace kalvo
