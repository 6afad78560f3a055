#include "support/random_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "screens/program.h"
#include "screens/screens.h"
#include "core/errors.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/window.h"

namespace kalvo::random_keys {

namespace fs = std::filesystem;

namespace {

// ---- Key names ----------------------------------------------------------------

struct KeyName {
  int key;
  const char* name;
};

const KeyName kKeyNames[] = {
    {kNoKey, "kNoKey"}, {kBackspace, "kBackspace"}, {kTab, "kTab"},   {kEnter, "kEnter"},
    {kEsc, "kEsc"},     {kUp, "kUp"},               {kDown, "kDown"}, {kLeft, "kLeft"},
    {kRight, "kRight"}, {kHome, "kHome"},           {kEnd, "kEnd"},   {kPgUp, "kPgUp"},
    {kPgDn, "kPgDn"},   {kIns, "kIns"},             {kDel, "kDel"},   {kF1, "kF1"},
    {kF4, "kF4"},       {kF10, "kF10"},
};

std::string KeyText(int key) {
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  for (int n = 1; n <= 10; ++n)
    if (key == FKey(n)) return "FKey(" + std::to_string(n) + ")";
  if (key >= 32 && key < 127 && key != '\'' && key != '\\') return std::string("'") + static_cast<char>(key) + "'";
  return std::to_string(key);
}

// ---- The key mix --------------------------------------------------------------

struct Weighted {
  int key;
  int weight;
};

// Keys the screens use, weighted towards the menu letters, digits and the
// editing and moving keys. '/' and '\' are left out: a typed file name with
// them could write outside the working directory.
std::vector<Weighted> BuildKeyMix() {
  std::vector<Weighted> mix;
  const std::string menuLetters = "DPCSRFLEVHYNXGI";
  for (char c = 'A'; c <= 'Z'; ++c) {
    const bool menu = menuLetters.find(c) != std::string::npos;
    mix.push_back({c, menu ? 14 : 3});
    mix.push_back({c - 'A' + 'a', menu ? 4 : 2});
  }
  mix.push_back({'H', 16});  // halts the solver (on top of its letter weight)
  for (char c = '0'; c <= '9'; ++c) mix.push_back({c, 8});
  mix.push_back({'.', 20});
  mix.push_back({'-', 6});
  mix.push_back({'+', 2});
  mix.push_back({' ', 8});
  mix.push_back({',', 2});
  mix.push_back({'"', 2});
  mix.push_back({'&', 2});
  for (char c : std::string("!#$%'()*:;<=>?@[]^_`{|}~")) mix.push_back({c, 1});
  mix.push_back({kEnter, 90});
  mix.push_back({kEsc, 60});
  mix.push_back({kUp, 35});
  mix.push_back({kDown, 35});
  mix.push_back({kLeft, 8});
  mix.push_back({kRight, 8});
  mix.push_back({kPgUp, 20});
  mix.push_back({kPgDn, 20});
  mix.push_back({kHome, 12});
  mix.push_back({kEnd, 6});
  mix.push_back({kIns, 3});
  mix.push_back({kDel, 3});
  mix.push_back({kBackspace, 20});
  mix.push_back({kTab, 3});
  mix.push_back({kF1, 10});
  mix.push_back({kF4, 6});
  mix.push_back({kF10, 1});
  for (int n : {2, 3, 5, 6, 7, 8, 9}) mix.push_back({FKey(n), 1});
  // Placeholders drawn from wider sets: a code page 437 byte above 127, a
  // control character other than the ones above, an extended key of any
  // scan code.
  mix.push_back({-2, 4});
  mix.push_back({-3, 2});
  mix.push_back({-4, 2});  // any extended key code
  return mix;
}

// ---- File checks ------------------------------------------------------------

struct FileSignature {
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileSignature&) const = default;
};

FileSignature SignatureOf(const fs::path& p) {
  struct stat sb {};
  FileSignature sig;
  if (::stat(p.c_str(), &sb) != 0) return sig;
  sig.inode = sb.st_ino;
  sig.size = sb.st_size;
  sig.mtimeNs = static_cast<std::int64_t>(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
  return sig;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr const char* kPrinterFile = "KALVO.PRN";
constexpr std::uintmax_t kPrinterFileLimit = 8u << 20;

// ---- The checks ---------------------------------------------------------------

// Thrown from a key wait when a check fails; it is no std::exception, so it
// passes every handler of the program on its way to the driver.
struct CheckFailed {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw CheckFailed{what}; }

bool TitleOnRow(Console& con, int row, int col, int width, const char* title) {
  return con.screen().Text(row, col, width).find(title) != std::string::npos;
}

bool TopIs(Console& con, int row, int col, int height, int width) {
  const WindowRecord* top = con.win().Top();
  return top && top->row == row && top->col == col && top->height == height && top->width == width;
}

// The text in the top frame line of the top window, frame characters and
// outer blanks removed.
std::string TopTitle(Console& con) {
  const WindowRecord* top = con.win().Top();
  if (!top || top->row < 1 || top->row > kScreenRows) return "";
  std::string text;
  for (int c = std::max(top->col, 1); c <= std::min(top->col + top->width - 1, kScreenCols); ++c) {
    const std::uint8_t ch = con.screen().At(top->row, c).ch;
    text.push_back(ch >= 128 ? ' ' : static_cast<char>(ch));
  }
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

bool MainMenuOnTop(Console& con) {
  return TopIs(con, 5, 1, 10, 40) && TitleOnRow(con, 5, 1, 40, " MAIN MENU ");
}

// The number written after a label on a screen row, if the label is there.
std::optional<int> NumberAfter(const std::string& row, const std::string& label) {
  const std::size_t at = row.find(label);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + label.size();
  while (i < row.size() && row[i] == ' ') ++i;
  bool negative = false;
  if (i < row.size() && row[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= row.size() || row[i] < '0' || row[i] > '9') return std::nullopt;
  long value = 0;
  while (i < row.size() && row[i] >= '0' && row[i] <= '9' && value < 1000000000) value = value * 10 + (row[i++] - '0');
  return static_cast<int>(negative ? -value : value);
}

// Places whose error windows are faults, not designed outcomes: the window
// stack overflowing, and a library exception that escaped a screen.
bool IsFaultPlace(int place) {
  return place == window_place::kTooManyWindows || place == program_place::kOutOfMemory ||
         place == program_place::kSubscriptOutOfRange || place == program_place::kLibraryFailure;
}

using Clock = std::chrono::steady_clock;

// What waits for the key, as far as the key mix cares.
enum class Where { kOther, kMainMenu, kFileName };

class CheckingTerminal : public HeadlessTerminal {
 public:
  CheckingTerminal(Report& report, const ExampleDir& dir, std::uint64_t seed, bool random, bool leave = true)
      : report_(report), dir_(dir), rng_(seed), random_(random), leave_(leave), mix_(BuildKeyMix()) {
    for (const Weighted& w : mix_) totalWeight_ += w.weight;
    countWhere_ = std::getenv("KALVO_RANDOM_WHERE") != nullptr;
    Touch();
  }

  // A new program run from a reset directory, taking at most budget keys
  // (random mode) or the given script (replay mode).
  void StartRun(long budget, const std::vector<int>* script = nullptr) {
    dir_.Reset();
    known_.clear();
    for (const auto& e : fs::directory_iterator(".")) known_[e.path().filename().string()] = SignatureOf(e.path());
    {
      std::lock_guard lock(logMutex_);
      log_.clear();
    }
    savedNames_.clear();
    budget_ = budget;
    ++run_;
    runKeys_ = 0;
    polledInARow_ = 0;
    emptyPolls_ = 0;
    while (!ScriptEmpty()) HeadlessTerminal::PollKey();
    if (script) {
      for (int k : *script) Push(k);
    }
  }

  void Attach(Console& con, ProgramState& st) {
    con_ = &con;
    st_ = &st;
    errorsSeen_.clear();
    solverOpen_ = resultsOpen_ = false;
    mainMenuScreen_.reset();
  }
  void Detach() {
    con_ = nullptr;
    st_ = nullptr;
  }

  int ReadKey() override {
    ++report_.reads;
    polledInARow_ = 0;
    emptyPolls_ = 0;
    const Where where = CheckAtWait();
    for (;;) {
      if (random_ && ScriptEmpty() && runKeys_ < budget_) Generate(where);
      const int key = HeadlessTerminal::ReadKey();  // ScriptEnded when nothing is left
      if (random_ && !leave_ && WouldLeave(key, where)) continue;
      Took(key);
      return key;
    }
  }

  int PollKey() override {
    ++report_.polls;
    if (random_) {
      // A key typed ahead (the rest of a name) waits for the next read, the
      // way a user types after the screen is up; it comes through a poll
      // only when the program keeps polling.
      if (!ScriptEmpty() && pendingPolls_ < 50) {
        ++pendingPolls_;
        return EmptyPoll();
      }
      if (ScriptEmpty()) {
        if (Roll(100) >= kPollKeyPercent) return EmptyPoll();
        if (runKeys_ >= budget_) throw ScriptEnded{};
        Push(RandomKey(false));
      }
    } else if (ScriptEmpty()) {
      throw ScriptEnded{};
    }
    const int key = HeadlessTerminal::PollKey();
    if (key == kNoKey || (random_ && !leave_ && WouldLeave(key, Where::kOther))) return EmptyPoll();
    if (++polledInARow_ > 4000)
      Fail("a polling loop took " + std::to_string(polledInARow_) + " keys without waiting for one");
    Took(key);
    return key;
  }

  // Every data file in the directory must read; new or changed ones are the
  // network just saved and must read back to it (net null: only read).
  void CheckFiles(const Network* net) {
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      if (name == kPrinterFile) {
        std::error_code ec;
        if (fs::file_size(e.path(), ec) > kPrinterFileLimit) fs::remove(e.path(), ec);
        continue;
      }
      const FileSignature sig = SignatureOf(e.path());
      auto it = known_.find(name);
      if (it != known_.end() && it->second == sig) continue;
      known_[name] = sig;
      if (!EndsWith(name, ".NET")) Fail("a stray file was left in the working directory: \"" + name + "\"");
      const std::string bytes = ReadBytes(e.path());
      std::unique_ptr<DataFileContents> contents;
      try {
        contents = std::make_unique<DataFileContents>(ParseDataFile(bytes));
      } catch (const RunTimeError& err) {
        Fail("saved file \"" + name + "\" does not read: error " + std::to_string(err.number) + " at " +
             std::to_string(err.place));
      }
      if (net) {
        const std::string diff = NetworkDifference(*contents, *net);
        if (!diff.empty()) Fail("saved file \"" + name + "\" reads back differently: " + diff);
      }
      ++report_.savesChecked;
      if (std::find(savedNames_.begin(), savedNames_.end(), name) == savedNames_.end())
        savedNames_.push_back(name);
    }
  }

  std::vector<int> Log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  long long LastKeyTick() const { return lastKey_.load(); }
  int RunNumber() const { return run_.load(); }

 private:
  static constexpr int kPollKeyPercent = 30;

  int EmptyPoll() {
    if (++emptyPolls_ > 1000000) Fail("a polling loop went on for a million polls without a key");
    Record(kNoKey);
    return kNoKey;
  }

  void Took(int key) {
    ++report_.keys;
    ++runKeys_;
    pendingPolls_ = 0;
    Record(key);
    Touch();
  }
  void Record(int key) {
    std::lock_guard lock(logMutex_);
    log_.push_back(key);
  }
  void Touch() { lastKey_.store(Clock::now().time_since_epoch().count()); }

  std::uint64_t Roll(std::uint64_t n) { return rng_() % n; }

  int RandomKey(bool atMainMenu) {
    for (;;) {
      std::uint64_t r = Roll(static_cast<std::uint64_t>(totalWeight_));
      int key = 0;
      for (const Weighted& w : mix_) {
        if (r < static_cast<std::uint64_t>(w.weight)) {
          key = w.key;
          break;
        }
        r -= static_cast<std::uint64_t>(w.weight);
      }
      if (key == -2) key = 128 + static_cast<int>(Roll(128));
      if (key == -4) key = ExtKey(static_cast<int>(Roll(256)));
      if (key == -3) {
        static constexpr int kControls[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14, 17, 22, 24, 25, 26, 31, 127};
        key = kControls[Roll(std::size(kControls))];
      }
      // Exit straight from the main menu would end most runs early; keep
      // some of them.
      if (atMainMenu && (key == 'E' || key == 'e') && Roll(10) != 0) continue;
      return key;
    }
  }

  // Whether the key would end the program: F10 anywhere (its prompt may
  // exit), Exit chosen in the main menu.
  bool WouldLeave(int key, Where where) {
    if (key == kF10) return true;
    if (where != Where::kMainMenu) return false;
    if (key == 'E' || key == 'e') return true;
    if (key != kEnter || !con_) return false;
    // The bar is on "Exit" (row 13) when that row alone has another colour.
    const Screen& s = con_->screen();
    return s.At(13, 2).attr != s.At(12, 2).attr && s.At(12, 2).attr == s.At(11, 2).attr;
  }

  std::string Pick(const std::vector<std::string>& from) { return from[Roll(from.size())]; }

  // Names to load: the examples, now and then the damaged and the odd
  // files, the files saved in this run, and one that is not there.
  std::vector<std::string> Names() {
    std::vector<std::string> names = ExampleDir::ExampleNames();
    if (Roll(4) == 0)
      for (const std::string& damaged : ExampleDir::DamagedNames()) names.push_back(damaged);
    if (Roll(2) == 0)
      for (const std::string& odd : ExampleDir::OddNames()) names.push_back(odd);
    for (const std::string& saved : savedNames_) names.push_back(saved.substr(0, saved.size() - 4));
    names.push_back("NOSUCH");
    return names;
  }

  // At the main menu: often a whole purposeful sequence (load an example,
  // compile, solve with a tolerance, save, ...), else one random key.
  void Generate(Where where) {
    if (where == Where::kFileName && Roll(100) < 15) {
      // Empty the name field (it keeps a rejected name), then a name or
      // nothing; without this a load with a mistyped name rarely ends.
      for (int i = 0; i < 12; ++i) Push(kBackspace);
      if (Roll(3) != 0) Type(Pick(Names()).substr(0, 12));
      Push(Roll(2) ? kEnter : kEsc);
      return;
    }
    if (Roll(200) == 0) {
      // A key held down.
      const int key = RandomKey(where == Where::kMainMenu);
      for (int n = 10 + static_cast<int>(Roll(50)); n > 0; --n) Push(key);
      return;
    }
    if (Roll(100) == 0) {
      // A number text at the edges of what the readers take, wherever the
      // key wait is.
      Type(Pick({"1E999", "-1E999", "1E-999", "&HFFFF", "&H7FFFFFFF", "&B101", "&O777", "&777", "1D308",
                 "9999999", "-0", ".", "-", "E5", "4.9E-324", "1.7976931348623157E308", "0000000.001"}));
      return;
    }
    const bool atMainMenu = where == Where::kMainMenu;
    if (!atMainMenu || Roll(100) >= 40) {
      Push(RandomKey(atMainMenu));
      return;
    }
    const std::uint64_t what = Roll(100);
    if (what < 30) {
      Push('L');
      Type(Pick(Names()).substr(0, 12));
      Push(kEnter);
    } else if (what < 45) {
      Push('C');
    } else if (what < 65) {
      Push('S');
      Type(Pick({".01", ".1", "1", "", "0", "5", ".001", "1E-3"}));
      Push(kEnter);
    } else if (what < 75) {
      Push('R');
      Type(Pick({"V", "v", "P", ""}));
      Push(kEnter);
    } else if (what < 85) {
      Push('F');
      Type(Pick({"T1", "T2", "SAVED", "", "x y", "A.B"}));
      Push(kEnter);
    } else if (what < 90) {
      Push('D');
      Push(Pick({"E", "N", "L"})[0]);
    } else if (what < 96 && st_ && st_->net.NumEquip > 0 && st_->net.NumNodes > 0) {
      // Change an existing record: its name, then whatever follows.
      const Network& n = st_->net;
      const bool equip = Roll(2) == 0;
      const int count = std::clamp<int>(equip ? n.NumEquip : n.NumNodes, 1, kMaxRecords);
      const int i = 1 + static_cast<int>(Roll(static_cast<std::uint64_t>(count)));
      Push('D');
      Push(equip ? 'E' : 'N');
      if (equip) {
        // Through the four fields with the record's own type (mostly) and
        // nodes, then Esc to its detail screen.
        Type(n.Equip[i].EName.substr(0, 10));
        Push(kEnter);
        const int type = Roll(10) < 7 ? n.Equip[i].EType : 1 + static_cast<int>(Roll(4));
        if (type >= 1 && type <= 4) Push('0' + type);
        Push(kEnter);
        Type(n.Equip[i].UpNode.substr(0, 10));
        Push(kEnter);
        Type(n.Equip[i].DnNode.substr(0, 10));
        Push(kEsc);
      } else {
        Type(n.Node[i].NodeName.substr(0, 10));
        Push(kEnter);
      }
    } else {
      Push('P');
    }
  }

  // Whenever the main menu waits, the screen is what it was the first time
  // in this program start, but for the highlight bar: whatever ran in
  // between left nothing behind.
  void CheckMainMenuScreen(const Screen& now) {
    if (!mainMenuScreen_) {
      mainMenuScreen_ = now;
      return;
    }
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& was = mainMenuScreen_->At(r, c);
        const Cell& is = now.At(r, c);
        const bool inMenu = r >= 6 && r <= 13 && c >= 2 && c <= 39;
        if (was.ch == is.ch && (inMenu || was.attr == is.attr)) continue;
        Fail("the main menu screen has changed at row " + std::to_string(r) + ", column " + std::to_string(c) +
             ": now \"" + now.RowText(r) + "\", first \"" + mainMenuScreen_->RowText(r) + "\"");
      }
    }
  }

  // The checks of one key wait; says what is waiting.
  Where CheckAtWait() {
    if (!con_) return Where::kOther;
    Console& con = *con_;
    WindowLayer& w = con.win();
    report_.maxDepth = std::max(report_.maxDepth, w.Depth());
    // The longest run of key waits with the same top window, per title: a
    // screen that random keys cannot leave shows up here.
    {
      const std::string title = TopTitle(con);
      if (title == streakTitle_) {
        ++streak_;
      } else {
        streakTitle_ = title;
        streak_ = 1;
      }
      long& longest = report_.longestStay[title];
      longest = std::max(longest, streak_);
    }
    if (countWhere_) {
      // The top window's title, and the one on row 5 beneath it.
      std::string row5 = con.screen().Text(5, 1, 40);
      for (char& c : row5)
        if (static_cast<unsigned char>(c) >= 128) c = ' ';
      const std::size_t a = row5.find_first_not_of(' ');
      row5 = a == std::string::npos ? "" : row5.substr(a, row5.find_last_not_of(' ') - a + 1);
      ++report_.waitsByWindow[TopTitle(con) + " | " + row5];
    }
    const bool atMainMenu = MainMenuOnTop(con);
    if (atMainMenu) {
      ++report_.mainMenuWaits;
      if (w.Depth() != 3)
        Fail("the main menu waits with " + std::to_string(w.Depth()) +
             " windows open; banner, help and menu make 3");
      CheckMainMenuScreen(con.screen());
      if (st_->net.NumEquip > 0) ++report_.loadedWaits;
      if (st_->net.NotCompiled == 0) ++report_.compiledWaits;
      CheckFiles(&st_->net);
    }
    // Program error window: its number and place, once per program start.
    if (TopIs(con, 5, 41, 10, 40) && TitleOnRow(con, 5, 41, 40, "Program Error Window")) {
      const auto number = NumberAfter(con.screen().RowText(6), "An Error of Type");
      const auto place = NumberAfter(con.screen().RowText(7), "has occurred at address");
      if (!number || !place) Fail("a program error window without its number and place");
      const std::pair<int, int> key{*number, *place};
      if (errorsSeen_.insert(key).second) {
        ++report_.errorWindows[key];
        if (IsFaultPlace(*place))
          Fail("program error window: error " + std::to_string(*number) + " at " + std::to_string(*place));
      }
    }
    const bool solver = TopIs(con, 5, 1, 10, 40) && TitleOnRow(con, 5, 1, 40, " SOLVING MODEL ");
    if (solver && !solverOpen_) ++report_.solverWindows;
    solverOpen_ = solver || (solverOpen_ && TopIs(con, 10, 1, 6, 40));
    if (TopIs(con, 10, 1, 6, 40) && !solutionMenuOpen_) ++report_.solutionMenus;
    solutionMenuOpen_ = TopIs(con, 10, 1, 6, 40);
    const bool results = TopIs(con, 5, 1, 10, 40) && TitleOnRow(con, 5, 1, 40, " DISPLAY / PRINT RESULTS ");
    if (results && !resultsOpen_) ++report_.resultsMenus;
    resultsOpen_ = results;
    if (atMainMenu) return Where::kMainMenu;
    if (TopIs(con, 15, 1, 10, 80) && TitleOnRow(con, 15, 1, 80, " Available Data Files ")) return Where::kFileName;
    return Where::kOther;
  }

  Report& report_;
  const ExampleDir& dir_;
  std::mt19937_64 rng_;
  bool random_;
  bool leave_;  // keys may end the program (Exit, F10)
  bool countWhere_ = false;
  std::vector<Weighted> mix_;
  int totalWeight_ = 0;

  Console* con_ = nullptr;
  ProgramState* st_ = nullptr;
  long budget_ = 0;
  long runKeys_ = 0;
  int pendingPolls_ = 0;
  long polledInARow_ = 0;
  long emptyPolls_ = 0;
  std::set<std::pair<int, int>> errorsSeen_;
  std::optional<Screen> mainMenuScreen_;
  std::string streakTitle_;
  long streak_ = 0;
  bool solverOpen_ = false, resultsOpen_ = false, solutionMenuOpen_ = false;

  std::map<std::string, FileSignature> known_;
  std::vector<std::string> savedNames_;

  std::mutex logMutex_;
  std::vector<int> log_;
  std::atomic<long long> lastKey_{0};
  std::atomic<int> run_{0};
};

// Aborts the process when the program takes no key for too long: a loop
// that neither reads nor polls cannot be unwound from outside.
class Watchdog {
 public:
  Watchdog(CheckingTerminal& term, int seconds, std::uint64_t seed)
      : term_(term), limit_(std::chrono::seconds(seconds)), seed_(seed), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
      const Clock::time_point last{Clock::duration(term_.LastKeyTick())};
      if (Clock::now() - last < limit_) continue;
      std::fprintf(stderr, "random keys: seed %llu, run %d: no key taken for %lld s, the program hangs\n",
                   static_cast<unsigned long long>(seed_), term_.RunNumber(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit_).count()));
      const std::vector<int> log = term_.Log();
      std::fprintf(stderr, "keys of the run (%zu): %s\n", log.size(), ScriptText(log).c_str());
      std::abort();
    }
  }

  CheckingTerminal& term_;
  Clock::duration limit_;
  std::uint64_t seed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// One program run, with the terminal attached to the console and state of
