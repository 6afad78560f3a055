/*
 * Turns drive-letter path text into host paths and searches host directories by mask. A listing
 * runs from ListFiles through ResolvePath, which completes the mask, to DirectorySearch::FindFile,
 * which has the DosHost open the directory and pulls entries from its DirReader until one passes
 * the attribute and mask tests. The reader and mask stay in the DirectorySearch between calls, so
 * a call with a path must precede those with an empty one. Typed data file names take another way,
 * through HostPathFor and FindHostFile, which keep the case as typed.
 */
#include "host/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "core/text.h"

namespace kalvo {

namespace {

std::uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  std::uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
  else if (S_ISREG(st.st_mode)) a |= kAttrArchive;
  else a |= kAttrSystem;  // devices, pipes, sockets: never ordinary files
  // The host has no hidden bit, so a leading dot stands in for it, on directories as well as
  // files.
  if (!name.empty() && name.front() == '.') a |= kAttrHidden;
  // Read-only means that no write bit is set for owner, group or others; whether this process may
  // write is not asked. Mode 0444 sets it, 0644 does not.
  if ((st.st_mode & 0222) == 0) a |= kAttrReadOnly;
  return a;
}

// Owns the DIR handle and closes it on destruction; copying is disabled because two owners would
// close it twice.
class HostDirReader final : public DirReader {
 public:
  explicit HostDirReader(DIR* dir) : dir_(dir) {}
  ~HostDirReader() override { closedir(dir_); }
  HostDirReader(const HostDirReader&) = delete;
  HostDirReader& operator=(const HostDirReader&) = delete;

  std::optional<DirEntry> Next() override {
    // A null from readdir ends the listing, whether the directory is exhausted or the read failed.
    while (dirent* d = readdir(dir_)) {
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      DirEntry e;
      e.name = name;
      struct stat st{};
      // The lookup is relative to the open directory, so the reader needs no path of its own. Flag
      // 0 follows links: a link to a directory is reported as a directory.
      if (fstatat(dirfd(dir_), d->d_name, &st, 0) != 0) {
        // A dangling link or an entry gone since: listed as a system entry.
        e.attribute = kAttrSystem;
        return e;
      }
      e.attribute = AttributesOf(name, st);
      return e;
    }
    return std::nullopt;
  }

