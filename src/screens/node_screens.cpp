// Node listing and node data screen: add, edit and delete node records while
// six of them are listed at the bottom of the screen.
#include <algorithm>
#include <string>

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
}  // namespace

void NodeListDisplay(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  const Network& net = st.net;
  ForEachListRow(w, st, [&](int i, int row) {
    ListText(w, 17, 3, "K  Node Name   Node Elev.    Net Flow");
    ListText(w, row, 2, NumText(i));
    ListName(w, row, 6, net.Node[i].NodeName);
    const bool empty = net.Node[i].NodeName.empty();
    if (!(empty && net.Node[i].NodeElev == 0)) ListText(w, row, 20, NumText(net.Node[i].NodeElev));
    if (!(empty && net.Node[i].NetFlow == 0)) ListText(w, row, 33, NumText(net.Node[i].NetFlow));
  });
}

NodeInput NodeDataScreen(Console& con, ProgramState& st, std::string& name) {
  WindowLayer& w = con.win();
  EntryTexts& texts = st.entry;
  const Form form{
      .fields = {{"Node Name", {2, 2}, {7, 28}, TextEditor{&name, kFieldWidth},
                  {{1, 2, "* Every node must have a unique"},
                   {2, 2, "  name.  To edit an existing"},
                   {3, 2, "  entry, enter the name of the"},
                   {4, 2, "  node and enter the revised data."},
                   {6, 2, "* Use the [PGUP] and [PGDN] keys"},
                   {7, 2, "  to scroll the node listing."},
                   {8, 2, "* Hit the [HOME] after entering"},
                   {9, 2, "  the node name to delete the node."}}},
                 {"Elevation [ft]", {3, 2}, {8, 28}, TextEditor{&texts.ElevText, kFieldWidth},
                  {{2, 2, "* Enter the elevation, or net"}, {3, 2, "  elevation, for the node."}}},
                 {"Net Flow [gpm]", {4, 2}, {9, 28}, TextEditor{&texts.NetFlowText, kFieldWidth},
                  {{3, 2, "Enter the NET flow at the node."},
                   {4, 2, "The NET flow should equal zero"},
                   {5, 2, "unless the node is a point where"},
                   {6, 2, "liquid is added to or removed"},
                   {7, 2, "from the network."}}}},
      .exitKeys = kListingExitKeys,
      .endKeys = kEscOrHome,
      .clearHelp = true};

  const ScopedWindow data = OpenTitledWindow(w, kNodeDataWindow, " Node Data ", palette::kFormTitle,
                                             " Press [ESC] to Continue ", palette::kFormTitle);
  PrintLabels(w, form);

  const ScopedWindow help = OpenTitledWindow(w, kEntryHelpWindow, " Help Window ", palette::kFormTitle);

  // The elevation and net flow texts are carried over from the previous
  // node; they show from the start, since Esc stores them.
  ShowField(con, form, 2);
  ShowField(con, form, 3);

  // Typing an existing node's name starts from that record: both texts are
  // refilled from it and drawn, so that Esc changes nothing. A record is
  // filled once per name typed, so going back to the name field does not
  // undo what was retyped since.
  FilledText elev, netFlow;
  int filledFor = 0;
  auto fillFromRecord = [&] {
    const int k = FindNode(st.net, name);
    if (k == filledFor) return;
    filledFor = k;
    if (k == 0) return;
    texts.ElevText = NumText(st.net.Node[k].NodeElev);
    texts.NetFlowText = NumText(st.net.Node[k].NetFlow);
    elev = {texts.ElevText, st.net.Node[k].NodeElev, true};
    netFlow = {texts.NetFlowText, st.net.Node[k].NetFlow, true};
    ShowField(con, form, 2);
    ShowField(con, form, 3);
  };

  NodeInput in;
  RunForm(con, form,
          {.afterEdit = [&](int field, char) { if (field == 1) fillFromRecord(); },
           .afterMove = [&](char key) {
             if (ScrollListTop(st, key)) NodeListDisplay(con, st);
             else if (key == exit_key::kHome) in.deleteRequest = true;
           }});

  in.elev = FieldValue(texts.ElevText, elev);
  in.netFlow = FieldValue(texts.NetFlowText, netFlow);
  return in;
}

void NodeListing(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  Network& net = st.net;

  const ScopedWindow listing = OpenTitledWindow(w, kListingWindow, " Node Listing ", palette::kTitle);

  for (;;) {
    // Keep the last six records in view, the offered slot on the last row.
    st.ListTop = static_cast<Int16>(net.NumNodes + 1 - kListRows);
    NodeListDisplay(con, st);

    std::string name;
    const NodeInput in = NodeDataScreen(con, st, name);
    if (name.empty()) break;

    const int k = FindNode(net, name);
    const NodeRecord node{name, in.elev, in.netFlow};
    if (k > 0) {
      if (in.deleteRequest) RemoveNode(net, k);
      else ReplaceNode(net, k, node);
    } else if (!in.deleteRequest && !AddNode(net, node)) {
      TableFullWindow(con, "NODE TABLE FULL");
    }
  }
}

}  // namespace kalvo
