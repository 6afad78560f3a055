#include "host/safe_write.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/cp437.h"
#include "core/errors.h"
#include "core/interrupt.h"
#include "core/places.h"
#include "host/host_errors.h"

namespace kalvo {

namespace {

constexpr int kPlaceTargetIsDirectory = place::kModel + 150;
constexpr int kPlaceTargetNotWritable = place::kModel + 151;
constexpr int kPlaceCreate = place::kModel + 152;
constexpr int kPlaceWrite = place::kModel + 153;
constexpr int kPlaceSync = place::kModel + 154;
constexpr int kPlaceClose = place::kModel + 155;
constexpr int kPlaceRename = place::kModel + 156;
constexpr int kPlaceOpenRead = place::kModel + 160;
constexpr int kPlaceNotRegular = place::kModel + 161;
constexpr int kPlaceRead = place::kModel + 162;
constexpr int kPlaceLookup = place::kModel + 163;
constexpr int kPlaceProtectedLink = place::kModel + 164;
constexpr int kPlaceDanglingLink = place::kModel + 165;
constexpr int kPlaceLinkLoop = place::kModel + 166;
constexpr int kPlaceAttributes = place::kModel + 167;
constexpr int kPlaceHardLinked = place::kModel + 169;
constexpr int kPlaceOwnerNotKept = place::kModel + 170;
constexpr int kPlaceProtectedPipe = place::kModel + 171;
constexpr int kPlaceTargetNotRegular = place::kModel + 168;

// The number of links a lookup follows before it calls the path a loop, as
// the kernel counts them.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(int err, int where, const char* why = kFileErrorText) {
  throw RunTimeError(static_cast<std::int16_t>(FileErrorNumber(err)), where, why);
}

// The temporary file of the write under way, for the handler that removes
// it when a signal ends the program (see RemoveTempFileOnSignals).
char gLiveTemp[PATH_MAX + 1];
volatile std::sig_atomic_t gHaveLiveTemp = 0;
volatile std::sig_atomic_t gTempHandlersInstalled = 0;
volatile std::sig_atomic_t gTempHandlersWanted = 0;

// The handlers RemoveTempFileOnSignals asks for, put in place before the
// first temporary file is made: a command that writes no file spends none
// of its start on them (two system calls for each of some 45 signals).
void InstallTempHandlers();

// A step that must not be cut in two (a temporary file made and recorded,
// a rename) holds off the ending signals; one that arrives meanwhile is
// handled when the step is done.
using SignalsHeld = EndingSignalsHeld;

extern "C" void OnEndSignalRemoveTemp(int sig) {
  RemoveLiveTempFile();
  RecordSignal(sig);
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Removes the temporary file when a write gives up before the rename.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !kept_) {
      const SignalsHeld held;
      unlink(path_.c_str());
      gHaveLiveTemp = 0;
    }
  }

  // Creates the file from the path template; false with errno set on failure.
  bool Create() {
    InstallTempHandlers();
    const SignalsHeld held;
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    created_ = fd_ >= 0;
    if (created_ && path_.size() < sizeof gLiveTemp) {
      std::memcpy(gLiveTemp, path_.c_str(), path_.size() + 1);
      gHaveLiveTemp = 1;
    }
    return created_;
  }
  int& fd() { return fd_; }
  const std::string& path() const { return path_; }
  // After the rename: the name is the target's now.
  void Keep() {
    kept_ = true;
    gHaveLiveTemp = 0;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Whether a file in dir is one another user may have planted there: the
// folder is sticky and everyone may write it (such as /tmp), and the file
// belongs neither to this user nor to the folder's owner.
bool PlantedInSharedFolder(const std::string& dir, const struct stat& file) {
  struct stat d{};
  if (stat(dir.empty() ? "." : dir.c_str(), &d) != 0) Fail(errno, kPlaceLookup);
  const bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
  return shared && file.st_uid != geteuid() && file.st_uid != d.st_uid;
}

// What the kernel's protection against planted links refuses: following a
// planted link.
void CheckLinkMayBeFollowed(const std::string& dir, const struct stat& link) {
  if (PlantedInSharedFolder(dir, link)) {
    Fail(EACCES, kPlaceProtectedLink, "a link in a shared folder that belongs to another user");
  }
}

// What the kernel's protection of shared folders refuses for a FIFO: a
// planted one, which no one may ever read, so that the write would wait on
// it for good. path names the pipe, through links or not.
void CheckPipeMayBeOpened(const std::string& path, const struct stat& pipe) {
  if (!S_ISFIFO(pipe.st_mode)) return;
  std::vector<char> real(PATH_MAX + 1);
  if (realpath(path.c_str(), real.data()) == nullptr) Fail(errno, kPlaceLookup);
  const std::string full = real.data();
  const std::size_t slash = full.rfind('/');
  const std::string dir = slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash);
  if (PlantedInSharedFolder(dir, pipe)) {
    Fail(EACCES, kPlaceProtectedPipe, "a pipe in a shared folder that belongs to another user");
  }
}

}  // namespace

