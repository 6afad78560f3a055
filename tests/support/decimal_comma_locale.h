// Switches the C library to a locale whose decimal point is a comma, so tests
// can show that number text ignores the user's locale. When no such locale is
// installed, one is compiled with localedef into the build tree.
#pragma once

namespace kalvo::testing {

// True when LC_ALL now uses a decimal comma; the caller restores "C".
bool SetDecimalCommaLocale();

}  // namespace kalvo::testing
