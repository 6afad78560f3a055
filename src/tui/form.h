// Forms: an entry screen's fields as a table (label, place, editor, help
// text) and the one engine that shows them, edits them and moves between
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/keys.h"
#include "tui/screen.h"

namespace kalvo {

class Console;
class WindowLayer;

// What a field edits, and how (see tui/fields.h).
struct TextEditor {
  std::string* text;
  int width;
  bool digitsOnly = false;
};
struct RealEditor {
  double* value;
  int width;
};
struct ChoiceEditor {
  std::string* text;
  std::string_view valid;  // the characters it takes
};
using FieldEditor = std::variant<TextEditor, RealEditor, ChoiceEditor>;

// One line of a field's help, written in the help window (the top window)
// while the field is edited; a title line retitles the help window's frame.
struct HelpLine {
  int row = 0, col = 0;  // inside the help window
  std::string_view text;
  bool title = false;
  std::uint8_t titleAttr = 0;
};

struct FormField {
  std::string_view label;  // written in the form's window at labelAt; empty for none
  Point labelAt;           // inside the window the labels are written in
  Point at;                // the editor's place on the screen
  FieldEditor editor;
  std::vector<HelpLine> help;
};

// The end keys of a form left by Esc alone.
inline constexpr ExitKeySet kEscOnly{exit_key::kEsc};

struct Form {
  std::vector<FormField> fields;
  std::string_view exitKeys;  // the keys that end one field's edit
  std::string_view endKeys;   // the exit keys that end the form (Esc, ...)
  bool clearHelp = false;     // the help window is cleared before each field
};

// Writes each field's label in the top window.
void PrintLabels(WindowLayer& win, const Form& form);

// Draws field i (1-based) as its editor leaves it, without editing.
void ShowField(Console& con, const Form& form, int i);
// Draws every field so.
void ShowFields(Console& con, const Form& form);

// What a screen adds to the engine's loop: afterEdit(field, key) runs when
// the edit of a field has ended, afterMove(key) once the next field is
// chosen (Up the previous one, Down and Enter the next one, wrapping round).
struct FormHooks {
  std::function<void(int field, char key)> afterEdit;
  std::function<void(char key)> afterMove;
};

// Edits the fields from the first until an edit ends with one of the end
// keys; returns that key.
char RunForm(Console& con, const Form& form, const FormHooks& hooks = {});

}  // namespace kalvo