 private:
  DIR* dir_;
};

// Finds, inside the host directory base, a subdirectory whose upper-cased
// name is component; of several, the first in byte order.
std::optional<std::string> FindSubdirectory(const std::string& base, const std::string& component) {
  if (component == ".") return base;
  if (component == "..") return base + "/..";
  DIR* dir = opendir(base.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> hits;
  while (dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // component must already be upper-cased, since only the host's name is converted here.
    if (UpperText(name) != component) continue;
    struct stat st{};
    if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) hits.push_back(name);
  }
  closedir(dir);
  if (hits.empty()) return std::nullopt;
  // readdir order is up to the file system; sorting makes the choice repeatable. With "Data" and
  // "data" both present, "Data" is taken, as capitals come first in byte order.
  std::sort(hits.begin(), hits.end());
  // The root is dropped as a prefix so that the result is "/home" and not "//home".
  return (base == "/" ? "" : base) + "/" + hits.front();
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// '*' matches the rest, '?' any one character (or none at the end).
bool PatternMatches(std::string_view text, std::string_view pat) {
  std::size_t t = 0;
  for (char p : pat) {
    if (p == '*') return true;
    if (p == '?') {
      if (t < text.size()) ++t;
      continue;
    }
    if (t >= text.size() || Upper(text[t]) != Upper(p)) return false;
    ++t;
  }
  // Without a '*' the pattern must use up the whole text: "AB" does not match "ABC".
  return t == text.size();
}

}  // namespace

std::optional<std::string> HostPathFor(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string s(path);
  if (s.size() >= 2 && s[1] == ':') {
    if (Upper(s[0]) != 'C') return std::nullopt;
    s.erase(0, 2);
  }
  std::replace(s.begin(), s.end(), '\\', '/');
  // "C:" alone leaves nothing after the drive is dropped; "." names the working directory, where
  // an empty name would fail in the host calls.
  if (s.empty()) s = ".";
  return s;
}

std::optional<std::string> HostDos::DriveDirectory(int drive) const {
  if (drive != 3) return std::nullopt;
  std::vector<char> buf(PATH_MAX + 1);
  if (!getcwd(buf.data(), buf.size())) return std::nullopt;
  std::string dir = buf.data();
  while (!dir.empty() && dir.front() == '/') dir.erase(0, 1);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // The outer slashes are gone by now, so "/home/ann" comes out as "home\ann" and the root as "".
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return dir;
}

int HostDos::PathAttributes(std::string_view path) const {
  // Tested ahead of HostPathFor, which returns nullopt for a NUL and for a foreign drive alike;
  // after this line a nullopt can only mean the drive.
  if (path.find('\0') != std::string_view::npos) return -kOsPathNotFound;
  const std::optional<std::string> host = HostPathFor(path);
  if (!host) return -kOsInvalidDrive;
  struct stat st{};
  // stat follows links, so a link counts as what it points to. Anything that exists and is no
  // directory gives 0, devices included.
  if (stat(host->c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
  switch (errno) {
    case ENOENT: return -kOsFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return -kOsPathNotFound;
    default: return -kOsAccessDenied;
  }
}

std::unique_ptr<DirReader> HostDos::OpenDirectory(std::string_view directory, int& code) const {
  code = 0;
  const PathParts parts = SplitPath(directory);
  if (parts.drive != "C:" && !parts.drive.empty()) {
    code = kOsPathNotFound;
    return nullptr;
  }
  // The working directory is searched as itself; only a directory outside
  // it is found by matching the upper-cased components case-insensitively.
  std::string dir = UpperText(directory.substr(parts.drive.size()));
  const std::optional<std::string> cwd = DriveDirectory(3);
  // The closing backslash makes the prefix test stop at a whole component: "\HOME\ANN\" does not
  // match "\HOME\ANNA\". At the root the text is just "\"; an unreadable working directory gives
  // "", which the test below skips.
  const std::string cwdText = cwd ? "\\" + UpperText(*cwd) + (cwd->empty() ? "" : "\\") : "";
  std::string host;
  std::string rest;
  if (!cwdText.empty() && dir.starts_with(cwdText)) {
    // Starting from "." avoids looking up the upper-cased parents again, which could pick a
    // sibling differing in case or fail in a parent that cannot be listed. In /home/ann,
    // "\HOME\ANN\DATA\" leaves "DATA\" to find.
    host = ".";
    rest = dir.substr(cwdText.size());
  } else if (dir.starts_with("\\")) {
    host = "/";
    rest = dir.substr(1);
  } else {
    host = ".";
    rest = dir;
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string component = rest.substr(start, end - start);
    start = end + 1;
    // Doubled and trailing backslashes yield empty components, which name no step.
    if (component.empty()) continue;
    const std::optional<std::string> next = FindSubdirectory(host, component);
    if (!next) {
      code = kOsPathNotFound;
      return nullptr;
    }
    host = *next;
  }
  DIR* d = opendir(host.c_str());
  if (!d) {
    code = kOsPathNotFound;
    return nullptr;
  }
  return std::make_unique<HostDirReader>(d);
}

PathParts SplitPath(std::string_view path) {
  const std::string p = UpperText(Trim(path));
  PathParts parts;
  // Without this case the last dot would be taken as the start of an extension.
  if (p == "." || p == "..") {
    parts.directory = p;
    return parts;
  }
  const std::size_t colon = p.find(':');
  const std::size_t driveEnd = colon == std::string::npos ? 0 : colon + 1;
  parts.drive = p.substr(0, driveEnd);
  const std::size_t slash = p.rfind('\\');
  // For "C:\DATA\PUMP.NET" driveEnd is 2 and the last backslash is at 7, so dirEnd is 8 and the
  // directory is "\DATA\". With no backslash after the drive, dirEnd equals driveEnd and the
  // directory is empty.
  const std::size_t dirEnd = (slash == std::string::npos || slash < driveEnd) ? driveEnd : slash + 1;
  parts.directory = p.substr(driveEnd, dirEnd - driveEnd);
  const std::size_t dot = p.rfind('.');
  // A dot before dirEnd belongs to a directory name: "\A.B\C" has the name "C" and no extension.
  const std::size_t extStart = (dot == std::string::npos || dot < dirEnd) ? p.size() : dot;
  parts.extension = p.substr(extStart, 4);
  parts.name = p.substr(dirEnd, std::min<std::size_t>(extStart - dirEnd, 8));
  return parts;
}

Int16 DriveNumber(std::string_view drive, const DosHost& host) {
  const std::string s = UpperText(Trim(drive));
  if (s.empty()) return static_cast<Int16>(host.CurrentDrive());
  if (s.size() != 2 || s[1] != ':') return -1;
  // 'A' is 65, so "C:" gives 3. Characters below 'A' give zero or less and fail the range test.
  const int n = static_cast<unsigned char>(s[0]) - 64;
  if (n < 1 || n > host.NumDrives()) return -1;
  return static_cast<Int16>(n);
}

std::string CurrentDirectory(int drive, const DosHost& host) {
  if (drive == 0) drive = host.CurrentDrive();
  if (drive < 1 || drive > host.NumDrives() || drive > 26) return "";
  const std::optional<std::string> dir = host.DriveDirectory(drive);
  if (!dir) return "";
  std::string out(1, static_cast<char>('A' + drive - 1));
  out += ":\\";
  if (!dir->empty()) out += *dir + "\\";
  return out;
}

Int16 IsDirectory(std::string_view path, const DosHost& host) {
  return static_cast<Int16>(host.PathAttributes(path));
}

ResolvedPath ResolvePath(std::string_view path, std::string_view defaultName, std::string_view defaultExt,
                         const DosHost& host) {
  ResolvedPath result;
  std::string p;
  for (char c : path)
    if (c != ' ') p += c;
  // A directory typed without its closing backslash would be split as a file name; with it, "DATA"
  // becomes the directory "DATA\" and the default name applies.
  if (!p.ends_with('\\') && IsDirectory(p, host) == 1) p += '\\';
  PathParts parts = SplitPath(p);
  const Int16 drive = DriveNumber(parts.drive, host);
  if (drive == -1) {
    result.status = kPathInvalidDrive;
    return result;
  }
  const PathParts current = SplitPath(CurrentDirectory(drive, host));
  if (parts.drive.empty()) parts.drive = current.drive;
  // Relative directories are joined to the current one, which ends in a backslash: "\HOME\" and
  // "DATA\" give "\HOME\DATA\".
  if (!parts.directory.starts_with('\\')) parts.directory = current.directory + parts.directory;
  if (parts.name.empty()) parts.name = std::string(defaultName);
  if (parts.extension.empty()) parts.extension = std::string(defaultExt);

  std::string& dir = parts.directory;
  // The "." steps must go first, or the loop below would take a "." for the directory name that
  // ".." cancels.
  for (std::size_t k; (k = dir.find("\\.\\")) != std::string::npos;) dir.erase(k, 2);
  for (std::size_t k; (k = dir.find("\\..\\")) != std::string::npos;) {
    // Remove the directory name before it; none means climbing above the root.
    if (k == 0) {
      result.status = kPathInvalidPath;
      return result;
    }
    const std::size_t prev = dir.rfind('\\', k - 1);
    const std::size_t nameStart = prev == std::string::npos ? 0 : prev + 1;
    if (nameStart == k) {
      result.status = kPathInvalidPath;
      return result;
    }
    // The erased span is the name, its backslash and "..\". In "\A\..\B\" k is 2 and nameStart 1,
    // so five characters go and "\B\" remains.
    dir.erase(nameStart, k + 4 - nameStart);
  }
  result.fullPath = UpperText(parts.drive + parts.directory + parts.name + parts.extension);
  return result;
}

FoundFile FindHostFile(const std::string& hostPath) {
  FoundFile found{NameMatch::kNone, hostPath};
  struct stat st{};
  if (lstat(hostPath.c_str(), &st) == 0) {
    found.match = NameMatch::kExact;
    return found;
  }
  const std::size_t slash = hostPath.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
  const std::string name = hostPath.substr(prefix.size());
  // These have no entry to compare with; a path ending in "/" gives the empty name.
  if (name.empty() || name == "." || name == "..") return found;
  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (!dir) return found;
  const std::string wanted = UpperText(name);
  int hits = 0;
  std::string hit;
  while (dirent* d = readdir(dir)) {
    if (UpperText(d->d_name) != wanted) continue;
    if (++hits == 1) hit = d->d_name;
  }
  closedir(dir);
  if (hits == 1) {
    found.match = NameMatch::kCaseless;
    found.hostPath = prefix + hit;
  } else if (hits > 1) {
    // hostPath stays as given here, since no one entry can be preferred.
    found.match = NameMatch::kAmbiguous;
  }
  return found;
}

std::optional<FoundFile> FindDataFile(std::string_view typed) {
  const std::optional<std::string> host = HostPathFor(std::string(typed) + ".NET");
  if (!host) return std::nullopt;
  return FindHostFile(*host);
}

bool MaskMatches(std::string_view fileName, std::string_view maskName, std::string_view maskExt) {
  const std::size_t dot = fileName.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
  if (!PatternMatches(stem, maskName)) return false;
  // A mask without an extension admits only names without a dot, while ".*" admits both kinds,
  // since '*' also matches an empty extension.
  if (maskExt.empty()) return ext.empty();
  if (maskExt.front() != '.') return false;
  return PatternMatches(ext.empty() ? ext : ext.substr(1), maskExt.substr(1));
}

const FindResult& DirectorySearch::FindFile(std::string_view path, int attributes) {
  int failCode = kOsNoMoreFiles;
  if (!path.empty()) {
    dir_.reset();
    const PathParts parts = SplitPath(path);
    maskName_ = parts.name;
    maskExt_ = parts.extension;
    attributes_ = attributes;
    int code = 0;
    dir_ = host_.OpenDirectory(parts.drive + parts.directory, code);
    if (!dir_) {
      last_.code = code != 0 ? code : kOsPathNotFound;
      return last_;
    }
    // A plain name that is absent reports 2 and a wildcard mask without matches 18. A continued
    // search keeps 18 even for a plain name, as its first match was already delivered.
    if (!HasWildcard(maskName_) && !HasWildcard(maskExt_)) failCode = kOsFileNotFound;
  } else if (!dir_) {
    last_.code = kOsNoMoreFiles;
    return last_;
  }
  const std::uint8_t admitted = static_cast<std::uint8_t>(attributes_);
  while (std::optional<DirEntry> e = dir_->Next()) {
    const std::uint8_t special = e->attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // An entry is skipped if it has a special bit the caller did not admit. With attributes 0 a
    // hidden entry (0x02) is passed over; read-only and archive bits never exclude one.
    if ((special & ~admitted) != 0) continue;
    if (!MaskMatches(e->name, maskName_, maskExt_)) continue;
    last_.name = e->name;
    last_.attribute = e->attribute;
    last_.code = 0;
    return last_;
  }
  // Closing the reader at the end makes further calls with an empty path return 18 until a new
  // search starts.
  dir_.reset();
  last_.code = failCode;
  return last_;
}

std::string ListFiles(std::string_view mask, FileList& list, const DosHost& host,
                      const std::function<bool()>& keyPressed) {
  const ResolvedPath resolved = ResolvePath(mask, "*", ".*", host);
  if (resolved.status == kPathInvalidDrive) return kInvalidDriveText;
  if (resolved.status == kPathInvalidPath) return kInvalidPathText;
  DirectorySearch search(host);
  // r points at the result held inside search, which each later FindFile call overwrites, so a
  // name must be copied into the list before the next step.
  const FindResult* r = &search.FindFile(resolved.fullPath, 0);
  list.names[1] = r->name;
  if (r->code == kOsFileNotFound) return kInvalidPathText;
  list.shown = 0;
  // The key is polled only while the collection would go on, so a key is
  // taken only when it is what stops it.
  while (r->code == 0 && list.shown < kMaxShownFiles && !keyPressed()) {
    ++list.shown;
    r = &search.FindFile("", 0);
    // The name is stored one place ahead and counted on the next round. The highest index is 24,
    // reached when shown is 23, within the 29 elements. When the search has ended, this place
    // repeats the last name and is not counted.
    list.names[list.shown + 1] = r->name;
  }
  return "";
}

}  // namespace kalvo
