// Reads an EPANET input file (INP text, bytes in memory; no file system)
// into an InpModel (exchange/inp_model.h), accepting what the reference
// solver's reader accepts: section headings and keywords in any case and by
// their leading letters (DIAMETER for DIAM, OPENED for OPEN), comments after
// ';', quoted IDs, the defaults it gives to fields left out, and the rules by
// which it applies [DEMANDS] and [STATUS]. A sweep over the line starts
// counts each section's lines to size the tables; one pass then parses the
// text, and one over the records resolves the IDs they name (through
// hashing), so the time is linear in the file whatever order its sections
// come in.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "exchange/inp_model.h"

namespace kalvo {

// A damaged INP file: where and what. what() is the whole message,
// `line 57, [PIPES] P12, diameter: "1O" is not a number`; the parts are
// kept for callers that place them otherwise. line is 0 for a fault of the
// whole file (no sections at all).
struct InpReadError : std::runtime_error {
  InpReadError(std::int32_t line, std::string section, std::string id, std::string field, std::string problem);
  std::int32_t line;
  std::string section;  // "[PIPES]", or empty
  std::string id;       // the record's ID, or empty
  std::string field;    // "diameter", or empty
  std::string problem;  // `"1O" is not a number`
};

// Reads text. Throws InpReadError at the first fault, std::bad_alloc when
// memory runs out. Warnings (what the product will not do, what the
// reference solver reads otherwise) are in the model, in line order.
InpModel ReadInp(std::string_view text);

// True when bytes look like an INP file rather than a data file or JSON: the
// first line that is neither blank nor a comment opens a section the
// reference solver knows ("[TITLE]", "[JUNCTIONS]", ..., in any case).
bool LooksLikeInp(std::string_view bytes);

// Hours from a time as the reference solver reads it ("6", "6:30",
// "6:30:15", "1.5 HOURS", "90 MIN", "6 PM"); a negative result when it
// cannot read it.
double InpHours(std::string_view time, std::string_view units);

}  // namespace kalvo
