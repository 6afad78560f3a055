// Code page 437, the character set of the virtual screen, and Unicode: the
// glyph each of the 256 codes is drawn as, the code a typed character stands
// for, and plain ASCII look-alikes for displays without Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {

// The glyphs of codes 0..255; code 0 is drawn as a blank, codes 1..31 and
// 127 as their symbols (smiling face, heart, arrows, house...).
extern const std::array<char32_t, 256> kCp437ToUnicode;

inline char32_t Cp437ToUnicode(std::uint8_t code) { return kCp437ToUnicode[code]; }

// The code whose glyph is cp, or -1 when code page 437 has none. U+0020 is
// 32 (not 0); the symbols of the control codes 1..31 and 127 map back to
// their codes.
int UnicodeToCp437(char32_t cp);

// What Cp437ToUtf8 makes of the control codes 0..31 and 127: the symbols
// the screen draws for them (a picture: the drawing), or the control
// characters themselves (data: JSON escapes them, CSV quotes them, a
// message shows them as visible escapes).
enum class ControlCodes { kSymbols, kKept };

// Code page 437 text (a name of the network) as UTF-8: the printable ASCII
// 32..126 as themselves, the codes from 128 up as their letters and lines
// ('\x82' becomes U+00E9), and the control codes as `controls` says: with
// kSymbols 1..31 and 127 as their symbols ('\x01' becomes U+263A) and 0 as a
// blank, so that the result never holds a control character.
std::string Cp437ToUtf8(std::string_view text, ControlCodes controls = ControlCodes::kSymbols);

// Characters (the glyphs of Cp437ToUnicode, or any below U+110000) as UTF-8.
std::string UnicodeToUtf8(std::u32string_view text);

// Appends code point cp (below U+110000) as UTF-8: one to four bytes.
void AppendUtf8(char32_t cp, std::string& out);

// Whether a C1 control (U+0080..U+009F) counts as a character: text as data
// (JSON) holds them; text on its way to a terminal does not.
enum class C1Controls { kRefused, kAccepted };
// The length of the UTF-8 sequence that begins text (1 < n <= 4), 0 when
// it begins none (a stray or overlong byte, a surrogate, past U+10FFFF, a
// C1 control unless accepted), or -1 when text is a valid beginning cut
// short.
int Utf8SequenceLength(std::string_view text, C1Controls c1 = C1Controls::kRefused);

// An ASCII character that looks like the glyph: itself for 32..126, + - | =
// for box drawing, # for blocks, a blank for 0 and 255, '?' otherwise.
char Cp437ToAscii(std::uint8_t code);

// Text on its way to a terminal, a piece at a time: no byte reaches the
// terminal that it could take for a control, whatever a name or a file
// name holds. Line feeds, tabs, form feeds and a carriage return before a
// line feed (the report's line ends) pass; every other control character
// of ASCII (C0 and DEL) shows in its caret form ("^[", "^?"). For a UTF-8
// terminal, UTF-8 passes, but for the C1 controls (U+0080..U+009F); every
// other byte from 128 up is code page text, shown as its glyph in UTF-8
// ('\x9b' as U+00A2). For any other terminal the bytes 0x80..0x9F, which
// it takes for the C1 controls (0x9B begins a control sequence), show as
// "M-" and their caret form ("M-^["), as `cat -v` shows them.
//
// Where text meets a terminal, it passes through here: the command line's
// standard output and standard error when they are a terminal, and an
// output file that is one (-o /dev/tty).
class TerminalText {
 public:
  explicit TerminalText(bool utf8) : utf8_(utf8) {}

  // The next piece as it may be shown. A carriage return or the start of
  // a UTF-8 sequence at its end waits for the next piece.
  std::string Feed(std::string_view bytes);
  // What still waits, at the end of the text.
  std::string Finish();

 private:
  bool utf8_;
  std::string held_;
};

// Whether the terminal shows UTF-8, as the locale's settings say (the first
// of LC_ALL, LC_CTYPE and LANG that is set names a UTF-8 character set).
bool TerminalLocaleIsUtf8();

}  // namespace kalvo
