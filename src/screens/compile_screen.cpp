// "Compile Model": the compile window over the main menu, with the
// compiler's progress lines and messages written into it.
#include "screens/screens.h"
#include "screens/compile_layout.h"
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
    con_.win().FrameTitle(5, ColorAttr(14, 1), " Press Any Key to Continue ");
    con_.WaitKey();
  }

  Console& con_;
};

// Closes the compile window however the compilation ends, so the window
// stack keeps mirroring the call stack when a global key unwinds it.
class WindowGuard {
 public:
  explicit WindowGuard(WindowLayer& win) : win_(win), depth_(win.Depth()) {}
  ~WindowGuard() {
    if (win_.Depth() == depth_) win_.CloseWindow();
  }
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;

 private:
  WindowLayer& win_;
  int depth_;
};

}  // namespace

void CompileModel(Console& con, ProgramState& st) {
  WindowLayer& win = con.win();
  win.OpenWindow(5, 1, 10, 40, ColorAttr(15, 1), ColorAttr(15, 2), 2, 0, 0, 0);
  WindowGuard guard(win);
  win.FrameTitle(2, ColorAttr(14, 1), " COMPILING MODEL ");
  win.WindowLevel(ColorAttr(15, 2));
  WindowReporter reporter(con);
  CompileModel(st.net, reporter);
}

}  // namespace kalvo
