/*
 * Turns a network held in memory into the text of an export and returns it, leaving the storing of
 * that text to the caller. Both functions refuse values that are not finite before they format
 * anything, and throw CommandFailure when the chosen format cannot hold the network. The INP
 * export first gets a layout from a child process, then gives it to ExportInp and passes the
 * warnings and changed names on to the caller's hooks.
 */
#include "engine/network_export.h"

#include "core/datafile.h"
#include "engine/draw_loader.h"
#include "engine/network_run.h"
#include "exchange/inp_writer.h"
#include "exchange/network_json.h"
#include "report/results_formats.h"

namespace kalvo {

std::string NetworkDataText(const Network& net, const std::string& to, const std::string& path,
                            const std::string& name) {
  // Stands before the choice of format, so that JSON is refused for such a value as well as a data
  // file.
  RefuseNonFinite(path, net, false);
  if (to == "json") return NetworkJson(net);
  if (const auto misfit = WhatDataFileCannotHold(net)) {
    const std::string who = misfit->liquid ? std::string("the liquid")
                            : misfit->node ? "node " + NameUtf8(net.Node[misfit->record].NodeName)
                                           : NameUtf8(net.Equip[misfit->record].EName);
    throw CommandFailure{kExitNotSolved, name + ": " + who + " " + misfit->what +
                                             ", which a .NET data file cannot hold; write JSON"};
  }
  if (const auto bad = FindUnwritableValue(net)) {
    throw CommandFailure{kExitNotSolved, name + ": cannot write a data file: " + bad->field + " of record " +
                                             std::to_string(bad->index) + " cannot be stored"};
  }
  return FormatDataFile(net);
}

std::string NetworkInpText(const Network& net, const std::string& path, const std::string& name, bool solved,
                           const MessageHook& warn, const MessageHook& notice) {
  // The drawing's map, so that EPANET's editor shows the same picture; an
  // export without it still holds the whole network.
  InpMap map;
  bool mapped = false;
  try {
    const NetworkMap layout = MapThroughModule(net, path);
    for (std::size_t i = 0; i < layout.nodeNames.size(); ++i) {
      map.nodes.push_back({layout.nodeNames[i], {layout.nodeAt[i].x, layout.nodeAt[i].y}});
    }
    map.vertices.resize(layout.bends.size());
    // Equipment counts from 1, so slot 0 is passed over; the second test keeps j inside a layout
    // that has fewer bends than the network has equipment.
    for (int j = 1; j <= EquipCount(net) && static_cast<std::size_t>(j) < layout.bends.size(); ++j) {
      for (const MapPoint& p : layout.bends[j]) map.vertices[j].push_back({p.x, p.y});
    }
    // Reached only after the whole layout is copied; otherwise ExportInp gets a null map, not an
    // empty one.
    mapped = true;
  } catch (const LayoutProcessFailure&) {
    // This handler must stay ahead of the next: LayoutProcessFailure derives from CommandFailure
    // and would there become a mere warning.
    throw;  // memory run out: nothing is written
  } catch (const CommandFailure& e) {
    warn(e.message + " (written without [COORDINATES])");
  }
  RefuseNonFinite(path, net, solved);
  InpExport inp;
  try {
    inp = ExportInp(net, solved, mapped ? &map : nullptr);
  } catch (const InpExportError& e) {
    throw CommandFailure{kExitNotSolved, name + ": cannot export: " + e.what()};
  }
  for (const std::string& w : inp.warnings) warn(name + ": " + w);
  for (const InpSubstitute& s : inp.substitutes) {
    notice(name + ": " + (s.kind == InpSubstitute::kNode ? "node" : "link") + " \"" + NameUtf8(s.name) +
           "\" written as ID " + s.id);
  }
  // A plain return would copy a member of a local, here the whole file's text.
  return std::move(inp.text);
}

}  // namespace kalvo
