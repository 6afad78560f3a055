// The terminal adapter: the key decoding table, the code page 437 glyph
// table, and the ncurses adapter itself driven over a pseudo-terminal
// (what it sends, what it reads, resizing and the signals).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "screens/program.h"
#include "core/errors.h"
#include "tui/keys.h"
#include "term/ncurses_terminal.h"
#include "tui/screen.h"
#include "tui/window.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace kalvo {
namespace {

TEST(KeyDecoding, CursesKeysToKeyCodes) {
  struct Case {
    bool isKeyCode;
    long value;
    int expected;
  };
  const Case cases[] = {
      {true, KEY_ENTER, kEnter},       {false, '\r', kEnter},         {false, '\n', kEnter},
      {true, KEY_BACKSPACE, kBackspace}, {false, 8, kBackspace},      {false, 127, kBackspace},
      {false, 27, kEsc},               {false, '\t', kTab},           {true, KEY_UP, kUp},
      {true, KEY_DOWN, kDown},         {true, KEY_LEFT, kLeft},       {true, KEY_RIGHT, kRight},
      {true, KEY_HOME, kHome},         {true, KEY_FIND, kHome},       {true, KEY_A1, kHome},
      {true, KEY_END, kEnd},           {true, KEY_SELECT, kEnd},      {true, KEY_C1, kEnd},
      {true, KEY_PPAGE, kPgUp},        {true, KEY_NPAGE, kPgDn},      {true, KEY_IC, kIns},
      {true, KEY_DC, kDel},            {true, KEY_F(1), kF1},         {true, KEY_F(4), kF4},
      {true, KEY_F(10), kF10},         {true, KEY_F(5), ExtKey(63)},  {true, KEY_F(11), kNoKey},
      {true, KEY_F(0), kNoKey},        {true, KEY_MOUSE, kNoKey},     {true, KEY_BTAB, kNoKey},
      {false, 'a', 'a'},               {false, 'Z', 'Z'},             {false, ' ', ' '},
      {false, '~', '~'},               {false, 1, kNoKey},            {false, 0, kNoKey},
      {false, 0x1F, kNoKey},           {false, 0xE9, 0x82},           {false, 0x2554, 201},
      {false, 0x2588, 219},            {false, 0xA0, 255},            {false, 0x03B2, 0xE1},
      {false, 0x263A, kNoKey},         {false, 0x2302, kNoKey},       {false, 0x4E2D, kNoKey},
      {false, 0x80, kNoKey},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeCursesKey(c.isKeyCode, c.value), c.expected) << c.isKeyCode << " " << c.value;
}

// --- The adapter over a pseudo-terminal ----------------------------------

struct Pty {
  int master = -1;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  std::string slaveName;

