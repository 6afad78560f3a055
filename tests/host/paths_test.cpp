// Path text, drive and directory functions and the listing of data files.
#include "host/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>


namespace kalvo {
namespace {

namespace fs = std::filesystem;

// A host with a chosen current directory and a few known directories.
class FakeHost : public DosHost {
 public:
  // The cwd text carries no drive letter and no leading backslash, and an empty one stands for the
  // root. The strings in dirs are matched as typed, so "sub" in the set is not found when a caller
  // asks for "SUB".
  explicit FakeHost(std::string cwd, std::set<std::string> dirs = {})
      : cwd_(std::move(cwd)), dirs_(std::move(dirs)) {}
  // Drives are numbered from 1 for A:, so 3 is C:. With NumDrives also 3, A: and B: count as
  // existing drives and D: does not.
  int CurrentDrive() const override { return 3; }
  int NumDrives() const override { return 3; }
  // Drives 1 and 2 pass a range check but give no directory here. That is how the tests reach the
  // case of a drive that exists and cannot be read.
  std::optional<std::string> DriveDirectory(int drive) const override {
    if (drive != 3) return std::nullopt;
    return cwd_;
  }
  // The sign separates answer from failure: 1 for a listed directory, the negated OS code for
  // everything else.
  int PathAttributes(std::string_view path) const override {
    return dirs_.count(std::string(path)) ? 1 : -kOsFileNotFound;
  }
  // Fails on every call, so this host serves the path text tests; the listing tests need HostDos.
  std::unique_ptr<DirReader> OpenDirectory(std::string_view, int& code) const override {
    code = kOsPathNotFound;
    return nullptr;
  }

 private:
  std::string cwd_;
  std::set<std::string> dirs_;
};

// The rows fix the 8.3 cut and where the parts divide. "averylongname.x" keeps eight characters,
// AVERYLON, and ".text" keeps the dot and three more. The directory runs to the last backslash, so
// the dot in "a.b\c" belongs to it and C has no extension. A lone "." or ".." is a directory, not
// a name with an empty extension.
TEST(SplitPath, PartsOfPathTexts) {
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"*.NET", "", "", "*", ".NET"},
      {"c:\\data\\nets\\pipe.text", "C:", "\\DATA\\NETS\\", "PIPE", ".TEX"},
      {"  pipenetw.net  ", "", "", "PIPENETW", ".NET"},
      {".", "", ".", "", ""},
      {" .. ", "", "..", "", ""},
      {"averylongname.x", "", "", "AVERYLON", ".X"},
      {"a.b\\c", "", "A.B\\", "C", ""},
      {"..\\x", "", "..\\", "X", ""},
      {"c:", "C:", "", "", ""},
      {"\\", "", "\\", "", ""},
      {"c:name", "C:", "", "NAME", ""},
      {"name.", "", "", "NAME", "."},
      {"x:y:z", "X:", "", "Y:Z", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.directory, c.dir);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.extension, c.ext);
  }
}

