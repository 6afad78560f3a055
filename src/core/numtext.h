// Number text shared by screens, reports and data files. Locale-independent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvo {

// General number-to-text form: a blank before a value >= 0, '-' otherwise; at
// most 16 significant digits, no trailing zeros, no point for whole numbers,
// no zero before the point below 1 (" .5"); exponent form "d.dddE+ddd" for
// magnitudes that need more than 17 digits before or 16 after the point.
std::string NumText(double x);

// NumText's exponent form for a finite x whatever its size, the mantissa
// rounded to digits significant digits (1..17): " 2.8E-014".
std::string ExponentNumText(double x, int digits);

// x rounded to digits significant digits (1..17) through its decimal text;
// 0 and values that are not finite as they are.
double RoundSignificant(double x, int digits);

// A figure in a message: NumText of four significant digits without its
// leading blank ("180.5", "-3.2", "5.247E-002"); "-" for a value that is
// not finite. Every message that gives a figure writes it so.
std::string FigureText(double x);

// x rounded to 15 significant digits: a value computed back from a stored one
// (the viscosity in centistokes, a pipe's absolute roughness) loses the
// round-off of the two conversions and shows as it was typed.
double WithoutRoundOff(double x);

// NumText(x) for a column of k characters: its first k characters whenever
// they still read as the value (all digits before the point kept, no exponent
// cut off, a non-zero value not cut down to zeros). Otherwise, as with most
// roughness ratios whose NumText is an exponent form, the value rounded to
// the most significant digits whose NumText fits in k; the whole NumText when
// not even one digit fits.
std::string ClippedNumText(double x, std::size_t k);

// The shortest decimal text that reads back as x ("0.1", "1e+300"), as the
// machine-read outputs write numbers; empty for a value that is not finite.
std::string ShortestNumber(double x);
// ShortestNumber(x) appended to out.
void AppendShortestNumber(std::string& out, double x);
// The same written at o, which has room for kShortestNumberRoom bytes; the
// end returned.
constexpr std::size_t kShortestNumberRoom = 32;
char* WriteShortestNumber(char* o, double x);

// ---- Decimal numbers in text
//
// One scanner finds the parts of a decimal number; three readers build on it,
// each with the rules its texts have always had:
//
//                     TextNumber           FileNumber            DecimalValue
//   skipped before    blanks, tabs, LFs    nothing               blanks
//   exponent mark     E, D                 E, D                  E only
//   mark, no digits   exponent 0           not a number          mark not taken
//   text after it     ignored              not a number          ignored
//   no digits         0                    not a number          0
//   too large         largest double       overflow (the         largest double,
//                                          largest double's      unless the exponent
//                                          own text excepted)    is negative
//   too small         0                    0                     0
//
// "Too large" and "too small" are decided by where the first non-zero digit
// stands plus the exponent for TextNumber and FileNumber, and by the sign of
// the exponent for DecimalValue: a mantissa of more than 300 zeros after the
// point without an exponent reads as the largest double there.

// The parts of a decimal number at the start of a text: an optional sign,
// digits with at most one point, then an exponent: a mark, an optional sign
// and digits. Offsets count from the start of the scanned text.
struct DecimalScan {
  bool negative = false;
  std::size_t start = 0;         // the first digit or point, after the sign
  std::string_view intDigits;    // before the point
  std::string_view fracDigits;   // after the point
  std::size_t mantissaEnd = 0;   // just after the mantissa
  bool exponentMark = false;     // an exponent mark follows the mantissa
  bool expNegative = false;
  std::string_view expDigits;    // empty when the mark has no digits
  std::size_t end = 0;           // after the exponent digits, else mantissaEnd

  bool HasDigits() const { return !intDigits.empty() || !fracDigits.empty(); }
  // The exponent's value; its digits accumulate only while it is below cap,
  // so any number of them stays harmless.
  long Exponent(long cap) const;
  // The decimal exponent of the mantissa's first non-zero digit (2 for
  // "123.4", -2 for ".05"); false when every digit is 0.
  bool LeadPosition(long& position) const;
};

// Scans text from its first character. With dMarksExponent, D and d mark an
// exponent as well as E and e.
DecimalScan ScanDecimal(std::string_view text, bool dMarksExponent);

// The number read from a typed text: leading blanks, tabs and line feeds
// skipped; &H hex, &B binary, &O/&Q/&digits octal; otherwise sign, digits,
// point, digits, exponent (E or D). Stops at the first character that does
// not fit; no digits gives 0.
double TextNumber(std::string_view text);

// How a data file item read as a number.
enum class FileNumberStatus { kOk, kNotANumber, kOverflow };

// A data file's numeric item (its blanks already removed) read as a whole:
// optional sign, digits with an optional point (at least one digit), an
// optional exponent of E or D with an optional sign and at least one digit.
// An empty item is 0. Too small gives a signed 0; the text of the largest
// double gives the largest double.
FileNumberStatus FileNumber(std::string_view item, double& value);

// The number read from the longest leading part of text that is a decimal
// number (after leading blanks): sign, digits, point, digits, exponent.
// 0 when the text does not start with a number.
double DecimalValue(std::string_view text);

// floor(10 x) / 10.
double FloorTenth(double x);

// a - b for two values already rounded to tenths, taken in whole tenths so
// that it is exactly the difference of the two values as shown (12.3 - 4.6
// gives 7.7, not 7.700000000000001).
double ShownDifference(double a, double b);

}  // namespace kalvo
