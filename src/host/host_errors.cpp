/*
 * Sorts errno values into a few failure classes, then maps the class to an error number separately
 * for files and for the printer, so moving an errno to another class can change both results.
 */
#include "host/host_errors.h"

#include <cerrno>

#include "core/errors.h"

namespace kalvo {

HostFailure ClassifyErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ELOOP: return HostFailure::kNotFound;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL: return HostFailure::kBadName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return HostFailure::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return HostFailure::kDenied;
    default: return HostFailure::kOther;
  }
}

int FileErrorNumber(int err) {
  switch (ClassifyErrno(err)) {
    case HostFailure::kNotFound: return kErrFileNotFound;
    case HostFailure::kBadName: return kErrBadFileName;
    case HostFailure::kDiskFull: return kErrDiskFull;
    case HostFailure::kDenied: return kErrPermissionDenied;
    case HostFailure::kOther: break;
  }
  // Reached through kOther, so an errno without a case, such as EIO, gives 75.
  return kErrPathFileAccess;
}

int PrinterErrorNumber(int err) {
  // A file grown to the process's size limit is a full disk, as for every file.
  if (err == EFBIG) return kErrDiskFull;
  // EFBIG has to be handled before this point: ClassifyErrno groups it with ENOSPC, so it would
  // come out as 27 instead of 61.
  return ClassifyErrno(err) == HostFailure::kDiskFull ? kErrOutOfPaper : kErrDeviceIO;
}

}  // namespace kalvo
