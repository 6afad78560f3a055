#include "host/file_printer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/errors.h"
#include "host/host_errors.h"
#include "core/places.h"

namespace kalvo {

namespace {

constexpr int kPlaceOpen = place::kOutput + 101;
constexpr int kPlaceWrite = place::kOutput + 102;
constexpr int kPlaceClose = place::kOutput + 103;

// A full disk is the file printer's "out of paper"; anything else is a
// device fault.
[[noreturn]] void ThrowForErrno(int err, int where) {
  const int number = PrinterErrorNumber(err);
  throw RunTimeError(static_cast<std::int16_t>(number), where,
                     number == kErrOutOfPaper ? "printer out of paper (disk full)" : "printer device fault");
}

}  // namespace

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

void FilePrinter::Open() {
  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) ThrowForErrno(errno, kPlaceOpen);
}

void FilePrinter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (fd_ < 0) Open();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowForErrno(errno, kPlaceWrite);
    }
    if (n == 0) ThrowForErrno(EIO, kPlaceWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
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
