// The terminal adapter over ncursesw: draws the virtual screen (only the
// cells that changed since the last present), decodes keys, and keeps the
// real terminal usable whatever way the program ends.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "term/ncurses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/cp437.h"
#include "core/interrupt.h"
#include "tui/keys.h"

namespace kalvo {

int DecodeCursesKey(bool isKeyCode, long value) {
  if (isKeyCode) {
    if (value >= KEY_F(1) && value <= KEY_F(10)) return FKey(static_cast<int>(value - KEY_F0));
    switch (value) {
      case KEY_ENTER: return kEnter;
      case KEY_BACKSPACE: return kBackspace;
      case KEY_UP: return kUp;
      case KEY_DOWN: return kDown;
      case KEY_LEFT: return kLeft;
      case KEY_RIGHT: return kRight;
      // Home and End, also as some terminals name them (the editing keys
      // Find and Select, the keypad corners).
      case KEY_HOME:
      case KEY_FIND:
      case KEY_A1: return kHome;
      case KEY_END:
      case KEY_SELECT:
      case KEY_C1: return kEnd;
      case KEY_PPAGE:
      case KEY_A3: return kPgUp;
      case KEY_NPAGE:
      case KEY_C3: return kPgDn;
      case KEY_IC: return kIns;
      case KEY_DC: return kDel;
      default: return kNoKey;
    }
  }
  switch (value) {
    case '\r':
    case '\n': return kEnter;
    case 8:
    case 127: return kBackspace;
    case kTab:
    case kEsc: return static_cast<int>(value);
    default: break;
  }
  if (value >= 32 && value < 127) return static_cast<int>(value);
  // Other control characters have no use; characters beyond ASCII are
  // taken where code page 437 has them (its upper half).
  if (value < 128) return kNoKey;
  const int code = UnicodeToCp437(static_cast<char32_t>(value));
  return code >= 128 ? code : kNoKey;
}

namespace {

// --- Signals -------------------------------------------------------------
// The handlers only record the signal (or, for a fatal one, reset the tty
// with async-signal-safe calls); the next key read turns it into
// TerminalEnded so the program unwinds and the terminal is restored normally.

int gTtyFd = -1;
termios gSavedTermios{};
bool gHaveTermios = false;

// Leave the alternate screen, reset colours, show the cursor, normal keypad.
constexpr char kResetBytes[] = "\033[0m\033[?25h\033[?1l\033>\033[?1049l\r\n";

// The signals that end the program cleanly are the ending signals of
// core/interrupt.h, each of which left to its default would leave the
// terminal showing the program's screen (SIGQUIT, Ctrl-\, would also dump
// core).
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kNumFatal = static_cast<int>(std::size(kFatalSignals));

extern "C" void OnExitSignal(int sig) { RecordSignal(sig); }

extern "C" void OnFatalSignal(int sig) {
  if (gTtyFd >= 0) {
    ssize_t ignored = write(gTtyFd, kResetBytes, sizeof kResetBytes - 1);
    (void)ignored;
    if (gHaveTermios) tcsetattr(gTtyFd, TCSANOW, &gSavedTermios);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void ThrowIfSignalled() { ThrowIfInterrupted(); }

// --- Colours -------------------------------------------------------------

// PC colour numbers 0..7 to ANSI/curses: blue and red, cyan and brown trade
// places.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColorMode { kMono, k8, k8WithPairZero, k16 };

constexpr int kMinRows = kScreenRows, kMinCols = kScreenCols;

// A blocking read wakes up this often to look for a caught signal.
constexpr int kReadTimeoutMs = 100;

// How many timed reads in a row may come back empty while poll calls the
// input readable before the input counts as ended.
constexpr int kEmptyReadsAtEnd = 3;

}  // namespace

struct NcursesTerminal::Impl {
  SCREEN* scr = nullptr;
  int inFd = -1;
  int emptyReads = 0;  // see InputEnded
  bool ownsSignals = false;
  bool unicode = false;
  ColorMode colorMode = ColorMode::kMono;
  struct sigaction oldExit[NSIG]{}, oldFatal[kNumFatal]{};

  Screen latest;            // last screen given to Present
  bool haveLatest = false;
  Screen shown;             // what the terminal shows now
  bool shownValid = false;  // false: the next draw repaints everything
  bool tooSmall = false;
  int smallRows = -1, smallCols = -1;
  int cursorState = -1;  // last curs_set value

  void Setup(std::FILE* out, std::FILE* in, const char* termType) {
    const char* codeset = nl_langinfo(CODESET);
    unicode = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    inFd = fileno(in);
    scr = newterm(termType, out, in);
    if (scr == nullptr) {
      const char* name = termType ? termType : std::getenv("TERM");
      if (name == nullptr || *name == '\0')
        throw std::runtime_error("KALVO cannot tell the type of this terminal: TERM is not set");
      throw std::runtime_error(std::string("KALVO cannot use the terminal type \"") + name +
                               "\"; set TERM to the type of this terminal");
    }
    set_term(scr);
    // A terminal that cannot place the cursor (such as "dumb") would show
    // the screen as one jumbled line.
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(scr);
      scr = nullptr;
      const char* name = termType ? termType : std::getenv("TERM");
      throw std::runtime_error(std::string("KALVO cannot use the terminal type \"") + (name ? name : "") +
                               "\": it cannot move the cursor; set TERM to the type of this terminal");
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    NoFlowControl();
    DefineExtraKeys();
    SetupColors();
  }

  // Ctrl-S and Ctrl-Q reach the program as keys instead of stopping and
  // starting its output: a stopped terminal would hold every screen update,
  // and with it the end of the program on a signal. The mode is made the
  // program mode curses comes back to after Ctrl-Z; endwin restores the
  // mode the terminal had before.
  void NoFlowControl() {
    termios t{};
    if (tcgetattr(inFd, &t) != 0 || (t.c_iflag & IXON) == 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (tcsetattr(inFd, TCSANOW, &t) == 0) def_prog_mode();
  }

  // Sequences some terminals send that their terminfo entry may not name.
  static void DefineExtraKeys() {
    struct Seq {
      const char* text;
      int code;
    };
    static constexpr Seq kSeqs[] = {
        // Home and End as tmux, rxvt and others send them.
        {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END},
        {"\033[H", KEY_HOME}, {"\033[F", KEY_END}, {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
        // Cursor keys in both cursor modes, for a terminal that ignores the
        // keypad mode switch.
        {"\033[A", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
        {"\033OA", KEY_UP}, {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
        {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC}, {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
        // Function keys in the VT100 and VT220 forms.
        {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
        {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
        {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
    };
    for (const Seq& s : kSeqs)
      if (key_defined(s.text) == 0) define_key(s.text, s.code);
  }

  void SetupColors() {
    colorMode = ColorMode::kMono;
    if (!has_colors() || start_color() == ERR || COLORS < 8) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
      colorMode = ColorMode::k16;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(kPcToCurses[fg & 7] + (fg & 8)), kPcToCurses[bg]);
    } else if (COLOR_PAIRS >= 1 + 8 * 8) {
      colorMode = ColorMode::k8;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          init_pair(static_cast<short>(1 + bg * 8 + fg), kPcToCurses[fg], kPcToCurses[bg]);
    } else if (COLOR_PAIRS >= 8 * 8) {
      // Exactly 64 pairs: pair 0 is made black on black and used for that
      // combination.
      colorMode = ColorMode::k8WithPairZero;
      assume_default_colors(COLOR_BLACK, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (bg * 8 + fg != 0) init_pair(static_cast<short>(bg * 8 + fg), kPcToCurses[fg], kPcToCurses[bg]);
    }
  }

  // The curses attributes and colour pair of a PC attribute byte.
  void AttrFor(std::uint8_t a, attr_t& attrs, short& pair) const {
    const int fg = a & 15, bg = (a >> 4) & 7;
    attrs = (a & 128) ? A_BLINK : A_NORMAL;
    switch (colorMode) {
      case ColorMode::k16:
        pair = static_cast<short>(1 + bg * 16 + fg);
        return;
      case ColorMode::k8:
        pair = static_cast<short>(1 + bg * 8 + (fg & 7));
        if (fg & 8) attrs |= A_BOLD;
        return;
      case ColorMode::k8WithPairZero:
        pair = static_cast<short>(bg * 8 + (fg & 7));
        if (fg & 8) attrs |= A_BOLD;
        return;
      case ColorMode::kMono:
        pair = 0;
        if (fg & 8) attrs |= A_BOLD;
        if (bg == 7 || (bg != 0 && (fg & 7) == 0)) attrs |= A_REVERSE;
        else if (bg == 0 && fg == 0) attrs |= A_DIM;
        return;
    }
  }

  void PutCell(int row, int col, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    AttrFor(cell.attr, attrs, pair);
    const wchar_t glyph = static_cast<wchar_t>(Cp437ToUnicode(cell.ch));
    if (unicode && wcwidth(glyph) == 1) {
      const wchar_t text[2] = {glyph, L'\0'};
      cchar_t cc;
      setcchar(&cc, text, attrs, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, col - 1, &cc);
    } else {
      const chtype ch = static_cast<unsigned char>(Cp437ToAscii(cell.ch));
      mvwaddch(stdscr, row - 1, col - 1, ch | attrs | COLOR_PAIR(pair));
    }
  }

  void SetCursor(int state) {
    if (state == cursorState) return;
    curs_set(state);
    cursorState = state;
  }

  // True (and the message shown) while the terminal is smaller than the
  // screen.
  bool ShowIfTooSmall() {
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    if (rows >= kMinRows && cols >= kMinCols) {
      if (tooSmall) shownValid = false;
      tooSmall = false;
      return false;
    }
    if (!tooSmall || rows != smallRows || cols != smallCols) {
      const std::string msg = "KALVO needs a terminal of at least 80x25; this one is " + std::to_string(cols) +
                              "x" + std::to_string(rows);
      // White on black in every colour mode (pair 0 may be black on black).
      attr_t attrs = A_NORMAL;
      short pair = 0;
      AttrFor(ColorAttr(7, 0), attrs, pair);
      wattrset(stdscr, A_NORMAL);
      werase(stdscr);
      wattr_set(stdscr, attrs, pair, nullptr);
      mvwaddnstr(stdscr, 0, 0, msg.c_str(), cols);
      wattrset(stdscr, A_NORMAL);
      SetCursor(0);
      wnoutrefresh(stdscr);
      doupdate();
    }
    tooSmall = true;
    smallRows = rows;
    smallCols = cols;
    shownValid = false;
    return true;
  }

  void Draw() {
    if (!haveLatest || ShowIfTooSmall()) return;
    const bool full = !shownValid;
    if (full) {
      wattrset(stdscr, A_NORMAL);
      werase(stdscr);
      clearok(curscr, TRUE);
    }
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        if (full || !(latest.At(r, c) == shown.At(r, c))) PutCell(r, c, latest.At(r, c));
    shown = latest;
    shownValid = true;
    if (latest.cursorVisible && Screen::Inside(latest.cursorRow, latest.cursorCol)) {
      SetCursor(1);
      wmove(stdscr, latest.cursorRow - 1, latest.cursorCol - 1);
    } else {
      SetCursor(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  // After a timed read that gave nothing: whether the input has ended (the
  // terminal was closed or hung up, or the input is a file or pipe at its
  // end). Such a read returns at once although poll calls the input
  // readable; an ordinary time-out finds nothing to read. Without this a
  // closed input would make the key wait spin.
  bool InputEnded() {
    pollfd p{inFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
      emptyReads = 0;
      return false;
    }
    if (p.revents & POLLNVAL) return true;
    return ++emptyReads >= kEmptyReadsAtEnd;
  }

  // One key or character from curses, reported as wget_wch reports it. In a
  // locale that is not UTF-8 the bytes are read one by one and converted
  // with the locale's own single-byte table: wget_wch there takes a byte
  // that is no character as the start of a longer one and swallows the keys
  // typed after it. A byte with no character comes back as 0 (no key).
  int Read(wint_t& wc) {
    if (unicode) return wget_wch(stdscr, &wc);
    const int c = wgetch(stdscr);
    if (c == ERR) return ERR;
    if (c >= KEY_MIN) {
      wc = static_cast<wint_t>(c);
      return KEY_CODE_YES;
    }
    const wint_t w = c < 0x80 ? static_cast<wint_t>(c) : btowc(c);
    wc = w == WEOF ? 0 : w;
    return OK;
  }

  // One key from curses, or kNoKey; a resize repaints the whole screen.
  int Take(int rc, wint_t wc) {
    if (rc == ERR) return kNoKey;
    if (rc == KEY_CODE_YES && wc == KEY_RESIZE) {
      shownValid = false;
      Draw();
      return kNoKey;
    }
    return DecodeCursesKey(rc == KEY_CODE_YES, static_cast<long>(wc));
  }

  void InstallSignals() {
    ownsSignals = true;
    gTtyFd = fileno(stdout);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns at once
    sa.sa_handler = OnExitSignal;
    for (std::size_t i = 0; i < EndingSignals().size(); ++i) sigaction(EndingSignals()[i], &sa, &oldExit[i]);
    sa.sa_handler = OnFatalSignal;
    for (int i = 0; i < kNumFatal; ++i) sigaction(kFatalSignals[i], &sa, &oldFatal[i]);
  }

  void RestoreSignals() {
    if (!ownsSignals) return;
    for (std::size_t i = 0; i < EndingSignals().size(); ++i) sigaction(EndingSignals()[i], &oldExit[i], nullptr);
    for (int i = 0; i < kNumFatal; ++i) sigaction(kFatalSignals[i], &oldFatal[i], nullptr);
    gTtyFd = -1;
    gHaveTermios = false;
  }
};

NcursesTerminal::NcursesTerminal() : impl_(std::make_unique<Impl>()) {
  std::setlocale(LC_ALL, "");
  // Keys come from the terminal and the screen goes to it; with either
  // redirected the user could not see or drive the program.
  if (!isatty(fileno(stdin)))
    throw std::runtime_error("KALVO reads its keys from a terminal; its input is not one");
  if (!isatty(fileno(stdout))) throw std::runtime_error("KALVO draws on a terminal; its output is not one");
  if (tcgetattr(fileno(stdin), &gSavedTermios) == 0) gHaveTermios = true;
  impl_->Setup(stdout, stdin, nullptr);
  // After curses has set up, so these handlers replace its own.
  impl_->InstallSignals();
}

NcursesTerminal::NcursesTerminal(std::FILE* out, std::FILE* in, const char* termType)
    : impl_(std::make_unique<Impl>()) {
  impl_->Setup(out, in, termType);
}

NcursesTerminal::~NcursesTerminal() {
  set_term(impl_->scr);
  curs_set(1);
  endwin();
  delscreen(impl_->scr);
  impl_->RestoreSignals();
}

int NcursesTerminal::PollKey() {
  ThrowIfSignalled();
  set_term(impl_->scr);
  wtimeout(stdscr, 0);
  for (;;) {
    wint_t wc = 0;
    const int rc = impl_->Read(wc);
    ThrowIfSignalled();
    if (rc == ERR) return kNoKey;
    if (const int key = impl_->Take(rc, wc); key != kNoKey) return key;
  }
}

int NcursesTerminal::ReadKey() {
  set_term(impl_->scr);
  // A timed read, so a signal is noticed within a tenth of a second even
  // where the read itself would resume.
  wtimeout(stdscr, kReadTimeoutMs);
  for (;;) {
    ThrowIfSignalled();
    wint_t wc = 0;
    const int rc = impl_->Read(wc);
    ThrowIfSignalled();
    if (rc == ERR) {
      // The same end as a hang-up signal.
      if (impl_->InputEnded()) throw TerminalEnded{SIGHUP};
      continue;
    }
    impl_->emptyReads = 0;
    if (const int key = impl_->Take(rc, wc); key != kNoKey) return key;
  }
}

void NcursesTerminal::Present(const Screen& screen) {
  set_term(impl_->scr);
  impl_->latest = screen;
  impl_->haveLatest = true;
  impl_->Draw();
}

void NcursesTerminal::Beep() {
  set_term(impl_->scr);
  beep();
}

void NcursesTerminal::Pause(int milliseconds) {
  if (milliseconds > 0) napms(milliseconds);
}

bool NcursesTerminal::HasColors() const { return impl_->colorMode != ColorMode::kMono; }

bool NcursesTerminal::Unicode() const { return impl_->unicode; }

}  // namespace kalvo
