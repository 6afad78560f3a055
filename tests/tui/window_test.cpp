// The window layer on the virtual screen: save and restore, frames, shadow,
// titles, centring, the stack limit, the explode effect and clipping.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "term/headless_terminal.h"
#include "tui/screen.h"
#include "tui/terminal.h"
#include "tui/window.h"

namespace kalvo {
namespace {

// Fills the screen with distinct characters and colours so that a cell put
// back in the wrong place or with the wrong colour shows.
void Scribble(Screen& s, unsigned seed) {
  // A fixed seed makes the content repeatable, so two screens scribbled with the same seed start
  // out equal. The spec test relies on this to compare two layers cell by cell.
  std::mt19937 rng(seed);
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      s.At(r, c) = Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  // An unusual cursor place, so that a close which leaves the cursor at a window's corner or at
  // the top left is noticed.
  s.cursorRow = 7;
  s.cursorCol = 33;
}

// Records every presented screen.
class RecordingTerminal : public Terminal {
 public:
  int PollKey() override { return -1; }
  int ReadKey() override { return -1; }
  // Stores a copy: the layer goes on drawing in the same screen, and a reference would show every
  // step as the last one.
  void Present(const Screen& s) override { frames.push_back(s); }
  void Beep() override {}
  // Notes the length instead of sleeping, so the explode tests take no real time and can still
  // check that each step is held.
  void Pause(int ms) override { pauses.push_back(ms); }
  // Answers from a field that a test may change at run time, as the video mode test does.
  bool HasColors() const override { return colors; }
  std::vector<Screen> frames;
  std::vector<int> pauses;
  bool colors = true;
};

struct Rect {
  int row, col, height, width;
};

// Plays a random run of opens and closes against a model: a stack of full screen copies, one per
// open window. Each close has to bring back the copy on top of that stack, and the loop at the end
// unwinds whatever the 200 steps left open.
TEST(WindowLayer, RandomOpenCloseRestoresEveryCellAndTheCursor) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Screen s;
    Scribble(s, seed);
    RecordingTerminal term;
    WindowLayer w(s, &term);
    w.Init();
    // Multiplying the seed gives the steps another sequence than the one Scribble drew the cells
    // from.
    std::mt19937 rng(seed * 7919);
    // Both bounds are included. The order in which the pick calls of one argument list run is up
    // to the compiler, so a failing seed replays the same windows only with the same build tools.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Screen> before;  // the screen before each open window
    for (int step = 0; step < 200; ++step) {
      // An empty stack forces an open and a full one forces a close; in between, two of the three
      // values of pick open. Neither the close without a window nor the refused window past the
      // limit comes up here; they have tests of their own.
      const bool open = w.Depth() == 0 || (w.Depth() < kMaxWindows && pick(0, 2) != 0);
      if (open) {
        // Taken before the open, and so with the text already written into the windows below,
        // which the close must bring back as well.
        before.push_back(s);
        // Windows that run off any edge of the screen, with and without a
        // shadow and the explode effect.
        w.OpenWindow(pick(-3, 26), pick(-3, 81), pick(1, 30), pick(1, 90),
                     static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
                     pick(0, 5), static_cast<std::uint8_t>(pick(0, 255)), pick(0, 1), pick(0, 1));
      } else {
        w.CloseWindow();
        ASSERT_EQ(s, before.back()) << "seed " << seed << " step " << step;
        before.pop_back();
      }
      // Writes that stay inside the top window's interior.
      if (const WindowRecord* top = w.Top(); top && top->height > 2 && top->width > 2) {
        // The interior is two cells smaller than the window each way, so width - 2 characters from
        // column 1 end just short of the right frame. With a height of 3, row 1 is the only
        // choice.
        w.PrintInWindow(pick(1, top->height - 2), 1, std::string(top->width - 2, 'x'));
        w.LocateInWindow(pick(1, top->height - 2), pick(1, top->width - 2));
      }
    }
    while (w.Depth() > 0) {
      w.CloseWindow();
      ASSERT_EQ(s, before.back()) << "seed " << seed;
      before.pop_back();
    }
  }
}

