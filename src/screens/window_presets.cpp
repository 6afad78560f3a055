// The menu windows: the menu help beside the menu's own window.
#include "screens/window_presets.h"
#include "screens/palette.h"

#include "tui/console.h"

namespace kalvo {

ScopedWindow OpenTitledWindow(WindowLayer& w, const WindowSpec& shape, std::string_view title, std::uint8_t titleAttr,
                              std::string_view bottom, std::uint8_t bottomAttr, std::uint8_t level) {
  ScopedWindow window(w, shape);
  w.FrameTitle(2, titleAttr, title);
  // With the default empty bottom, the lower frame line gets no title and bottomAttr goes unused.
  if (!bottom.empty()) w.FrameTitle(5, bottomAttr, bottom);
  w.WindowLevel(level);
  return window;
}

namespace {

ScopedWindow OpenMenuHelp(WindowLayer& w) {
  ScopedWindow help(w, kMenuHelpWindow);
  w.FrameTitle(2, palette::kMenuHelp, " Menu Help Screen ");
  w.WindowLevel(palette::kMenuHelp);
  static constexpr const char* kHelp[] = {
      "Enter the first letter of the menu", "item or use the [Up-Arrow] or",
      "[Down-Arrow] keys to position the",  "highlight bar over the desired item",
      "and hit [Enter] to execute the",     "desired function.",
  };
  // String i goes to row i + 1, so the six strings fill rows 1 to 6; the bound must change along
  // with kHelp.
  for (int i = 0; i < 6; ++i) w.PrintInWindow(i + 1, 2, kHelp[i]);
  return help;
}

}  // namespace

// Members are built in declaration order, help_ before menu_, so the menu window is the last one
// opened when its title and level are set.
MenuWindows::MenuWindows(Console& con, std::string_view title)
    : help_(OpenMenuHelp(con.win())), menu_(con.win(), kDataWindow) {
  con.win().FrameTitle(2, palette::kTitle, title);
  con.win().WindowLevel(pane::kFrame);
}

// Closes the windows in the reverse of their opening order, as destroying the members would.
void MenuWindows::Close() {
  menu_.Close();
  help_.Close();
}

}  // namespace kalvo
