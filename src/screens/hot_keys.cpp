// The global keys: F1 help, F4 the maker's address, F10 quit or restart.
#include <string>

#include "screens/screens.h"
#include "screens/palette.h"
#include "tui/console.h"

namespace kalvo {

void HelpScreen(Console& con) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, {.row = 5, .col = 1, .height = 20, .width = 80, .bodyAttr = palette::kHelpScreen,
                                .frameAttr = palette::kHelpScreen, .frameStyle = frame::kDouble});
  w.FrameTitle(2, palette::kHelpScreen, " HELP SCREEN ");
  w.FrameTitle(5, palette::kHelpBlinkPrompt, " Hit Any Key to Continue ");
  w.WindowLevel(palette::kScreen);
  w.ClearWindow();
  struct Line {
    int row, col;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {1, 2, "Use the [UP-ARROW], [DOWN-ARROW] and the [CR] keys to move between"},
      {2, 2, "entry fields.  After all entries are complete and correct, press"},
      {3, 2, "[ESC] to continue to next Input Screen or on to the Results Screens."},
      {4, 2, "Most entry fields have default values."},
      {9, 4, "'*' denotes Default value or entry."},
      {10, 4, "Press [F1] for help."},
      {11, 4, "Press [F4] for information about Orla Engineering."},
      {13, 4, "Press [F10] to exit program."},
  };
  for (const Line& l : kLines) w.PrintInWindow(l.row, l.col, l.text);
  con.WaitKey();
}

void AboutScreen(Console& con) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, {.row = 5, .col = 10, .height = 17, .width = 60, .bodyAttr = palette::kMessageText,
                                .frameAttr = palette::kMessageFrame, .frameStyle = frame::kDouble,
                                .shadowAttr = palette::kShadow, .shadow = true, .explode = true});
  w.FrameTitle(2, palette::kHelpScreen, " ORLA ENGINEERING ");
  w.FrameTitle(5, palette::kHelpScreen, " Press Any Key to Continue ");
  struct Line {
    int row;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {1, "KALVO, Liquid Piping Network Analysis,"},
      {2, "is a product of Orla Engineering, written"},
      {3, "by its own engineering staff."},
      {5, "Please address your comments, suggestions"},
      {6, "and all other correspondence"},
      {7, "to Orla Engineering at:"},
      {9, "Orla Engineering"},
      {10, "100 Imaginary Way, Suite 5"},
      {11, "Notown, ZZ 99999"},
      {12, "Telephone (555) 555-0142"},
      {14, "The same number answers as our bulletin board"},
      {15, "from 6 PM to 8 AM daily at 2400 baud."},
  };
  for (const Line& l : kLines) w.PrintCentered(l.row, l.text);
  con.WaitKey();
}

// X ends the program and NEW (in any case) starts it again with an empty
// network; any other answer, an empty one or Esc closes the prompt and the
// interrupted screen goes on as it was.
void QuitPrompt(Console& con) {
  WindowLayer& w = con.win();
  const std::uint8_t attr = w.CurrentAttr();
  ScopedWindow window(w, {.row = 18, .col = 15, .height = 4, .width = 50, .bodyAttr = palette::kPaneBody,
                          .frameAttr = palette::kBannerFrame, .frameStyle = frame::kDoubleTop});
  w.PrintCentered(1, "Enter 'X' to EXIT program, or ");
  w.PrintCentered(2, "anything else to continue.");
  w.LocateInWindow(2, 40);
  // The answer is echoed up to the cell before the right frame line.
  const WindowRecord& prompt = *w.Top();
  bool escaped = false;
  std::string answer = con.LineInput(prompt.col + prompt.width - 2, &escaped);
  answer = answer.substr(0, answer.find(','));
  std::string word;
  for (const char c : answer) {
    if (c != ' ') word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (escaped || (word != "X" && word != "NEW")) {
    // Closing restores the covered cells and the cursor; the print colour of
    // the interrupted screen (a field editor's, say) comes back too.
    window.Close();
    w.SetCurrentAttr(attr);
    return;
  }
  if (word == "X") {
    w.CloseAllWindows();
    w.FillArea(1, 1, kScreenRows, kScreenCols, ' ', palette::kScreen);
    w.Locate(1, 1);
    con.Refresh();
    throw ProgramExit{0};
  }
  w.CloseAllWindows();
  throw ProgramRestart{};
}

}  // namespace kalvo
