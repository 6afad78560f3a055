// Equipment sort: puts a range of equipment records into name order, so that
// P1, P2, ..., P10 come out in that order rather than in plain text order.
#pragma once

#include <string_view>

#include "core/network.h"

namespace kalvo {

class CompileReporter;

// True when a record named a must come after one named b. Names of equal
// length compare as plain byte strings; otherwise the alphabetic prefixes
// (leading characters with code 58 or more) decide, and equal prefixes are
// decided by the number that the rest of each name reads as.
bool NamesOutOfOrder(std::string_view a, std::string_view b);

// Exchanges the nine stored fields (EType, EName, UpNode, DnNode, D1..D5) of
// records i and j. Nothing else moves.
void SwapEquipment(Network& net, int i, int j);

// For positions i < j: if record i must come after record j, exchanges them
// and reverses the partition direction d (-1 or +1).
void NameOrder(Network& net, int i, int j, int& d);

// Puts records low..high into name order with an iterative quicksort whose
// pending ranges live in net.Comp.SortStack. Reports the sorting stage
// first, every time. A range of exactly two records is first
// tested by plain text comparison and exchanged if that finds them out of
// order. A range of more than 100 records (more than the screens hold) is
// merge sorted instead. An empty range (low > high) is left alone; a range
// reaching outside the table raises RunTimeError (subscript out of range).
void SortEquipment(Network& net, int low, int high, CompileReporter& out);

}  // namespace kalvo
