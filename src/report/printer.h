// The line printer: a byte sink (Printer) and the output model that reports
// are laid out on (PrintOutput: print column, Tab, the 80-column wrap of text
// items, number items, line ends, line feeds and form feeds). Knows no
// terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {

// Receives the printer's bytes exactly as a printer would. A fault is thrown
// as RunTimeError: 27 out of paper, 57 device fault, 24 time-out. The file
// printer of this host is in host/file_printer.h.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The report is complete: push out whatever is still held back.
  virtual void Finish() {}
};

// Keeps every byte in memory.
class MemoryPrinter : public Printer {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  const std::string& data() const { return data_; }
  void Clear() { data_.clear(); }

 private:
  std::string data_;
};

// Passes bytes on to another printer until a given number of bytes has gone
// through, then fails with the given error number on every later byte, the way
// a printer that runs out of paper mid-line does. A fault "at byte 0" fails
// on the first byte.
class FaultyPrinter : public Printer {
 public:
  FaultyPrinter(Printer& inner, std::size_t failAtByte, std::int16_t errorNumber)
      : inner_(inner), failAt_(failAtByte), error_(errorNumber) {}
  void Write(std::string_view bytes) override;
  void Finish() override;
  std::size_t written() const { return written_; }
  bool failed() const { return failed_; }

 private:
  Printer& inner_;
  std::size_t failAt_;
  std::int16_t error_;
  std::size_t written_ = 0;
  bool failed_ = false;
};

// The printer output model. Print columns are 1-based; the line is 80
// columns wide.
class PrintOutput {
 public:
  static constexpr int kWidth = 80;

  explicit PrintOutput(Printer& printer) : printer_(printer) {}

  int Column() const { return column_; }

  // A text item: preceded by a line end when it does not fit on the current
  // line, unless it is longer than a whole line. An empty text writes
  // nothing.
  void Text(std::string_view text);
  // A number item: NumText of the value and one blank, as a text item.
  void Number(double value);
  // Pads with blanks up to column c; when already beyond c, a line end first.
  void Tab(int c);
  // CR LF; the column returns to 1.
  void LineEnd();
  // Two LF characters and a line end: three line advances.
  void TwoLineFeeds();
  // A form feed character and a line end.
  void FormFeedLine();

 private:
  void Put(std::string_view bytes);
  Printer& printer_;
  int column_ = 1;
};

}  // namespace kalvo