TEST(WindowLayer, CloseMakesTheBodyColourOfTheWindowBelowCurrent) {
  Screen s;
  // Set before Init, which takes the base colour from the screen's content; the expectation below
  // reads it back as 0x1E.
  s.At(1, 1).attr = 0x1E;
  WindowLayer w(s, nullptr);
  w.Init();
  EXPECT_EQ(w.BaseAttr(), 0x1E);
  w.OpenWindow(2, 2, 5, 20, 0x31, 0x42, 1);
  EXPECT_EQ(w.CurrentAttr(), 0x31);
  // Opening puts the cursor on the first interior cell, one row and one column in from the corner
  // at 2, 2.
  EXPECT_EQ(s.cursorRow, 3);
  EXPECT_EQ(s.cursorCol, 3);
  w.OpenWindow(4, 4, 5, 20, 0x5F, 0x42, 2);
  // A colour that belongs to neither window: the close has to fetch 0x31 from the window below and
  // can't pass by leaving the current colour alone.
  w.SetCurrentAttr(0x07);
  w.CloseWindow();
  EXPECT_EQ(w.CurrentAttr(), 0x31);
  w.CloseWindow();
  // With the last window gone there is no body colour to return to, so the base colour from Init
  // applies.
  EXPECT_EQ(w.CurrentAttr(), 0x1E);
  // Closing with no window open does nothing.
  const Screen copy = s;
  w.CloseWindow();
  EXPECT_EQ(s, copy);
  EXPECT_EQ(w.Depth(), 0);
}

TEST(WindowLayer, FrameStyles) {
  struct Case {
    int style;
    std::uint8_t tl, tr, bl, br, v, h;
  };
  const Case cases[] = {
      {1, 218, 191, 192, 217, 179, 196}, {2, 201, 187, 200, 188, 186, 205},
      {3, 213, 184, 212, 190, 179, 205}, {4, 214, 183, 211, 189, 186, 196},
      {5, 219, 219, 219, 219, 219, 219},
  };
  for (const Case& c : cases) {
    Screen s;
    WindowLayer w(s, nullptr);
    // Row 3 with height 6 ends at row 8, and column 5 with width 10 ends at column 14; the
    // corners, sides and interior checked below follow from these.
    w.OpenWindow(3, 5, 6, 10, 0x1F, 0x2F, c.style);
    SCOPED_TRACE(c.style);
    EXPECT_EQ(s.At(3, 5).ch, c.tl);
    EXPECT_EQ(s.At(3, 14).ch, c.tr);
    EXPECT_EQ(s.At(8, 5).ch, c.bl);
    EXPECT_EQ(s.At(8, 14).ch, c.br);
    for (int r = 4; r <= 7; ++r) {
      EXPECT_EQ(s.At(r, 5).ch, c.v);
      EXPECT_EQ(s.At(r, 14).ch, c.v);
      for (int col = 6; col <= 13; ++col) EXPECT_EQ(s.At(r, col), (Cell{' ', 0x1F}));
    }
    for (int col = 6; col <= 13; ++col) {
      EXPECT_EQ(s.At(3, col).ch, c.h);
      EXPECT_EQ(s.At(8, col).ch, c.h);
    }
    EXPECT_EQ(s.At(3, 5).attr, 0x2F);
    EXPECT_EQ(s.At(6, 14).attr, 0x2F);
    // Nothing outside the window.
    EXPECT_EQ(s.At(2, 5), Cell{});
    EXPECT_EQ(s.At(9, 14), Cell{});
    EXPECT_EQ(s.At(5, 4), Cell{});
    EXPECT_EQ(s.At(5, 15), Cell{});
  }
}

