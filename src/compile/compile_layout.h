// The layout of the compiler's report in the compile window: which row each
// stage is written on, and how a message is broken into rows that fit the
// window. It writes through three calls and knows no terminal, so the same
// layout serves the window on screen (screens/compile_screen) and the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compile/compiler.h"

namespace kalvo {

// Interior width of the compile window; no message row is longer.
constexpr int kCompileWindowWidth = 38;

// The rows of a message that names something: prefix + name + suffix on one
// row when it fits the window, else the prefix, the name (shortened with
// "..." when it is longer than a row) and the suffix on rows of their own.
std::vector<std::string> MessageRows(std::string_view prefix, std::string_view name,
                                     std::string_view suffix);

// Lays the compiler's stages and messages out in the compile window: the
// sorting stage on row 1; counting nodes on row 2 of a cleared window,
// inlet/outlet nodes on row 3, pump nodes on row 2 of a cleared window, the
// remainder on row 4, the node item array on row 5; a message on a cleared
// window from row 2 down, then a wait.
class CompileWindowLayout : public CompileReporter {
 public:
  void Stage(CompileStage stage) override;
  void Message(const CompileMessage& m) override;

 protected:
  // Blanks the compile window.
  virtual void Clear() = 0;
  // Writes text centred on a row of the compile window.
  virtual void Line(int row, std::string_view text) = 0;
  // Shows " Press Any Key to Continue " in the bottom frame line and waits
  // for a key.
  virtual void Pause() = 0;
};

}  // namespace kalvo
