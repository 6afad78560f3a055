// Results on the screen: the output device prompt, the results menu and the
// three paged listings (equipment of one type, inlet/outlets, nodes).
#include "screens/results_screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "screens/screens.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/menu.h"
#include "core/numtext.h"

namespace kalvo {

namespace {

const std::uint8_t kBodyAttr = ColorAttr(15, 1);
const std::uint8_t kFrameAttr = ColorAttr(15, 2);
const std::uint8_t kPromptAttr = ColorAttr(14, 1);

constexpr std::string_view kAnyKeyPrompt = " Press Any Key to Continue ";

// Interior width of the full-width listing window (80 columns less the frame).
constexpr int kListingInnerWidth = 78;

// Gauge pressure of a compiled node number as stored with an equipment end.
// A number outside the tables (never written by the compiler) reads as 0
// rather than reaching past them.
double GaugeAt(const Network& net, int n) {
  if (n < 0 || n >= kSlots) return 0;
  return NodeGaugePressure(net, n);
}

// A value as the listings show it: rounded down to one decimal.
std::string RoundedText(double x) { return NumText(FloorTenth(x)); }

int Clamped(Int16 count) { return std::clamp<int>(count, 0, kMaxRecords); }

// One listing window: title, heading with its rule, rows counted into pages
// of 16, and the closing key prompt.
class PagedListing {
 public:
  PagedListing(Console& con, std::string_view title, int headingCol, std::string_view heading,
               std::string_view nextHeading, int ruleLength)
      : con_(con),
        w_(con.win()),
        headingCol_(headingCol),
        nextHeading_(nextHeading),
        rule_(static_cast<std::size_t>(ruleLength), '-') {
    w_.OpenWindow(5, 1, 20, 80, kBodyAttr, kFrameAttr, 2);
    w_.FrameTitle(2, kBodyAttr, title);
    w_.WindowLevel(kFrameAttr);
    WriteHeading(heading);
  }

  // Starts the next row, turning the page after 16 rows: a key wait with no
  // prompt, then a cleared window with the continuation heading.
  void NextRow() {
    if (++counter_ == kResultRowsPerPage + 1) {
      counter_ = 1;
      con_.WaitKey();
      w_.ClearWindow();
      WriteHeading(nextHeading_);
    }
  }

  // Writes one cell of the current row at a window-relative column, cut at
  // the right edge of the interior so that an overlong name or number never
  // overwrites the frame.
  void Put(int col, std::string_view text) { Write(2 + counter_, col, text); }

  void Finish() {
    w_.FrameTitle(5, kPromptAttr, kAnyKeyPrompt);
    con_.WaitKey();
    w_.CloseWindow();
  }

 private:
  void WriteHeading(std::string_view heading) {
    Write(1, headingCol_, heading);
    Write(2, headingCol_, rule_);
  }
  void Write(int row, int col, std::string_view text) {
    if (col > kListingInnerWidth) return;
    text = text.substr(0, static_cast<std::size_t>(kListingInnerWidth - col + 1));
    w_.PrintInWindow(row, col, text);
  }