TEST(WindowLayer, ShadowRecoloursTheLeftBandAndTheRowBelow) {
  Screen s;
  // Random characters under the shadow prove that it changes the colour alone; on a blank screen,
  // overwritten characters could go unseen.
  Scribble(s, 3);
  const Screen orig = s;
  WindowLayer w(s, nullptr);
  const std::uint8_t shadow = ColorAttr(8, 0);
  w.OpenWindow(5, 10, 6, 20, 0x1F, 0x2F, 2, shadow, 1);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      // The window covers rows 5 to 10 and columns 10 to 29. Its shadow is that rectangle moved
      // one row down and two columns left, so on row 11 it ends at column 27, and columns 28 and
      // 29 keep their colour.
      const bool inWindow = r >= 5 && r <= 10 && c >= 10 && c <= 29;
      const bool band = r >= 6 && r <= 11 && (c == 8 || c == 9);
      const bool below = r == 11 && c >= 8 && c <= 27;
      if (inWindow) continue;
      SCOPED_TRACE(testing::Message() << r << "," << c);
      EXPECT_EQ(s.At(r, c).ch, orig.At(r, c).ch);  // characters are kept
      // The condition groups as (band || below) ? shadow : original, since ?: binds more loosely
      // than ||.
      EXPECT_EQ(s.At(r, c).attr, band || below ? shadow : orig.At(r, c).attr);
    }
  }
  // The shadow lies outside the frame, so the close must put back more than the window's own
  // rectangle.
  w.CloseWindow();
  EXPECT_EQ(s, orig);
}

TEST(WindowLayer, ShadowIsClippedAtTheScreenEdges) {
  Screen s;
  const Screen orig = s;
  WindowLayer w(s, nullptr);
  // Left edge: the band would be at columns -1 and 0; bottom edge: the row
  // below would be row 26.
  w.OpenWindow(20, 1, 6, 30, 0x1F, 0x2F, 1, 0x08, 1);
  // The window starts at row 20, so a shadow cell written at a wrapped or wrongly clipped position
  // above it would show here.
  for (int r = 1; r < 20; ++r) EXPECT_EQ(s.RowText(r), orig.RowText(r));
  EXPECT_EQ(s.At(25, 31), orig.At(25, 31));
  w.CloseWindow();
  EXPECT_EQ(s, orig);
  // A window whose shadow falls partly on the screen at the bottom right.
  w.OpenWindow(24, 3, 1, 78, 0x1F, 0x2F, 1, 0x08, 1);
  // The window fills columns 3 to 80 of row 24. Moved two to the left, the shadow row runs from
  // column 1 to 78, which leaves 79 and 80 as they were.
  EXPECT_EQ(s.At(25, 1).attr, 0x08);
  EXPECT_EQ(s.At(25, 78).attr, 0x08);
  EXPECT_EQ(s.At(25, 79).attr, orig.At(25, 79).attr);
  w.CloseWindow();
  EXPECT_EQ(s, orig);
}

TEST(WindowLayer, FrameTitlesAtAllSixPositions) {
  // Window at column 10, 30 wide: corners at columns 10 and 39.
  struct Case {
    int position;
    const char* text;
    int row, col;
  };
  // Left titles start two cells after the corner, at 12. Centred ones start at 10 + 30 / 2 -
  // length / 2, so both "AB" and "ABC" give 24 and "ABCD" gives 23. Right ones end at column 37,
  // so they start at 38 - length. Positions 4 to 6 repeat this on the bottom row, 5 + 8 - 1 = 12.
  const Case cases[] = {
      {1, "AB", 5, 12},  {1, "ABC", 5, 12},  {2, "AB", 5, 24},  {2, "ABC", 5, 24},
      {3, "AB", 5, 36},  {3, "ABC", 5, 35},  {4, "AB", 12, 12}, {5, "ABCD", 12, 23},
      {6, "AB", 12, 36}, {6, " 12", 12, 35},
  };
  for (const Case& c : cases) {
    Screen s;
    WindowLayer w(s, nullptr);
    w.OpenWindow(5, 10, 8, 30, 0x1F, 0x2F, 2);
    w.FrameTitle(c.position, 0x4E, c.text);
    const int len = static_cast<int>(std::string(c.text).size());
    SCOPED_TRACE(testing::Message() << c.position << " '" << c.text << "'");
    EXPECT_EQ(s.Text(c.row, c.col, len), c.text);
    EXPECT_EQ(s.At(c.row, c.col).attr, 0x4E);
    // The frame's horizontal line must go on directly at both ends of the title: no blank is added
    // around the text.
    EXPECT_EQ(s.At(c.row, c.col - 1).ch, 205);
    EXPECT_EQ(s.At(c.row, c.col + len).ch, 205);
  }
}