OutputTarget ResolveOutputPath(const std::string& hostPath) {
  struct Part {
    std::string name;
    bool namedByLink = false;  // the last name of a link's target: the file the link names
  };
  std::deque<Part> rest;
  for (std::string& c : Components(hostPath)) rest.push_back({std::move(c)});
  std::string done = !hostPath.empty() && hostPath.front() == '/' ? "/" : "";
  int links = 0;
  OutputTarget target;
  while (!rest.empty()) {
    const Part part = rest.front();
    rest.pop_front();
    if (part.name == ".") continue;
    const std::string next = Join(done, part.name);
    struct stat st{};
    if (lstat(next.c_str(), &st) != 0) {
      const int err = errno;
      if (err == ENOENT && rest.empty()) {
        if (part.namedByLink) Fail(ENOENT, kPlaceDanglingLink, "a link to a file that does not exist");
        if (hostPath.ends_with('/')) Fail(EISDIR, kPlaceLookup);  // "name/" is a folder that does not exist
        target.path = next;
        return target;
      }
      Fail(err, kPlaceLookup);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) Fail(ELOOP, kPlaceLinkLoop, "a loop of links");
      CheckLinkMayBeFollowed(done, st);
      struct stat linked{};
      if (rest.empty() && stat(next.c_str(), &linked) == 0 && !S_ISREG(linked.st_mode) && !S_ISDIR(linked.st_mode)) {
        // A device or a pipe (/dev/stdout): written where it is, never
        // replaced, so the link is its name.
        CheckPipeMayBeOpened(next, linked);
        target.path = next;
        target.exists = true;
        target.st = linked;
        return target;
      }
      std::vector<char> buf(PATH_MAX + 1);
      const ssize_t n = readlink(next.c_str(), buf.data(), buf.size() - 1);
      if (n < 0) Fail(errno, kPlaceLookup);
      const std::string to(buf.data(), static_cast<std::size_t>(n));
      std::deque<std::string> spliced = Components(to);
      const bool last = rest.empty();
      for (auto it = spliced.rbegin(); it != spliced.rend(); ++it) {
        rest.push_front({*it, last && it == spliced.rbegin()});
      }
      if (last && spliced.empty()) rest.push_front({".", false});
      if (!to.empty() && to.front() == '/') done = "/";
      continue;
    }
    if (!rest.empty() && !S_ISDIR(st.st_mode)) Fail(ENOTDIR, kPlaceLookup);
    done = next;
    if (rest.empty()) {
      CheckPipeMayBeOpened(done, st);
      target.path = done;
      target.exists = true;
      target.st = st;
      return target;
    }
  }
  // The path names a directory ("", ".", "dir/").
  target.path = done.empty() ? "." : done;
  if (stat(target.path.c_str(), &target.st) != 0) Fail(errno, kPlaceLookup);
  target.exists = true;
  return target;
}

namespace {

// Writes all of bytes to fd, giving way to a recorded signal between chunks.
void WriteAll(int fd, std::string_view bytes, int where, const std::function<int(WriteStep)>& injected) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ThrowIfInterrupted();
    if (int err = injected(WriteStep::kWrite)) Fail(err, where);
    const std::size_t n = std::min(kWriteChunk, bytes.size() - done);
    const ssize_t w = write(fd, bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno, where);
    }
    if (w == 0) Fail(ENOSPC, where);
    done += static_cast<std::size_t>(w);
  }
}

