// One field of a table of records as a table of its own, for comparing a
// whole column before and after a step.
#pragma once

#include "core/network.h"

namespace kalvo::testing {

template <typename Record, typename T>
Table<T> Column(const Table<Record>& table, T Record::*field) {
  Table<T> column(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) column[i] = table[i].*field;
  return column;
}

}  // namespace kalvo::testing
