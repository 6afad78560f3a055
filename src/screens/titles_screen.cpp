// The output titles screen: four free-text lines repeated in the page header
// of every printed page.
#include <array>
#include <string>

#include "screens/print_screen.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/fields.h"

namespace kalvo {

void EditOutputTitles(Console& con, OutputTitles& titles) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, kDataWindow);
  w.FrameTitle(2, ColorAttr(14, 1), " Output Titles ");
  w.FrameTitle(5, ColorAttr(14, 1), " Press [ESC] to Continue ");
  w.WindowLevel(ColorAttr(15, 2));
  w.PrintInWindow(2, 2, "Engineer");
  w.PrintInWindow(3, 2, "Project");
  w.PrintInWindow(4, 2, "Network Title");
  w.PrintInWindow(5, 2, "Other");

  const std::array<std::string*, 4> fields = {&titles.TitleEngineer, &titles.TitleProject,
                                              &titles.TitleNetwork, &titles.TitleOther};
  // Every title shows from the start: they are kept from the last report.
  for (int i = 1; i <= 4; ++i) ShowTextField(con, 20, {6 + i, 20}, *fields[static_cast<std::size_t>(i - 1)]);
  constexpr ExitKeySet kExitKeys{exit_key::kUp, exit_key::kDown, exit_key::kEnter, exit_key::kEsc,
                                 exit_key::kPgUp, exit_key::kPgDn};
  int n = 1;
  char key = 0;
  while (key != exit_key::kEsc) {
    key = EditTextField(con, kExitKeys, 20, {6 + n, 20}, *fields[n - 1], 0);
    n = MoveField(n, key, 4);  // PgUp and PgDn edit the same field again
  }
}

}  // namespace kalvo
