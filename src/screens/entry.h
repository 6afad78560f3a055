// Data entry screens: the data entry menu, the liquid screen, the node and
// equipment listings with their data screens, and the per-type detail
// screens. The record rules they use live in core/records.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "screens/state.h"
#include "core/places.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace kalvo {

class Console;
class ScopedWindow;
class WindowLayer;

// Exit-key sets of the entry screens.
inline constexpr ExitKeySet kLiquidExitKeys{exit_key::kUp, exit_key::kDown, exit_key::kEnter,
                                            exit_key::kEsc, exit_key::kHome};
inline constexpr ExitKeySet kListingExitKeys{exit_key::kUp,   exit_key::kDown, exit_key::kEnter,
                                             exit_key::kEsc,  exit_key::kPgUp, exit_key::kPgDn,
                                             exit_key::kHome};

// The keys that end an entry form.
inline constexpr ExitKeySet kEscOrHome{exit_key::kEsc, exit_key::kHome};

// Listing position limits: six rows shown, first row 1..95.
constexpr Int16 kListRows = 6;
constexpr Int16 kListTopMax = kMaxRecords - kListRows + 1;

// Places raised by the data entry screens.
namespace entry_place {
constexpr int kDetailRecord = place::kEntry + 1;  // detail screen on a record out of range
}  // namespace entry_place

// ---- Shared screen pieces ----

// Writes text on a listing row at an absolute position in the listing colour
// (white on blue); the window layer cuts it at the screen's edge.
void ListText(WindowLayer& win, int row, int col, std::string_view text);
// A name in a listing row: cut at the listing's right edge (column 79), so
// that a long name never reaches the frame.
void ListName(WindowLayer& win, int row, int col, std::string_view name);

// Blanks the six listing rows (screen rows 18..23, columns 2..79).
void BlankListRows(WindowLayer& win);
// Keeps ListTop within 1..kListTopMax, blanks the listing rows and calls
// row(i, screenRow) for each of the six records shown from ListTop.
void ForEachListRow(WindowLayer& win, ProgramState& st, const std::function<void(int, int)>& row);
// PgUp and PgDn move ListTop by one page of rows between 1 and
// kListTopMax; true when the key was one of them.
bool ScrollListTop(ProgramState& st, char exitKey);

// A message window telling that a table has no free slot; waits for a key.
void TableFullWindow(Console& con, std::string_view message);

// ---- Screens ----

void LiquidScreen(Console& con, ProgramState& st);

struct NodeInput {
  double elev = 0;
  double netFlow = 0;
  bool deleteRequest = false;
};
void NodeListing(Console& con, ProgramState& st);
// Edits name (the caller's name text) and the kept elevation and net flow
// texts; returns the converted numbers and the delete request.
NodeInput NodeDataScreen(Console& con, ProgramState& st, std::string& name);
void NodeListDisplay(Console& con, ProgramState& st);

struct EquipmentInput {
  std::string name, type, upNode, dnNode;
  bool deleteRequest = false;
};
void EquipmentListing(Console& con, ProgramState& st);
// The equipment data window with its titles and labels. The listing keeps it
// open over one record, beneath the data screen and then beneath the detail
// screen of the record's type.
[[nodiscard]] ScopedWindow OpenEquipmentDataWindow(WindowLayer& win);
// Edits name, type and nodes in the equipment data window, with a help
// window of its own beside it; Esc or Home ends.
void EquipmentDataScreen(Console& con, ProgramState& st, EquipmentInput& in);
void EquipmentListDisplay(Console& con, ProgramState& st);

// Detail screens for record st.CurEquip, in two windows of their own over the
// equipment data window. fromRecord (an
// existing record of the screen's type) starts every field from the record,
// so that Esc changes nothing; otherwise the fields start as for a new item.
void PipeDataScreen(Console& con, ProgramState& st, bool fromRecord = false);
void ValveDataScreen(Console& con, ProgramState& st, bool fromRecord = false);
void PumpDataScreen(Console& con, ProgramState& st, bool fromRecord = false);
void InOutDataScreen(Console& con, ProgramState& st, bool fromRecord = false);

}  // namespace kalvo
