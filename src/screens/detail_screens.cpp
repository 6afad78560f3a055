// Detail screens: the numeric data D1..D5 of the equipment record CurEquip,
// one screen per type. Values are held by the screen and written to the
// record when it is left.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "screens/entry.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "core/errors.h"
#include "report/report.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "core/numtext.h"
#include "tui/window.h"

namespace kalvo {

namespace {
constexpr std::uint8_t kRed = palette::kDetail;
constexpr int kFieldWidth = 10;
constexpr WindowSpec kDetailDataWindow = kDataWindow.WithFrame(kRed, frame::kDoubleSides);

// The record the detail screens write; a slot outside the records is a
// program fault, reported as such rather than written.
int DetailRecord(const ProgramState& st) {
  const int k = st.CurEquip;
  if (k < 1 || k > st.net.NumEquip || k > kMaxRecords)
    throw RunTimeError(kErrSubscriptOutOfRange, entry_place::kDetailRecord,
                       "detail screen record out of range");
  return k;
}

// The detail screen's two windows, closed in turn when it ends.
struct DetailWindows {
  ScopedWindow data, help;
};

// The data window with its title and labels, then the empty help window.
DetailWindows OpenDetailWindows(WindowLayer& w, int row, int height, const char* title, bool escTitle,
                                const Form& form) {
  ScopedWindow data(w, kDetailDataWindow.WithRow(row).WithHeight(height));
  w.FrameTitle(2, kRed, title);
  if (escTitle) w.FrameTitle(5, kRed, " Press [ESC] to Continue ");
  w.WindowLevel(kRed);
  PrintLabels(w, form);
  ScopedWindow help(w, kEntryHelpWindow.WithFrame(kRed, frame::kDouble));
  w.WindowLevel(kRed);
  return {std::move(data), std::move(help)};
}

// A detail screen of one value, D1 (a valve's Cv, an inlet/outlet's
// pressure): its field at column col of row 11; Enter or Esc stores it.
void OneValueScreen(Console& con, ProgramState& st, bool fromRecord, const char* title, std::string_view label,
                    int col, std::vector<HelpLine> help) {
  const int k = DetailRecord(st);
  double value = fromRecord ? st.net.Equip[k].D1 : 0;
  const Form form{.fields = {{label, {1, 2}, {11, col}, RealEditor{&value, kFieldWidth}, std::move(help)}},
                  .exitKeys = kExitEnterEsc,
                  .endKeys = kExitEnterEsc};
  const DetailWindows windows = OpenDetailWindows(con.win(), 10, 3, title, false, form);
  ShowFields(con, form);
  RunForm(con, form);
  st.net.Equip[k].D1 = value;
}

}  // namespace

void PipeDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  Network& net = st.net;
  double diameter = 0, length = 0;
  std::string& roughness = st.entry.RoughnessText;
  const Form form{
      .fields = {{"Inside Diameter [in]", {1, 2}, {12, 28}, RealEditor{&diameter, kFieldWidth},
                  {{5, 2, "Enter the inside diameter"}, {6, 2, "of the pipe segment in inches."}}},
                 {"Length [equiv. lin. ft.]", {2, 2}, {13, 28}, RealEditor{&length, kFieldWidth},
                  {{3, 2, "Enter length of straight pipe"},
                   {4, 2, "plus equivalent linear fee for"},
                   {5, 2, "valves and fittings.  Use MORVA"},
                   {6, 2, "to estimate ELF."}}},
                 {"Absolute Roughness [ft]", {3, 2}, {14, 28}, TextEditor{&roughness, kFieldWidth},
                  {{0, 0, "Absolute Roughness", true, palette::kTitle},
                   {2, 2, "Drawn Tubing              = 0.000005"},
                   {3, 2, "New Steel & Wrought Iron  = 0.00015"},
                   {4, 2, "Cast Iron, asphalt dipped = 0.0004"},
                   {5, 2, "Galvanized Iron           = 0.0005"},
                   {6, 2, "Cast Iron, uncoated       = 0.00085"},
                   {7, 2, "Concrete                  = 0.001"}}}},
      .exitKeys = kExitUpDownEnterEsc,
      .endKeys = kEscOnly,
      .clearHelp = true};
  const DetailWindows windows = OpenDetailWindows(w, 11, 5, " Pipe Data ", true, form);

  // An existing pipe starts from its record: the absolute roughness is its
  // ratio times the diameter, without the round-off of the two conversions.
  // Left with the diameter and the roughness text as they opened, the ratio
  // stays as stored.
  if (fromRecord) {
    diameter = net.Equip[k].D1;
    length = net.Equip[k].D2;
    if (diameter != 0) roughness = ClippedNumText(WithoutRoundOff(net.Equip[k].D3 * diameter), kFieldWidth);
  }
  const std::string openedRoughness = roughness;
  ShowFields(con, form);
  RunForm(con, form);

  const bool ratioKept = fromRecord && roughness == openedRoughness && diameter == net.Equip[k].D1;
  net.Equip[k].D1 = diameter;
  net.Equip[k].D2 = length;
  // Absolute roughness in ft over the diameter in inches, as the flow law
  // expects. A huge roughness over a small diameter keeps the largest finite
  // value, so the record never holds an infinity the data file cannot carry.
  if (!ratioKept) {
    const double ratio = diameter == 0 ? 0 : TextNumber(roughness) / diameter;
    net.Equip[k].D3 = std::isinf(ratio) ? std::copysign(std::numeric_limits<double>::max(), ratio) : ratio;
  }
}

void ValveDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  OneValueScreen(con, st, fromRecord, " Valve Data ", "Valve Cv", 28,
                 {{2, 2, "Enter the flow coefficient, Cv,"}, {3, 2, "for the valve."}});
}

void PumpDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  Network& net = st.net;
  // Starts from the record of an existing pump, otherwise from the values of
  // the previous pump screen.
  std::array<double, 5> values = st.entry.PumpValues;
  if (fromRecord) values = {net.Equip[k].D1, net.Equip[k].D2, net.Equip[k].D3, net.Equip[k].D4, net.Equip[k].D5};
  const Form form{.fields = {{"Block Pressure [psia]", {1, 2}, {11, 28}, RealEditor{&values[0], kFieldWidth}, {}},
                             {"Press. at 50% rated flow", {2, 2}, {12, 28}, RealEditor{&values[1], kFieldWidth}, {}},
                             {"Press. at 100% rated flow", {3, 2}, {13, 28}, RealEditor{&values[2], kFieldWidth}, {}},
                             {"Press. at 150% rated flow", {4, 2}, {14, 28}, RealEditor{&values[3], kFieldWidth}, {}},
                             {"Rated Flow [gpm]", {5, 2}, {15, 28}, RealEditor{&values[4], kFieldWidth}, {}}},
                  .exitKeys = kExitUpDownEnterEsc,
                  .endKeys = kEscOnly};
  const DetailWindows windows = OpenDetailWindows(w, 10, 7, " Pump Data ", true, form);
  ShowFields(con, form);
  RunForm(con, form);

  st.entry.PumpValues = values;
  net.Equip[k].D1 = values[0];
  net.Equip[k].D2 = values[1];
  net.Equip[k].D3 = values[2];
  net.Equip[k].D4 = values[3];
  net.Equip[k].D5 = values[4];
}

void InOutDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  OneValueScreen(con, st, fromRecord, " Inlet/Outlet Data ", "Pressure [psig]", 30, {});
}

}  // namespace kalvo
