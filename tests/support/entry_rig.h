// A headless console with a fresh program state for driving the data entry
// screens by scripted keys, and small builders for prepared networks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screens/screens.h"
#include "support/fill_records.h"
#include "screens/state.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"

namespace kalvo::testing {

struct EntryRig {
  HeadlessTerminal term;
  Console con{term};
  ProgramState st;

  EntryRig() {
    con.win().Init();
    InitMenus(st.menus, con.win().VideoMode());
  }

  // Runs the data entry menu on the scripted keys. Returns true when the
  // menu went back to the main menu, false when the script ran out first
  // (term.screen() then shows the screen at that wait).
  bool Menu() { return Run([&] { DataEntryMenu(con, st); }); }

  template <typename F>
  bool Run(F&& f) {
    try {
      f();
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  void Type(std::string_view text) { term.Type(text); }
  void Key(int key) { term.Push(key); }
  void Keys(std::initializer_list<int> keys) { term.Push(keys); }
  // n Backspaces: clears a field filled from a record before retyping it.
  void Erase(int n) {
    for (int i = 0; i < n; ++i) term.Push(kBackspace);
  }
  // Text followed by a key: the usual way a field is filled and left.
  void Field(std::string_view text, int key) {
    term.Type(text);
    term.Push(key);
  }

  const Screen& screen() const { return term.screen(); }
  std::string Text(int row, int col, int len) const { return term.screen().Text(row, col, len); }
  std::string RowText(int row) const { return term.screen().RowText(row); }
  std::uint8_t Attr(int row, int col) const { return term.screen().At(row, col).attr; }
  std::uint8_t Char(int row, int col) const { return term.screen().At(row, col).ch; }
  bool RowHas(int row, std::string_view text) const {
    return RowText(row).find(text) != std::string::npos;
  }
};

// A stretch of a screen row, columns first..first+len-1, as it looks when
// the given texts are written left to right at their columns over blanks.
inline std::string Compose(int first, int len, std::initializer_list<std::pair<int, std::string>> items) {
  std::string row(static_cast<std::size_t>(len), ' ');
  for (const auto& [col, text] : items)
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int at = col - first + static_cast<int>(i);
      if (at >= 0 && at < len) row[static_cast<std::size_t>(at)] = text[i];
    }
  return row;
}

}  // namespace kalvo::testing