// every start, until the program exits or its keys run out. False when a
// check failed.
bool RunOnce(CheckingTerminal& term, Report& report) {
  ++report.runs;
  int starts = 0;
  try {
    RunProgram(term, [&](Console& con, ProgramState& st) {
      if (starts++ > 0) ++report.restarts;
      term.Attach(con, st);
    });
    ++report.exits;
    // The program leaves a cleared screen behind.
    const Screen& last = term.screen();
    for (int r = 1; r <= kScreenRows && report.failure.empty(); ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        if (last.At(r, c) != Cell{' ', ColorAttr(7, 1)}) {
          report.failure = "the program ended without clearing the screen: row " + std::to_string(r) + " \"" +
                           last.RowText(r) + "\"";
          break;
        }
  } catch (const ScriptEnded&) {
    ++report.cutOff;
  } catch (const CheckFailed& f) {
    report.failure = f.what;
  } catch (const RunTimeError& e) {
    report.failure = "run-time error " + std::to_string(e.number) + " at " + std::to_string(e.place) +
                     " escaped the top-level handler";
  } catch (const std::exception& e) {
    report.failure = std::string("exception escaped the program: ") + e.what();
  }
  term.Detach();
  if (report.failure.empty()) {
    try {
      term.CheckFiles(nullptr);
    } catch (const CheckFailed& f) {
      report.failure = f.what;
    }
  }
  return report.failure.empty();
}

void RecordFailure(CheckingTerminal& term, Report& report, const std::string& failureDir) {
  report.failure = "seed " + std::to_string(report.seed) + ", run " + std::to_string(report.runs) + ": " +
                   report.failure;
  report.failingScript = term.Log();
  if (failureDir.empty()) return;
  std::error_code ec;
  fs::create_directories(failureDir, ec);
  const fs::path file =
      fs::path(failureDir) / ("seed" + std::to_string(report.seed) + "_run" + std::to_string(report.runs) + ".keys");
  std::ofstream out(file);
  out << "// " << report.failure << "\n" << ScriptText(report.failingScript) << "\n";
  if (out) report.failureFile = file.string();
}

}  // namespace

