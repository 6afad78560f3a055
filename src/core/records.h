// Record rules of the network tables: field values of typed texts, name
// search, adding, replacing and removing records with their counters, and
// the liquid's viscosity units. No terminal.
#pragma once

#include <string>
#include <string_view>

#include "core/network.h"
#include "core/numtext.h"  // DecimalValue

namespace kalvo {

// A field text filled from a stored value. While the text is left as filled,
// the stored value is kept exactly: a shown text need not read back as the
// very same number (16 digits at most, or cut to the field).
struct FilledText {
  std::string text;
  double value = 0;
  bool filled = false;
};
// The stored value while text is the filled text, else DecimalValue(text).
double FieldValue(const std::string& text, const FilledText& from);

// First record 1..count whose name equals name exactly, or 0. An empty name
// never matches: it is the user's way of leaving the listing.
int FindNode(const Network& net, const std::string& name);
int FindEquip(const Network& net, const std::string& name);

// The record counters of counts (a data file's contents, a network read
// elsewhere: anything with NumEquip, NumNodes and the type counters) set
// in net, its tables sized for them; the records themselves follow.
template <typename Counts>
void TakeRecordCounts(Network& net, const Counts& counts) {
  SizeRecordTables(net, counts.NumNodes, counts.NumEquip);
  net.NumEquip = counts.NumEquip;
  net.NumNodes = counts.NumNodes;
  net.NumInOut = counts.NumInOut;
  net.NumPipes = counts.NumPipes;
  net.NumPumps = counts.NumPumps;
  net.NumValves = counts.NumValves;
}

// ---- Nodes

// Stores node as a new record after the last; false (nothing changed) when
// the table is full: maxRecords records, the screens' 100 unless told
// otherwise (the tables grow for more).
bool AddNode(Network& net, const NodeRecord& node, int maxRecords = kMaxRecords);
// Node record k (1..NumNodes) becomes node.
void ReplaceNode(Network& net, int k, const NodeRecord& node);
// Removes record k: the later records move down one slot, the freed slot at
// the end is cleared, the count drops by one.
void RemoveNode(Network& net, int k);

// ---- Equipment
//
// Every change keeps NumEquip and the type counters (NumPipes ... NumInOut)
// equal to the records they count.

// What the equipment data screen sets of a record: its name, type and nodes.
struct EquipHeader {
  std::string name;
  Int16 type = kNoType;
  std::string upNode, dnNode;
};

// Stores a new record after the last, its data zero, and counts it; its slot,
// or 0 (nothing changed) when the table is full (maxRecords as AddNode's).
int AddEquip(Network& net, const EquipHeader& header, int maxRecords = kMaxRecords);
// Sets name, type and nodes of record k (1..NumEquip), its data kept; a
// new type moves the record from the old type's counter to the new one's.
void ReplaceEquip(Network& net, int k, const EquipHeader& header);
// Removes record k as RemoveNode does, and uncounts it from its type.
void RemoveEquip(Network& net, int k);

// The counter of an equipment type (NumPipes for 1 ... NumInOut for 4), or
// null for any other type.
int* TypeCounter(Network& net, Int16 type);

// ---- Inlet/outlets given by a tank's level or a reservoir's head
//
// Their D1 holds the gauge pressure (psig) that the level or the head gives
// at their node, which depends on the liquid's density and, for a head, on
// the node's elevation.

// That pressure for record e at a node of elevation nodeElevFt, in a liquid
// of density (lb/ft^3); D1 itself for one given by its pressure.
double GivenFixedPressure(const EquipRecord& e, double density, double nodeElevFt);
// Sets D1 of record j, if an inlet/outlet given by a level or a head, from
// the liquid and its node as they are now (a head whose node is missing
// keeps its D1); of every record, after the liquid or a node changes.
void SetGivenFixedPressure(Network& net, int j);
void SetGivenFixedPressures(Network& net);

// ---- The liquid's viscosity
//
// The liquid screen takes the kinematic viscosity in centistokes; the record
// holds the dynamic viscosity in centipoise: cP = cSt x Density / 62.37 (the
// density of water, so that Density / 62.37 is the specific gravity).

inline constexpr double kWaterDensity = 62.37;  // lb/ft^3

// The centipoise held for centistokes typed at density; finite (two huge
// typed values give the largest double, not an infinity).
double HeldViscosity(double density, double centistokes);

// The centistokes the record's centipoise stand for, without the round-off
// of the two conversions (.68 typed comes back as .68, not
// .6799999999999999); 0 while the density or the viscosity is 0.
double ShownViscosity(const LiquidRecord& liquid);

}  // namespace kalvo