TEST(WindowLayer, FrameTitleIgnoresBadPositionsAndNoWindow) {
  Screen s;
  const Screen orig = s;
  WindowLayer w(s, nullptr);
  // With an empty stack there is no frame to write on, and both calls must return without touching
  // the screen.
  w.FrameTitle(1, 0x4E, "no window");
  w.WindowLevel(0x4E);
  EXPECT_EQ(s, orig);
  w.OpenWindow(5, 10, 8, 30, 0x1F, 0x2F, 2);
  const Screen framed = s;
  // 0 and 7 are the nearest values outside the valid range of 1 to 6.
  w.FrameTitle(0, 0x4E, "X");
  w.FrameTitle(7, 0x4E, "X");
  EXPECT_EQ(s, framed);
}

TEST(WindowLayer, WindowLevelShowsTheDepthAtPositionSix) {
  Screen s;
  WindowLayer w(s, nullptr);
  // Eleven windows in the same place give a depth of two digits, which tests that the number is
  // aligned by its right end.
  for (int i = 0; i < 11; ++i) w.OpenWindow(2, 2, 6, 30, 0x1F, 0x2F, 2);
  w.WindowLevel(0x70);
  // Ends two cells before the corner at column 31.
  EXPECT_EQ(s.Text(7, 27, 3), " 11");
  EXPECT_EQ(s.At(7, 27).attr, 0x70);
  EXPECT_EQ(s.At(7, 30).ch, 205);
}

TEST(WindowLayer, PrintCenteredUsesIntegerHalves) {
  // column = window column + width \ 2 - length \ 2
  struct Case {
    int col, width;
    std::string text;
    int expected;
  };
  // Each half is rounded down by itself. For width 40 and length 17 that is 1 + 20 - 8 = 13, while
  // halving the difference of 23 would give 12.
  const Case cases[] = {
      {1, 40, std::string(17, 'a'), 13}, {1, 40, std::string(18, 'a'), 12},
      {1, 41, std::string(17, 'a'), 13}, {41, 40, "FILE NOT FOUND", 54},
      {1, 80, "", 41},                   {5, 3, "x", 6},
      {1, 80, std::string(80, 'z'), 1},
  };
  for (const Case& c : cases) {
    Screen s;
    WindowLayer w(s, nullptr);
    w.OpenWindow(3, c.col, 6, c.width, 0x1F, 0x2F, 1);
    const Screen framed = s;
    w.PrintCentered(2, c.text);
    SCOPED_TRACE(testing::Message() << c.col << "/" << c.width << "/" << c.text.size());
    // Empty text writes nothing, so the column expected in its row of the table is never looked
    // at.
    if (c.text.empty()) {
      EXPECT_EQ(s, framed);
      continue;
    }
    EXPECT_EQ(s.Text(5, c.expected, static_cast<int>(c.text.size())), c.text);
    // Text that starts in column 1 has no cell to its left to compare.
    if (c.expected > 1) {
      EXPECT_NE(s.At(5, c.expected - 1).ch, c.text[0]);
    }
  }
}

