// Random-key runs of the whole program through the headless terminal, with
// the checks that must hold at every key wait: the window stack back to
// banner and menu whenever the main menu waits, every saved data file read
// back to the network that was saved, no window stack overflow, no run-time
// error escaping the top-level handler, and no hang.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/datafile.h"
#include "core/network.h"
#include "tui/screen.h"

namespace kalvo::random_keys {

// A fresh temporary directory holding copies of the example networks and a
// few damaged and odd data files; the process works in it while the object
// lives and goes back afterwards.
class ExampleDir {
 public:
  ExampleDir();
  ~ExampleDir();
  ExampleDir(const ExampleDir&) = delete;
  ExampleDir& operator=(const ExampleDir&) = delete;

  // Removes every file and copies the examples in again, always in the same
  // order, so that a run starts from the same directory every time.
  void Reset() const;
  const std::filesystem::path& path() const { return dir_; }
  // The example names without ".NET", in copy order.
  static std::vector<std::string> ExampleNames();
  // Data files written beside the examples that do not load (without ".NET").
  static std::vector<std::string> DamagedNames();
  // Data files that load but hold what no screen types: full tables, wrong
  // type counters, unknown type codes, extreme numbers, long and repeated
  // names (without ".NET").
  static std::vector<std::string> OddNames();

 private:
  std::filesystem::path home_, dir_;
};

struct Options {
  std::uint64_t seed = 1;
  long keys = 5000;       // keys handed to the program in all
  int keysPerRun = 3000;  // a program run is cut off after this many keys
  int hangSeconds = 60;   // no key taken for this long is a hang (abort)
  // False: no key chosen to end the program (Exit, F10), so that one
  // program start lives through a whole run and its state piles up.
  bool leave = true;
  bool colors = true;  // false: a monochrome display
  // Where the script of a failing run is written ("" for nowhere).
  std::string failureDir;
};

struct Report {
  std::uint64_t seed = 0;
  long keys = 0;        // keys taken by the program (reads and polls)
  long reads = 0;       // blocking reads
  long polls = 0;       // polls, with or without a key
  int runs = 0;         // program runs started (a new one after each exit)
  int exits = 0;        // runs ended by the program itself (Exit, F10 X)
  int restarts = 0;     // restarts within runs (error window, F10)
  int cutOff = 0;       // runs ended by the key bound
  long mainMenuWaits = 0;
  long loadedWaits = 0;      // main menu waits with equipment in memory
  long compiledWaits = 0;    // ... with a compiled model
  int savesChecked = 0;      // saved files read back and compared
  int solverWindows = 0;     // solver windows seen open
  int solutionMenus = 0;     // solution menus (a run converged or halted)
  int resultsMenus = 0;      // results menus seen
  int maxDepth = 0;          // most windows open at a key wait
  double seconds = 0;
  // Key waits by the title in the top window's frame ("" without one), with
  // KALVO_RANDOM_WHERE set.
  std::map<std::string, long> waitsByWindow;
  // The most key waits in a row with the same top window, by its title.
  std::map<std::string, long> longestStay;
  // Program error windows seen: (error number, place) -> count.
  std::map<std::pair<int, int>, int> errorWindows;
  // Empty when every check held; else what failed, with seed and run.
  std::string failure;
  // The keys of the failing run as the program took them (kNoKey for an
  // empty poll), from a fresh example directory; replays the failure.
  std::vector<int> failingScript;
  std::string failureFile;  // where failingScript was written, if anywhere
  // The keys of the last run and the screen it ended on.
  std::vector<int> lastScript;
  Screen lastScreen;

  std::string Summary() const;
};

// Runs the program on random keys from the seed in the current directory,
// which must be an ExampleDir (it is reset before every run).
Report RunRandomKeys(const Options& options, const ExampleDir& dir);

// Replays one run's script (from a reset example directory) with the same
// checks; a poll past the end of the script ends it as a read does.
Report ReplayScript(const std::vector<int>& script, const ExampleDir& dir);

// The first difference between a data file's contents and the network's
// stored fields (liquid, counts, records 1..count), or "" when none.
std::string NetworkDifference(const DataFileContents& file, const Network& net);

// A script as text, one key per item: characters as themselves in C++
// character-literal form, other keys by name (kEnter, kUp, kF1, kNoKey, ...).
std::string ScriptText(const std::vector<int>& script);
// Reads the form ScriptText writes (whitespace and commas between items).
std::vector<int> ParseScriptText(const std::string& text);

}  // namespace kalvo::random_keys