// ---- ExampleDir -------------------------------------------------------------

std::vector<std::string> ExampleDir::ExampleNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(KALVO_SOURCE_DIR) / "examples")) {
    const std::string name = e.path().filename().string();
    if (EndsWith(name, ".NET")) names.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

ExampleDir::ExampleDir() {
  home_ = fs::current_path();
  std::string tmpl = (fs::temp_directory_path() / "kalvo-random-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
  dir_ = tmpl;
  fs::current_path(dir_);
  Reset();
}

ExampleDir::~ExampleDir() {
  std::error_code ec;
  fs::current_path(home_, ec);
  fs::remove_all(dir_, ec);
}

std::vector<std::string> ExampleDir::DamagedNames() { return {"SHORT", "BADNUM"}; }

std::vector<std::string> ExampleDir::OddNames() { return {"FULL", "COUNTS", "TYPES", "EXTREME", "NAMES"}; }

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Data files that read but hold what the screens never type: the tables at
// capacity, type counters that disagree with the records, type codes outside
// 1..4, numbers at the ends of the double range, long and repeated names.
std::string OddFile(const std::string& name) {
  std::ostringstream f;
  const char* eol = "\r\n";
  if (name == "FULL") {
    // 100 items on 100 nodes: a chain of pipes and valves between an inlet
    // and an outlet, one pump.
    f << "100,100,2,80,1,17,1,62.37,1.12,\"Water\"" << eol;
    f << "\"IN\",\"\",\"N1\",50,0,0,0,0,4" << eol;
    f << "\"PU\",\"N1\",\"N2\",100,95,80,55,200,3" << eol;
    for (int i = 2; i <= 98; ++i) {
      const bool valve = i % 6 == 0;
      f << Quoted("E" + std::to_string(i)) << "," << Quoted("N" + std::to_string(i)) << ","
        << Quoted("N" + std::to_string(i + 1)) << ","
        << (valve ? "40,0,0,0,0,2" : "6,100,.00015,0,0,1") << eol;
    }
    f << "\"OUT\",\"\",\"N99\",20,0,0,0,0,4" << eol;
    for (int i = 1; i <= 100; ++i) f << Quoted("N" + std::to_string(i)) << "," << i % 17 << ",0" << eol;
  } else if (name == "COUNTS" || name == "TYPES") {
    // The loop example with counters far from the records, or with type
    // codes no screen writes.
    const bool counts = name == "COUNTS";
    f << (counts ? "10,7,-3,32767,99,-32768,1,62.37,1.12,\"Water\"" : "10,7,3,5,1,1,7,62.37,1.12,\"Water\"") << eol;
    const char* types[] = {"4", "3", "1", "0", "1", "-1", "99", "5", "32767", "4"};
    const char* lines[] = {
        "\"SUPPLY\",\"\",\"SUCT\",20,0,0,0,0,", "\"PUMP1\",\"SUCT\",\"DISCH\",100,95,80,55,200,",
        "\"P1\",\"DISCH\",\"J1\",6,500,.000025,0,0,",  "\"P2\",\"J1\",\"J2\",3,1200,.00005,0,0,",
        "\"P3\",\"J1\",\"J3\",6,400,.000025,0,0,",     "\"P4\",\"J3\",\"J2\",4,300,.0000375,0,0,",
        "\"P5\",\"J2\",\"J5\",2,300,.000075,0,0,",      "\"V1\",\"J3\",\"J4\",25,0,0,0,0,",
        "\"OUT1\",\"\",\"J4\",45,0,0,0,0,",            "\"OUT2\",\"\",\"J5\",50,0,0,0,0,",
    };
    const char* right[] = {"4", "3", "1", "1", "1", "1", "1", "2", "4", "4"};
    for (int i = 0; i < 10; ++i) f << lines[i] << (counts ? right[i] : types[i]) << eol;
    for (const char* node : {"\"SUCT\",0,0", "\"DISCH\",0,0", "\"J1\",10,0", "\"J2\",15,60", "\"J3\",12,0",
                             "\"J4\",5,0", "\"J5\",20,0"})
      f << node << eol;
  } else if (name == "EXTREME") {
    f << "5,4,2,2,0,1,1,1E-300,1E+300,\"Dense\"" << eol;
    f << "\"IN\",\"\",\"A\",1E+300,0,0,0,0,4" << eol;
    f << "\"P1\",\"A\",\"B\",1E-300,1E+300,1E+300,-1E+300,1E-300,1" << eol;
    f << "\"V1\",\"B\",\"C\",1.7976931348623157E+308,0,0,0,0,2" << eol;
    f << "\"P2\",\"C\",\"D\",4.9E-324,-4.9E-324,0,0,0,1" << eol;
    f << "\"OUT\",\"\",\"D\",-1E+300,0,0,0,0,4" << eol;
    f << "\"A\",1E+300,-1E+300" << eol << "\"B\",-1E+300,1E+300" << eol;
    f << "\"C\",1E-300,0" << eol << "\"D\",0,-1.7976931348623157E+308" << eol;
  } else if (name == "NAMES") {
    // Names of 255 characters, empty names, repeated names, names with
    // blanks, commas and code page 437 letters.
    const std::string longName(255, 'L');
    const std::string wide = "\x8e\x99\x9a,\xe1 x";
    f << "6,5,2,3,0,1,1,62.37,1.12," << Quoted(longName) << eol;
    f << Quoted(longName) << ",\"\"," << Quoted(longName) << ",30,0,0,0,0,4" << eol;
    f << "\"P\"," << Quoted(longName) << ",\"\",4,100,.00015,0,0,1" << eol;
    f << "\"P\",\"\"," << Quoted(wide) << ",4,100,.00015,0,0,1" << eol;
    f << "\"\"," << Quoted(wide) << ",\"  \",4,100,.00015,0,0,1" << eol;
    f << Quoted(wide) << ",\"  \",\"Z\",10,0,0,0,0,2" << eol;
    f << "\"OUT\",\"\",\"Z\",20,0,0,0,0,4" << eol;
    f << Quoted(longName) << ",1,0" << eol << "\"\",2,0" << eol << Quoted(wide) << ",3,5" << eol;
    f << "\"  \",4,0" << eol << "\"Z\",0,0" << eol;
  }
  return f.str();
}

}  // namespace

void ExampleDir::Reset() const {
  for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  for (const std::string& name : ExampleNames())
    fs::copy_file(fs::path(KALVO_SOURCE_DIR) / "examples" / (name + ".NET"), dir_ / (name + ".NET"));
  // A header that announces two records where the file holds one, and a
  // number that is none: loading them ends in the program error window.
  std::ofstream(dir_ / "SHORT.NET", std::ios::binary) << "2,0,1,1,0,0,1,62.37,1.12,\"Water\"\r\n"
                                                         "\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n";
  std::ofstream(dir_ / "BADNUM.NET", std::ios::binary) << "1,0,1,0,0,0,1,62.37,1.1x,\"Water\"\r\n"
                                                          "\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n";
  for (const std::string& name : OddNames()) std::ofstream(dir_ / (name + ".NET"), std::ios::binary) << OddFile(name);
}

// ---- Runs -------------------------------------------------------------------

Report RunRandomKeys(const Options& options, const ExampleDir& dir) {
  Report report;
  report.seed = options.seed;
  const auto start = Clock::now();
  CheckingTerminal term(report, dir, options.seed, true, options.leave);
  term.SetColors(options.colors);
  {
    Watchdog dog(term, options.hangSeconds, options.seed);
    while (report.keys < options.keys) {
      term.StartRun(std::min<long>(options.keysPerRun, options.keys - report.keys));
      const bool ok = RunOnce(term, report);
      report.lastScript = term.Log();
      report.lastScreen = term.screen();
      if (!ok) {
        RecordFailure(term, report, options.failureDir);
        break;
      }
    }
  }
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return report;
}

Report ReplayScript(const std::vector<int>& script, const ExampleDir& dir) {
  Report report;
  const auto start = Clock::now();
  CheckingTerminal term(report, dir, 0, false);
  term.StartRun(0, &script);
  const bool ok = RunOnce(term, report);
  report.lastScript = term.Log();
  report.lastScreen = term.screen();
  if (!ok) RecordFailure(term, report, "");
  report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return report;
}

std::string Report::Summary() const {
  std::ostringstream out;
  out << "seed " << seed << ": " << keys << " keys (" << reads << " reads, " << polls << " polls) in " << seconds
      << " s; " << runs << " runs, " << exits << " exits, " << restarts << " restarts, " << cutOff
      << " cut off; main menu waits " << mainMenuWaits << " (" << loadedWaits << " with a network, "
      << compiledWaits << " compiled); saved files checked " << savesChecked << "; solver windows "
      << solverWindows << " (" << solutionMenus << " solution menus), results menus " << resultsMenus << "; most windows " << maxDepth;
  if (!errorWindows.empty()) {
    out << "; error windows";
    for (const auto& [key, count] : errorWindows) out << " " << key.first << "@" << key.second << " x" << count;
  }
  if (!failure.empty()) out << "\nFAILED: " << failure;
  if (std::getenv("KALVO_RANDOM_WHERE")) {
    out << "\nlongest stays:";
    for (const auto& [title, count] : longestStay) out << "\n  " << count << "  \"" << title << "\"";
    out << "\nkey waits by window:";
    for (const auto& [title, count] : waitsByWindow) out << "\n  " << count << "  \"" << title << "\"";
  }
  if (!failureFile.empty()) out << "\nscript: " << failureFile;
  return out.str();
}

// ---- Comparing a file with the network ---------------------------------------

namespace {

// The file keeps 16 significant digits, so a value that needs 17 comes back
// as its 16-digit rounding: the same as far as the file can say.
bool SameNumber(double file, double net) { return file == net || FileNumberText(file) == FileNumberText(net); }

std::string NumberDiff(const std::string& field, double file, double net) {
  std::ostringstream out;
  out.precision(17);
  out << field << ": file " << file << ", network " << net;
  return out.str();
}

}  // namespace

std::string NetworkDifference(const DataFileContents& f, const Network& n) {
  const struct {
    const char* name;
    int file, net;
  } counts[] = {
      {"NumEquip", f.NumEquip, n.NumEquip},    {"NumNodes", f.NumNodes, n.NumNodes},
      {"NumInOut", f.NumInOut, n.NumInOut},    {"NumPipes", f.NumPipes, n.NumPipes},
      {"NumPumps", f.NumPumps, n.NumPumps},    {"NumValves", f.NumValves, n.NumValves},
      {"LiquidEntered", f.LiquidEntered, n.Liquid.LiquidEntered},
  };
  for (const auto& c : counts)
    if (c.file != c.net)
      return std::string(c.name) + ": file " + std::to_string(c.file) + ", network " + std::to_string(c.net);
  if (!SameNumber(f.Density, n.Liquid.Density)) return NumberDiff("Density", f.Density, n.Liquid.Density);
  if (!SameNumber(f.Viscosity, n.Liquid.Viscosity)) return NumberDiff("Viscosity", f.Viscosity, n.Liquid.Viscosity);
  if (f.LiquidName != n.Liquid.LiquidName) return "LiquidName: file \"" + f.LiquidName + "\", network \"" + n.Liquid.LiquidName + "\"";
  for (int i = 1; i <= EquipCount(n); ++i) {
    const EquipRecord& e = f.equip[i];
    const std::string at = "equipment " + std::to_string(i) + " ";
    if (e.EName != n.Equip[i].EName) return at + "EName: file \"" + e.EName + "\", network \"" + n.Equip[i].EName + "\"";
    if (e.UpNode != n.Equip[i].UpNode) return at + "UpNode: file \"" + e.UpNode + "\", network \"" + n.Equip[i].UpNode + "\"";
    if (e.DnNode != n.Equip[i].DnNode) return at + "DnNode: file \"" + e.DnNode + "\", network \"" + n.Equip[i].DnNode + "\"";
    const double fileD[] = {e.D1, e.D2, e.D3, e.D4, e.D5};
    const double netD[] = {n.Equip[i].D1, n.Equip[i].D2, n.Equip[i].D3, n.Equip[i].D4, n.Equip[i].D5};
    for (int d = 0; d < 5; ++d)
      if (!SameNumber(fileD[d], netD[d])) return NumberDiff(at + "D" + std::to_string(d + 1), fileD[d], netD[d]);
    if (e.EType != n.Equip[i].EType)
      return at + "EType: file " + std::to_string(e.EType) + ", network " + std::to_string(n.Equip[i].EType);
  }
  for (int i = 1; i <= NodeCount(n); ++i) {
    const NodeRecord& l = f.nodes[i];
    const std::string at = "node " + std::to_string(i) + " ";
    if (l.NodeName != n.Node[i].NodeName)
      return at + "NodeName: file \"" + l.NodeName + "\", network \"" + n.Node[i].NodeName + "\"";
    if (!SameNumber(l.NodeElev, n.Node[i].NodeElev)) return NumberDiff(at + "NodeElev", l.NodeElev, n.Node[i].NodeElev);
    if (!SameNumber(l.NetFlow, n.Node[i].NetFlow)) return NumberDiff(at + "NetFlow", l.NetFlow, n.Node[i].NetFlow);
  }
  return "";
}

// ---- Script text ---------------------------------------------------------------

std::string ScriptText(const std::vector<int>& script) {
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (i) out += (i % 16 == 0) ? ",\n" : ", ";
    out += KeyText(script[i]);
  }
  return out;
}

std::vector<int> ParseScriptText(const std::string& text) {
  std::vector<int> keys;
  std::size_t i = 0;
  auto isSep = [](char c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (i < text.size()) {
    if (isSep(text[i])) {
      ++i;
      continue;
    }
    if (text.compare(i, 2, "//") == 0) {  // a comment to the end of the line
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
      keys.push_back(static_cast<unsigned char>(text[i + 1]));
      i += 3;
      continue;
    }
    std::size_t end = i;
    int depth = 0;
    while (end < text.size() && (depth > 0 || !isSep(text[end]))) {
      if (text[end] == '(') ++depth;
      if (text[end] == ')') --depth;
      ++end;
    }
    const std::string item = text.substr(i, end - i);
    i = end;
    bool found = false;
    for (const KeyName& k : kKeyNames)
      if (item == k.name) {
        keys.push_back(k.key);
        found = true;
      }
    if (found) continue;
    if (item.starts_with("FKey(") && item.ends_with(")")) {
      keys.push_back(FKey(std::stoi(item.substr(5, item.size() - 6))));
      continue;
    }
    keys.push_back(std::stoi(item));
  }
  return keys;
}

}  // namespace kalvo::random_keys
