// "File Data" and "Load Data": the file name screen with its help window and
// the list of data files present, then the write or read of the network.
#include "screens/file_screen.h"
#include "screens/palette.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "screens/screens.h"
#include "screens/window_presets.h"
#include "core/datafile.h"
#include "core/errors.h"
#include "host/data_load.h"
#include "host/paths.h"
#include "core/places.h"
#include "tui/console.h"
#include "tui/fields.h"

namespace kalvo {

namespace {

constexpr int kPlaceSaveName = place::kModel + 201;  // a typed name that is no host file name
constexpr int kPlaceLoadName = place::kModel + 202;
constexpr int kPlaceLoadAmbiguous = place::kModel + 203;  // the name matches several files

enum class FileOp { kSave, kLoad };

const char* const kDataMask = "*.NET";
const char* const kDefaultName = "PipeNetw";

bool IsFileNameError(const RunTimeError& e) {
  return e.number == kErrFileNotFound || e.number == kErrBadFileName;
}

// The listing's messages go at the cursor, outside any window, with a line
// break after them.
void PrintAtCursor(Console& con, const std::string& text) {
  WindowLayer& w = con.win();
  const Screen& s = con.screen();
  w.PutText(s.cursorRow, s.cursorCol, text, w.CurrentAttr());
  w.Locate(s.cursorRow + 1, 1);
}

FileList CollectFiles(Console& con) {
  const HostDos host;
  FileList list;
  const std::string message = ListFiles(kDataMask, list, host, [&con] { return con.InKey() != kNoKey; });
  if (!message.empty()) PrintAtCursor(con, message);
  return list;
}

ScopedWindow OpenFileWindow(Console& con, FileOp op) {
  WindowLayer& w = con.win();
  const bool save = op == FileOp::kSave;
  ScopedWindow window = OpenTitledWindow(
      w, kFormWindow, save ? " Save Data to File " : " Load Data from File ", palette::kAlertTitle,
      save ? " Press [ESC] to Continue" : " Press [ESC] to Continue ", palette::kFormTitle);
  if (save) w.PrintInWindow(2, 3, "File Name to be Saved...");
  else w.PrintInWindow(2, 2, "File Name to be Loaded");
  return window;
}

ScopedWindow OpenHelpWindow(Console& con, FileOp op) {
  WindowLayer& w = con.win();
  ScopedWindow window =
      OpenTitledWindow(w, kHelpWindow.WithFrameStyle(frame::kDoubleSides), " Help Window ", palette::kTitle);
  if (op == FileOp::kSave) {
    w.PrintInWindow(2, 2, "Enter the Data File Name.");
    w.PrintInWindow(4, 2, "Enter any valid DOS filename");
    w.PrintInWindow(5, 2, "of up to 8 characters without");
    w.PrintInWindow(6, 2, "an extension.  The file will");
    w.PrintInWindow(7, 2, "be given the extension '*.NET'");
  } else {
    w.PrintInWindow(2, 2, "Enter name of data file from which");
    w.PrintInWindow(3, 2, "to load network information.");
  }
  return window;
}

// Four names to a row from screen row 16. A name longer than its column is
// cut there, so it never runs into the next name or the frame.
ScopedWindow OpenListWindow(Console& con, const FileList& list) {
  WindowLayer& w = con.win();
  ScopedWindow window =
      OpenTitledWindow(w, kLowerWindow.WithFrameStyle(frame::kDouble), " Available Data Files ", palette::kTitle);
  const int n = std::min<int>(list.shown, 32);
  for (int i = 0; i < n; ++i) {
    const int col = 4 + 20 * (i % 4);
    const std::size_t room = col == 64 ? 16 : 19;
    w.PutText(16 + i / 4, col, std::string_view(list.names[i + 1]).substr(0, room), palette::kScreen);
  }
  return window;
}

// Edits the name until Enter or Esc; Up and Down redraw the help and the
// list and edit again. The name keeps its text.
void AskFileName(Console& con, FileOp op, const FileList& list, std::string& name) {
  EditUntilEnterOrEsc([&] {
    const ScopedWindow help = OpenHelpWindow(con, op);
    const ScopedWindow files = OpenListWindow(con, list);
    return EditTextField(con, kExitUpDownEnterEsc, 12, {7, 28}, name, 0);
  });
}

std::string RecordText(const UnwritableValue& bad) {
  static const struct {
    const char* field;
    const char* label;
  } kLabels[] = {
      {"LiquidName", "name"},         {"Density", "density"},        {"Viscosity", "viscosity"},
      {"EName", "name"},              {"UpNode", "upstream node"},   {"DnNode", "downstream node"},
      {"NodeName", "name"},           {"NodeElev", "elevation"},     {"NetFlow", "net flow"},
  };
  std::string label = bad.field;
  for (const auto& l : kLabels)
    if (bad.field == l.field) label = l.label;
  switch (bad.record) {
    case UnwritableValue::kEquipment: return "Equipment record " + std::to_string(bad.index) + " (" + label + ")";
    case UnwritableValue::kNode: return "Node record " + std::to_string(bad.index) + " (" + label + ")";
    case UnwritableValue::kLiquid: break;
  }
  return "The liquid " + label;
}

// Tells which value keeps the network from being saved.
void UnwritableWindow(Console& con, const UnwritableValue& bad) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, kMessageWindow);
  w.FrameTitle(2, palette::kMessageText, "File Save Error");
  w.FrameTitle(5, palette::kMessageFrame, " Press Any Key to Continue ");
  w.PrintCentered(1, "DATA NOT SAVED");
  w.PrintCentered(3, RecordText(bad));
  w.PrintCentered(4, "cannot be written to a data file:");
  switch (bad.reason) {
    case UnwritableValue::kQuote: w.PrintCentered(5, "it holds a double quote."); break;
    case UnwritableValue::kTooLong: w.PrintCentered(5, "it is over 255 characters long."); break;
    case UnwritableValue::kNotFinite: w.PrintCentered(5, "it is not a finite number."); break;
  }
  w.PrintCentered(7, "Please change it and save again.");
  con.WaitKey();
}

