/*
 * Lays out text, numbers and tabs on an 80-column line and passes the bytes to a printer. Text and
 * padding go through Put, which advances the column by the byte count; LineEnd resets it to 1. A
 * wrapping printer can inject a fault at a set byte.
 */
#include "report/printer.h"

#include "core/errors.h"
#include "core/places.h"
#include "core/numtext.h"

namespace kalvo {

namespace {
constexpr int kPlaceInjected = place::kOutput + 190;
}  // namespace

void FaultyPrinter::Write(std::string_view bytes) {
  if (failed_ || written_ + bytes.size() > failAt_) {
    const std::size_t room = failed_ ? 0 : failAt_ - written_;
    inner_.Write(bytes.substr(0, room));
    written_ += room;
    failed_ = true;
    throw RunTimeError(error_, kPlaceInjected, "injected printer fault");
  }
  inner_.Write(bytes);
  written_ += bytes.size();
}

void FaultyPrinter::Finish() {
  // A report that ends exactly on the limit gets its last write through and fails here, with
  // inner_ left unfinished.
  if (failed_ || written_ >= failAt_) {
    failed_ = true;
    throw RunTimeError(error_, kPlaceInjected, "injected printer fault");
  }
  inner_.Finish();
}

void PrintOutput::Put(std::string_view bytes) {
  printer_.Write(bytes);
  column_ += static_cast<int>(bytes.size());
}

void PrintOutput::Text(std::string_view text) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  if (column_ - 1 + length > kWidth && length <= kWidth) LineEnd();
  Put(text);
}

void PrintOutput::Number(double value) { Text(NumText(value) + ' '); }

void PrintOutput::Tab(int c) {
  // From column 30, Tab(20) ends the line, then pads 19 blanks.
  if (column_ > c) LineEnd();
  if (column_ < c) Put(std::string(static_cast<std::size_t>(c - column_), ' '));
}

void PrintOutput::LineEnd() {
  printer_.Write("\r\n");
  column_ = 1;
}

void PrintOutput::TwoLineFeeds() {
  Text("\n\n");
  LineEnd();
}

void PrintOutput::FormFeedLine() {
  Text("\f");
  LineEnd();
}

}  // namespace kalvo