// Empty text means the current drive, and blanks around the letter are ignored. Without the colon,
// "c" is no drive. "@" is the character just before "A", so a plain subtraction would turn it into
// 0, which must come out as -1 instead.
TEST(DriveNumber, OnlyExistingDriveLetters) {
  const FakeHost host("WORK");
  const struct {
    const char* drive;
    int number;
  } cases[] = {
      {"", 3},   {"c:", 3},  {"C:", 3},  {" b: ", 2}, {"A:", 1},  {"c", -1},
      {"D:", -1}, {"Z:", -1}, {"CC:", -1}, {"@:", -1}, {"c:\\", -1}, {":", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(DriveNumber(c.drive, host), c.number) << c.drive;
}

TEST(CurrentDirectory, DriveLetterAndDirectoryWithClosingBackslash) {
  // Drive 0 stands for the current drive, so it gives the same text as drive 3 on the next line.
  EXPECT_EQ(CurrentDirectory(0, FakeHost("WORK\\MAIN")), "C:\\WORK\\MAIN\\");
  EXPECT_EQ(CurrentDirectory(3, FakeHost("WORK\\MAIN")), "C:\\WORK\\MAIN\\");
  // At the root the closing backslash must not be doubled: "C:\", not "C:\\".
  EXPECT_EQ(CurrentDirectory(0, FakeHost("")), "C:\\");
  EXPECT_EQ(CurrentDirectory(1, FakeHost("WORK")), "");  // a drive that cannot be read
  // Drive 4 lies past NumDrives, and -1 below is what DriveNumber gives for text that names no
  // drive; both end in an empty text like an unreadable drive.
  EXPECT_EQ(CurrentDirectory(4, FakeHost("WORK")), "");
  EXPECT_EQ(CurrentDirectory(-1, FakeHost("WORK")), "");
}

TEST(ResolvePath, CompletesAgainstCurrentDriveAndDirectory) {
  // The two known directories decide how a last part is read: "sub" is one, so it becomes SUB\*.*,
  // while "pipe" is not and becomes the file mask PIPE.*.
  const FakeHost host("WORK\\MAIN", {"sub", "..\\other"});
  const struct {
    const char* path;
    const char* full;
    PathStatus status;
  } cases[] = {
      {"*.NET", "C:\\WORK\\MAIN\\*.NET", kPathValid},
      {"", "C:\\WORK\\MAIN\\*.*", kPathValid},
      {"pipe", "C:\\WORK\\MAIN\\PIPE.*", kPathValid},
      {"c:*.net", "C:\\WORK\\MAIN\\*.NET", kPathValid},
      {"sub", "C:\\WORK\\MAIN\\SUB\\*.*", kPathValid},
      {"..\\other", "C:\\WORK\\OTHER\\*.*", kPathValid},
      {"..\\x.net", "C:\\WORK\\X.NET", kPathValid},
      {"..\\..\\x.net", "C:\\X.NET", kPathValid},
      {"\\a\\.\\b\\..\\c.d", "C:\\A\\C.D", kPathValid},
      {"a\\.\\.\\b\\", "C:\\WORK\\MAIN\\A\\B\\*.*", kPathValid},
      {" p i pe . net ", "C:\\WORK\\MAIN\\PIPE.NET", kPathValid},
      {"..\\..\\..\\x", "", kPathInvalidPath},
      {"\\..\\x", "", kPathInvalidPath},
      {"d:x.net", "", kPathInvalidDrive},
      {"c", "C:\\WORK\\MAIN\\C.*", kPathValid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // "*" and ".*" fill in a missing name and extension. From WORK\MAIN, two ".." steps reach the
    // root and a third is refused, which is why "..\..\x.net" is valid and "..\..\..\x" is not.
    const ResolvedPath r = ResolvePath(c.path, "*", ".*", host);
    EXPECT_EQ(r.status, c.status);
    // The full path is compared for valid rows alone; the empty text in the failing rows makes no
    // claim about what fullPath holds then.
    if (c.status == kPathValid) {
      EXPECT_EQ(r.fullPath, c.full);
    }
  }
}

TEST(ResolvePath, ClimbingAboveTheRootIsAnInvalidPath) {
  const FakeHost root("");
  // The current directory is already the root, so a single ".." is one step too many.
  EXPECT_EQ(ResolvePath("..\\x.net", "*", ".*", root).status, kPathInvalidPath);
  EXPECT_EQ(ResolvePath("*.NET", "*", ".*", root).fullPath, "C:\\*.NET");
  // A drive that exists but cannot be read has no current directory.
  EXPECT_EQ(ResolvePath("a:x", "*", ".*", root).fullPath, "A:X.*");
}

// Backslashes become slashes, letter case is kept, and "C:" is dropped: "C:\tmp\x.NET" gives
// /tmp/x.NET, while "c:x.NET" stays relative. Other drive letters have no host name and give
// nullopt.
TEST(HostPathFor, TypedPathsMapToHostNames) {
  const struct {
    // A std::string, because the last row holds a zero byte inside its 7 characters. A char
    // pointer would end at that byte and the row would test plain "a".
    std::string typed;
    std::optional<std::string> host;
  } cases[] = {
      {"PipeNetw.NET", "PipeNetw.NET"},
      {"sub\\x.NET", "sub/x.NET"},
      {"sub/x.NET", "sub/x.NET"},
      {"C:\\tmp\\x.NET", "/tmp/x.NET"},
      {"c:x.NET", "x.NET"},
      {"", "."},
      {"A:x.NET", std::nullopt},
      {"q:x.NET", std::nullopt},
      {std::string("a\0b.NET", 7), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HostPathFor(c.typed), c.host) << c.typed;
}

// The mask comes already split, its extension with the dot. ".*" also accepts a file without an
// extension, but an empty extension refuses "a.b". A "?" at the end of the name may match nothing,
// so "PIPE?" takes PIPE.NET and PIPE1.NET but not PIPE12.NET.
TEST(MaskMatches, WildcardsOverNameAndExtension) {
  const struct {
    const char* file;
    const char* name;
    const char* ext;
    bool match;
  } cases[] = {
      {"PipeNetw.NET", "*", ".NET", true},
      {"a.NET", "*", ".NET", true},
      {"x.tar.NET", "*", ".NET", true},
      {"long name with blanks.NET", "*", ".NET", true},
      {"a.net", "*", ".NET", true},  // letters match whatever their case
      {"a.Net", "*", ".NET", true},
      {"a.NETX", "*", ".NET", false},
      {"a.NE", "*", ".NET", false},
      {"NET", "*", ".NET", false},
      {"a", "*", ".*", true},
      {"a.b", "*", ".*", true},
      {"a", "*", "", true},
      {"a.b", "*", "", false},
      {"PIPE1.NET", "PIPE?", ".NET", true},
      {"PIPE.NET", "PIPE?", ".NET", true},
      {"PIPE12.NET", "PIPE?", ".NET", false},
      {"PIPE12.NET", "PI*", ".N?T", true},
      {"pipe1.NET", "PIPE?", ".NET", true},
      {"pipe1.NET", "PIPO?", ".NET", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskMatches(c.file, c.name, c.ext), c.match) << c.file << " " << c.name << c.ext;
}

// Runs each test in a fresh directory of its own with a lower-case name, so
// its upper-cased form names no directory.
class HostDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kalvo-paths-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl, which
    // afterwards holds the real directory name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    old_ = fs::current_path();
    fs::current_path(tmpl);
    // Read back from the system rather than copied from tmpl: if the temporary directory is
    // reached through a symbolic link, the two texts differ, and the tests compare with the
    // working directory.
    dir_ = fs::current_path();
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would stand in a removed
    // directory and the next SetUp could not read its current path.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Relative names land in the test's current directory. The stream is a temporary, so the file is
  // written and closed before the next statement.
  static void Touch(const std::string& name, const std::string& text = "x") {
    std::ofstream(name, std::ios::binary) << text;
  }
  // Names start at index 1, so shown = 5 takes names[1] to names[5]. They are sorted because a
  // directory is read in no fixed order.
  static std::vector<std::string> Shown(const FileList& list) {
    std::vector<std::string> v(list.names.begin() + 1, list.names.begin() + 1 + list.shown);
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path dir_, old_;
  HostDos host_;
};

TEST_F(HostDirectoryTest, CurrentDirectoryIsTheWorkingDirectory) {
  // A directory such as /tmp/kalvo-paths-abc is expected as C:\tmp\kalvo-paths-abc\, with its
  // letters as stored and not upper-cased.
  std::string expected = "C:" + dir_.string() + "\\";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(CurrentDirectory(0, host_), expected);
  // The upper-cased path names no host directory, yet the listing works there.
  std::string upper = dir_.string();
  // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
  // plain char may hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_FALSE(fs::exists(upper));
}

// Three kinds of answer: 1 for a directory, 0 for another kind of entry, and a negated OS code
// when the lookup fails. A missing last part is "file not found", but a file used as a directory,
// "file.NET\x", is "path not found".
TEST_F(HostDirectoryTest, IsDirectoryOfHostPaths) {
  Touch("file.NET");
  fs::create_directory("sub");
  EXPECT_EQ(IsDirectory(".", host_), 1);
  EXPECT_EQ(IsDirectory("sub", host_), 1);
  EXPECT_EQ(IsDirectory("sub\\", host_), 1);
  EXPECT_EQ(IsDirectory("file.NET", host_), 0);
  EXPECT_EQ(IsDirectory("missing", host_), -kOsFileNotFound);
  EXPECT_EQ(IsDirectory("file.NET\\x", host_), -kOsPathNotFound);
  EXPECT_EQ(IsDirectory("b:\\", host_), -kOsInvalidDrive);
}

TEST_F(HostDirectoryTest, FindFileListsOrdinaryFilesEndingInNetInAnyCaseAsStored) {
  for (const char* name : {"a.NET", "Mixed Case.NET", "c.net", ".hidden.NET", "x.NETX", "y.tar.NET", "plain"})
    Touch(name);
  // These four entries match the mask by name, so their kind alone decides. The directory, the
  // named pipe and the dangling link are left out; link.NET leads to an ordinary file and is
  // listed.
  fs::create_directory("dir.NET");
  ASSERT_EQ(mkfifo("pipe.NET", 0600), 0);
  fs::create_symlink("a.NET", "link.NET");
  fs::create_symlink("nowhere", "dangling.NET");

  DirectorySearch search(host_);
  const std::string mask = ResolvePath("*.NET", "*", ".*", host_).fullPath;
  std::set<std::string> found;
  // A mask starts a search and an empty text continues it, until the code is no longer 0. The
  // pointer is taken anew from each call.
  for (const FindResult* r = &search.FindFile(mask, 0); r->code == 0; r = &search.FindFile("", 0)) {
    // insert reports false for a name already present, so an entry returned twice fails here.
    EXPECT_TRUE(found.insert(r->name).second) << r->name;
    EXPECT_EQ(r->attribute & kAttrDirectory, 0);
  }
  EXPECT_EQ(found, (std::set<std::string>{"a.NET", "Mixed Case.NET", "c.net", "y.tar.NET", "link.NET"}));
  // The results stay as they were once the search is over.
  const std::string last = search.last().name;
  EXPECT_EQ(search.FindFile("", 0).code, kOsNoMoreFiles);
  EXPECT_EQ(search.last().name, last);
  EXPECT_EQ(search.FindFile("", 0).code, kOsNoMoreFiles);

  // The directory bit admits directories.
  std::set<std::string> withDirs;
  // Passing a mask again restarts the finished search, this time with the directory bit.
  for (const FindResult* r = &search.FindFile(mask, kAttrDirectory); r->code == 0; r = &search.FindFile("", 0))
    withDirs.insert(r->name);
  EXPECT_TRUE(withDirs.count("dir.NET"));
}

TEST_F(HostDirectoryTest, FindFileFillsNameAndAttribute) {
  Touch("sized.NET", std::string(1234, 'x'));
  DirectorySearch search(host_);
  const FindResult& r = search.FindFile(ResolvePath("*.NET", "*", ".*", host_).fullPath, 0);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.name, "sized.NET");
  // The archive bit is masked out for the comparison, so other attribute bits may be set too.
  EXPECT_EQ(r.attribute & kAttrArchive, kAttrArchive);
}

TEST_F(HostDirectoryTest, FindFileCodesForMissingFilesAndPaths) {
  Touch("one.NET");
  DirectorySearch search(host_);
  const std::string here = CurrentDirectory(0, host_);
  // A wildcard that matches nothing gives "no more files", whereas a plain name that is missing
  // gives "file not found" on the next line.
  EXPECT_EQ(search.FindFile(here + "*.XYZ", 0).code, kOsNoMoreFiles);
  EXPECT_EQ(search.FindFile(here + "NOTHERE.NET", 0).code, kOsFileNotFound);
  EXPECT_EQ(search.FindFile(here + "NODIR\\*.NET", 0).code, kOsPathNotFound);
  EXPECT_EQ(search.FindFile("A:\\*.NET", 0).code, kOsPathNotFound);
  // The same search object must still find files after the four failures above.
  EXPECT_EQ(search.FindFile(here + "*.NET", 0).code, 0);
  EXPECT_EQ(search.last().name, "one.NET");
}

TEST_F(HostDirectoryTest, OtherDirectoriesAreFoundWhateverTheirCase) {
  fs::create_directories("Data/nets");
  Touch("Data/nets/deep.NET");
  DirectorySearch search(host_);
  // Relative to the working directory, and as a path from the root.
  const FindResult& rel = search.FindFile(ResolvePath("data\\NETS\\*.NET", "*", ".*", host_).fullPath, 0);
  // The result is checked before the next FindFile, since both references come from the same
  // search object.
  ASSERT_EQ(rel.code, 0);
  EXPECT_EQ(rel.name, "deep.NET");
  std::string absolute = "C:" + (dir_ / "Data" / "nets").string() + "\\*.NET";
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  // Going back to the old directory makes sure the second lookup succeeds by its path from the
  // root and not by way of the working directory.
  fs::current_path(old_);
  const FindResult& abs = search.FindFile(ResolvePath(absolute, "*", ".*", host_).fullPath, 0);
  ASSERT_EQ(abs.code, 0) << absolute;
  EXPECT_EQ(abs.name, "deep.NET");
}

TEST_F(HostDirectoryTest, ListFilesCountsAndNames) {
  const auto noKey = [] { return false; };
  FileList list;
  EXPECT_EQ(ListFiles("*.NET", list, host_, noKey), "");
  // No match is not an error: the message is empty and the count is 0.
  EXPECT_EQ(list.shown, 0);

  const std::vector<std::string> five = {"A.NET", "b.NET", "Net3.NET", "n4.NET", "PipeNetw.NET"};
  for (const std::string& n : five) Touch(n);
  Touch("other.txt");
  EXPECT_EQ(ListFiles("*.NET", list, host_, noKey), "");
  EXPECT_EQ(list.shown, 5);
  std::vector<std::string> sorted = five;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Shown(list), sorted);

  // Adds 25 files to the five, so 30 match and the limit is passed.
  for (int i = 6; i <= 30; ++i) Touch("net" + std::to_string(i) + ".NET");
  FileList full;
  EXPECT_EQ(ListFiles("*.NET", full, host_, noKey), "");
  EXPECT_EQ(full.shown, kMaxShownFiles);
  // 24 names were collected: the shown 23 and one more, all different.
  std::set<std::string> collected(full.names.begin() + 1, full.names.begin() + 25);
  EXPECT_EQ(collected.size(), 24u);
  EXPECT_FALSE(collected.count(""));
  // Collecting stops after the 24th name although six more files match, so the next place is still
  // empty.
  EXPECT_EQ(full.names[25], "");
}

TEST_F(HostDirectoryTest, WaitingKeyStopsTheCollectionAndIsLost) {
  for (int i = 1; i <= 10; ++i) Touch("f" + std::to_string(i) + ".NET");
  // The key arrives on the third poll and is taken by it.
  int polls = 0;
  std::vector<bool> keys = {false, false, true};
  // Hands out the scripted answers in order and reports no key once they run out, counting its
  // calls as it goes.
  auto poll = [&] {
    const bool k = polls < static_cast<int>(keys.size()) && keys[polls];
    ++polls;
    return k;
  };
  FileList list;
  ListFiles("*.NET", list, host_, poll);
  // Two polls without a key let two names in; the third poll ends the collection before a third
  // name is stored.
  EXPECT_EQ(list.shown, 2);
  EXPECT_EQ(polls, 3);
  // No key is polled once the collection ends by itself.
  FileList all;
  // Starting at 100 puts the counter past the script, so no key arrives. Ten files then take ten
  // polls, giving 110.
  polls = 100;
  ListFiles("*.NET", all, host_, poll);
  EXPECT_EQ(all.shown, 10);
  EXPECT_EQ(polls, 110);
}

TEST_F(HostDirectoryTest, FindHostFileTakesTheExactNameThenTheOneCaselessMatch) {
  fs::create_directory("sub");
  // DUP.NET and dup.net must exist side by side, which needs a file system that tells letter case
  // apart.
  for (const char* name : {"LOOP.NET", "lower.net", "DUP.NET", "dup.net", "sub/Deep.NET"}) Touch(name);
  fs::create_directory("Dir.NET");
  // An exact name wins even when a caseless twin exists, so "dup.net" is exact; "Dup.NET" fits
  // both files and is ambiguous. With no match or an ambiguous one, the path comes back as it was
  // given. A caseless match replaces the last part alone, so "./" and "sub/" stay.
  const struct {
    // Owned strings, because the last row is built from dir_ at run time and a pointer into that
    // temporary would dangle.
    std::string path;
    NameMatch match;
    std::string found;
  } cases[] = {
      {"LOOP.NET", NameMatch::kExact, "LOOP.NET"},
      {"loop.NET", NameMatch::kCaseless, "LOOP.NET"},
      {"lower.NET", NameMatch::kCaseless, "lower.net"},
      {"./LoWeR.nEt", NameMatch::kCaseless, "./lower.net"},
      {"DUP.NET", NameMatch::kExact, "DUP.NET"},
      {"dup.net", NameMatch::kExact, "dup.net"},
      {"Dup.NET", NameMatch::kAmbiguous, "Dup.NET"},
      {"dup.NET", NameMatch::kAmbiguous, "dup.NET"},
      {"nothere.NET", NameMatch::kNone, "nothere.NET"},
      {"sub/deep.NET", NameMatch::kCaseless, "sub/Deep.NET"},
      {"SUB/deep.NET", NameMatch::kNone, "SUB/deep.NET"},  // directories as they stand
      {"dir.NET", NameMatch::kCaseless, "Dir.NET"},        // any kind of entry
      {"LOOP.NET/x.NET", NameMatch::kNone, "LOOP.NET/x.NET"},
      {(dir_ / "loop.NET").string(), NameMatch::kCaseless, (dir_ / "LOOP.NET").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FoundFile f = FindHostFile(c.path);
    EXPECT_EQ(f.match, c.match);
    EXPECT_EQ(f.hostPath, c.found);
  }
  // A typed name gets the extension first; a name for another drive is none.
  const std::optional<FoundFile> typed = FindDataFile("loop");
  // "loop" becomes loop.NET and then matches LOOP.NET without regard to case. The check comes
  // first because reading an empty optional is undefined.
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->hostPath, "LOOP.NET");
  EXPECT_FALSE(FindDataFile("a:loop"));
}

TEST_F(HostDirectoryTest, ListFilesMessagesLeaveTheCountAlone) {
  FileList list;
  // A count that the empty directory could not produce, so any write to it by the failing calls
  // would show.
  list.shown = 7;
  EXPECT_EQ(ListFiles("e:*.NET", list, host_, [] { return false; }), "Invalid drive specification");
  EXPECT_EQ(list.shown, 7);
  // The path climbs more levels than the temporary directory is expected to have, and so passes
  // the root.
  EXPECT_EQ(ListFiles("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\*.NET", list, host_, [] { return false; }),
            "Invalid path specification");
  EXPECT_EQ(list.shown, 7);
}

}  // namespace
}  // namespace kalvo