// The file a typed name stands for. An existing file whose name differs
// only in case is that file, so a save replaces it under its own name
// rather than making a second one beside it. Typed names that several files
// match without regard to case, and none exactly, are written as typed by a
// save and not found by a load.
std::string HostFileFor(const std::string& name, FileOp op) {
  const std::optional<FoundFile> found = FindDataFile(name);
  if (!found) {
    throw RunTimeError(kErrBadFileName, op == FileOp::kSave ? kPlaceSaveName : kPlaceLoadName,
                       "bad file name");
  }
  if (op == FileOp::kLoad && found->match == NameMatch::kAmbiguous)
    throw RunTimeError(kErrFileNotFound, kPlaceLoadAmbiguous, "several files match");
  return found->hostPath;
}

// Runs a file step of a save or a load. A file name error shows FILE NOT
// FOUND and returns true: the name is asked again. Any other failure shows the
// program error window (the network and any old file kept); false then, as
// after a step that succeeds.
template <class Step>
bool AskAgainAfter(Console& con, Step step) {
  try {
    step();
  } catch (const RunTimeError& e) {
    if (IsFileNameError(e)) {
      FileNameErrorWindow(con);
      return true;
    }
    ErrorWindow(con, e);
  }
  return false;
}

// Collects the data files, then asks for a name in the window of op and hands
// it to step while the window is open, again as long as step returns true.
template <class Step>
void WithFileName(Console& con, FileOp op, Step step) {
  const FileList list = CollectFiles(con);
  std::string name;
  for (;;) {
    const ScopedWindow fileWindow = OpenFileWindow(con, op);
    AskFileName(con, op, list, name);
    if (!step(name)) return;
  }
}

}  // namespace

void SaveNetwork(Console& con, ProgramState& st, const WriteFaultHook& fault) {
  WithFileName(con, FileOp::kSave, [&](std::string& name) {
    if (name.empty()) name = kDefaultName;
    // A value the file cannot carry would come back different: nothing is
    // written, and the network stays as it is.
    if (const std::optional<UnwritableValue> bad = FindUnwritableValue(st.net)) {
      UnwritableWindow(con, *bad);
      return false;
    }
    // A full or write-protected disk: the old file is intact and the network
    // is kept, so the user can save elsewhere.
    return AskAgainAfter(con, [&] { SafeWriteFile(HostFileFor(name, FileOp::kSave), FormatDataFile(st.net), fault); });
  });
}

void SaveNetwork(Console& con, ProgramState& st) { SaveNetwork(con, st, nullptr); }

void LoadNetwork(Console& con, ProgramState& st, const OpenFaultHook& fault) {
  WithFileName(con, FileOp::kLoad, [&](const std::string& name) {
    if (name.empty()) return false;
    // The file is read and parsed whole before the network is touched, so a
    // file that cannot be read or is damaged leaves everything as it was:
    // after the program error window the user is back at the main menu.
    return AskAgainAfter(con, [&] { LoadDataFile(HostFileFor(name, FileOp::kLoad), st.net, fault); });
  });
}

void LoadNetwork(Console& con, ProgramState& st) { LoadNetwork(con, st, nullptr); }

}  // namespace kalvo
