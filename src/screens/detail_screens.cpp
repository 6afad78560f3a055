// Detail screens: the numeric data D1..D5 of the equipment record CurEquip,
// one screen per type. Values are held by the screen and written to the
// record when it is left.
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "screens/entry.h"
#include "screens/window_presets.h"
#include "core/errors.h"
#include "report/report.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "core/numtext.h"
#include "tui/window.h"

namespace kalvo {

namespace {
constexpr std::uint8_t kRed = ColorAttr(15, 4);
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
                                std::initializer_list<const char*> labels) {
  ScopedWindow data(w, kDetailDataWindow.WithRow(row).WithHeight(height));
  w.FrameTitle(2, kRed, title);
  if (escTitle) w.FrameTitle(5, kRed, " Press [ESC] to Continue ");
  w.WindowLevel(kRed);
  int r = 1;
  for (const char* label : labels) w.PrintInWindow(r++, 2, label);
  ScopedWindow help(w, kEntryHelpWindow.WithFrame(kRed, frame::kDouble));
  w.WindowLevel(kRed);
  return {std::move(data), std::move(help)};
}

}  // namespace

void PipeDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  Network& net = st.net;
  const DetailWindows windows = OpenDetailWindows(w, 11, 5, " Pipe Data ", true,
                    {"Inside Diameter [in]", "Length [equiv. lin. ft.]", "Absolute Roughness [ft]"});

  double diameter = 0, length = 0;
  std::string& roughness = st.entry.RoughnessText;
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
  ShowRealField(con, kFieldWidth, {12, 28}, diameter);
  ShowRealField(con, kFieldWidth, {13, 28}, length);
  ShowTextField(con, kFieldWidth, {14, 28}, roughness);
  int field = 1;
  char key = 0;
  do {
    w.ClearWindow();
    switch (field) {
      case 1:
        w.PrintInWindow(5, 2, "Enter the inside diameter");
        w.PrintInWindow(6, 2, "of the pipe segment in inches.");
        key = EditRealField(con, kExitUpDownEnterEsc, kFieldWidth, {12, 28}, diameter);
        break;
      case 2:
        w.PrintInWindow(3, 2, "Enter length of straight pipe");
        w.PrintInWindow(4, 2, "plus equivalent linear fee for");
        w.PrintInWindow(5, 2, "valves and fittings.  Use MORVA");
        w.PrintInWindow(6, 2, "to estimate ELF.");
        key = EditRealField(con, kExitUpDownEnterEsc, kFieldWidth, {13, 28}, length);
        break;
      default:
        w.FrameTitle(2, ColorAttr(14, 1), "Absolute Roughness");
        w.PrintInWindow(2, 2, "Drawn Tubing              = 0.000005");
        w.PrintInWindow(3, 2, "New Steel & Wrought Iron  = 0.00015");
        w.PrintInWindow(4, 2, "Cast Iron, asphalt dipped = 0.0004");
        w.PrintInWindow(5, 2, "Galvanized Iron           = 0.0005");
        w.PrintInWindow(6, 2, "Cast Iron, uncoated       = 0.00085");
        w.PrintInWindow(7, 2, "Concrete                  = 0.001");
        key = EditTextField(con, kExitUpDownEnterEsc, kFieldWidth, {14, 28}, roughness, 0);
        break;
    }
    field = MoveField(field, key, 3);
  } while (key != exit_key::kEsc);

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
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  const DetailWindows windows = OpenDetailWindows(w, 10, 3, " Valve Data ", false, {"Valve Cv"});

  double cv = fromRecord ? st.net.Equip[k].D1 : 0;
  ShowRealField(con, kFieldWidth, {11, 28}, cv);
  EditUntilEnterOrEsc([&] {
    w.PrintInWindow(2, 2, "Enter the flow coefficient, Cv,");
    w.PrintInWindow(3, 2, "for the valve.");
    return EditRealField(con, kExitEnterEsc, kFieldWidth, {11, 28}, cv);
  });

  st.net.Equip[k].D1 = cv;
}

void PumpDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  Network& net = st.net;
  const DetailWindows windows = OpenDetailWindows(w, 10, 7, " Pump Data ", true,
                    {"Block Pressure [psia]", "Press. at 50% rated flow", "Press. at 100% rated flow",
                     "Press. at 150% rated flow", "Rated Flow [gpm]"});

  // Starts from the record of an existing pump, otherwise from the values of
  // the previous pump screen.
  std::array<double, 5> values = st.entry.PumpValues;
  if (fromRecord) values = {net.Equip[k].D1, net.Equip[k].D2, net.Equip[k].D3, net.Equip[k].D4, net.Equip[k].D5};
  for (int i = 0; i < 5; ++i) ShowRealField(con, kFieldWidth, {11 + i, 28}, values[static_cast<std::size_t>(i)]);
  int field = 1;
  char key = 0;
  do {
    key = EditRealField(con, kExitUpDownEnterEsc, kFieldWidth, {10 + field, 28},
                        values[static_cast<std::size_t>(field - 1)]);
    field = MoveField(field, key, 5);
  } while (key != exit_key::kEsc);

  st.entry.PumpValues = values;
  net.Equip[k].D1 = values[0];
  net.Equip[k].D2 = values[1];
  net.Equip[k].D3 = values[2];
  net.Equip[k].D4 = values[3];
  net.Equip[k].D5 = values[4];
}

void InOutDataScreen(Console& con, ProgramState& st, bool fromRecord) {
  WindowLayer& w = con.win();
  const int k = DetailRecord(st);
  const DetailWindows windows = OpenDetailWindows(w, 10, 3, " Inlet/Outlet Data ", false, {"Pressure [psig]"});

  double pressure = fromRecord ? st.net.Equip[k].D1 : 0;
  ShowRealField(con, kFieldWidth, {11, 30}, pressure);
  EditUntilEnterOrEsc(
      [&] { return EditRealField(con, kExitEnterEsc, kFieldWidth, {11, 30}, pressure); });

  st.net.Equip[k].D1 = pressure;
}

}  // namespace kalvo
