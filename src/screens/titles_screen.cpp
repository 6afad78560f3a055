// The output titles screen: four free-text lines repeated in the page header
// of every printed page.
#include <string>

#include "screens/print_screen.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/form.h"

namespace kalvo {

void EditOutputTitles(Console& con, OutputTitles& titles) {
  WindowLayer& w = con.win();
  const ScopedWindow window = OpenTitledWindow(w, kDataWindow, " Output Titles ", palette::kTitle,
                                               " Press [ESC] to Continue ", palette::kTitle);
  constexpr ExitKeySet kExitKeys{exit_key::kUp, exit_key::kDown, exit_key::kEnter, exit_key::kEsc,
                                 exit_key::kPgUp, exit_key::kPgDn};
  // PgUp and PgDn edit the same field again.
  const Form form{.fields = {{"Engineer", {2, 2}, {7, 20}, TextEditor{&titles.TitleEngineer, 20}, {}},
                             {"Project", {3, 2}, {8, 20}, TextEditor{&titles.TitleProject, 20}, {}},
                             {"Network Title", {4, 2}, {9, 20}, TextEditor{&titles.TitleNetwork, 20}, {}},
                             {"Other", {5, 2}, {10, 20}, TextEditor{&titles.TitleOther, 20}, {}}},
                  .exitKeys = kExitKeys,
                  .endKeys = kEscOnly};
  PrintLabels(w, form);
  // Every title shows from the start: they are kept from the last report.
  ShowFields(con, form);
  RunForm(con, form);
}

}  // namespace kalvo
