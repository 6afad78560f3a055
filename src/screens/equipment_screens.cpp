// Equipment listing and equipment data screen: add, edit and delete
// equipment records, keep the type counters in step and hand each stored
// record to the detail screen of its type.
#include <algorithm>
#include <string>

#include "screens/entry.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "core/numtext.h"
#include "tui/window.h"

namespace kalvo {

namespace {
constexpr int kFieldWidth = 10;

// The first n characters of the number text, nothing for 0.
std::string CutNumber(double value, std::size_t n) {
  return value == 0 ? std::string() : NumText(value).substr(0, n);
}
}  // namespace

void EquipmentListDisplay(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  const Network& net = st.net;
  st.ListTop = std::clamp<Int16>(st.ListTop, 1, kListTopMax);
  BlankListRows(w);
  for (int i = st.ListTop; i < st.ListTop + kListRows; ++i) {
    const int row = 18 + (i - st.ListTop);
    const Int16 type = net.Equip[i].EType;
    ListText(w, row, 2, NumText(i));
    ListText(w, row, 7, net.Equip[i].EName);
    if (type != 0) ListText(w, row, 16, NumText(type));
    ListText(w, row, 21, net.Equip[i].UpNode);
    ListText(w, row, 29, net.Equip[i].DnNode);
    ListText(w, row, 38, CutNumber(net.Equip[i].D1, 8));
    // A valve or inlet/outlet uses D1 only, a pipe D1..D3 (D4 and D5 belong
    // to the solver); a pump, or a record without a type, shows all five.
    if (type != kValve && type != kInOut) {
      ListText(w, row, 47, CutNumber(net.Equip[i].D2, 8));
      ListText(w, row, 56, CutNumber(net.Equip[i].D3, 8));
    }
    if (type != kPipe && type != kValve && type != kInOut) {
      ListText(w, row, 65, CutNumber(net.Equip[i].D4, 8));
      ListText(w, row, 74, CutNumber(net.Equip[i].D5, 7));
    }
  }
}

ScopedWindow OpenEquipmentDataWindow(WindowLayer& w) {
  ScopedWindow data(w, kEquipmentDataWindow);
  w.FrameTitle(2, ColorAttr(14, 1), " Equipment Data ");
  w.FrameTitle(5, ColorAttr(14, 1), " Press [ESC] to Continue ");
  w.WindowLevel(ColorAttr(15, 2));
  w.PrintInWindow(1, 2, "Equipment Name");
  w.PrintInWindow(2, 2, "Equipment Type");
  w.PrintInWindow(3, 2, "Upstream Node");
  w.PrintInWindow(4, 2, "Downstream Node");
  return data;
}

void EquipmentDataScreen(Console& con, ProgramState& st, EquipmentInput& in) {
  WindowLayer& w = con.win();

  ScopedWindow help(w, kEntryHelpWindow);
  w.FrameTitle(2, ColorAttr(14, 1), " Help Window ");
  w.WindowLevel(ColorAttr(15, 2));

  // Typing an existing item's name starts from that record: type and nodes
  // are filled from it and drawn, so that Esc changes nothing. A record is
  // filled once per name typed, so going back to the name field does not
  // undo what was retyped since.
  int filledFor = 0;
  auto fillFromRecord = [&] {
    const Network& net = st.net;
    const int k = FindEquip(net, in.name);
    if (k == filledFor) return;
    filledFor = k;
    if (k == 0) return;
    const Int16 type = net.Equip[k].EType;
    in.type = type >= kPipe && type <= kInOut ? std::string(1, static_cast<char>('0' + type)) : "";
    in.upNode = net.Equip[k].UpNode;
    in.dnNode = net.Equip[k].DnNode;
    ShowTextField(con, 1, 28, 7, in.type);
    ShowTextField(con, kFieldWidth, 28, 8, in.upNode);
    ShowTextField(con, kFieldWidth, 28, 9, in.dnNode);
  };

  in.deleteRequest = false;
  int field = 1;
  char key = 0;
  do {
    w.ClearWindow();
    switch (field) {
      case 1:
        w.PrintInWindow(1, 2, "* Every piece of equipment must");
        w.PrintInWindow(2, 2, "  have an unique name.  To edit an ");
        w.PrintInWindow(3, 2, "  existing entry, enter the name");
        w.PrintInWindow(4, 2, "  of that equipment and enter the");
        w.PrintInWindow(5, 2, "  revised data.");
        w.PrintInWindow(6, 2, "* Use the [PGUP] and [PGDN] keys");
        w.PrintInWindow(7, 2, "  to scroll the equipment display.");
        w.PrintInWindow(8, 2, "* Hit the [HOME] after entering");
        w.PrintInWindow(9, 2, "  equip name to delete.");
        key = EditTextField(con, kListingExitKeys, kFieldWidth, 28, 6, in.name, 0);
        fillFromRecord();
        break;
      case 2:
        w.PrintInWindow(1, 2, "Types of Equipment");
        w.PrintInWindow(2, 4, "1 - Pipe");
        w.PrintInWindow(3, 4, "2 - Valve");
        w.PrintInWindow(4, 4, "3 - Pump");
        w.PrintInWindow(5, 4, "4 - Inlet/Outlet");
        key = EditChoiceField(con, kListingExitKeys, 28, 7, in.type, "1234");
        break;
      case 3: key = EditTextField(con, kListingExitKeys, kFieldWidth, 28, 8, in.upNode, 0); break;
      default: key = EditTextField(con, kListingExitKeys, kFieldWidth, 28, 9, in.dnNode, 0); break;
    }
    field = MoveField(field, key, 4);
    if (ScrollListTop(st, key)) {
      EquipmentListDisplay(con, st);
    } else if (key == exit_key::kHome) {
      in.deleteRequest = true;
      help.Close();
    }
  } while (key != exit_key::kEsc && key != exit_key::kHome);
}

namespace {

// The slot the data screen's answer goes to, or 0 when nothing is stored. An
// existing record k leaves its type counter (the new type is counted once
// stored), and goes on a delete request; a new name takes the offered slot
// st.CurEquip, cleared, unless the table is full.
int EquipSlotFor(Console& con, ProgramState& st, const EquipmentInput& in, int k) {
  Network& net = st.net;
  if (k > 0) {
    st.CurEquip = static_cast<Int16>(k);
    if (int* counter = TypeCounter(net, net.Equip[k].EType)) --*counter;
    if (!in.deleteRequest) return k;
    RemoveEquip(net, k);
    return 0;
  }
  if (in.deleteRequest) return 0;
  if (net.NumEquip >= kMaxRecords) {
    TableFullWindow(con, "EQUIPMENT TABLE FULL");
    return 0;
  }
  const int slot = st.CurEquip;
  net.Equip[slot].D1 = net.Equip[slot].D2 = net.Equip[slot].D3 = net.Equip[slot].D4 = net.Equip[slot].D5 = 0;
  ++net.NumEquip;
  return slot;
}

// Name, type and nodes of the data screen into slot; the type is counted.
void StoreEquipment(Network& net, int slot, const EquipmentInput& in) {
  net.Equip[slot].EName = in.name;
  net.Equip[slot].EType = static_cast<Int16>(in.type.empty() ? 0 : in.type[0] - '0');
  net.Equip[slot].UpNode = in.upNode;
  net.Equip[slot].DnNode = in.dnNode;
  if (int* counter = TypeCounter(net, net.Equip[slot].EType)) ++*counter;
}

// The detail screen of type for record st.CurEquip; false when the type has
// none. Each detail screen closes the data window (left open by Esc) with its
// own.
void RunDetailScreen(Console& con, ProgramState& st, Int16 type, bool fromRecord) {
  switch (type) {
    case kPipe: PipeDataScreen(con, st, fromRecord); break;
    case kValve: ValveDataScreen(con, st, fromRecord); break;
    case kPump: PumpDataScreen(con, st, fromRecord); break;
    case kInOut: InOutDataScreen(con, st, fromRecord); break;
    default: break;
  }
}

}  // namespace

void EquipmentListing(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  Network& net = st.net;

  const ScopedWindow listing(w, kListingWindow);
  w.FrameTitle(2, ColorAttr(14, 1), " Equipment Listing ");
  w.WindowLevel(ColorAttr(15, 2));
  ListText(w, 17, 3, "J   EName  EType  UpNode  DnNode    D1       D2       D3       D4       D5");

  for (;;) {
    // The offered slot; with a full table it is 101 and is never written.
    st.CurEquip = static_cast<Int16>(net.NumEquip + 1);
    st.ListTop = static_cast<Int16>(st.CurEquip - kListRows);
    EquipmentListDisplay(con, st);

    EquipmentInput in;
    // Open over this record: beneath the data screen, then beneath the
    // detail screen the record goes on to.
    const ScopedWindow dataWindow = OpenEquipmentDataWindow(w);
    EquipmentDataScreen(con, st, in);
    if (in.name.empty()) break;

    const int k = FindEquip(net, in.name);
    // An existing record kept at its type gets its detail screen filled from
    // its data; a new record or a new type starts as a new item does.
    const Int16 oldType = k > 0 ? net.Equip[k].EType : Int16{0};
    const int slot = EquipSlotFor(con, st, in, k);
    if (slot != 0) {
      StoreEquipment(net, slot, in);
      const Int16 type = net.Equip[slot].EType;
      RunDetailScreen(con, st, type, k > 0 && oldType == type);
    }
  }
}

}  // namespace kalvo
