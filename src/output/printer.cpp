/*
 * Sends report bytes to a file and tracks the print column of laid-out text. PrintOutput turns
 * items, tabs and line ends into Write calls; FilePrinter opens its file at the first non-empty
 * write and raises system errors as RunTimeError. FaultyPrinter can sit between them to fail at a
 * chosen byte. Finish has to be called to learn of an error at close, since the destructor closes
 * silently.
 */
#include "output/printer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "model/errors.h"
#include "model/places.h"
#include "tui/numtext.h"

namespace kalvo {

namespace {

constexpr int kPlaceOpen = place::kOutput + 101;
constexpr int kPlaceWrite = place::kOutput + 102;
constexpr int kPlaceClose = place::kOutput + 103;
constexpr int kPlaceInjected = place::kOutput + 190;

// A full disk is the file printer's "out of paper"; anything else is a
// device fault.
[[noreturn]] void ThrowForErrno(int err, int where) {
  const bool full = err == ENOSPC
#ifdef EDQUOT
                    || err == EDQUOT
#endif
      ;
  throw RunTimeError(full ? kErrOutOfPaper : kErrDeviceIO, where,
                     full ? "printer out of paper (disk full)" : "printer device fault");
}

}  // namespace

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

void FilePrinter::Open() {
  do {
    // Appending keeps what the file already holds; an open interrupted by a signal is tried again.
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
    // No progress counts as a device fault, since retrying could loop forever.
    if (n == 0) ThrowForErrno(EIO, kPlaceWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FilePrinter::Finish() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the close, so that a throw below leaves the destructor no descriptor to close
  // twice.
  fd_ = -1;
  // A delayed write error (network file systems) shows up at close.
  if (::close(fd) != 0 && errno != EINTR) ThrowForErrno(errno, kPlaceClose);
}

void FaultyPrinter::Write(std::string_view bytes) {
  if (failed_ || written_ + bytes.size() > failAt_) {
    // With failAt_ 10 and 8 bytes written, a 5-byte write passes 2 on, then throws.
    const std::size_t room = failed_ ? 0 : failAt_ - written_;
    inner_.Write(bytes.substr(0, room));
    written_ += room;
    failed_ = true;
    throw RunTimeError(error_, kPlaceInjected, "injected printer fault");
  }
  inner_.Write(bytes);
  written_ += bytes.size();
}

void FaultyPrinter::Finish() {
  if (failed_ || written_ >= failAt_) {
    failed_ = true;
    throw RunTimeError(error_, kPlaceInjected, "injected printer fault");
  }
  inner_.Finish();
}

void PrintOutput::Put(std::string_view bytes) {
  printer_.Write(bytes);
  column_ += static_cast<int>(bytes.size());
}

void PrintOutput::Text(std::string_view text) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  // A 10-byte item at column 71 just fits (70 + 10 = 80); at column 72 it moves to a new line.
  if (column_ - 1 + length > kWidth && length <= kWidth) LineEnd();
  Put(text);
}

void PrintOutput::Number(double value) { Text(NumText(value) + ' '); }

void PrintOutput::Tab(int c) {
  if (column_ > c) LineEnd();
  if (column_ < c) Put(std::string(static_cast<std::size_t>(c - column_), ' '));
}

void PrintOutput::LineEnd() {
  printer_.Write("\r\n");
  column_ = 1;
}

void PrintOutput::TwoLineFeeds() {
  Text("\n\n");
  LineEnd();
}

void PrintOutput::FormFeedLine() {
  Text("\f");
  LineEnd();
}

}  // namespace kalvo
