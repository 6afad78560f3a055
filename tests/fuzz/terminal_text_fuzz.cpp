// libFuzzer target for the text that goes to a terminal. The first byte
// chooses the kind of terminal and where the rest is cut in two; whatever
// the bytes, nothing a terminal takes for a control comes out (C0 but line
// feed, tab, form feed and a carriage return before a line feed; DEL; C1 as
// a byte on other terminals, as U+0080..U+009F on UTF-8 ones), a UTF-8
// terminal gets valid UTF-8, and the text cut in two comes out as it does
// whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cp437.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& out) {
  std::fprintf(stderr, "%s in %zu bytes\n", what, out.size());
  std::abort();
}

void Check(const std::string& out, bool utf8) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x7f || (c < 0x20 && c != '\n' && c != '\t' && c != '\f' && c != '\r')) Fault("a C0 control", out);
    if (c == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) Fault("a carriage return", out);
    if (!utf8) {
      if (c >= 0x80 && c < 0xa0) Fault("a C1 control", out);
      continue;
    }
    if (c < 0x80) continue;
    // A UTF-8 sequence: its length from the lead, then continuation bytes.
    const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || i + n > out.size()) Fault("not UTF-8", out);
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(out[i + k]) & 0xc0) != 0x80) Fault("not UTF-8", out);
    }
    if (c == 0xc2 && static_cast<unsigned char>(out[i + 1]) < 0xa0) Fault("a C1 control as UTF-8", out);
    i += n - 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = text.empty() ? 0 : (data[0] >> 1) % (text.size() + 1);
  kalvo::TerminalText whole(utf8), halves(utf8);
  std::string out = whole.Feed(text);
  out += whole.Finish();
  std::string split = halves.Feed(text.substr(0, cut));
  split += halves.Feed(text.substr(cut));
  split += halves.Finish();
  Check(out, utf8);
  if (split != out) Fault("the text cut in two differs", split);
  return 0;
}
