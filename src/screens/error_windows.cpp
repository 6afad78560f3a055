// The two warning windows of the top-level error handler.
#include "screens/screens.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "core/numtext.h"
#include "host/data_load.h"

namespace kalvo {

// Returns after the key press and leaves the next step to the caller: the file screens ask for the
// name again, TopLevelError goes back to the main menu.
void FileNameErrorWindow(Console& con) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, kMessageWindow);
  w.FrameTitle(2, palette::kMessageText, "File Name Error");
  w.FrameTitle(5, palette::kMessageFrame, " Press Any Key to Continue ");
  w.PrintCentered(2, "FILE NOT FOUND");
  w.PrintCentered(3, "Please reenter file name.");
  con.WaitKey();
}

void ErrorWindow(Console& con, const RunTimeError& err) {
  WindowLayer& w = con.win();
  WindowSpec shape = kMessageWindow;
  shape.shadowAttr = palette::kShadow;  // kept with the window, which has no shadow
  const ScopedWindow window(w, shape);
  w.FrameTitle(2, palette::kMessageText, "Program Error Window");
  w.FrameTitle(5, palette::kMessageFrame, " Press Any Key to Continue ");
  w.PrintInWindow(1, 2, "An Error of Type " + NumText(err.number));
  w.PrintInWindow(2, 2, "has occurred at address " + NumText(err.place));
  w.PrintCentered(4, "Please contact Orla Engineering");
  w.PrintCentered(5, "to report this error.");
  w.PrintCentered(6, "(Press [F4] for address/phone).");
  // A file with more records than the screens hold is no damage: the
  // command line reads it. The two rows under the others have room for it.
  if (const auto* load = dynamic_cast<const DataLoadError*>(&err); load != nullptr && load->overLimit) {
    w.PrintCentered(7, "MORE THAN " + std::to_string(kMaxRecords) + " RECORDS:");
    w.PrintCentered(8, "USE THE COMMAND LINE");
  }
  con.WaitKey();
}

}  // namespace kalvo
