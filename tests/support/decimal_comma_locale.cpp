#include "support/decimal_comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kalvo::testing {

namespace {

bool TryInstalled() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  return false;
}

bool HasDecimalComma() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

}  // namespace

bool SetDecimalCommaLocale() {
  if (TryInstalled()) return HasDecimalComma();
  // Compile de_DE into the build tree once; glibc reads LOCPATH at every
  // setlocale call.
  const std::filesystem::path dir = std::filesystem::path(KALVO_BINARY_DIR) / "locales";
  const std::filesystem::path target = dir / "de_DE.UTF-8";
  std::error_code ec;
  if (!std::filesystem::exists(target / "LC_NUMERIC", ec)) {
    // Built under a name of this process and renamed into place, so tests
    // running side by side never read a half-written locale.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path scratch = dir / ("build-" + std::to_string(getpid()));
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + scratch.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (std::filesystem::exists(scratch / "LC_NUMERIC", ec)) std::filesystem::rename(scratch, target, ec);
    std::filesystem::remove_all(scratch, ec);
    if (status != 0 && !std::filesystem::exists(target / "LC_NUMERIC", ec)) return false;
  }
  setenv("LOCPATH", dir.c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return set && HasDecimalComma();
}

}  // namespace kalvo::testing
