// Path text in the program's drive-letter form ("C:\DIR\NAME.EXT") and the
// directory listing of data files behind the file name screens.
//
// On this host there is one logical drive, shown as C:, whose current
// directory is the process's working directory; drives A: and B: exist in
// the numbering but cannot be read. The path text is upper-cased for the
// program's own logic only: host file names are case-sensitive, so a real
// directory is never opened under its upper-cased name. Names are matched
// to the host's entries without regard to the case of their letters, as the
// program's users expect: masks match whatever the case, and FindHostFile
// finds the one file a typed name stands for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/network.h"

namespace kalvo {

// Error codes of the directory services: what a failed directory test, file
// search or directory open reports in place of a result.
constexpr int kOsFileNotFound = 2;
constexpr int kOsPathNotFound = 3;
constexpr int kOsAccessDenied = 5;
constexpr int kOsInvalidDrive = 15;
constexpr int kOsNoMoreFiles = 18;

// Attribute bits of a directory entry.
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

// One entry of a directory as the host stores it.
struct DirEntry {
  std::string name;  // as stored, case kept
  std::uint8_t attribute = 0;
};

// An open directory being read entry by entry.
class DirReader {
 public:
  virtual ~DirReader() = default;
  virtual std::optional<DirEntry> Next() = 0;
};

// The operating system services the path functions use, by role.
class DosHost {
 public:
  virtual ~DosHost() = default;
  virtual int CurrentDrive() const = 0;  // 1 for A
  virtual int NumDrives() const = 0;
  // The current directory of a drive without the drive and without leading
  // and trailing "\" ("" at the root); nullopt when the drive cannot be read.
  virtual std::optional<std::string> DriveDirectory(int drive) const = 0;
  // 1 directory, 0 existing file, minus an error code otherwise.
  virtual int PathAttributes(std::string_view path) const = 0;
  // Opens a directory named by upper-cased full path text ("C:\A\B\") for a
  // search; on failure sets code and returns null.
  virtual std::unique_ptr<DirReader> OpenDirectory(std::string_view directory, int& code) const = 0;
};

// The real host: one drive C: (number 3) whose current directory is the
// working directory.
class HostDos final : public DosHost {
 public:
  int CurrentDrive() const override { return 3; }
  int NumDrives() const override { return 3; }
  std::optional<std::string> DriveDirectory(int drive) const override;
  int PathAttributes(std::string_view path) const override;
  std::unique_ptr<DirReader> OpenDirectory(std::string_view directory, int& code) const override;
};

// The host file name for path text typed by the user: backslashes become
// slashes, a leading "C:" is dropped (a relative rest stays relative to the
// working directory). nullopt for another drive or a NUL character.
std::optional<std::string> HostPathFor(std::string_view path);

struct PathParts {
  std::string drive, directory, name, extension;
};

// Upper-cased, trimmed; drive up to the first ":", directory up to the last
// "\", extension from the last "." after it (at most 4 characters), name in
// between (at most 8). "." and ".." are directories.
PathParts SplitPath(std::string_view path);

// 1 for A, 2 for B, ...; the current drive for an empty text; -1 otherwise.
Int16 DriveNumber(std::string_view drive, const DosHost& host);

// "C:\" + the drive's current directory + "\" (only "C:\" at the root);
// drive 0 is the current drive; "" when the drive cannot be read.
std::string CurrentDirectory(int drive, const DosHost& host);

// 1 directory, 0 existing file, minus the error code otherwise.
Int16 IsDirectory(std::string_view path, const DosHost& host);

enum PathStatus : Int16 { kPathValid = 0, kPathInvalidDrive = 1, kPathInvalidPath = 2 };

struct ResolvedPath {
  std::string fullPath;
  PathStatus status = kPathValid;
};

// Completes a path against the current drive and directory.
ResolvedPath ResolvePath(std::string_view path, std::string_view defaultName,
                         std::string_view defaultExt, const DosHost& host);

// What one step of a directory search delivers.
struct FindResult {
  std::string name;
  std::uint8_t attribute = 0;
  int code = 0;  // 0 found; 18 no more files, 2 file not found, 3 path not found
};

// The state of one directory search: the open directory, the mask and the
// last results, which a failed step leaves as they were.
class DirectorySearch {
 public:
  explicit DirectorySearch(const DosHost& host) : host_(host) {}
  // A non-empty path (full path text, for example from ResolvePath) starts a
  // new search; an empty one continues the last. attributes 0 finds ordinary
  // files only; the hidden, system and directory bits admit those entries.
  const FindResult& FindFile(std::string_view path, int attributes);
  const FindResult& last() const { return last_; }

 private:
  const DosHost& host_;
  std::unique_ptr<DirReader> dir_;
  std::string maskName_, maskExt_;
  int attributes_ = 0;
  FindResult last_;
};

// Whether a host name matches a mask of the split form: '*' matches the rest
// of the name (or extension), '?' any one character; other characters match
// when they are equal after upper-casing the letters a..z.
bool MaskMatches(std::string_view fileName, std::string_view maskName, std::string_view maskExt);

// How a file name was found among the entries of its directory.
enum class NameMatch {
  kExact,      // an entry of exactly that name exists
  kCaseless,   // none exactly, but one entry whose name differs only in case
  kNone,       // no entry of that name in any case (or the directory cannot be read)
  kAmbiguous,  // none exactly, two or more that differ only in case
};

struct FoundFile {
  NameMatch match = NameMatch::kNone;
  // The entry's host path for kExact and kCaseless (its directory part as
  // given, its last component as stored); the given path otherwise.
  std::string hostPath;
};

// Finds the entry that the host path hostPath stands for: the name itself if
// an entry of that name exists (of any kind, even a directory or a dangling
// link); otherwise the single entry of the directory whose name equals the
// last component when the letters a..z are compared without regard to case.
// The directories of the path are taken as they stand.
FoundFile FindHostFile(const std::string& hostPath);

// The data file for a name typed on a file name screen or a command line:
// HostPathFor(typed + ".NET") looked up with FindHostFile. nullopt when the
// text is no host file name (another drive, a NUL character).
std::optional<FoundFile> FindDataFile(std::string_view typed);

// The list of files behind the " Available Data Files " window.
struct FileList {
  std::array<std::string, 29> names{};  // entries from index 1
  Int16 shown = 0;                      // entries 1..shown are shown (at most 23)
};
constexpr int kMaxShownFiles = 23;

// The two messages of the listing, exactly as the screen shows them.
inline constexpr const char* kInvalidDriveText = "Invalid drive specification";
inline constexpr const char* kInvalidPathText = "Invalid path specification";

// Fills the list with the names matching mask in the order the search
// returns them. keyPressed tells whether a key was waiting (and takes it); a
// key stops the collection. Returns "" or the message to print at the cursor
// (kInvalidDriveText or kInvalidPathText); the shown count is then left as it
// was.
std::string ListFiles(std::string_view mask, FileList& list, const DosHost& host,
                      const std::function<bool()>& keyPressed);

}  // namespace kalvo