// The extended attributes of the file being replaced, the POSIX ACL
// (system.posix_acl_access) among them, copied onto its replacement as
// `cp --preserve=all` copies them. After the mode: setting an ACL sets the
// group bits from its mask. An ACL that cannot be copied fails the write,
// since the new file would otherwise grant its group what the mask denied;
// other attributes are copied where the file system and this user allow.
// A file without an ACL gives its replacement none, also where the folder's
// default ACL gave the temporary file one.
void CopyExtendedAttributes(const std::string& from, int to, mode_t mode) {
  ssize_t size = llistxattr(from.c_str(), nullptr, 0);
  if (size < 0) {
    if (errno == ENOTSUP) return;  // a file system without attributes
    Fail(errno, kPlaceAttributes);
  }
  std::string names(static_cast<std::size_t>(size), '\0');
  size = llistxattr(from.c_str(), names.data(), names.size());
  if (size < 0) Fail(errno, kPlaceAttributes);
  names.resize(static_cast<std::size_t>(size));
  std::string value;
  bool hadAcl = false;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    const bool acl = std::strncmp(name, "system.posix_acl_", 17) == 0;
    hadAcl = hadAcl || acl;
    ssize_t n = lgetxattr(from.c_str(), name, nullptr, 0);
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      n = lgetxattr(from.c_str(), name, value.data(), value.size());
    }
    if (n >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) == 0) continue;
    if (acl) Fail(errno, kPlaceAttributes, "its access control list cannot be copied to the new file");
  }
  if (!hadAcl && fremovexattr(to, "system.posix_acl_access") == 0) fchmod(to, mode);
}

}  // namespace

void SafeWriteFile(const std::string& hostPath, std::string_view bytes, const WriteFaultHook& fault) {
  SafeWriteFile(hostPath, [bytes](const ByteSink& sink) { sink(bytes); }, fault);
}