TEST(WindowLayer, PrintInWindowIsRelativeToTheFrameCornerAndUsesTheBodyColour) {
  Screen s;
  WindowLayer w(s, nullptr);
  w.OpenWindow(5, 41, 10, 40, 0x47, 0x4F, 2);
  // Offsets are added to the corner itself: 5 + 1 = 6 and 41 + 2 = 43. Offset 0 would therefore be
  // the frame, and 1 is the first interior cell.
  w.PrintInWindow(1, 2, "An Error");
  EXPECT_EQ(s.Text(6, 43, 8), "An Error");
  EXPECT_EQ(s.At(6, 43).attr, 0x47);
  // No clipping at the window: the text runs over the frame to the screen
  // edge and stops there.
  w.PrintInWindow(2, 30, std::string(20, 'y'));
  // The text starts at 41 + 30 = 71, so only ten of its twenty characters fit up to column 80.
  EXPECT_EQ(s.Text(7, 71, 10), std::string(10, 'y'));
  // A field editor leaves its own colours current; window text stays in the
  // body colour of the window.
  w.SetCurrentAttr(0x1E);
  w.PrintInWindow(3, 1, "c");
  EXPECT_EQ(s.At(8, 42).attr, 0x47);
  w.PrintCentered(4, "d");
  EXPECT_EQ(s.At(9, 61).attr, 0x47);
  w.LocateInWindow(2, 39);
  EXPECT_EQ(s.cursorRow, 7);
  EXPECT_EQ(s.cursorCol, 80);
}

TEST(WindowLayer, ClearWindowBlanksOnlyTheInterior) {
  Screen s;
  WindowLayer w(s, nullptr);
  w.OpenWindow(2, 3, 5, 10, 0x1F, 0x2F, 1);
  w.FrameTitle(1, 0x2F, "T");
  // Written by screen position across the window: "c" lands on the left frame at column 3 and "l"
  // on the right one at column 12. The clear blanks columns 4 to 11 between them and doesn't
  // redraw the frame, so both letters stay.
  w.PutText(3, 1, "abcdefghijklmnop", 0x70);
  w.ClearWindow();
  EXPECT_EQ(s.Text(3, 1, 16), "abc        lmnop");
  EXPECT_EQ(s.At(3, 4), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.At(2, 5).ch, 'T');
}

TEST(WindowLayer, ThirtyWindowsAtMost) {
  Screen s;
  Scribble(s, 9);
  const Screen orig = s;
  WindowLayer w(s, nullptr);
  // Positions differ but overlap, so closing them all gives the original screen only if the saved
  // areas go back in reverse order.
  for (int i = 0; i < kMaxWindows; ++i) w.OpenWindow(1 + i % 20, 1 + i, 5, 20, 0x1F, 0x2F, 1, 0x08, 1);
  const Screen full = s;
  try {
    w.OpenWindow(3, 3, 5, 5, 0x4F, 0x4F, 2);
    FAIL() << "the 31st window opened";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, kErrOutOfMemory);
  }
  EXPECT_EQ(w.Depth(), kMaxWindows);
  EXPECT_EQ(s, full);
  // The thirtieth window stands at column 1 + 29 = 30; the refused one at column 3 has left no
  // record on the stack.
  EXPECT_EQ(w.Top()->col, 30);
  w.CloseAllWindows();
  EXPECT_EQ(w.Depth(), 0);
  EXPECT_EQ(s, orig);
}

