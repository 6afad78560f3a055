// The console over the headless terminal: presenting, the hot-key trap and
// the line input; and the headless terminal's script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"

namespace kalvo {
namespace {

TEST(HeadlessTerminal, ScriptSnapshotsAndEnd) {
  HeadlessTerminal term;
  // With nothing scripted the two reads differ: a poll reports kNoKey, while a blocking read
  // throws ScriptEnded instead of waiting for good.
  EXPECT_EQ(term.PollKey(), kNoKey);
  EXPECT_THROW(term.ReadKey(), ScriptEnded);
  term.Push({'a', HeadlessTerminal::kSnapshot, kUp});
  // Type appends after the pushed keys. The hex escape ends at 'z' only because 'z' is no hex
  // digit; a letter from a to f there would be taken into the escape.
  term.Type("\xe9z");
  Screen s;
  s.At(1, 1).ch = 'Q';
  term.Present(s);
  EXPECT_EQ(term.ReadKey(), 'a');
  // The marker between 'a' and Up is not handed out as a key: the read passes over it, stores the
  // last presented screen and goes on to Up.
  EXPECT_EQ(term.PollKey(), kUp);
  ASSERT_EQ(term.snapshots().size(), 1u);
  EXPECT_EQ(term.snapshots()[0].At(1, 1).ch, 'Q');
  EXPECT_EQ(term.ReadKey(), 0xE9);  // typed bytes are not sign-extended
  EXPECT_EQ(term.PollKey(), 'z');
  EXPECT_TRUE(term.ScriptEmpty());
  EXPECT_EQ(term.PollKey(), kNoKey);
  // A script that ends in snapshots still ends the read.
  term.Push(HeadlessTerminal::kSnapshot);
  EXPECT_THROW(term.ReadKey(), ScriptEnded);
  EXPECT_EQ(term.snapshots().size(), 2u);
  // Both snapshots reused the single Present above; taking one does not count as presenting.
  EXPECT_EQ(term.presents(), 1);
}

TEST(Console, WaitKeyPresentsTheScreenFirst) {
  HeadlessTerminal term;
  Console con(term);
  con.win().PutText(3, 3, "hello", 0x1F);
  // The marker is reached inside WaitKey's own read, so "hello" can be in the snapshot only if the
  // screen was presented before that read.
  term.Push({HeadlessTerminal::kSnapshot, 'k'});
  EXPECT_EQ(con.WaitKey(), 'k');
  ASSERT_EQ(term.snapshots().size(), 1u);
  EXPECT_EQ(term.snapshots()[0].Text(3, 3, 5), "hello");
}

TEST(Console, InKeyDoesNotBlockAndPresentsAtMostAboutSixtyTimesASecond) {
  HeadlessTerminal term;
  Console con(term);
  EXPECT_EQ(con.InKey(), kNoKey);
  const int first = term.presents();
  EXPECT_EQ(first, 1);
  for (int i = 0; i < 1000; ++i) con.InKey();
  // The first call presents at once. The margin of two is for sixtieths of a second that pass
  // while the loop runs.
  EXPECT_LE(term.presents(), first + 2);
  term.Push('x');
  EXPECT_EQ(con.InKey(), 'x');
}

// The trap hands F1, F4 and F10 to the handler from both reads; the caller
// never sees them.
TEST(Console, HotKeysGoToTheHandlerNotTheCaller) {
  for (int hot : {kF1, kF4, kF10}) {
    HeadlessTerminal term;
    Console con(term);
    std::vector<int> handled;
    con.SetHotKeyHandler([&](int k) { handled.push_back(k); });
    con.EnableHotKeys(true);
    // A hot key stands on each side of 'a': WaitKey handles the first and goes on to 'a', then
    // InKey handles the second and finds the script empty.
    term.Push({hot, 'a', hot});
    EXPECT_EQ(con.WaitKey(), 'a');
    EXPECT_EQ(con.InKey(), kNoKey);
    EXPECT_EQ(handled, (std::vector<int>{hot, hot}));
  }
}

TEST(Console, OtherFunctionKeysAndADisabledTrapPassThrough) {
  HeadlessTerminal term;
  Console con(term);
  int calls = 0;
  con.SetHotKeyHandler([&](int) { ++calls; });
  // F2 passes although the trap is on, since it is no hot key; F1 passes because the trap is off
  // by the time it is read.
  term.Push({FKey(2), kF1});
  con.EnableHotKeys(true);
  EXPECT_EQ(con.WaitKey(), FKey(2));
  con.EnableHotKeys(false);
  EXPECT_EQ(con.WaitKey(), kF1);
  EXPECT_EQ(calls, 0);
}

TEST(Console, TrapIsOffInsideItsHandler) {
  HeadlessTerminal term;
  Console con(term);
  std::vector<int> seenInside;
  con.SetHotKeyHandler([&](int) {
    // The help screen's own key wait: an F1 here dismisses it.
    seenInside.push_back(con.WaitKey());
  });
  con.EnableHotKeys(true);
  // The first F1 runs the handler, whose own wait takes the second F1 as a plain key. Back in the
  // outer wait the trap is on again, so F4 runs the handler once more and it takes 'q'; only 'z'
  // reaches the caller.
  term.Push({kF1, kF1, kF4, 'q', 'z'});
  EXPECT_EQ(con.WaitKey(), 'z');
  EXPECT_EQ(seenInside, (std::vector<int>{kF1, 'q'}));
}

TEST(Console, TrapComesBackOnAfterTheHandlerThrows) {
  HeadlessTerminal term;
  Console con(term);
  int calls = 0;
  con.SetHotKeyHandler([&](int) {
    ++calls;
    throw ProgramRestart{};
  });
  con.EnableHotKeys(true);
  term.Push({kF10, kF10});
  EXPECT_THROW(con.WaitKey(), ProgramRestart);
  // Had the throw left the trap off, this wait would return F10 instead of throwing.
  EXPECT_THROW(con.WaitKey(), ProgramRestart);
  EXPECT_EQ(calls, 2);
}

TEST(Console, LineInput) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string result;
    std::string shown;  // row text from the prompt on
  };
  // The trailing blanks in the shown text check that erased cells are cleared. F4 reaches the line
  // input as an ordinary key because no case turns the trap on.
  const std::vector<Case> cases = {
      {"empty", {kEnter}, "", "?   "},
      {"typed", {'x', 'Y', kEnter}, "xY", "? xY  "},
      {"backspace", {'a', 'b', kBackspace, 'c', kEnter}, "ac", "? ac  "},
      {"backspace past the start", {kBackspace, kBackspace, 'a', kEnter}, "a", "? a  "},
      {"cursor and control keys ignored", {kLeft, kUp, 'x', kTab, 1, kEsc, kF4, kEnter}, "x", "? x  "},
      {"comma kept", {'x', ',', 'y', kEnter}, "x,y", "? x,y "},
  };
  for (const Case& c : cases) {
    HeadlessTerminal term;
    Console con(term);
    // The background attribute differs from the current one set next, so the attribute check below
    // shows that the prompt was written in the current attribute.
    con.win().FillArea(1, 1, 25, 80, ' ', 0x17);
    con.win().SetCurrentAttr(0x1F);
    con.win().Locate(20, 55);
    for (int k : c.keys) term.Push(k);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(con.LineInput(), c.result);
    const Screen& s = con.screen();
    EXPECT_EQ(s.Text(20, 55, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(s.At(20, 55).attr, 0x1F);
    // The prompt "? " takes columns 55 and 56, so input starts at 57; "xY" leaves the cursor at
    // 59.
    EXPECT_EQ(s.cursorCol, 57 + static_cast<int>(c.result.size()));
  }
}

TEST(Console, LineInputEchoesAsItGoes) {
  HeadlessTerminal term;
  Console con(term);
  con.win().Locate(5, 10);
  term.Push({'a', 'b', HeadlessTerminal::kSnapshot, kBackspace, HeadlessTerminal::kSnapshot, kEnter});
  EXPECT_EQ(con.LineInput(), "a");
  ASSERT_EQ(term.snapshots().size(), 2u);
  EXPECT_EQ(term.snapshots()[0].Text(5, 10, 5), "? ab ");
  EXPECT_EQ(term.snapshots()[0].cursorCol, 14);
  EXPECT_EQ(term.snapshots()[1].Text(5, 10, 5), "? a  ");
  EXPECT_EQ(term.snapshots()[1].cursorCol, 13);
}

TEST(Console, LineInputStopsAtTheScreenEdge) {
  HeadlessTerminal term;
  Console con(term);
  con.win().Locate(3, 75);
  term.Type("abcdefgh");
  term.Push({kBackspace, 'Z', kEnter});
  // "? " at 75-76, room for columns 77-80.
  EXPECT_EQ(con.LineInput(), "abcZ");
  EXPECT_EQ(con.screen().Text(3, 75, 6), "? abcZ");
  // Each of 'e' to 'h' finds the line full and beeps. Backspace then frees the cell of 'd' for
  // 'Z'.
  EXPECT_EQ(term.beeps(), 4);
  // Four characters from column 77 would put the cursor at 81; it is held at the last column.
  EXPECT_EQ(con.screen().cursorCol, 80);
}

// A last column short of the screen edge keeps the echo in a window; with
// Esc allowed, Esc ends the line empty whatever was typed.
TEST(Console, LineInputWithinAWindowAndEsc) {
  HeadlessTerminal term;
  Console con(term);
  con.win().Locate(3, 10);
  term.Type("abcdef");
  term.Push(kEnter);
  // Starts true so that the check below proves an Enter clears it.
  bool escaped = true;
  // The prompt takes columns 10 and 11, which leaves 12 to 15 for four characters; 'e' and 'f'
  // beep.
  EXPECT_EQ(con.LineInput(15, &escaped), "abcd");
  EXPECT_FALSE(escaped);
  EXPECT_EQ(con.screen().Text(3, 10, 7), "? abcd ");
  EXPECT_EQ(term.beeps(), 2);

  con.win().Locate(4, 10);
  term.Push({'q', kEsc});
  EXPECT_EQ(con.LineInput(15, &escaped), "");
  EXPECT_TRUE(escaped);
}

TEST(Console, HotKeysWorkDuringLineInput) {
  HeadlessTerminal term;
  Console con(term);
  int calls = 0;
  con.SetHotKeyHandler([&](int) { ++calls; });
  con.EnableHotKeys(true);
  // F1 comes in mid-line: the handler gets it, and it neither enters the text nor ends the input.
  term.Push({'x', kF1, kEnter});
  EXPECT_EQ(con.LineInput(), "x");
  EXPECT_EQ(calls, 1);
}

TEST(Console, BeepForwardsToTheTerminal) {
  HeadlessTerminal term;
  Console con(term);
  con.Beep();
  con.Beep();
  EXPECT_EQ(term.beeps(), 2);
}

}  // namespace
}  // namespace kalvo
