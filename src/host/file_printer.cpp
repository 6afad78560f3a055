#include "host/file_printer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/errors.h"
#include "core/interrupt.h"
#include "core/places.h"
#include "host/host_errors.h"
#include "host/safe_write.h"

namespace kalvo {

namespace {

constexpr int kPlaceOpen = place::kOutput + 101;
constexpr int kPlaceWrite = place::kOutput + 102;
constexpr int kPlaceClose = place::kOutput + 103;

constexpr int kPlaceTimeout = place::kOutput + 104;

// A full disk is the file printer's "out of paper"; a file grown to the
// size limit of the process is a full disk (61), as for every file;
// anything else is a device fault.
[[noreturn]] void ThrowForErrno(int err, int where) {
  const int number = PrinterErrorNumber(err);
  throw RunTimeError(static_cast<std::int16_t>(number), where,
                     number == kErrOutOfPaper ? "printer out of paper (disk full)"
                     : number == kErrDiskFull ? "printer file at the file size limit"
                                              : "printer device fault");
}

using Clock = std::chrono::steady_clock;

// Waits one step for a printer that is not ready, giving way to a recorded
// signal; past the time-out the printer has timed out (24).
void WaitForPrinter(int fd, Clock::time_point since) {
  ThrowIfInterrupted();
  if (Clock::now() - since > FilePrinter::kTimeout) {
    throw RunTimeError(kErrDeviceTimeout, kPlaceTimeout, "printer not ready (time-out)");
  }
  if (fd >= 0) {
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, FilePrinter::kWaitStepMs);
  } else {
    usleep(FilePrinter::kWaitStepMs * 1000);
  }
  ThrowIfInterrupted();
}

// The file a printer path names, found as an output's is; a path that
// cannot be followed is a device fault, which says why when it can.
OutputTarget FindPrinterFile(const std::string& path) {
  try {
    return ResolveOutputPath(path);
  } catch (const RunTimeError& e) {
    const std::string why = e.what();
    throw RunTimeError(kErrDeviceIO, kPlaceOpen, why == kFileErrorText ? "printer device fault" : why);
  }
}

}  // namespace

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened as an output is: its links followed as ResolveOutputPath follows
// them (one planted by another user in a shared folder refused), the file
// found then opened without following a link, and checked to be the one
// found, so that nothing swapped in meanwhile is written. Without
// blocking: a pipe with no reader yet (ENXIO) is a printer that is not
// ready, waited for; a pipe that takes no more bytes is waited for the
// same way.
void FilePrinter::Open() {
  const Clock::time_point since = Clock::now();
  for (;;) {
    ThrowIfInterrupted();
    const OutputTarget target = FindPrinterFile(path_);
    if (target.exists && S_ISDIR(target.st.st_mode)) ThrowForErrno(EISDIR, kPlaceOpen);
    // A device or a pipe may be named by a link (/dev/stdout), which is
    // then the name to open.
    const bool device = target.exists && !S_ISREG(target.st.st_mode);
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (device ? 0 : O_NOFOLLOW) |
                      (target.exists ? 0 : O_CREAT | O_EXCL);
    fd_ = ::open(target.path.c_str(), flags, 0644);
    if (fd_ >= 0) {
      struct stat st{};
      if (::fstat(fd_, &st) == 0 && (!target.exists || (st.st_dev == target.st.st_dev && st.st_ino == target.st.st_ino))) {
        return;
      }
      ::close(fd_);
      fd_ = -1;
      ThrowForErrno(EACCES, kPlaceOpen);
    }
    if (errno == EINTR || errno == EEXIST) continue;  // made by another meanwhile: found again
    if (errno != ENXIO) ThrowForErrno(errno, kPlaceOpen);
    WaitForPrinter(-1, since);
  }
}

void FilePrinter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (fd_ < 0) Open();
  Clock::time_point since = Clock::now();
  while (!bytes.empty()) {
    ThrowIfInterrupted();
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitForPrinter(fd_, since);
        continue;
      }
      ThrowForErrno(errno, kPlaceWrite);
    }
    if (n == 0) ThrowForErrno(EIO, kPlaceWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    since = Clock::now();
  }
}

void FilePrinter::Finish() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // A delayed write error (network file systems) shows up at close.
  if (::close(fd) != 0 && errno != EINTR) ThrowForErrno(errno, kPlaceClose);
}

}  // namespace kalvo
