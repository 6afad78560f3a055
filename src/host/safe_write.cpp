#include "host/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/errors.h"
#include "core/places.h"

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

[[noreturn]] void Fail(int err, int where) {
  throw RunTimeError(static_cast<std::int16_t>(FileErrorNumber(err)), where, "file error");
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
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !kept_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file from the path template; false with errno set on failure.
  bool Create() {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    created_ = fd_ >= 0;
    return created_;
  }
  int& fd() { return fd_; }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

int FileErrorNumber(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ELOOP: return kErrFileNotFound;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL: return kErrBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kErrPermissionDenied;
    default: return kErrPathFileAccess;
  }
}

void SafeWriteFile(const std::string& hostPath, std::string_view bytes, const WriteFaultHook& fault) {
  auto injected = [&](WriteStep step) { return fault ? fault(step) : 0; };
  const std::string dir = DirectoryOf(hostPath);

  // An existing file keeps its permissions; one we may not write is refused
  // as a plain open for writing would refuse it.
  mode_t mode = 0;
  struct stat st{};
  if (stat(hostPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(EISDIR, kPlaceTargetIsDirectory);
    if (access(hostPath.c_str(), W_OK) != 0) Fail(errno, kPlaceTargetNotWritable);
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  TempFile temp((dir == "/" ? std::string("/") : dir + "/") + ".kalvo-save-XXXXXX");
  if (int err = injected(WriteStep::kCreate)) Fail(err, kPlaceCreate);
  if (!temp.Create()) Fail(errno, kPlaceCreate);
  fchmod(temp.fd(), mode);  // best effort: the data matter more than the bits

  std::size_t done = 0;
  while (done < bytes.size()) {
    if (int err = injected(WriteStep::kWrite)) Fail(err, kPlaceWrite);
    const std::size_t n = std::min(kWriteChunk, bytes.size() - done);
    const ssize_t w = write(temp.fd(), bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno, kPlaceWrite);
    }
    if (w == 0) Fail(ENOSPC, kPlaceWrite);
    done += static_cast<std::size_t>(w);
  }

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

  if (int err = injected(WriteStep::kRename)) Fail(err, kPlaceRename);
  if (rename(temp.path().c_str(), hostPath.c_str()) != 0) Fail(errno, kPlaceRename);
  temp.Keep();

  // Make the rename durable; the new file is in place whether this works or not.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void WriteDeviceFile(const std::string& hostPath, std::string_view bytes) {
  const int fd = open(hostPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(errno, kPlaceCreate);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closer{fd};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min(kWriteChunk, bytes.size() - done);
    const ssize_t w = write(fd, bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno, kPlaceWrite);
    }
    if (w == 0) Fail(ENOSPC, kPlaceWrite);
    done += static_cast<std::size_t>(w);
  }
  closer.fd = -1;
  if (close(fd) != 0) Fail(errno, kPlaceClose);
}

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
  std::string out;
  if (st.st_size > 0) out.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  char buf[64 * 1024];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, kPlaceRead);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace kalvo
