// Equipment listing and equipment data screen: add, edit and delete
// equipment records (core/records keeps the counters) and hand each stored
// record to the detail screen of its type.
#include <algorithm>
#include <array>
#include <string>

#include "core/equipment_types.h"
#include "screens/entry.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/form.h"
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
  ForEachListRow(w, st, [&](int i, int row) {
    const Int16 type = net.Equip[i].EType;
    ListText(w, row, 2, NumText(i));
    ListName(w, row, 7, net.Equip[i].EName);
    if (type != 0) ListText(w, row, 16, NumText(type));
    ListName(w, row, 21, net.Equip[i].UpNode);
    ListName(w, row, 29, net.Equip[i].DnNode);
    ListText(w, row, 38, CutNumber(net.Equip[i].D1, 8));
    // The fields the kind uses (a valve or inlet/outlet D1 only, a pipe
    // D1..D3: D4 and D5 belong to the solver); a record without a type
    // shows all five.
    const EquipType* kind = FindEquipType(type);
    auto uses = [&](int d) { return kind == nullptr || !kind->fields[static_cast<std::size_t>(d - 1)].words.empty(); };
    if (uses(2)) ListText(w, row, 47, CutNumber(net.Equip[i].D2, 8));
    if (uses(3)) ListText(w, row, 56, CutNumber(net.Equip[i].D3, 8));
    if (uses(4)) ListText(w, row, 65, CutNumber(net.Equip[i].D4, 8));
    if (uses(5)) ListText(w, row, 74, CutNumber(net.Equip[i].D5, 7));
  });
}

namespace {

// The codes the type field takes ("1234"): those of the kinds a data file
// holds.
constexpr auto kTypeCodes = [] {
  std::array<char, kEquipTypes.size()> c{};
  for (std::size_t t = 0; t < c.size(); ++t) c[t] = static_cast<char>('0' + kEquipTypes[t].code);
  return c;
}();

// The help's line of each type: "1 - Pipe".
const std::array<std::string, kEquipTypes.size()>& TypeChoiceLines() {
  static const auto lines = [] {
    std::array<std::string, kEquipTypes.size()> l;
    for (std::size_t t = 0; t < l.size(); ++t) {
      l[t] = std::to_string(kEquipTypes[t].code) + " - " + std::string(kEquipTypes[t].title);
    }
    return l;
  }();
  return lines;
}

// The equipment data form over the record being entered.
Form EquipmentForm(EquipmentInput& in) {
  const auto& types = TypeChoiceLines();
  return Form{
      .fields = {{"Equipment Name", {1, 2}, {6, 28}, TextEditor{&in.name, kFieldWidth},
                  {{1, 2, "* Every piece of equipment must"},
                   {2, 2, "  have an unique name.  To edit an "},
                   {3, 2, "  existing entry, enter the name"},
                   {4, 2, "  of that equipment and enter the"},
                   {5, 2, "  revised data."},
                   {6, 2, "* Use the [PGUP] and [PGDN] keys"},
                   {7, 2, "  to scroll the equipment display."},
                   {8, 2, "* Hit the [HOME] after entering"},
                   {9, 2, "  equip name to delete."}}},
                 {"Equipment Type", {2, 2}, {7, 28}, ChoiceEditor{&in.type, std::string_view(kTypeCodes.data(), kTypeCodes.size())},
                  {{1, 2, "Types of Equipment"},
                   {2, 4, types[0]},
                   {3, 4, types[1]},
                   {4, 4, types[2]},
                   {5, 4, types[3]}}},
                 {"Upstream Node", {3, 2}, {8, 28}, TextEditor{&in.upNode, kFieldWidth}, {}},
                 {"Downstream Node", {4, 2}, {9, 28}, TextEditor{&in.dnNode, kFieldWidth}, {}}},
      .exitKeys = kListingExitKeys,
      .endKeys = kEscOrHome,
      .clearHelp = true};
}

}  // namespace

ScopedWindow OpenEquipmentDataWindow(WindowLayer& w) {
  ScopedWindow data = OpenTitledWindow(w, kEquipmentDataWindow, " Equipment Data ", palette::kTitle,
                                       " Press [ESC] to Continue ", palette::kTitle);
  EquipmentInput labelsOnly;
  PrintLabels(w, EquipmentForm(labelsOnly));
  return data;
}

void EquipmentDataScreen(Console& con, ProgramState& st, EquipmentInput& in) {
  WindowLayer& w = con.win();
  const Form form = EquipmentForm(in);

  ScopedWindow help = OpenTitledWindow(w, kEntryHelpWindow, " Help Window ", palette::kTitle);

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
    const EquipType* kind = FindEquipType(type);
    in.type = kind && kind->inDataFile ? std::string(1, static_cast<char>('0' + type)) : "";
    in.upNode = net.Equip[k].UpNode;
    in.dnNode = net.Equip[k].DnNode;
    for (int i = 2; i <= 4; ++i) ShowField(con, form, i);
  };

  in.deleteRequest = false;
  RunForm(con, form,
          {.afterEdit = [&](int field, char) { if (field == 1) fillFromRecord(); },
           .afterMove = [&](char key) {
             if (ScrollListTop(st, key)) {
               EquipmentListDisplay(con, st);
             } else if (key == exit_key::kHome) {
               in.deleteRequest = true;
               help.Close();
             }
           }});
}

namespace {

// Stores the data screen's answer: an existing record k takes the new name,
// type and nodes, or goes on a delete request; a new name becomes a new
// record unless the table is full. The slot stored, else 0.
int StoreEquipment(Console& con, ProgramState& st, const EquipmentInput& in, int k) {
  Network& net = st.net;
  const EquipHeader header{in.name, static_cast<Int16>(in.type.empty() ? 0 : in.type[0] - '0'), in.upNode,
                           in.dnNode};
  if (k > 0) {
    st.CurEquip = static_cast<Int16>(k);
    if (in.deleteRequest) {
      RemoveEquip(net, k);
      return 0;
    }
    ReplaceEquip(net, k, header);
    return k;
  }
  if (in.deleteRequest) return 0;
  const int slot = AddEquip(net, header);
  if (slot == 0) TableFullWindow(con, "EQUIPMENT TABLE FULL");
  return slot;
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

  const ScopedWindow listing = OpenTitledWindow(w, kListingWindow, " Equipment Listing ", palette::kTitle);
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
    const int slot = StoreEquipment(con, st, in, k);
    if (slot != 0) {
      const Int16 type = net.Equip[slot].EType;
      RunDetailScreen(con, st, type, k > 0 && oldType == type);
    }
  }
}

}  // namespace kalvo
