// "Compile Model": the compile window over the main menu, with the
// compiler's progress lines and messages written into it.
#include "screens/screens.h"
#include "screens/palette.h"
#include "compile/compiler.h"
#include "compile/compile_layout.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {

namespace {

class WindowReporter : public CompileWindowLayout {
 public:
  explicit WindowReporter(Console& con) : con_(con) {}

 private:
  void Clear() override { con_.win().ClearWindow(); }
  void Line(int row, std::string_view text) override { con_.win().PrintCentered(row, text); }
  void Pause() override {
    con_.win().FrameTitle(5, palette::kTitle, " Press Any Key to Continue ");
    con_.WaitKey();
  }

  Console& con_;
};

}  // namespace

void CompileModel(Console& con, ProgramState& st) {
  WindowLayer& win = con.win();
  // Closed however the compilation ends, so the window stack keeps
  // mirroring the call stack when a global key unwinds it.
  const ScopedWindow window(win, kDataWindow, OnUnwind::kClose);
  win.FrameTitle(2, palette::kTitle, " COMPILING MODEL ");
  win.WindowLevel(palette::kPaneFrame);
  WindowReporter reporter(con);
  CompileModel(st.net, reporter);
}

}  // namespace kalvo