  Console& con_;
  WindowLayer& w_;
  int headingCol_;
  std::string nextHeading_;
  std::string rule_;
  int counter_ = 0;
};

std::string_view EquipmentTitle(int type) {
  switch (type) {
    case kValve: return " [ VALVE RESULTS ] ";
    case kPump: return " [ PUMP RESULTS ] ";
    default: return " [ PIPING RESULTS ] ";
  }
}

}  // namespace

void ShowEquipmentResults(Console& con, const Network& net, int type) {
  PagedListing list(con, EquipmentTitle(type), 5,
                    "EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP",
                    "EName    FLOWRATE    UpNode  Pressure    DnNode  Pressure    DeltaP", 69);
  for (int i = 1; i <= Clamped(net.NumEquip); ++i) {
    if (net.EType[i] != type) continue;
    list.NextRow();
    // The difference is taken between the pressures as shown, one decimal
    // rounded down, so the row reads consistently.
    const double up = FloorTenth(GaugeAt(net, net.UpNodeNo[i]));
    const double down = FloorTenth(GaugeAt(net, net.DnNodeNo[i]));
    list.Put(5, net.EName[i]);
    list.Put(15, RoundedText(net.Flow[i]));
    list.Put(27, net.UpNode[i]);
    list.Put(35, NumText(up));
    list.Put(47, net.DnNode[i]);
    list.Put(55, NumText(down));
    list.Put(66, NumText(type == kPump ? ShownDifference(down, up) : ShownDifference(up, down)));
  }
  list.Finish();
}

void ShowInOutResults(Console& con, const Network& net) {
  constexpr std::string_view kHeading = "I/O Name    FLOWRATE    DnNode  Pressure";
  PagedListing list(con, " INLET/OUTLET RESULTS DISPLAY ", 20, kHeading, kHeading, 40);
  for (int i = 1; i <= Clamped(net.NumEquip); ++i) {
    if (net.EType[i] != kInOut) continue;
    list.NextRow();
    list.Put(20, net.EName[i]);
    list.Put(31, RoundedText(net.Flow[i]));
    list.Put(46, net.DnNode[i]);
    list.Put(53, RoundedText(GaugeAt(net, net.DnNodeNo[i])));
  }
  list.Finish();
}

void ShowNodeResults(Console& con, const Network& net) {
  constexpr std::string_view kHeading = "Node Name    Pressure          Flowrate Error";
  PagedListing list(con, " NODE NET FLOWRATE DISPLAY ", 10, kHeading, kHeading, 64);
  for (int n = 1; n <= Clamped(net.NumCompNodes); ++n) {
    list.NextRow();
    const std::string pressure = RoundedText(NodeGaugePressure(net, n));
    list.Put(10, net.NodeTab[n]);
    if (n <= net.NumUnknown) {
      list.Put(23, pressure);
      list.Put(40, NumText(net.FlowErr[n]));
    } else {
      // Fixed-pressure (inlet/outlet) nodes: pressure two columns further
      // right, and no imbalance of their own.
      list.Put(25, pressure);
      list.Put(40, NumText(0));
    }
  }
  list.Finish();
}

Next SelectOutputDevice(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  w.OpenWindow(5, 1, 10, 40, kBodyAttr, kFrameAttr, 4);
  w.FrameTitle(2, kBodyAttr, " DISPLAY / PRINT RESULTS ");
  w.WindowLevel(kFrameAttr);
  w.PrintInWindow(2, 2, "Select Output Device");
  w.PrintInWindow(3, 2, "Video or Printer [V/P]");
  char exitKey = 0;
  do {
    EditChoiceField(con, kExitUpDownEnterEsc, 30, 8, st.OutputDeviceText, exitKey, "VPvp");
  } while (exitKey != '\r' && exitKey != '\x1b');
  w.CloseWindow();
  const std::string& answer = st.OutputDeviceText;
  return answer == "V" || answer == "v" ? Next::ShowResultsMenu : Next::PrintResults;
}

Next ShowResultsMenu(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  for (;;) {
    w.OpenWindow(5, 1, 10, 40, kBodyAttr, kFrameAttr, 4);
    w.FrameTitle(2, kBodyAttr, " DATA LISTING OUTPUT MENU ");
    w.WindowLevel(kFrameAttr);
    const Int16 choice = PopupMenu(con, st.menus.ResultsMenuDef, st.menus.state);
    w.CloseWindow();
    switch (choice) {
      case 1: ShowEquipmentResults(con, st.net, kPipe); break;
      case 2: ShowEquipmentResults(con, st.net, kValve); break;
      case 3: ShowEquipmentResults(con, st.net, kPump); break;
      case 4: ShowInOutResults(con, st.net); break;
      case 5: ShowNodeResults(con, st.net); break;
      case 6: return Next::SolveNetwork;
      case 7: return Next::PrintResults;
      default: return Next::MainMenu;  // "Go to Main Menu" or Esc
    }
  }
}

}  // namespace kalvo
