// The two printed reports laid out onto the printer output model: the data
// listing (liquid, equipment and node records) and the results listing
// (flows, node pressures and flow errors), 60-line pages each headed by the
// product line and the non-empty output titles.
#pragma once

#include <cstddef>
#include <string>

#include "core/network.h"
#include "report/printer.h"
#include "core/numtext.h"
#include "report/titles.h"

namespace kalvo {

// The footer line that closes every complete report.
inline constexpr const char* kReportFooter =
    "KALVO - Liquid Piping Network Analysis by Orla Engineering";

constexpr int kPageLines = 60;

// Page bookkeeping of one report. Every line the report writes ends through
// EndLine or LineFeeds, which count it against the page where it ends. A
// text item that does not fit and wraps inside PrintOutput is not counted:
// the printed reports have always broken their pages that way.
class ReportWriter {
 public:
  ReportWriter(PrintOutput& out, const OutputTitles& titles) : out_(out), titles_(titles) {}

  int LinesLeft() const { return linesLeft_; }
  // No line is left on the page.
  bool PageFull() const { return linesLeft_ <= 0; }
  PrintOutput& out() { return out_; }

  // A line end: one line used.
  void EndLine();
  // Two line feeds and a line end: three lines used.
  void LineFeeds();
  // The product line, an empty line, one line per non-empty title and two
  // empty lines.
  void PrintPageHeader();
  // A form feed line, a fresh page and its header.
  void PageBreak();

 private:
  PrintOutput& out_;
  const OutputTitles& titles_;
  int linesLeft_ = kPageLines;
};

// The whole data listing, first page header included. A network without node
// records ends after its equipment sections, with no footer and no form feed.
void WriteDataListing(PrintOutput& out, const Network& net, const OutputTitles& titles);

// The whole results listing, first page header included.
void WriteResultsListing(PrintOutput& out, const Network& net, const OutputTitles& titles);


}  // namespace kalvo