  Pty(int rows, int cols) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slaveName = ptsname(master);
    Resize(rows, cols);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    in = fdopen(slave, "r");
    out = fdopen(dup(slave), "w");
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    if (master >= 0) close(master);
  }
  void Resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Everything the terminal side has been sent, until it has been quiet
  // for quietMs.
  std::string Drain(int quietMs = 60) const {
    std::string got;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return got;
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // The answer to something just sent: waits up to five seconds for it to
  // start, then takes everything until the line is quiet.
  std::string Reply() const {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return {};
    return Drain(100);
  }
  void Send(const std::string& bytes) const {
    ssize_t n = write(master, bytes.data(), bytes.size());
    ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
  }
};

class AdapterTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LINES");
    unsetenv("COLUMNS");
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// A screen like the main menu: a framed window with a highlight bar.
Screen MenuScreen(int highlighted) {
  Screen s;
  WindowLayer w(s, nullptr);
  w.FillArea(1, 1, 25, 80, ' ', ColorAttr(7, 1));
  w.OpenWindow(5, 1, 10, 40, ColorAttr(15, 1), ColorAttr(15, 2), 2);
  w.FrameTitle(2, ColorAttr(14, 1), " MAIN MENU ");
  const char* items[] = {"Data Entry/Edit  ", "Print Data       ", "Compile Model    ", "Solve System     "};
  for (int i = 0; i < 4; ++i) {
    w.PrintCentered(i + 1, items[i]);
    w.Recolor(6 + i, 12, 1, ColorAttr(4, 1));
  }
  w.Recolor(5 + highlighted, 2, 38, ColorAttr(1, 7));
  w.Recolor(5 + highlighted, 12, 1, ColorAttr(4, 7));
  s.cursorVisible = false;
  return s;
}

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST_F(AdapterTest, DrawsGlyphsAndThenOnlyTheCellsThatChanged) {
  Pty pty(25, 80);
  ASSERT_NE(pty.out, nullptr);
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  EXPECT_TRUE(term.Unicode());
  EXPECT_TRUE(term.HasColors());
  Screen s = MenuScreen(1);
  s.At(20, 5).ch = 1;    // smiling face
  s.At(20, 6).ch = 219;  // full block
  s.At(20, 7).ch = 0;    // blank
  s.At(20, 8).ch = 127;  // house
  term.Present(s);
  const std::string first = pty.Drain();
  for (char32_t g : {U'╔', U'═', U'╗', U'║', U'☺', U'█', U'⌂'}) EXPECT_NE(first.find(Utf8(g)), std::string::npos);
  EXPECT_NE(first.find("MAIN MENU"), std::string::npos);
  EXPECT_NE(first.find("Data Entry/Edit"), std::string::npos);

  term.Present(s);
  const std::string same = pty.Drain();
  EXPECT_LT(same.size(), 16u) << "an unchanged screen is not sent again";

  // One highlight move: two rows recoloured.
  Screen moved = MenuScreen(2);
  moved.At(20, 5).ch = 1;
  moved.At(20, 6).ch = 219;
  moved.At(20, 7).ch = 0;
  moved.At(20, 8).ch = 127;
  term.Present(moved);
  const std::string move = pty.Drain();
  EXPECT_GT(move.size(), 0u);
  EXPECT_LT(move.size(), 400u) << "a highlight move repaints no more than its rows";
  EXPECT_EQ(move.find("MAIN MENU"), std::string::npos);
  RecordProperty("highlight_move_bytes", static_cast<int>(move.size()));

  // One typed character echoed.
  moved.At(16, 20).ch = 'x';
  moved.cursorVisible = true;
  moved.cursorRow = 16;
  moved.cursorCol = 21;
  term.Present(moved);
  const std::string typed = pty.Drain();
  EXPECT_NE(typed.find('x'), std::string::npos);
  EXPECT_LT(typed.size(), 60u);
  RecordProperty("typed_character_bytes", static_cast<int>(typed.size()));
  std::printf("bytes sent: first screen %zu, highlight move %zu, typed character %zu\n", first.size(),
              move.size(), typed.size());
}

// Ctrl-S and Ctrl-Q are keys while the adapter runs, not flow control; the
// terminal's own setting comes back with it.
TEST_F(AdapterTest, FlowControlIsOffWhileTheAdapterRuns) {
  Pty pty(25, 80);
  termios t{};
  ASSERT_EQ(tcgetattr(fileno(pty.in), &t), 0);
  t.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(fileno(pty.in), TCSANOW, &t), 0);
  {
    NcursesTerminal term(pty.out, pty.in, "xterm-256color");
    term.Present(MenuScreen(1));
    pty.Drain();
    ASSERT_EQ(tcgetattr(fileno(pty.in), &t), 0);
    EXPECT_EQ(t.c_iflag & IXON, 0u);
  }
  pty.Drain();
  ASSERT_EQ(tcgetattr(fileno(pty.in), &t), 0);
  EXPECT_NE(t.c_iflag & IXON, 0u);
}

