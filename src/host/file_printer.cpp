#include "host/file_printer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "core/errors.h"
#include "core/interrupt.h"
#include "host/host_errors.h"
#include "core/places.h"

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

}  // namespace

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened without blocking: a pipe with no reader yet (ENXIO) is a printer
// that is not ready, waited for; a pipe that takes no more bytes is waited
// for the same way.
void FilePrinter::Open() {
  const Clock::time_point since = Clock::now();
  for (;;) {
    ThrowIfInterrupted();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd_ >= 0) return;
    if (errno == EINTR) continue;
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
