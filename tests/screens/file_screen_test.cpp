// Saving and loading as the user meets them: the file name screens, the list
// of data files, the FILE NOT FOUND retry, failed saves that keep the old
// file and the network, damaged files. The atomic write underneath is tested
// in tests/host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screens/program.h"
#include "screens/screens.h"
#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/errors.h"
#include "screens/file_screen.h"
#include "host/safe_write.h"
#include "support/compile_rig.h"
#include "support/examples.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"
#include "support/files.h"

namespace kalvo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

namespace fs = std::filesystem;

// Pushed between keys, this does not act as a keystroke: it adds a copy of the screen at that
// point to the terminal's snapshots, and the tests read those after the call has returned.
constexpr int kSnap = HeadlessTerminal::kSnapshot;

const std::string& kExampleBytes = testing::kSmallNetworkBytes;

// Searches the whole 80-column row, so on row 5 it finds the title of the file window and of the
// help window beside it alike. It says nothing about the column.
bool RowHas(const Screen& s, int row, const std::string& text) {
  return s.RowText(row).find(text) != std::string::npos;
}

// Strips trailing blanks only, so a leading blank in a field would still show up as a difference.
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The names the " Available Data Files " window shows, in screen order.
std::vector<std::string> ListedNames(const Screen& s) {
  // Columns 4, 24 and 44 are read 19 wide, which leaves a one-cell gap before the next name
  // (4..22, gap at 23). The last is read 16 wide, 64..79, to stop short of the frame in column 80.
  // Empty cells are skipped, so a hole in the grid does not show in the result; tests that care
  // about positions read the cells themselves.
  std::vector<std::string> names;
  for (int row = 16; row <= 23; ++row)
    for (int col : {4, 24, 44, 64}) {
      const std::string name = Trimmed(s.Text(row, col, col == 64 ? 16 : 19));
      if (!name.empty()) names.push_back(name);
    }
  return names;
}

// The text in the file name field (row 7, columns 28..39).
std::string NameField(const Screen& s) { return Trimmed(s.Text(7, 28, 12)); }

// The example network marked as compiled. Starting from NotCompiled = 0 lets a test see whether an
// operation touches the flag: a save must leave it 0, a successful load must set it to 1.
Network SmallNetwork() {
  Network n;
  ApplyDataFile(ParseDataFile(kExampleBytes), n);
  n.NotCompiled = 0;
  return n;
}

// Each test runs in an empty directory of its own.
class FileScreenTest : public ::testing::Test {
 protected:
  // Prepares the screen and menus first, then moves the process into a fresh temporary directory,
  // because the screens save and list files relative to the current directory. mkdtemp replaces
  // the X's in tmpl in place, so the same string names the new directory afterwards. Reading dir_
  // back from current_path gives the absolute path that TearDown can remove from elsewhere.
  void SetUp() override {
    WindowLayer& w = con.win();
    w.SetCurrentAttr(ColorAttr(7, 1));
    w.Locate(1, 1);
    w.Init();
    InitMenus(st.menus, w.VideoMode());
    home_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "kalvo-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::current_path(tmpl);
    dir_ = fs::current_path();
  }
  // Goes back to the starting directory before deleting, so the process is not left standing in a
  // directory that no longer exists.
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  // The polls of the file collection, one per name found (at most 23).
  void PushPolls(int n) {
    // The count has to cover the files the screen will list. With too few, the collection reads
    // the test's next real key instead, which ends the list early and never reaches the name
    // field.
    for (int i = 0; i < n; ++i) term.Push(kNoKey);
  }
  // Names of the direct entries, subdirectories included, exactly as stored. Comparing the whole
  // set also catches temporary files a save might leave behind.
  std::set<std::string> DirNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // The order of these members matters: con is built from term, and members are constructed in the
  // order they are declared.
  HeadlessTerminal term;
  Console con{term};
  ProgramState st;
  fs::path home_, dir_;
};

// ---- The two screens --------------------------------------------------------

