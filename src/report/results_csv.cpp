// The results as CSV: the node table, one empty line, the equipment table
// (or the one asked for), written a cell at a time into the sink's text.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/numtext.h"
#include "core/open_parts.h"
#include "core/text.h"
#include "report/results_formats.h"
#include "report/results_rows.h"

namespace kalvo {

namespace {

using units::System;

// A text cell that a spreadsheet would take for a formula (it begins with
// '=', '+', '-' or '@') or for the start of one (a tab or a carriage
// return) is written after a "'", which makes the spreadsheet read it as
// text.
bool ReadsAsFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A text cell: RFC 4180, quoted when it holds a comma or a quote; a control
// character is data, quoted too, so that no reader takes it for the end of
// a record.
void AppendTextCell(std::string& out, std::string_view utf8) {
  const bool guarded = ReadsAsFormula(utf8);
  if (utf8.find_first_of(",\"") == std::string_view::npos && std::none_of(utf8.begin(), utf8.end(), IsControl)) {
    if (guarded) out += '\'';
    out += utf8;
    return;
  }
  out += '"';
  if (guarded) out += '\'';
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendName(std::string& out, std::string_view cp437) {
  if (std::all_of(cp437.begin(), cp437.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    AppendTextCell(out, cp437);
  } else {
    AppendTextCell(out, NameUtf8(cp437));
  }
}

void AppendHeader(std::string& out, std::initializer_list<const Column*> columns, System s) {
  bool first = true;
  for (const Column* c : columns) {
    if (!first) out += ',';
    first = false;
    out += c->Key(s);
  }
}

}  // namespace

void WriteResultsCsv(TextSink& sink, const Network& net, const ResultsOptions& options) {
  const System s = options.units;
  std::string& out = sink.text;
  // The comma and the number in one piece.
  auto number = [s, &out](const Column& c, double us) {
    char cell[1 + kShortestNumberRoom] = {','};
    out.append(cell, WriteShortestNumber(cell + 1, units::Convert(us, c.quantity, s)));
  };
  auto flag = [&out](bool b) { out += b ? ",true" : ",false"; };
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  if (options.tables != CsvTables::kEquipment) {
    // The nozzles' outflow last, so that the columns before it keep their
    // places; empty for a node without one.
    AppendHeader(out, {&kNodeName, &kElevation, &kNodePressure, &kNetFlow, &kFlowError, &kFixed, &kNodeHead,
                       &kNodeAbsPressure, &kEmitterFlow}, s);
    out += "\r\n";
    // A node cut off by the check valves the run closed has empty cells
    // for its pressures.
    auto determined = [&](const Column& c, const NodeRow& r, double us) {
      if (r.determined) number(c, us);
      else out += ',';
    };
    for (int n = 1; n <= CompNodeCount(net); ++n) {
      const NodeRow r = NodeAt(net, n, cutOff);
      AppendName(out, r.name);
      number(kElevation, r.elevation);
      determined(kNodePressure, r, r.pressure);
      number(kNetFlow, r.netFlow);
      number(kFlowError, r.flowError);
      flag(r.fixed);
      determined(kNodeHead, r, r.figures.headFt);
      determined(kNodeAbsPressure, r, r.figures.pressurePsia);
      if (r.emitterFlow) number(kEmitterFlow, *r.emitterFlow);
      else out += ',';
      out += "\r\n";
      sink.Spill();
    }
  }
  if (options.tables == CsvTables::kNodes) {
    sink.Finish();
    return;
  }
  if (options.tables == CsvTables::kBoth) out += "\r\n";
  AppendHeader(out, {&kName, &kType, &kUpNode, &kDownNode, &kFlow, &kUpPressure, &kDownPressure, &kDeltaP}, s);
  const std::vector<const Column*>& columns = EquipmentColumns();
  for (const Column* c : columns) {
    out += ',';
    out += c->Key(s);
  }
  // Last, so that the columns before it keep their places.
  out += ",status";
  // A network with control valves: each one's reason for its status after.
  const bool why = HasControlValves(net);
  out += why ? ",why\r\n" : "\r\n";
  std::vector<const Field*> cells(columns.size());  // each column's field in the row, if it has one
  for (int i = 1; i <= EquipCount(net); ++i) {
    const EquipRow r = EquipAt(net, i, cutOff);
    auto optional = [&](const Column& c, const std::optional<double>& us) {
      if (us) number(c, *us);
      else out += ',';
    };
    AppendName(out, r.name);
    out += ',';
    AppendTextCell(out, r.type);
    out += ',';
    AppendName(out, r.up);
    out += ',';
    AppendName(out, r.down);
    number(kFlow, r.flow);
    optional(kUpPressure, r.upPressure);
    optional(kDownPressure, r.downPressure);
    optional(kDeltaP, r.deltaP);
    std::fill(cells.begin(), cells.end(), nullptr);
    for (const Field& f : r.data) cells[f.column] = &f;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Field* f = cells[c];
      if (!f) out += ',';
      else if (columns[c]->flag) flag(f->value != 0);
      else number(*columns[c], f->value);
    }
    out += ',';
    out += r.status;
    if (why) {
      out += ',';
      AppendTextCell(out, r.why);
    }
    out += "\r\n";
    sink.Spill();
  }
  sink.Finish();
}

std::string ResultsCsv(const Network& net, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsCsv(sink, net, options);
  return std::move(sink.text);
}

}  // namespace kalvo
