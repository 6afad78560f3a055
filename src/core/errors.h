// Run-time failures and the two ways the program leaves its normal flow.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvo {

// Run-time error numbers, shown in the error window as "An Error of Type n".
// Users see the numbers, so each keeps its value.
enum ErrorNumber : std::int16_t {
  kErrIllegalFunctionCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscriptOutOfRange = 9,
  kErrDivisionByZero = 11,
  kErrDeviceTimeout = 24,
  kErrOutOfPaper = 27,
  kErrBadFileNameOrNumber = 52,
  kErrFileNotFound = 53,
  kErrDeviceIO = 57,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrBadFileName = 64,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// Each error number with its meaning as a phrase, as messages name it.
struct ErrorInfo {
  ErrorNumber number;
  std::string_view meaning;
};
inline constexpr ErrorInfo kErrorTable[] = {
    {kErrIllegalFunctionCall, "illegal function call"},
    {kErrOverflow, "overflow"},
    {kErrOutOfMemory, "out of memory"},
    {kErrSubscriptOutOfRange, "subscript out of range"},
    {kErrDivisionByZero, "division by zero"},
    {kErrDeviceTimeout, "device timeout"},
    {kErrOutOfPaper, "out of paper"},
    {kErrBadFileNameOrNumber, "bad file name or number"},
    {kErrFileNotFound, "file not found"},
    {kErrDeviceIO, "device I/O error"},
    {kErrDiskFull, "disk full"},
    {kErrInputPastEnd, "input past end of file"},
    {kErrBadFileName, "bad file name"},
    {kErrPermissionDenied, "permission denied"},
    {kErrPathFileAccess, "path/file access error"},
    {kErrPathNotFound, "path not found"},
};

// The meaning of an error number from the table; "run-time error" for a
// number it does not hold.
constexpr std::string_view ErrorMeaning(int number) {
  for (const ErrorInfo& e : kErrorTable)
    if (e.number == number) return e.meaning;
  return "run-time error";
}

// Text of the kind of an arithmetic failure for its error number.
inline std::string ArithmeticKindText(std::int16_t number) {
  switch (number) {
    case kErrDivisionByZero: return "DIVISION BY ZERO";
    case kErrOverflow: return "OVERFLOW";
    case kErrIllegalFunctionCall: return "INVALID OPERATION";
    default: return "ARITHMETIC ERROR";
  }
}

// A run-time failure: its error number and a stable number for the place that
// raised it (only displayed). Places are numbered per raising site; see
// core/places.h for the ranges.
struct RunTimeError : std::runtime_error {
  RunTimeError(std::int16_t number, std::int32_t place, const std::string& what = "run-time error")
      : std::runtime_error(what), number(number), place(place) {}
  std::int16_t number;
  std::int32_t place;
};

// Unwinds to the top; the program starts again from a fresh state.
struct ProgramRestart {};

// Unwinds to the top; the program ends with the terminal restored.
struct ProgramExit {
  int status = 0;
};

}  // namespace kalvo