TEST_F(AdapterTest, MapsThePcPaletteToTerminalColours) {
  Pty pty(25, 80);
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  Screen s;
  for (int c = 1; c <= 80; ++c) s.At(1, c) = Cell{'a', ColorAttr(14, 4)};  // yellow on red
  s.cursorVisible = false;
  term.Present(s);
  pty.Drain();
  // PC blue (1) on PC red (4): ANSI blue is 4 and red 1; PC bright cyan
  // (11) is ANSI 6 + 8.
  s.At(1, 1) = Cell{'b', ColorAttr(11, 1)};
  term.Present(s);
  const std::string out = pty.Drain();
  EXPECT_NE(out.find("\033[96m"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("\033[44m"), std::string::npos) << testing::PrintToString(out);
  s.At(1, 2) = Cell{'c', ColorAttr(6, 3) | 0x80};  // brown on cyan, blinking
  term.Present(s);
  const std::string blink = pty.Drain();
  EXPECT_NE(blink.find("\033[33m"), std::string::npos) << testing::PrintToString(blink);
  EXPECT_NE(blink.find("\033[46m"), std::string::npos) << testing::PrintToString(blink);
  EXPECT_TRUE(blink.find("\033[5m") != std::string::npos || blink.find("\033[0;5m") != std::string::npos)
      << testing::PrintToString(blink);
}

TEST_F(AdapterTest, AsciiLookAlikesWithoutAUtf8Locale) {
  std::setlocale(LC_ALL, "C");
  Pty pty(25, 80);
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  EXPECT_FALSE(term.Unicode());
  Screen s = MenuScreen(1);
  s.At(20, 5).ch = 1;
  s.At(20, 6).ch = 0xE9;
  term.Present(s);
  const std::string out = pty.Drain();
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << "a byte beyond ASCII was sent";
  // Corner, horizontal line (possibly sent as a repeat), title.
  EXPECT_NE(out.find("+="), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("MAIN MENU"), std::string::npos);
  EXPECT_NE(out.find("|"), std::string::npos);
}

// In the C locale a byte beyond ASCII (a UTF-8 terminal's letter, a Latin-1
// terminal's) is no character: it is dropped alone, and the keys after it
// still arrive.
TEST_F(AdapterTest, BytesBeyondAsciiInTheCLocaleAreDroppedAlone) {
  std::setlocale(LC_ALL, "C");
  Pty pty(25, 80);
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  term.Present(Screen{});
  pty.Drain();
  const std::string cases[] = {"a\xc3\xa9" "bc", "a\xe2\x82\xac" "bc", "a\xe9" "bc", "a\xff\xfe" "bc"};
  for (const std::string& bytes : cases) {
    pty.Send(bytes + "\033[B");
    EXPECT_EQ(term.ReadKey(), 'a') << testing::PrintToString(bytes);
    EXPECT_EQ(term.ReadKey(), 'b') << testing::PrintToString(bytes);
    EXPECT_EQ(term.ReadKey(), 'c') << testing::PrintToString(bytes);
    EXPECT_EQ(term.ReadKey(), kDown) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(term.PollKey(), kNoKey);
}

// A terminal type without cursor addressing cannot show the screen: refused
// with a message that names it.
TEST_F(AdapterTest, TerminalThatCannotMoveTheCursorIsRefused) {
  Pty pty(25, 80);
  try {
    NcursesTerminal term(pty.out, pty.in, "dumb");
    FAIL() << "a dumb terminal was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"dumb\": it cannot move the cursor"), std::string::npos) << e.what();
  }
  // The next terminal after the refusal works.
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  term.Present(MenuScreen(1));
  EXPECT_NE(pty.Drain().find("MAIN MENU"), std::string::npos);
}