TEST(WindowLayer, ExplodeGrowsFromTheCentreAndEndsAsTheDirectWindow) {
  // Two equal screens get the same window, one drawn directly and one with the effect. The final
  // pictures must agree, and the recorded frames then show how the effect got there.
  Screen direct;
  Scribble(direct, 5);
  Screen exploded = direct;
  const Screen orig = direct;
  WindowLayer plain(direct, nullptr);
  plain.OpenWindow(5, 10, 17, 60, 0x47, 0x4F, 2, 0x08, 1, 0);

  RecordingTerminal term;
  WindowLayer w(exploded, &term);
  w.OpenWindow(5, 10, 17, 60, 0x47, 0x4F, 2, 0x08, 1, 1);
  EXPECT_EQ(exploded, direct);
  ASSERT_GE(term.frames.size(), 5u);
  EXPECT_EQ(term.pauses.size(), term.frames.size());
  for (int ms : term.pauses) EXPECT_GT(ms, 0);

  // Each step is a framed box inside the window that is larger than the one
  // before, by at most one row and three columns on each side.
  int prevTop = 99, prevLeft = 99, prevBottom = 0, prevRight = 0;
  // The box of a step isn't reported anywhere, so it is found as the smallest rectangle around the
  // cells that differ from the original screen.
  for (const Screen& f : term.frames) {
    int top = 99, left = 99, bottom = 0, right = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        if (f.At(r, c) == orig.At(r, c)) continue;
        // These are the bounds of the window without its shadow, so a step that already drew the
        // shadow would fail here.
        ASSERT_TRUE(r >= 5 && r <= 21 && c >= 10 && c <= 69) << r << "," << c;
        top = std::min(top, r), bottom = std::max(bottom, r);
        left = std::min(left, c), right = std::max(right, c);
      }
    EXPECT_EQ(f.At(top, left).ch, 201);
    EXPECT_EQ(f.At(bottom, right).ch, 188);
    EXPECT_LE(top, prevTop);
    EXPECT_GE(bottom, prevBottom);
    if (prevBottom != 0) {
      EXPECT_LE(prevTop - top, 1);
      EXPECT_LE(bottom - prevBottom, 1);
      EXPECT_LE(prevLeft - left, 3);
      EXPECT_LE(right - prevRight, 3);
      // At least one side has to move at each step; a frame presented twice would only be a delay.
      EXPECT_TRUE(top < prevTop || left < prevLeft || bottom > prevBottom || right > prevRight);
    }
    prevTop = top, prevLeft = left, prevBottom = bottom, prevRight = right;
  }
  w.CloseWindow();
  EXPECT_EQ(exploded, orig);
}

TEST(WindowLayer, ExplodeInTheHeadlessTerminalPresentsSeveralSteps) {
  HeadlessTerminal term;
  Screen s;
  WindowLayer w(s, &term);
  w.OpenWindow(5, 10, 17, 60, 0x47, 0x4F, 2, 0x08, 1, 1);
  EXPECT_GE(term.presents(), 5);
  const int before = term.presents();
  // Without the effect, opening changes the screen but presents nothing; showing it is left to the
  // caller.
  w.OpenWindow(5, 10, 17, 60, 0x47, 0x4F, 2, 0x08, 1, 0);
  EXPECT_EQ(term.presents(), before);
}

TEST(WindowLayer, VideoModeFollowsTheTerminal) {
  Screen s;
  RecordingTerminal term;
  WindowLayer w(s, &term);
  EXPECT_EQ(w.VideoMode(), 3);
  // Changed after the layer was built: the mode must be asked of the terminal at each call and not
  // kept from the constructor.
  term.colors = false;
  EXPECT_EQ(w.VideoMode(), 7);
}