TEST_F(FileScreenTest, SaveScreenLayout) {
  WriteFile("ONE.NET", kExampleBytes);
  PushPolls(1);
  term.Push({kSnap, kEsc});
  // A copy, since the console's screen changes while the save screen is open; the last check
  // compares against it to show that everything covered was put back.
  const Screen before = con.screen();
  SaveNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  // File window: rows 5..14, columns 1..40, double vertical frame.
  EXPECT_EQ(s.At(5, 1).ch, 214);
  EXPECT_EQ(s.At(14, 40).ch, 189);
  EXPECT_EQ(s.At(8, 1).attr, ColorAttr(15, 2));
  // find counts from 0 and screen columns from 1, hence the + 1. A missing title gives npos, which
  // becomes -1 and then 0, so the ASSERT_GT below stops the test before a bad column is used.
  const int title = static_cast<int>(s.RowText(5).find(" Save Data to File ")) + 1;
  ASSERT_GT(title, 0);
  EXPECT_EQ(s.At(5, title).attr, ColorAttr(15, 4));
  const std::string esc = " Press [ESC] to Continue";
  const int escCol = static_cast<int>(s.RowText(14).find(esc)) + 1;
  ASSERT_GT(escCol, 0);
  EXPECT_EQ(s.At(14, escCol).attr, ColorAttr(15, 1));
  // The cell right after the text must already be the frame's line character. The load screen
  // differs here: its text has a blank before the line.
  EXPECT_EQ(s.At(14, escCol + static_cast<int>(esc.size())).ch, 196);  // no blank after it
  EXPECT_EQ(s.Text(14, 37, 2), " 1");
  EXPECT_EQ(s.Text(7, 4, 24), "File Name to be Saved...");
  // Help window to its right.
  EXPECT_EQ(s.At(5, 41).ch, 214);
  EXPECT_TRUE(RowHas(s, 5, " Help Window "));
  EXPECT_EQ(s.Text(7, 43, 25), "Enter the Data File Name.");
  EXPECT_EQ(s.Text(9, 43, 28), "Enter any valid DOS filename");
  EXPECT_EQ(s.Text(10, 43, 29), "of up to 8 characters without");
  EXPECT_EQ(s.Text(11, 43, 28), "an extension.  The file will");
  EXPECT_EQ(s.Text(12, 43, 30), "be given the extension '*.NET'");
  EXPECT_EQ(s.Text(14, 77, 2), " 2");
  // List window below, double frame, names in white on blue.
  EXPECT_EQ(s.At(15, 1).ch, 201);
  EXPECT_EQ(s.At(24, 80).ch, 188);
  const int listTitle = static_cast<int>(s.RowText(15).find(" Available Data Files ")) + 1;
  ASSERT_GT(listTitle, 0);
  EXPECT_EQ(s.At(15, listTitle).attr, ColorAttr(14, 1));
  EXPECT_EQ(s.Text(24, 77, 2), " 3");
  EXPECT_EQ(s.Text(16, 4, 7), "ONE.NET");
  EXPECT_EQ(s.At(16, 4).attr, ColorAttr(7, 1));
  // The field waits at row 7, column 28.
  EXPECT_EQ(s.cursorRow, 7);
  EXPECT_EQ(s.cursorCol, 28);
  // Esc at once saved PipeNetw.NET and left the screen as it was.
  EXPECT_EQ(ReadFile("PipeNetw.NET"), "0,0,0,0,0,0,0,0,0,\"\"\r\n");
  EXPECT_EQ(con.win().Depth(), 0);
  EXPECT_EQ(con.screen(), before);
}

// The directory is empty, so no polls are pushed and the snapshot is taken as soon as the field
// waits for a key.
TEST_F(FileScreenTest, LoadScreenLayout) {
  term.Push({kSnap, kEsc});
  st.net = SmallNetwork();
  const std::string before = FormatDataFile(st.net);
  LoadNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  EXPECT_TRUE(RowHas(s, 5, " Load Data from File "));
  EXPECT_TRUE(RowHas(s, 14, " Press [ESC] to Continue \xc4"));  // with its trailing blank
  EXPECT_EQ(s.Text(7, 3, 22), "File Name to be Loaded");
  EXPECT_EQ(s.Text(7, 43, 34), "Enter name of data file from which");
  EXPECT_EQ(s.Text(8, 43, 28), "to load network information.");
  // The DOS file name advice belongs to the save screen's help text and must not appear here.
  EXPECT_FALSE(RowHas(s, 9, "DOS"));
  EXPECT_TRUE(ListedNames(s).empty());
  // Esc at once with an empty name loads nothing.
  EXPECT_EQ(FormatDataFile(st.net), before);
  EXPECT_EQ(st.net.NotCompiled, 0);
  EXPECT_EQ(con.win().Depth(), 0);
}

