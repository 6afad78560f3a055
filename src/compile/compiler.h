// The model compiler: groups the equipment by type and sorts each group by
// name, checks the topology, numbers the nodes (solved nodes first, the
// inlet/outlet nodes last), and builds the end node numbers, item counts and
// node item list the solver works on. It knows no terminal: everything it
// shows goes through a CompileReporter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"

namespace kalvo {

// Interior width of the compile window; no message row is longer.
constexpr int kCompileWindowWidth = 38;

// Where the compiler's progress lines and messages go: the compile window on
// screen, a recorder in tests.
class CompileReporter {
 public:
  virtual ~CompileReporter() = default;
  // Blanks the compile window.
  virtual void Clear() = 0;
  // Writes text centred on a row of the compile window.
  virtual void Line(int row, std::string_view text) = 0;
  // Shows " Press Any Key to Continue " in the bottom frame line and waits
  // for a key.
  virtual void Pause() = 0;
};

enum class CompileOutcome {
  NoData,    // no equipment; nothing changed
  Refused,   // an error was reported; NotCompiled unchanged
  Compiled,  // NotCompiled cleared
};

// Compiles net, reporting through out. On a refusal the model is left as the
// steps completed so far made it; the checks made before grouping (unknown
// type codes, counters that disagree with the records) change nothing.
CompileOutcome CompileModel(Network& net, CompileReporter& out);

// The rows of a message that names something: prefix + name + suffix on one
// row when it fits the window, else the prefix, the name (shortened with
// "..." when it is longer than a row) and the suffix on rows of their own.
std::vector<std::string> MessageRows(std::string_view prefix, std::string_view name,
                                     std::string_view suffix);

}  // namespace kalvo
