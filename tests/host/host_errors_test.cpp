// The one errno table, read for files and for the file printer.
#include "host/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors.h"

namespace kalvo {
namespace {

// Runs each errno through both lookups and compares the results with one row of expected numbers.
// The two may differ: ENOSPC is kErrDiskFull for a file but kErrOutOfPaper for the printer, while
// EFBIG is kErrDiskFull for both.
TEST(HostErrors, FilesAndPrinterReadTheSameTable) {
  struct Case {
    int err;
    int file, printer;
  };
  const Case cases[] = {
      {ENOENT, kErrFileNotFound, kErrDeviceIO},       {EISDIR, kErrFileNotFound, kErrDeviceIO},
      {ENAMETOOLONG, kErrBadFileName, kErrDeviceIO},  {ENOSPC, kErrDiskFull, kErrOutOfPaper},
      {EDQUOT, kErrDiskFull, kErrOutOfPaper},         {EFBIG, kErrDiskFull, kErrDiskFull},
      {EACCES, kErrPermissionDenied, kErrDeviceIO},   {EROFS, kErrPermissionDenied, kErrDeviceIO},
      {EIO, kErrPathFileAccess, kErrDeviceIO},        {0, kErrPathFileAccess, kErrDeviceIO},
  };
  for (const Case& c : cases) {
    // The streamed errno identifies the failing row, and EXPECT lets later rows run.
    EXPECT_EQ(FileErrorNumber(c.err), c.file) << c.err;
    EXPECT_EQ(PrinterErrorNumber(c.err), c.printer) << c.err;
  }
}

}  // namespace
}  // namespace kalvo