void SafeWriteFile(const std::string& hostPath, const ByteProducer& produce, const WriteFaultHook& fault) {
  auto injected = [&](WriteStep step) { return fault ? fault(step) : 0; };
  const OutputTarget target = ResolveOutputPath(hostPath);
  const std::string dir = DirectoryOf(target.path);

  // An existing file keeps its owner, group, permissions and extended
  // attributes, less the set-user-ID and set-group-ID bits; one we may not
  // write is refused as a plain open for writing would refuse it. It is
  // only ever replaced whole by a rename, never written in place, so that
  // no full disk, second writer or file swapped meanwhile can leave it cut.
  mode_t mode = 0;
  if (target.exists) {
    if (S_ISDIR(target.st.st_mode)) Fail(EISDIR, kPlaceTargetIsDirectory, "a folder, not a file");
    if (!S_ISREG(target.st.st_mode)) Fail(ENXIO, kPlaceTargetNotRegular);
    if (access(target.path.c_str(), W_OK) != 0) Fail(errno, kPlaceTargetNotWritable);
    mode = target.st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    // A rename gives only this name the new contents, and a write in place
    // can be cut half way: a file under several names is refused.
    if (target.st.st_nlink > 1) {
      Fail(EACCES, kPlaceHardLinked,
           "a file with other hard links, which a replacement would leave with the old contents; "
           "write to another name or remove the other links");
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  TempFile temp((dir == "/" ? std::string("/") : dir + "/") + ".kalvo-save-XXXXXX");
  if (int err = injected(WriteStep::kCreate)) Fail(err, kPlaceCreate);
  if (!temp.Create()) {
    // The file itself may be writable: what is refused is the new file
    // beside it that replaces it.
    const int err = errno;
    if (target.exists && (err == EACCES || err == EPERM)) {
      Fail(err, kPlaceCreate, "a file in a folder you may not write, where its replacement is made");
    }
    Fail(err, kPlaceCreate);
  }
  // Owner and group as they were. A file whose owner or group this user
  // cannot give a new file (another user's file it may write) is refused,
  // for the same reason as a hard-linked one.
  if (target.exists && fchown(temp.fd(), target.st.st_uid, target.st.st_gid) != 0) {
    Fail(EACCES, kPlaceOwnerNotKept,
         "a file of another owner or group, which a replacement made by this user could not keep; "
         "write to another name");
  }
  fchmod(temp.fd(), mode);  // best effort: the data matter more than the bits
  if (target.exists) CopyExtendedAttributes(target.path, temp.fd(), mode);

  produce([&](std::string_view piece) { WriteAll(temp.fd(), piece, kPlaceWrite, injected); });

  if (int err = injected(WriteStep::kSync)) Fail(err, kPlaceSync);
  if (fsync(temp.fd()) != 0) Fail(errno, kPlaceSync);

  {
    const int err = injected(WriteStep::kClose);
    const int rc = close(temp.fd());
    const int closeErr = errno;
    temp.fd() = -1;
    if (err) Fail(err, kPlaceClose);
    if (rc != 0) Fail(closeErr, kPlaceClose);
  }

  ThrowIfInterrupted();
  if (int err = injected(WriteStep::kRename)) Fail(err, kPlaceRename);
  {
    const SignalsHeld held;
    if (rename(temp.path().c_str(), target.path.c_str()) != 0) Fail(errno, kPlaceRename);
    temp.Keep();
  }

  // Make the rename durable; the new file is in place whether this works or not.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void WriteDeviceFile(const std::string& hostPath, std::string_view bytes) {
  WriteDeviceFile(hostPath, [bytes](const ByteSink& sink) { sink(bytes); });
}

void WriteDeviceFile(const std::string& hostPath, const ByteProducer& produce) {
  int fd = -1;
  do {
    ThrowIfInterrupted();
    fd = open(hostPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(errno, kPlaceCreate);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closer{fd};
  auto none = [](WriteStep) { return 0; };
  if (isatty(fd) == 1) {
    // A terminal (-o /dev/tty) gets the text as standard output does.
    TerminalText text(TerminalLocaleIsUtf8());
    produce([&](std::string_view piece) { WriteAll(fd, text.Feed(piece), kPlaceWrite, none); });
    WriteAll(fd, text.Finish(), kPlaceWrite, none);
  } else {
    produce([&](std::string_view piece) { WriteAll(fd, piece, kPlaceWrite, none); });
  }
  closer.fd = -1;
  if (close(fd) != 0) Fail(errno, kPlaceClose);
}

void WriteOutputFile(const std::string& hostPath, std::string_view bytes) {
  WriteOutputFile(hostPath, [bytes](const ByteSink& sink) { sink(bytes); });
}

void WriteOutputFile(const std::string& hostPath, const ByteProducer& produce) {
  const OutputTarget target = ResolveOutputPath(hostPath);
  if (target.exists && !S_ISREG(target.st.st_mode) && !S_ISDIR(target.st.st_mode)) {
    WriteDeviceFile(target.path, produce);
  } else {
    SafeWriteFile(target.path, produce);
  }
}

void RemoveLiveTempFile() {
  if (gHaveLiveTemp) unlink(gLiveTemp);
  gHaveLiveTemp = 0;
}

void RemoveTempFileOnSignals() { gTempHandlersWanted = 1; }

namespace {

void InstallTempHandlers() {
  if (gTempHandlersWanted == 0 || gTempHandlersInstalled != 0) return;
  gTempHandlersInstalled = 1;
  for (int sig : EndingSignals()) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // a signal the caller chose to ignore stays ignored
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnEndSignalRemoveTemp;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

std::string ReadWholeFile(const std::string& hostPath, std::size_t limit, const OpenFaultHook& fault) {
  if (fault) {
    if (const int err = fault()) Fail(err, kPlaceOpenRead);
  }
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(errno, kPlaceOpenRead);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st{};
  if (fstat(fd, &st) != 0) Fail(errno, kPlaceOpenRead);
  if (!S_ISREG(st.st_mode)) Fail(ENOENT, kPlaceNotRegular);
  // Read straight into the text: room for the size the file has now and
  // one byte more (so that the read that finds its end needs no more
  // room), grown by half while more comes (a growing file, or one whose
  // size is not known). No buffer of its own on the stack.
  std::string out;
  std::size_t filled = 0;
  const std::size_t known = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  out.resize(std::min(limit, known + 1));
  while (filled < limit) {
    if (filled == out.size()) out.resize(std::min(limit, filled + filled / 2 + 4096));
    const ssize_t n = read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, kPlaceRead);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

}  // namespace kalvo
