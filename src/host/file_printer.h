// The printer of this host: a file that the printed reports are appended to.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "report/printer.h"

namespace kalvo {

// Appends to a file (KALVO.PRN in the current
// directory unless told otherwise). The file is opened at the first byte and
// closed by Finish or the destructor. It is found as an output file is
// (ResolveOutputPath in host/safe_write.h): a link planted by another user
// in a shared folder, a broken link and a loop of links are device faults
// (57) whose text says so. A failed open, write or close is a
// device fault (57); a full disk or exhausted quota is out of paper (27), a
// file at the process's size limit a full disk (61). A pipe with no reader
// or one that takes no bytes is a printer not ready: waited for up to
// kTimeout, then a device time-out (24); a signal recorded meanwhile (see
// core/interrupt.h) ends the wait with Interrupted.
class FilePrinter : public Printer {
 public:
  static constexpr const char* kDefaultPath = "KALVO.PRN";
  static constexpr std::chrono::seconds kTimeout{30};
  static constexpr int kWaitStepMs = 100;

  explicit FilePrinter(std::string path = kDefaultPath);
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void Write(std::string_view bytes) override;
  void Finish() override;
  const std::string& path() const { return path_; }

 private:
  void Open();
  std::string path_;
  int fd_ = -1;
};

}  // namespace kalvo