// Whatever the arguments, nothing is written outside the screen; what lies
// on it is written.
TEST(WindowLayer, WritesClipAtTheScreenEdges) {
  Screen s;
  WindowLayer w(s, nullptr);
  // The letters fall on columns -2 to 3, so "abc" is cut off and "d" is the first on the screen.
  w.PutText(1, -2, "abcdef", 0x70);
  EXPECT_EQ(s.Text(1, 1, 4), "def ");
  // The "!" would be column 81. It is dropped and doesn't wrap to row 3, which is checked to be
  // blank further down.
  w.PutText(2, 78, "xyz!", 0x70);
  EXPECT_EQ(s.Text(2, 78, 3), "xyz");
  w.PutText(0, 1, "zz", 0x70);
  w.PutText(26, 1, "zz", 0x70);
  w.PutText(3, 5, "", 0x70);
  EXPECT_EQ(s.At(3, 5), Cell{});
  // Of the ten rows and columns asked for, only rows 24 and 25 and columns 79 and 80 exist.
  w.FillArea(24, 79, 10, 10, '#', 0x70);
  EXPECT_EQ(s.At(25, 80).ch, '#');
  EXPECT_EQ(s.At(24, 78).ch, ' ');
  // A negative or zero size means an empty area, not one that extends the other way.
  w.FillArea(3, 3, -5, 4, '#', 0x70);
  w.FillArea(3, 3, 2, 0, '#', 0x70);
  EXPECT_EQ(s.RowText(3), std::string(80, ' '));
  w.Recolor(4, 75, 100, 0x4F);
  EXPECT_EQ(s.At(4, 80).attr, 0x4F);
  EXPECT_EQ(s.At(4, 74).attr, Cell{}.attr);
  // Twelve cells from column -10 end at column 1, the only one of them on the screen.
  w.Recolor(4, -10, 12, 0x5F);
  EXPECT_EQ(s.At(4, 1).attr, 0x5F);
  EXPECT_EQ(s.At(4, 2).attr, Cell{}.attr);

  // With these extremes a sum such as row + height doesn't fit an int, and signed overflow is
  // undefined behaviour, so clipping must not depend on forming it in that type. The smallest int
  // is written as a difference because 2147483648 by itself is no int literal.
  const int huge = 2147483647, tiny = -2147483647 - 1;
  for (int a : {huge, tiny}) {
    for (int b : {huge, tiny, 1}) {
      w.PutText(a, b, "q", 0x70);
      w.PutText(1, a, "q", 0x70);
      w.FillArea(a, b, a, b, 'q', 0x70);
      w.FillArea(1, 1, a, b, 'q', 0x70);
      w.Recolor(1, a, b, 0x70);
      w.Locate(a, b);
      // Unlike text, which may vanish, the cursor must end up on a real cell whatever was asked
      // for.
      EXPECT_TRUE(Screen::Inside(s.cursorRow, s.cursorCol));
      w.OpenWindow(a, b, a, b, 0x1F, 0x2F, 1, 0x08, 1, 0);
      w.PrintInWindow(a, b, "q");
      w.PrintCentered(a, "q");
      w.LocateInWindow(a, b);
      EXPECT_TRUE(Screen::Inside(s.cursorRow, s.cursorCol));
      w.FrameTitle(6, 0x70, "q");
      w.ClearWindow();
      w.CloseWindow();
    }
  }
}

TEST(WindowSpec, OpensAsThePositionalCall) {
  const WindowSpec shape{.row = 4, .col = 9, .height = 7, .width = 30, .bodyAttr = 0x1F, .frameAttr = 0x4E,
                        .frameStyle = frame::kDoubleSides, .shadowAttr = 0x08, .shadow = true, .explode = true};
  Screen bySpec, byParts;
  Scribble(bySpec, 21);
  Scribble(byParts, 21);
  RecordingTerminal t1, t2;
  WindowLayer a(bySpec, &t1), b(byParts, &t2);
  a.OpenWindow(shape);
  b.OpenWindow(4, 9, 7, 30, 0x1F, 0x4E, 4, 0x08, 1, 1);
  EXPECT_EQ(bySpec, byParts);
  // The finished screen is the same with or without the effect, so only the number of presented
  // frames shows that the explode flag was passed on.
  EXPECT_EQ(t1.frames.size(), t2.frames.size());
  EXPECT_EQ(a.Top()->shadowType, 1);
  EXPECT_EQ(a.Top()->frameStyle, 4);
  // Each With call returns a changed copy, so calls can be chained on a const spec; column and
  // width come through unchanged.
  const WindowSpec moved = shape.WithRow(2).WithHeight(3).WithFrame(0x70, frame::kSingle);
  EXPECT_EQ(moved.row, 2);
  EXPECT_EQ(moved.height, 3);
  EXPECT_EQ(moved.frameAttr, 0x70);
  EXPECT_EQ(moved.frameStyle, frame::kSingle);
  EXPECT_EQ(moved.col, 9);
  EXPECT_EQ(moved.width, 30);
}