// Checks the cap of 23 names, the match on the extension in any case, and the layout. Which 23 of
// the 30 files appear is left open, because directory order is not fixed.
TEST_F(FileScreenTest, FileListWithNoneFiveAndThirtyFiles) {
  const struct {
    int files;
    int shown;
  } cases[] = {{0, 0}, {5, 5}, {30, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    // The cases share one directory, so files of the previous case have to go first.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    std::set<std::string> made;
    // Data files are listed whatever the case of their names, as stored.
    for (int i = 1; i <= c.files; ++i) {
      const std::string n = std::to_string(i);
      // Cycles through three spellings: 1 gives Net1.NET, 2 gives NET2.Net, 3 gives net3.net. The
      // number keeps the names distinct even when case is ignored.
      const std::string name = i % 3 == 0 ? "net" + n + ".net" : i % 3 == 1 ? "Net" + n + ".NET" : "NET" + n + ".Net";
      WriteFile(name, kExampleBytes);
      made.insert(name);
    }
    // Two names that must stay out of the list: another extension, and one that merely begins with
    // .net.
    WriteFile("notes.txt", "x");
    WriteFile("net.nett", "x");
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    // Collection stops at 23 names, so the 30-file case gets 23 polls, not 30.
    for (int i = 0; i < std::min(c.files, 23); ++i) t.Push(kNoKey);
    t.Push({kSnap, kEsc});
    ProgramState state;
    LoadNetwork(cn, state);
    ASSERT_EQ(t.snapshots().size(), 1u);
    const std::vector<std::string> listed = ListedNames(t.snapshots()[0]);
    EXPECT_EQ(static_cast<int>(listed.size()), c.shown);
    for (const std::string& n : listed) EXPECT_TRUE(made.count(n)) << n;
    // Equal sizes mean no name was listed twice.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
    // Four to a row from row 16.
    if (c.shown == 23) {
      // 23 names are five full rows of four, 16..20, plus three on row 21 in columns 4, 24 and 44.
      // Column 64 of that row and the row below stay empty.
      EXPECT_FALSE(Trimmed(t.snapshots()[0].Text(21, 44, 19)).empty());
      EXPECT_TRUE(Trimmed(t.snapshots()[0].Text(21, 64, 16)).empty());
      EXPECT_TRUE(Trimmed(t.snapshots()[0].Text(22, 4, 19)).empty());
    }
  }
}

TEST_F(FileScreenTest, KeyDuringTheCollectionStopsItAndIsLost) {
  for (int i = 1; i <= 5; ++i) WriteFile("f" + std::to_string(i) + ".NET", kExampleBytes);
  // Each empty poll lets one more name in, so two names are collected before Z arrives at the
  // third. Z ends the collection and is used up by it: the name field is still empty in the
  // snapshot.
  term.Push({kNoKey, kNoKey, 'Z', kSnap, kEsc});
  LoadNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 1u);
  EXPECT_EQ(ListedNames(term.snapshots()[0]).size(), 2u);
  EXPECT_EQ(NameField(term.snapshots()[0]), "");
}

TEST_F(FileScreenTest, LongNamesAreCutToTheirColumn) {
  // 34 characters, too long for the 19-cell columns as well as the 16-cell last one. With three
  // short names it fills exactly one row, and it can land in any of the four columns because
  // directory order is not fixed.
  const std::string longName = std::string(30, 'w') + ".NET";
  for (int i = 1; i <= 3; ++i) WriteFile("s" + std::to_string(i) + ".NET", "");
  WriteFile(longName, "");
  PushPolls(4);
  term.Push({kSnap, kEsc});
  LoadNetwork(con, st);
  const Screen& s = term.snapshots().at(0);
  // Wherever the long name landed, the frame and the other names are whole.
  EXPECT_EQ(s.At(16, 80).ch, 186);
  for (int col : {4, 24, 44, 64}) EXPECT_NE(s.At(16, col).ch, ' ') << col;
  // Columns 23, 43 and 63 are the gaps between names; a name that was not cut would run through
  // one of them or, from the last column, over the frame.
  for (int col : {23, 43, 63}) EXPECT_EQ(s.At(16, col).ch, ' ') << col;
}

// Up and Down in the single field draw the screen again without ending the entry, and typing
// continues after the kept text: AB, then C, gives ABC. The list window still being level 3 shows
// that the redraw does not stack new windows on the old ones.
TEST_F(FileScreenTest, UpAndDownRedrawAndKeepTheName) {
  st.net = SmallNetwork();
  term.Type("AB");
  term.Push({kUp, kSnap});
  term.Type("C");
  term.Push({kDown, kSnap, kEnter});
  SaveNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 2u);
  EXPECT_EQ(NameField(term.snapshots()[0]), "AB");
  EXPECT_EQ(NameField(term.snapshots()[1]), "ABC");
  for (const Screen& s : term.snapshots()) EXPECT_EQ(s.Text(24, 77, 2), " 3");
  EXPECT_EQ(ReadFile("ABC.NET"), kExampleBytes);
  EXPECT_EQ(DirNames(), (std::set<std::string>{"ABC.NET"}));
}

// ---- Save and load ----------------------------------------------------------