TEST_F(AdapterTest, ReadsKeysThroughTerminfo) {
  Pty pty(25, 80);
  NcursesTerminal term(pty.out, pty.in, "xterm-256color");
  term.Present(Screen{});
  pty.Drain();
  EXPECT_EQ(term.PollKey(), kNoKey);
  auto cap = [](const char* name) {
    const char* s = tigetstr(name);
    return s != nullptr && s != reinterpret_cast<char*>(-1) ? std::string(s) : std::string();
  };
  struct Case {
    std::string bytes;
    int key;
  };
  const Case cases[] = {
      {cap("kcuu1"), kUp},     {cap("kcud1"), kDown},   {cap("kcub1"), kLeft},  {cap("kcuf1"), kRight},
      {cap("khome"), kHome},   {cap("kend"), kEnd},     {cap("kpp"), kPgUp},    {cap("knp"), kPgDn},
      {cap("kich1"), kIns},    {cap("kdch1"), kDel},    {cap("kf1"), kF1},      {cap("kf4"), kF4},
      {cap("kf10"), kF10},     {"\033[1~", kHome},      {"\033[4~", kEnd},      {"\r", kEnter},
      {"\033[B", kDown},       {"\033[D", kLeft},       {"\033[11~", kF1},     {"\033[5~", kPgUp},
      {"\n", kEnter},          {"\x7f", kBackspace},    {"\b", kBackspace},     {"q", 'q'},
      {"\xc3\xa9", 0x82},      {"\xe2\x95\x94", 201},   {"\x01x", 'x'},         {"\033", kEsc},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty());
    pty.Send(c.bytes);
    EXPECT_EQ(term.ReadKey(), c.key) << testing::PrintToString(c.bytes);
  }
  pty.Send("ab");
  EXPECT_EQ(term.PollKey(), 'a');
  EXPECT_EQ(term.PollKey(), 'b');
  EXPECT_EQ(term.PollKey(), kNoKey);
}

TEST_F(AdapterTest, TooSmallTerminalShowsAMessageAndStillReadsKeys) {
  // With 256 colours, and with 8 colours and 64 pairs (where pair 0 is taken
  // for black on black, so the message needs its own colours).
  for (const char* type : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(type);
    Pty pty(20, 60);
    NcursesTerminal term(pty.out, pty.in, type);
    Screen s = MenuScreen(1);
    term.Present(s);
    const std::string small = pty.Drain();
    const auto at = small.find("KALVO needs a terminal of at least 80x25; this one is 60x20");
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(small);
    EXPECT_NE(small.rfind("\033[37m", at), std::string::npos) << testing::PrintToString(small);
    EXPECT_EQ(small.find("MAIN MENU"), std::string::npos);
    pty.Send("x");
    EXPECT_EQ(term.ReadKey(), 'x');

    // Grown to 100x30: the whole screen is drawn at the top left.
    pty.Resize(30, 100);
    raise(SIGWINCH);
    EXPECT_EQ(term.PollKey(), kNoKey);
    const std::string grown = pty.Drain();
    EXPECT_NE(grown.find("MAIN MENU"), std::string::npos) << testing::PrintToString(grown);
    EXPECT_NE(grown.find("Data Entry/Edit"), std::string::npos);
    // And a later present sends only changes again.
    term.Present(s);
    EXPECT_LT(pty.Drain().size(), 16u);
  }
}

// --- Signals, in a child process on its own controlling terminal ----------

// Runs the adapter in a child whose controlling terminal is the pty; the
// child draws a screen and waits for a key. Returns the child's pid.
pid_t StartChild(Pty& pty) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  setsid();
  const int tty = open(pty.slaveName.c_str(), O_RDWR);
  dup2(tty, 0);
  dup2(tty, 1);
  dup2(tty, 2);
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  int status = 0;
  try {
    NcursesTerminal term;
    Screen s = MenuScreen(1);
    term.Present(s);
    for (;;) term.ReadKey();
  } catch (const TerminalEnded& e) {
    status = e.ExitStatus();
  }
  _exit(status);
}

bool WaitForText(const Pty& pty, const std::string& text, std::string& seen) {
  for (int i = 0; i < 500; ++i) {
    seen += pty.Drain(20);
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(AdapterTest, TerminationSignalsUnwindAndRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGPWR, SIGRTMIN}) {
    Pty pty(25, 80);
    const pid_t pid = StartChild(pty);
    std::string seen;
    ASSERT_TRUE(WaitForText(pty, "MAIN MENU", seen)) << sig;
    termios raw{};
    tcgetattr(pty.master, &raw);
    EXPECT_EQ(raw.c_lflag & ECHO, 0u);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const std::string rest = pty.Drain();
    EXPECT_NE(rest.find("\033[?1049l"), std::string::npos) << "left the alternate screen";
    termios restored{};
    tcgetattr(pty.master, &restored);
    EXPECT_NE(restored.c_lflag & ECHO, 0u);
    EXPECT_NE(restored.c_lflag & ICANON, 0u);
  }
}