// A scoped window takes its own window off once, and never one that is not
// its own on top: closed already, or with a window left open above it.
TEST(ScopedWindow, ClosesItsOwnWindowOnce) {
  const WindowSpec shape{.row = 3, .col = 5, .height = 6, .width = 20, .bodyAttr = 0x1F, .frameAttr = 0x2F,
                        .frameStyle = frame::kDouble};
  const WindowSpec under{.row = 1, .col = 1, .height = 10, .width = 40, .bodyAttr = 0x17, .frameAttr = 0x17,
                         .frameStyle = frame::kSingle};
  Screen s;
  Scribble(s, 3);
  WindowLayer w(s, nullptr);
  w.OpenWindow(under);
  // Taken with the lower window open: closing the scoped window must bring back this picture and
  // not the bare screen.
  const Screen base = s;

  {
    const ScopedWindow window(w, shape);
    EXPECT_EQ(w.Depth(), 2);
  }
  EXPECT_EQ(w.Depth(), 1);
  EXPECT_EQ(s, base);

  {
    ScopedWindow window(w, shape);
    window.Close();
    EXPECT_EQ(w.Depth(), 1);
    EXPECT_EQ(s, base);
    // Neither this second call nor the destructor after it may close anything, or the lower window
    // would be lost.
    window.Close();
    EXPECT_EQ(w.Depth(), 1);
  }
  EXPECT_EQ(w.Depth(), 1);

  {
    const ScopedWindow window(w, shape);
    // Removes the scoped window behind its owner's back; the destructor then has to notice that
    // its window is gone.
    w.CloseAllWindows();
  }
  EXPECT_EQ(w.Depth(), 0);

  w.OpenWindow(under);
  {
    const ScopedWindow window(w, shape);
    w.OpenWindow(shape.WithRow(12));  // left open above it
  }
  // The lower window, the scoped one and the one above it: the destructor closes nothing, as its
  // own window isn't on top.
  EXPECT_EQ(w.Depth(), 3);

  w.CloseAllWindows();
  {
    ScopedWindow first(w, shape);
    {
      // The move hands over the duty to close. The window goes when the inner scope ends, and the
      // emptied first object does nothing when it is destroyed in turn.
      const ScopedWindow second(std::move(first));
      first.Close();  // owns nothing now
      EXPECT_EQ(w.Depth(), 1);
    }
    EXPECT_EQ(w.Depth(), 0);
  }
  EXPECT_EQ(w.Depth(), 0);
}

// Left by an exception, a scoped window stays open for the handler unless it
// was asked to close on the way out.
TEST(ScopedWindow, UnwindLeavesTheWindowOpenUnlessToldToClose) {
  const WindowSpec shape{.row = 3, .col = 5, .height = 6, .width = 20, .bodyAttr = 0x1F, .frameAttr = 0x2F,
                        .frameStyle = frame::kDouble};
  for (const OnUnwind onUnwind : {OnUnwind::kLeaveOpen, OnUnwind::kClose}) {
    Screen s;
    Scribble(s, 4);
    const Screen orig = s;
    WindowLayer w(s, nullptr);
    try {
      const ScopedWindow window(w, shape, onUnwind);
      // The window object is destroyed before the handler's body runs, so the depth seen there
      // shows what its destructor decided.
      throw ProgramRestart{};
    } catch (const ProgramRestart&) {
      // The handler sees the stack as the exception left it.
      EXPECT_EQ(w.Depth(), onUnwind == OnUnwind::kClose ? 0 : 1);
    }
    // Takes off the window left open in the first mode and does nothing in the second, so both end
    // on the original screen.
    w.CloseAllWindows();
    EXPECT_EQ(s, orig);
    // A scope that starts and ends inside a handler closes as usual.
    try {
      throw ProgramRestart{};
    } catch (const ProgramRestart&) {
      { const ScopedWindow window(w, shape, onUnwind); }
      // An exception that has been caught no longer unwinds the stack, so the destructor has to
      // treat this as a normal exit, even with kLeaveOpen.
      EXPECT_EQ(w.Depth(), 0);
    }
  }
}

}  // namespace
}  // namespace kalvo
