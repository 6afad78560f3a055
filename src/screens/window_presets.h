// The windows that recur across the screens: the data pane on the left and
// the help pane on the right of rows 5-14 (one row taller on the entry
// screens), the menu help window, the red message window, and the listing
// and the lower window at the bottom of the screen. A window only one
// screen opens stays in that screen's file.
#pragma once

#include <string_view>

#include "tui/window.h"
#include "screens/palette.h"

namespace kalvo {

class Console;

namespace pane {
constexpr std::uint8_t kBody = palette::kPaneBody;
constexpr std::uint8_t kFrame = palette::kPaneFrame;
constexpr int kEntryHeight = 11;  // the node and equipment screens
}  // namespace pane

// Menus and the compile, solve and titles screens.
inline constexpr WindowSpec kDataWindow{.row = 5, .col = 1, .height = 10, .width = 40, .bodyAttr = pane::kBody,
                                        .frameAttr = pane::kFrame, .frameStyle = frame::kDouble};
// Forms: liquid and node data, file names, printing, the results choices.
inline constexpr WindowSpec kFormWindow = kDataWindow.WithFrameStyle(frame::kDoubleSides);
inline constexpr WindowSpec kEquipmentDataWindow = kDataWindow.WithHeight(pane::kEntryHeight);
inline constexpr WindowSpec kNodeDataWindow = kFormWindow.WithHeight(pane::kEntryHeight);

// The right pane: help next to a data window.
inline constexpr WindowSpec kHelpWindow{.row = 5, .col = 41, .height = 10, .width = 40, .bodyAttr = pane::kBody,
                                        .frameAttr = pane::kFrame, .frameStyle = frame::kDouble};
inline constexpr WindowSpec kEntryHelpWindow = kHelpWindow.WithHeight(pane::kEntryHeight);

// The help next to every menu, black on green.
inline constexpr WindowSpec kMenuHelpWindow{.row = 5, .col = 41, .height = 10, .width = 40,
                                            .bodyAttr = palette::kMenuHelp, .frameAttr = palette::kMenuHelp,
                                            .frameStyle = frame::kDouble};

// Warnings and errors in the right pane, white on red.
inline constexpr WindowSpec kMessageWindow{.row = 5, .col = 41, .height = 10, .width = 40,
                                           .bodyAttr = palette::kMessageText, .frameAttr = palette::kMessageFrame,
                                           .frameStyle = frame::kDouble};

// The record listing over rows 16-24.
inline constexpr WindowSpec kListingWindow{.row = 16, .col = 1, .height = 9, .width = 80, .bodyAttr = pane::kBody,
                                           .frameAttr = pane::kFrame, .frameStyle = frame::kSingle};
// Rows 15-24 below the data window: the typical liquids, the data files.
inline constexpr WindowSpec kLowerWindow = kListingWindow.WithRow(15).WithHeight(10);

// Opens a window of that shape with its title in the top frame line and,
// when bottom is given, a second one in the bottom line, each in its colour;
// text written in the window then takes level (see WindowLayer::WindowLevel).
[[nodiscard]] ScopedWindow OpenTitledWindow(WindowLayer& w, const WindowSpec& shape, std::string_view title,
                                            std::uint8_t titleAttr, std::string_view bottom = {},
                                            std::uint8_t bottomAttr = 0,
                                            std::uint8_t level = palette::kPaneFrame);

// A menu in the data window with the menu help beside it, both open for the
// life of the object or until Close().
class MenuWindows {
 public:
  MenuWindows(Console& con, std::string_view title);
  void Close();

 private:
  ScopedWindow help_;
  ScopedWindow menu_;
};

}  // namespace kalvo
