/*
 * Turns compiler stages and messages into Clear, Line and Pause calls that a derived window
 * supplies. Stages have fixed rows, while a message gets its words from WordsOf and its row breaks
 * from MessageRows. A stage that does not clear adds to what is already shown.
 */
#include "compile/compile_layout.h"

#include "core/text.h"

namespace kalvo {

namespace {

constexpr std::size_t kRow = kCompileWindowWidth;

// name, shortened to fit in room columns.
std::string Shorten(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  // A 40-character name in 38 columns keeps its first 35 and the dots; room must be at least 3, or
  // the unsigned subtraction wraps.
  return std::string(name.substr(0, room - 3)) + "...";
}

}  // namespace

std::vector<std::string> MessageRows(std::string_view prefix, std::string_view name,
                                     std::string_view suffix) {
  // "NODE " and " HAS ONLY ONE ITEM" take 23 columns, so a name of up to 15 stays on one row.
  if (prefix.size() + name.size() + suffix.size() <= kRow) {
    std::string row(prefix);
    row += name;
    row += suffix;
    return {row};
  }
  // Blanks at either end do not belong on a row of their own.
  std::vector<std::string> rows;
  if (!Trim(prefix).empty()) rows.emplace_back(Trim(prefix));
  rows.push_back(Shorten(name, kRow));
  if (!Trim(suffix).empty()) rows.emplace_back(Trim(suffix));
  return rows;
}

void CompileWindowLayout::Stage(CompileStage stage) {
  switch (stage) {
    case CompileStage::kSorting: Line(1, "SORTING DATA"); break;
    case CompileStage::kCountingNodes:
      Clear();
      Line(2, "COUNTING NODES");
      break;
    case CompileStage::kAssigningInOutNodes: Line(3, "ASSIGNING IN/OUTLET NODES"); break;
    case CompileStage::kAssigningPumpNodes:
      Clear();
      Line(2, "ASSIGNING PUMP NODES");
      break;
    case CompileStage::kAssigningRemainder: Line(4, "ASSIGNING REMAINDER OF NODES"); break;
    case CompileStage::kFormingNodeItems: Line(5, "FORMING NODE ITEM ARRAY"); break;
  }
}

void CompileWindowLayout::Message(const CompileMessage& m) {
  const MessageWords words = WordsOf(m);
  std::vector<std::string> rows = MessageRows(words.prefix, words.name, words.suffix);
  if (!words.heading.empty()) rows.insert(rows.begin(), words.heading);
  rows.insert(rows.end(), words.more.begin(), words.more.end());
  Clear();
  int row = 2;
  for (const std::string& text : rows) Line(row++, text);
  // The compiler calls this directly, so it goes no further until Pause returns.
  Pause();
}

}  // namespace kalvo