TEST_F(FileScreenTest, SaveWritesTheCanonicalBytesAndReplacesAnOldFile) {
  WriteFile("NET1.NET", "old contents");
  // Mode 0640 differs from the 0644 a new file gets under the common umask, so a replacement that
  // did not copy the old permissions would show.
  fs::permissions("NET1.NET", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  st.net = SmallNetwork();
  PushPolls(1);
  term.Type("NET1");
  term.Push(kEnter);
  SaveNetwork(con, st);
  EXPECT_EQ(ReadFile("NET1.NET"), kExampleBytes);
  // The replaced file keeps its permissions; nothing else is left behind.
  EXPECT_EQ(fs::status("NET1.NET").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(DirNames(), (std::set<std::string>{"NET1.NET"}));
  EXPECT_EQ(st.net.NotCompiled, 0);  // saving changes nothing
}

// A name that is a symbolic link: the file it names is written, the link
// stays.
TEST_F(FileScreenTest, SaveToALinkWritesTheFileItNames) {
  // The link's target is relative to the directory holding the link, which is the test directory.
  // A save that renamed its new file over NET1.NET itself would turn the link into a plain file
  // and leave store/REAL.NET with its old contents.
  fs::create_directories("store");
  WriteFile("store/REAL.NET", "old contents");
  fs::create_symlink("store/REAL.NET", "NET1.NET");
  st.net = SmallNetwork();
  PushPolls(1);
  term.Type("NET1");
  term.Push(kEnter);
  SaveNetwork(con, st);
  // symlink_status looks at the link itself, whereas status would follow it and report the target.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("NET1.NET")));
  EXPECT_EQ(ReadFile("store/REAL.NET"), kExampleBytes);
  EXPECT_EQ(DirNames(), (std::set<std::string>{"NET1.NET", "store"}));
}

TEST_F(FileScreenTest, LoadReadsTheFileAndNeedsACompilation) {
  WriteFile("Example.NET", kExampleBytes);
  st.net.NotCompiled = 0;
  // The example has three pieces of equipment, so record 7 lies beyond them. A load replaces the
  // records the file holds and leaves later slots as they were.
  st.net.Equip[7].EName = "left alone";
  PushPolls(1);
  term.Type("Example");
  term.Push(kEnter);
  LoadNetwork(con, st);
  EXPECT_EQ(FormatDataFile(st.net), kExampleBytes);
  EXPECT_EQ(st.net.NotCompiled, 1);
  EXPECT_EQ(st.net.Equip[7].EName, "left alone");
  EXPECT_EQ(con.win().Depth(), 0);
}

TEST_F(FileScreenTest, SavedFileLoadsBackTheSame) {
  st.net = SmallNetwork();
  // A quote inside an equipment name survives the round trip, unlike the node name that begins
  // with a quote in NetworkNoFileCanCarryIsNotSaved, which is refused.
  st.net.Equip[2].EName = "6\" MAIN";  // a quote goes unquoted
  term.Type("TRIP");
  term.Push(kEsc);
  SaveNetwork(con, st);
  const Network saved = st.net;
  // Starts again from an empty network, so that the comparison can only succeed through what the
  // file brought back.
  st.net = Network{};
  PushPolls(1);
  term.Type("TRIP");
  term.Push(kEnter);
  LoadNetwork(con, st);
  EXPECT_EQ(FormatDataFile(st.net), FormatDataFile(saved));
  EXPECT_EQ(st.net.Equip[2].EName, "6\" MAIN");
}

// ---- FILE NOT FOUND -----------------------------------------------------------

TEST_F(FileScreenTest, MissingFileShowsFileNotFoundAndKeepsTheName) {
  WriteFile("REAL.NET", kExampleBytes);
  // One poll is enough for both times the prompt appears, because the retry shows the list already
  // read. A second collection would take keys meant for the name field.
  PushPolls(1);
  term.Type("nothere");
  term.Push({kEnter, kSnap, ' ', kSnap});
  // Seven backspaces, one for each letter of "nothere", which is still in the field after the
  // error.
  for (int i = 0; i < 7; ++i) term.Push(kBackspace);
  term.Type("REAL");
  term.Push(kEnter);
  LoadNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 2u);
  const Screen& error = term.snapshots()[0];
  EXPECT_TRUE(RowHas(error, 5, "File Name Error"));
  EXPECT_TRUE(RowHas(error, 7, "FILE NOT FOUND"));
  EXPECT_TRUE(RowHas(error, 8, "Please reenter file name."));
  // Back at the prompt: the same windows at the same levels, the name kept,
  // the list as it was read the first time.
  const Screen& again = term.snapshots()[1];
  EXPECT_TRUE(RowHas(again, 5, " Load Data from File "));
  EXPECT_EQ(NameField(again), "nothere");
  EXPECT_EQ(again.Text(14, 37, 2), " 1");
  EXPECT_EQ(again.Text(24, 77, 2), " 3");
  EXPECT_EQ(ListedNames(again), std::vector<std::string>{"REAL.NET"});
  EXPECT_EQ(FormatDataFile(st.net), kExampleBytes);
  EXPECT_EQ(con.win().Depth(), 0);
}

// Names that cannot be opened as a file on this host take the file name
// error path on both screens, never a program error.
TEST_F(FileScreenTest, NamesThatAreNoFileGiveFileNotFound) {
  fs::create_directory("adir.NET");
  // Opening a pipe for reading normally waits until something writes to it, so the load has to
  // turn this name down without hanging. ".NET" is added to what is typed, which is why the
  // entries on disk carry it and the typed names do not.
  ASSERT_EQ(mkfifo("fifo.NET", 0600), 0);
  WriteFile("file.NET", kExampleBytes);
  const struct {
    const char* name;
    bool save;  // saving over a pipe simply replaces it, so that one is load only
  } cases[] = {{"nodir\\x", true}, {"nodir/x", true}, {"file.NET\\x", true}, {"adir", true},
               {"A:x", true},       {"q:\\x", true},  {"fifo", false}};
  for (const auto& c : cases) {
    for (bool save : {true, false}) {
      if (save && !c.save) continue;
      SCOPED_TRACE(std::string(c.name) + (save ? " save" : " load"));
      HeadlessTerminal t;
      Console cn{t};
      cn.win().Init();
      ProgramState state;
      state.net = SmallNetwork();
      // A single poll for three entries ending in .NET: the directory and the pipe are not listed.
      // If they were, the second poll would swallow the first typed letter and the name check
      // below would fail.
      t.Push(kNoKey);  // the one data file listed
      t.Type(c.name);
      t.Push({kEnter, kSnap, ' ', kSnap});
      // Back at the prompt when the script runs out.
      if (save) EXPECT_THROW(SaveNetwork(cn, state), ScriptEnded);
      else EXPECT_THROW(LoadNetwork(cn, state), ScriptEnded);
      ASSERT_EQ(t.snapshots().size(), 2u);
      EXPECT_TRUE(RowHas(t.snapshots()[0], 7, "FILE NOT FOUND"));
      EXPECT_EQ(NameField(t.snapshots()[1]), c.name);
      EXPECT_EQ(FormatDataFile(state.net), FormatDataFile(SmallNetwork()));
    }
  }
  // A backslash or a colon is an ordinary file name character on a POSIX host, so a save that did
  // not look for them could have created such a file here. The set shows that none was made.
  EXPECT_EQ(DirNames(), (std::set<std::string>{"adir.NET", "fifo.NET", "file.NET"}));
  EXPECT_TRUE(fs::is_empty("adir.NET"));
}

// ---- Names in any case ---------------------------------------------------------

TEST_F(FileScreenTest, LoadFindsNamesWhateverTheirCase) {
  const std::string empty = "0,0,0,0,0,0,0,0,0,\"\"\r\n";
  const std::string dupUpper = "0,0,0,0,0,0,1,1,1,\"UPPER\"\r\n";
  const std::string dupLower = "0,0,0,0,0,0,1,1,1,\"lower\"\r\n";
  WriteFile("LOOP.NET", kExampleBytes);
  WriteFile("lower.net", empty);
  // These two names need a file system that tells case apart; on one that does not, the second
  // write would replace the first. Their contents differ only in the liquid name, which shows
  // which of the two was loaded.
  WriteFile("DUP.NET", dupUpper);
  WriteFile("dup.net", dupLower);
  const struct {
    const char* typed;
    const char* loaded;  // nullptr: FILE NOT FOUND
  } cases[] = {
      {"loop", kExampleBytes.c_str()}, {"LOOP", kExampleBytes.c_str()}, {"lower", empty.c_str()},
      {"LoWeR", empty.c_str()},        {"DUP", dupUpper.c_str()},       {"Dup", nullptr},
      {"dup", nullptr},  // "dup.NET" is not "dup.net": two files match, neither exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ProgramState state;
    state.net = SmallNetwork();
    // Gives the network on hand a text that none of the files holds, so an unwanted load, or a
    // load that did nothing, cannot pass unnoticed.
    state.net.Liquid.LiquidName = "before";
    const std::string before = FormatDataFile(state.net);
    for (int i = 0; i < 4; ++i) t.Push(kNoKey);
    t.Push(kSnap);
    t.Type(c.typed);
    t.Push(kEnter);
    // Dismisses the error, erases the three letters of Dup or dup, and presses Enter on the empty
    // name, which ends the load without reading a file.
    if (!c.loaded) t.Push({kSnap, ' ', kBackspace, kBackspace, kBackspace, kEnter});
    LoadNetwork(cn, state);
    ASSERT_EQ(t.snapshots().size(), c.loaded ? 1u : 2u);
    std::vector<std::string> listed = ListedNames(t.snapshots()[0]);
    // Sorted because directory order is not fixed; capitals sort before small letters.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"DUP.NET", "LOOP.NET", "dup.net", "lower.net"}));
    if (!c.loaded) {
      EXPECT_TRUE(RowHas(t.snapshots()[1], 7, "FILE NOT FOUND"));
    }
    EXPECT_EQ(FormatDataFile(state.net), c.loaded ? std::string(c.loaded) : before);
    EXPECT_TRUE(t.ScriptEmpty());
  }
}

// Saving picks its target by the same matching as loading, except that an unclear or unknown name
// is not an error: it makes a new file spelled as typed with .NET added. So "loop" overwrites
// LOOP.NET, while "dup" leaves both existing files alone and creates dup.NET.
TEST_F(FileScreenTest, SaveWritesTheFileANameMatchesWhateverItsCase) {
  const struct {
    const char* typed;
    const char* written;
    std::set<std::string> after;
  } cases[] = {
      {"loop", "LOOP.NET", {"LOOP.NET", "DUP.NET", "dup.net"}},
      {"DUP", "DUP.NET", {"LOOP.NET", "DUP.NET", "dup.net"}},
      {"dup", "dup.NET", {"LOOP.NET", "DUP.NET", "dup.net", "dup.NET"}},  // two match: as typed
      {"new", "new.NET", {"LOOP.NET", "DUP.NET", "dup.net", "new.NET"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    for (const char* name : {"LOOP.NET", "DUP.NET", "dup.net"}) WriteFile(name, "old\r\n");
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ProgramState state;
    state.net = SmallNetwork();
    for (int i = 0; i < 3; ++i) t.Push(kNoKey);
    t.Type(c.typed);
    t.Push(kEnter);
    SaveNetwork(cn, state);
    EXPECT_EQ(DirNames(), c.after);
    EXPECT_EQ(ReadFile(c.written), kExampleBytes);
    for (const std::string& other : c.after) {
      if (other != c.written) {
        EXPECT_EQ(ReadFile(other), "old\r\n") << other;
      }
    }
  }
}

// ---- Failed saves -------------------------------------------------------------

TEST_F(FileScreenTest, FailedSaveKeepsTheOldFileAndTheNetwork) {
  // Each row makes one step of the write fail with a host error and gives the error number the
  // window must show. Several host errors share a number: ENOSPC and EDQUOT both report a full
  // disk, EROFS and EACCES both report permission denied.
  const struct {
    WriteStep step;
    int err;
    int number;
  } cases[] = {
      {WriteStep::kCreate, ENOSPC, kErrDiskFull},        {WriteStep::kCreate, EROFS, kErrPermissionDenied},
      {WriteStep::kWrite, ENOSPC, kErrDiskFull},         {WriteStep::kWrite, EIO, kErrPathFileAccess},
      {WriteStep::kSync, EIO, kErrPathFileAccess},       {WriteStep::kSync, EDQUOT, kErrDiskFull},
      {WriteStep::kClose, ENOSPC, kErrDiskFull},         {WriteStep::kRename, EACCES, kErrPermissionDenied},
      {WriteStep::kRename, EBUSY, kErrPathFileAccess},
  };
  WriteFile("KEEP.NET", "the old file\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    SCOPED_TRACE(c.err);
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    ProgramState state;
    state.net = SmallNetwork();
    const std::string before = FormatDataFile(state.net);
    t.Push(kNoKey);
    t.Type("KEEP");
    t.Push({kEnter, kSnap, ' '});
    int calls = 0;
    // The callback is asked at the steps of the write; 0 lets a step go ahead and any other value
    // is taken as its error. Counting the calls proves that the save really went through this
    // path.
    SaveNetwork(cn, state, [&](WriteStep s) {
      ++calls;
      return s == c.step ? c.err : 0;
    });
    ASSERT_EQ(t.snapshots().size(), 1u);
    const Screen& s = t.snapshots()[0];
    EXPECT_TRUE(RowHas(s, 5, "Program Error Window"));
    EXPECT_TRUE(RowHas(s, 6, "An Error of Type " + NumText(c.number)));
    EXPECT_TRUE(RowHas(s, 5, " Save Data to File "));  // over the save window
    EXPECT_GT(calls, 0);
    // Back to the main menu: the windows closed, nothing else waited for.
    EXPECT_EQ(cn.win().Depth(), 0);
    EXPECT_TRUE(t.ScriptEmpty());
    EXPECT_EQ(ReadFile("KEEP.NET"), "the old file\r\n");
    // No partly written temporary file may remain, whichever step failed.
    EXPECT_EQ(DirNames(), (std::set<std::string>{"KEEP.NET"}));
    EXPECT_EQ(FormatDataFile(state.net), before);
    EXPECT_EQ(state.net.NotCompiled, 0);
  }
}

TEST_F(FileScreenTest, NetworkNoFileCanCarryIsNotSaved) {
  st.net = SmallNetwork();
  // A name beginning with a double quote cannot be written so that it reads back the same, so the
  // save is refused before any file is created. The window names the record and the reason, and
  // dismissing it ends the save instead of prompting again.
  st.net.Node[2].NodeName = "\"B\"";
  const std::string before = FormatDataFile(st.net);
  term.Type("QUOTE");
  term.Push({kEnter, kSnap, ' '});
  SaveNetwork(con, st);
  ASSERT_EQ(term.snapshots().size(), 1u);
  const Screen& s = term.snapshots()[0];
  EXPECT_TRUE(RowHas(s, 5, "File Save Error"));
  EXPECT_TRUE(RowHas(s, 6, "DATA NOT SAVED"));
  EXPECT_TRUE(RowHas(s, 8, "Node record 2 (name)"));
  EXPECT_TRUE(RowHas(s, 10, "it holds a double quote."));
  EXPECT_TRUE(DirNames().empty());
  EXPECT_EQ(FormatDataFile(st.net), before);
  EXPECT_EQ(con.win().Depth(), 0);
}

// ---- Damaged files ------------------------------------------------------------

// A load that fails, whatever the reason, leaves the network, the compiled
// model and the screen as they were: the same bytes are saved afterwards.
TEST_F(FileScreenTest, LoadThatFailsKeepsTheLoadedNetwork) {
  const std::string loop = testing::ReadExample("LOOP.NET");
  WriteFile("LOOP.NET", loop);
  PushPolls(1);
  term.Type("LOOP");
  term.Push(kEnter);
  LoadNetwork(con, st);
  testing::RecordingReporter rep;
  ASSERT_EQ(CompileModel(st.net, rep), CompileOutcome::Compiled);
  const Network loaded = st.net;
  const std::string savedBefore = FormatDataFile(st.net);

  struct Case {
    const char* what;
    std::function<void()> make;  // makes X.NET
    int number;                  // 0: FILE NOT FOUND and the prompt again
    int openErr = 0;             // injected into the open
    bool overLimit = false;      // the window says the command line reads it
  };
  std::vector<Case> cases = {
      {"file cut short", [&] { WriteFile("X.NET", loop.substr(0, loop.size() / 2)); }, kErrInputPastEnd},
      {"count of 101", [] { WriteFile("X.NET", "101,0,0,0,0,0,0,0,0,\"\"\r\n"); }, kErrSubscriptOutOfRange, 0, true},
      {"node count of 101", [] { WriteFile("X.NET", "0,101,0,0,0,0,0,0,0,\"\"\r\n"); }, kErrSubscriptOutOfRange, 0, true},
      {"count below 0", [] { WriteFile("X.NET", "-1,0,0,0,0,0,0,0,0,\"\"\r\n"); }, kErrSubscriptOutOfRange},
      {"whole file of 101 pipes",
       [] {
         std::string text = "101,0,0,101,0,0,1,62.37,1.12,\"Water\"\r\n";
         for (int i = 1; i <= 101; ++i) text += "\"P" + std::to_string(i) + "\",\"A\",\"B\",4,100,.00015,0,0,1\r\n";
         WriteFile("X.NET", text);
       },
       kErrSubscriptOutOfRange, 0, true},
      {"number item 12abc",
       [] { WriteFile("X.NET", "0,0,0,0,0,0,1,12abc,1.12,\"Water\"\r\n"); }, kErrIllegalFunctionCall},
      {"open refused", [&] { WriteFile("X.NET", loop); }, kErrPermissionDenied, EACCES},
      {"directory named X.NET", [] { fs::create_directory("X.NET"); }, 0},
  };
  if (geteuid() != 0) {
    cases.push_back({"file that may not be read", [&] {
                       WriteFile("X.NET", loop);
                       fs::permissions("X.NET", fs::perms::none);
                     },
                     kErrPermissionDenied});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("X.NET");
    c.make();
    HeadlessTerminal t;
    Console cn{t};
    cn.win().Init();
    t.Push({kNoKey, kNoKey});  // LOOP.NET and X.NET listed
    t.Type("X");
    t.Push({kEnter, kSnap, ' '});
    if (c.number == 0) t.Push({kBackspace, kEnter});  // an empty name loads nothing
    LoadNetwork(cn, st, [&] { return c.openErr; });
    ASSERT_EQ(t.snapshots().size(), 1u);
    const Screen& s = t.snapshots()[0];
    if (c.number == 0) {
      EXPECT_TRUE(RowHas(s, 7, "FILE NOT FOUND"));
    } else {
      EXPECT_TRUE(RowHas(s, 5, "Program Error Window"));
      EXPECT_TRUE(RowHas(s, 6, "An Error of Type " + NumText(c.number)));
      // The window's last two rows, under the lines it always has.
      EXPECT_TRUE(RowHas(s, 11, "(Press [F4] for address/phone)."));
      EXPECT_EQ(s.Text(12, 42, 38), c.overLimit ? "        MORE THAN 100 RECORDS:        " : std::string(38, ' '));
      EXPECT_EQ(s.Text(13, 42, 38), c.overLimit ? "         USE THE COMMAND LINE         " : std::string(38, ' '));
    }
    EXPECT_TRUE(t.ScriptEmpty());
    EXPECT_EQ(cn.win().Depth(), 0);
    EXPECT_EQ(st.net.NotCompiled, 0);
    EXPECT_EQ(st.net.Comp.NumCompNodes, loaded.Comp.NumCompNodes);
    EXPECT_EQ(st.net.Comp.NodeTab, loaded.Comp.NodeTab);
    EXPECT_EQ(st.net.Comp.NodeItems, loaded.Comp.NodeItems);
    // The save gives the same bytes as before the failed load.
    t.Push(kNoKey);
    t.Push(kNoKey);
    t.Type("AFTER");
    t.Push(kEnter);
    SaveNetwork(cn, st);
    EXPECT_EQ(ReadFile("AFTER.NET"), savedBefore);
    fs::remove("AFTER.NET");
  }
}

// From the main menu: after the program error window the user is back at
// the main menu exactly as after the good load, with no restart.
TEST_F(FileScreenTest, DamagedFileFromTheMainMenuKeepsEverything) {
  // The first count in the header is 2 but only one record follows, so reading runs past the end
  // of the file.
  WriteFile("BAD.NET", "2,0,0,1,0,0,1,62.37,1.12,\"Water\"\r\n\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n");
  WriteFile("GOOD.NET", kExampleBytes);
  int starts = 0;
  // The space leaves the title screen and L opens the load screen, which lists two files. The
  // later visits need two polls as well, since AFTER.NET does not exist until the last save.
  term.Push({' ', 'L', kNoKey, kNoKey});
  term.Type("GOOD");
  term.Push({kEnter, kSnap, 'L', kNoKey, kNoKey});
  term.Type("BAD");
  term.Push({kEnter, kSnap, ' ', kSnap, 'F', kNoKey, kNoKey});
  term.Type("AFTER");
  term.Push(kEnter);
  // The program keeps waiting at the main menu, so the test ends when the script has no more keys
  // and the terminal throws.
  EXPECT_THROW(RunProgram(term, [&](Console&, ProgramState&) { ++starts; }), ScriptEnded);
  EXPECT_EQ(starts, 1);
  ASSERT_EQ(term.snapshots().size(), 3u);
  EXPECT_TRUE(RowHas(term.snapshots()[1], 5, "Program Error Window"));
  EXPECT_TRUE(RowHas(term.snapshots()[1], 6, "An Error of Type " + NumText(kErrInputPastEnd)));
  EXPECT_TRUE(RowHas(term.snapshots()[2], 5, " MAIN MENU "));
  EXPECT_EQ(term.snapshots()[2], term.snapshots()[0]);  // the same item highlighted
  // Saving after the failed load writes GOOD.NET's contents, so nothing of BAD.NET got into the
  // network.
  EXPECT_EQ(ReadFile("AFTER.NET"), kExampleBytes);
}

TEST_F(FileScreenTest, SaveAndLoadFromTheMainMenu) {
  // File Data with Esc at once, then Load Data lists the new file and loads it.
  term.Push({' ', 'F', kEsc, kSnap, 'L', kNoKey, kSnap});
  // Typed without the extension, this names the file that the first save made from an empty name
  // field. The directory was empty during that save, so only the later load has a poll in the
  // script.
  term.Type("PipeNetw");
  term.Push({kEnter, kSnap});
  EXPECT_THROW(RunProgram(term), ScriptEnded);
  ASSERT_EQ(term.snapshots().size(), 3u);
  EXPECT_TRUE(RowHas(term.snapshots()[0], 5, " MAIN MENU "));
  EXPECT_EQ(ListedNames(term.snapshots()[1]), std::vector<std::string>{"PipeNetw.NET"});
  EXPECT_TRUE(RowHas(term.snapshots()[2], 5, " MAIN MENU "));
  EXPECT_EQ(ReadFile("PipeNetw.NET"), "0,0,0,0,0,0,0,0,0,\"\"\r\n");
}

}  // namespace
}  // namespace kalvo
