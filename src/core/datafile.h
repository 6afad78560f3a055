// The network data file (.NET): a text of comma-separated items. The writer
// produces the canonical form (CR LF line ends, quoted strings, numbers in
// the general number text without its leading blank); the reader accepts the
// looser comma-separated form. Both are pure: bytes in, bytes or a network
// out, no file system and no terminal.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/network.h"

namespace kalvo {

// Longest item the reader accepts; a longer one is damage.
constexpr std::size_t kMaxItemChars = 255;

// The whole contents of a data file, parsed. Records sit in slots 1..count
// like the network tables (slot 0 unused).
struct DataFileContents {
  int NumEquip = 0, NumNodes = 0, NumInOut = 0, NumPipes = 0, NumPumps = 0, NumValves = 0;
  Int16 LiquidEntered = 0;
  double Density = 0, Viscosity = 0;
  std::string LiquidName;
  std::vector<EquipRecord> equip = std::vector<EquipRecord>(1);
  std::vector<NodeRecord> nodes = std::vector<NodeRecord>(1);
};

// No limit on the record counts but memory: the command line's reading.
constexpr int kAnyCount = 2147483647;

// Where a data file is damaged and what was found there: the error number
// and place of the damage, with the line (from 1), the record and field in
// words, and the problem ("\"12OO\" is not a number").
struct DataFileDamage : RunTimeError {
  DataFileDamage(const RunTimeError& e, int line, std::string where, std::string problem);
  int line;
  std::string where;    // "item P3, length", "node J5, elevation", "liquid, density"
  std::string problem;
  bool overLimit = false;  // error 9 for a record count above maxRecords, not below 0
  // "line 12, item P3, length: \"12OO\" is not a number"
  std::string Text() const;
};

// Reads a data file from its bytes. Throws DataFileDamage when the bytes do
// not hold a network, with the error number:
//   62  the input ends before the last expected item
//    9  NumEquip or NumNodes is below 0 or above maxRecords (the screens'
//       100 unless told otherwise)
//    6  a number does not fit its field (a count outside the int range, a
//       16-bit field outside -32768..32767 after rounding, or a magnitude
//       beyond the double range)
//    5  any other damage: a numeric item that is not a number, an item longer
//       than 255 characters, text after a closing quote
// Never reads past the input and always ends; anything after the last
// expected item is ignored.
// Records are stored as they are read, so a count the bytes cannot back
// costs no memory; std::bad_alloc is what a file too large for memory
// raises.
DataFileContents ParseDataFile(std::string_view bytes, int maxRecords = kMaxRecords);

// Puts parsed contents into the network: the liquid record, both counts, the
// four type counters and records 1..count of both tables (grown to hold
// them); NotCompiled = 1. Slots above the new counts and the compiled and
// solution tables are left as they were. Fails only for want of memory.
void ApplyDataFile(const DataFileContents& file, Network& net);
// The same, moving the records out of file: a large network is not held
// twice.
void ApplyDataFile(DataFileContents&& file, Network& net);

// Where a network holds a value that no data file can carry so that it reads
// back the same: a string with a double quote that cannot go unquoted
// either, a string longer than 255 characters, or a number that is not
// finite.
struct UnwritableValue {
  enum Record { kLiquid, kEquipment, kNode } record = kLiquid;
  int index = 0;         // record number for equipment and nodes
  std::string field;  // "LiquidName", "EName", "D3", ...
  enum Reason { kQuote, kTooLong, kNotFinite } reason = kQuote;
};

// The first value of the network (in file order) that cannot be written, if
// any.
std::optional<UnwritableValue> FindUnwritableValue(const Network& net);

// What of the network a data file cannot hold: the first record that has
// it and what that record is ("is a pressure-reducing valve", "is
// closed"); a data file holds the four kinds of its codes, all open.
// nullopt when it holds everything.
struct DataFileMisfit {
  int record;
  std::string what;
  bool node = false;    // record is a node record
  bool liquid = false;  // the liquid's, record 0
};
std::optional<DataFileMisfit> WhatDataFileCannotHold(const Network& net);
// The first record of a kind a data file does not hold (nor the printed
// reports, whose sections are the data file's kinds), or 0.
int FirstRecordOutsideDataFile(const Network& net);

// The canonical text of the network. A string is written in double quotes;
// one that holds a double quote is written unquoted, which the reader takes
// back unchanged as long as FindUnwritableValue finds nothing. Call that
// first: this function writes whatever it is given.
std::string FormatDataFile(const Network& net);

// The item text of a number in the file: the general number text without
// its leading blank.
std::string FileNumberText(double x);

}  // namespace kalvo