TEST_F(AdapterTest, FatalSignalResetsTheTerminalAndStillKills) {
  for (int sig : {SIGABRT, SIGILL}) {
    SCOPED_TRACE(sig);
    Pty pty(25, 80);
    const pid_t pid = StartChild(pty);
    std::string seen;
    ASSERT_TRUE(WaitForText(pty, "MAIN MENU", seen));
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::string rest = pty.Drain();
    EXPECT_NE(rest.find("\033[0m\033[?25h"), std::string::npos) << testing::PrintToString(rest);
    EXPECT_NE(rest.find("\033[?1049l"), std::string::npos);
    termios restored{};
    tcgetattr(pty.master, &restored);
    EXPECT_NE(restored.c_lflag & ECHO, 0u);
  }
}

// Waits up to five seconds for a child to end; a child still running then is
// killed and reported as -1.
int WaitChild(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A closed input ends the key wait as a hang-up would, instead of leaving it
// spinning: a terminal hung up with no signal to say so (the program is not
// in its session), and a pipe at its end.
TEST_F(AdapterTest, ClosedInputEndsTheKeyWait) {
  for (const bool hangUp : {true, false}) {
    SCOPED_TRACE(hangUp ? "terminal hung up" : "pipe at its end");
    Pty pty(25, 80);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pty.master);  // only the parent's copy keeps the terminal up
      close(fds[1]);
      std::FILE* in = hangUp ? pty.in : fdopen(fds[0], "r");
      int status = 99;
      try {
        NcursesTerminal term(pty.out, in, "xterm-256color");
        term.Present(MenuScreen(1));
        for (;;) term.ReadKey();
      } catch (const TerminalEnded& e) {
        status = e.ExitStatus();
      }
      _exit(status);
    }
    close(fds[0]);
    close(fds[1]);
    std::string seen;
    ASSERT_TRUE(WaitForText(pty, "MAIN MENU", seen));
    if (hangUp) {
      close(pty.master);
      pty.master = -1;
    }
    EXPECT_EQ(WaitChild(pid), 128 + SIGHUP);
  }
}

// The whole program on the adapter in a child process: how soon the title
// screen is up, and what one highlight move and one typed character cost.
TEST_F(AdapterTest, TheProgramOverAPty) {
  Pty pty(25, 80);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(pty.slaveName.c_str(), O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int status = 99;
    try {
      NcursesTerminal term;
      status = RunProgram(term);
    } catch (...) {
    }
    _exit(status);
  }
  std::string seen;
  ASSERT_TRUE(WaitForText(pty, "Hit Any Key to Continue", seen));
  const double titleMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  pty.Send(" ");
  seen.clear();
  ASSERT_TRUE(WaitForText(pty, "MAIN MENU", seen));
  pty.Drain(100);

  pty.Send("\033OB");  // Down, as xterm sends it in keypad mode
  const std::string move = pty.Reply();
  EXPECT_GT(move.size(), 0u);
  EXPECT_LT(move.size(), 400u) << testing::PrintToString(move);

  pty.Send("\033[21~");  // F10: the quit prompt and its line input
  seen.clear();
  ASSERT_TRUE(WaitForText(pty, "anything else to continue.", seen));
  pty.Drain(100);
  pty.Send("a");
  const std::string typed = pty.Reply();
  EXPECT_NE(typed.find('a'), std::string::npos);
  EXPECT_LT(typed.size(), 60u) << testing::PrintToString(typed);
  pty.Send("\bx\r");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::printf("title screen after %.1f ms; bytes sent: highlight move %zu, typed character %zu\n", titleMs,
              move.size(), typed.size());
  RecordProperty("title_ms", static_cast<int>(titleMs));
}

}  // namespace
}  // namespace kalvo
