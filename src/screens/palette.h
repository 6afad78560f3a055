// The screens' colours, named by their role: every screen takes its colours
// from here, so that one role has one colour and a colour is changed in one
// place. A colour is ColorAttr(foreground, background).
#pragma once

#include <cstdint>

#include "tui/screen.h"

namespace kalvo::palette {

// The screen behind every window, the listings' and the file list's text.
inline constexpr std::uint8_t kScreen = ColorAttr(7, 1);

// The panes: data, help, listing and lower windows.
inline constexpr std::uint8_t kPaneBody = ColorAttr(15, 1);
inline constexpr std::uint8_t kPaneFrame = ColorAttr(15, 2);
// A pane's title and its "Press [ESC]" line, yellow; some forms title in
// white.
inline constexpr std::uint8_t kTitle = ColorAttr(14, 1);
inline constexpr std::uint8_t kFormTitle = ColorAttr(15, 1);
// The title of a form that changes stored data (liquid, load and save).
inline constexpr std::uint8_t kAlertTitle = ColorAttr(15, 4);
// The detail screens' windows, frame and titles.
inline constexpr std::uint8_t kDetail = ColorAttr(15, 4);

// Messages: warnings and errors, white on red.
inline constexpr std::uint8_t kMessageText = ColorAttr(7, 4);
inline constexpr std::uint8_t kMessageFrame = ColorAttr(15, 4);

// The banner's and the title screen's frame.
inline constexpr std::uint8_t kBannerFrame = ColorAttr(7, 4);
// The title screen's blinking prompt.
inline constexpr std::uint8_t kBlinkPrompt = ColorAttr(23, 1);

// The help next to every menu.
inline constexpr std::uint8_t kMenuHelp = ColorAttr(0, 2);
// The menus: the bar, the first letters, a disabled item (colour and
// monochrome).
inline constexpr std::uint8_t kMenuBar = ColorAttr(1, 7);
inline constexpr std::uint8_t kMenuLetter = ColorAttr(4, 7);
inline constexpr std::uint8_t kMenuDisabled = ColorAttr(8, 1);
inline constexpr std::uint8_t kMenuDisabledMono = ColorAttr(0, 0);

// The help screen (F1) and the company window (F4): black on cyan, the
// prompt blinking.
inline constexpr std::uint8_t kHelpScreen = ColorAttr(0, 3);
inline constexpr std::uint8_t kHelpBlinkPrompt = ColorAttr(16, 3);
// A window's shadow.
inline constexpr std::uint8_t kShadow = ColorAttr(8, 0);
// The soft-key labels on the last row.
inline constexpr std::uint8_t kSoftKeyLabel = ColorAttr(0, 7);

}  // namespace kalvo::palette
