// The rows of the three results listings (equipment of one type,
// inlet/outlets, compiled nodes) as cells at window columns, without any
// window: the results screens place them in their paged window, the command
// line joins them into plain lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"

namespace kalvo {

// Interior width of the full-width listing window (80 columns less the frame).
constexpr int kListingInnerWidth = 78;

// One text at a window-relative column.
struct ListingCell {
  int col = 1;
  std::string text;
};
using ListingRow = std::vector<ListingCell>;

// A whole listing: the window title, the heading of the first page and of
// the pages after it, the rule under it, and the rows in the order shown.
struct ResultsListing {
  std::string title;
  int headingCol = 1;
  std::string heading, nextHeading;
  int ruleLength = 0;
  std::vector<ListingRow> rows;
};

// The factors from gpm and psi to the units a listing shows its flows and
// pressures in, applied before rounding: the screens show gpm and psi.
struct ListingScale {
  double flow = 1, pressure = 1;
};

// Pipes (type 1), valves (2) or pumps (3) with flow, end pressures and the
// pressure drop (rise for pumps).
ResultsListing EquipmentResultsListing(const Network& net, int type, const ListingScale& scale = {});
// Inlet/outlets with flow and the pressure at their node.
ResultsListing InOutResultsListing(const Network& net, const ListingScale& scale = {});
// Compiled nodes with gauge pressure and remaining flow imbalance.
ResultsListing NodeResultsListing(const Network& net, const ListingScale& scale = {});

// The text at a window column cut at the right edge of the interior, so that
// an overlong name or number never reaches the frame; empty when the column
// lies beyond it.
std::string_view ClipToListing(int col, std::string_view text);

// The row as the text listings print it: cells placed in order on a blank
// line of the interior width, each cut to end a blank before the next
// cell's first character (a long name never runs into a number, nor leaves
// its tail after one), trailing blanks dropped.
std::string ListingLine(const ListingRow& row);

}  // namespace kalvo
