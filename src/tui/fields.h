// Field editors: each edits one field at a fixed screen position (a Point,
// row first, as the window layer takes it) and hands
// back (returns) the key that ended the edit. Exit-key sets and exit keys use
// the one-character form of keys.h (Enter '\r', Esc '\x1b', Up 'H', Down 'P',
// Left 'K', Right 'M', Home 'G', End 'O', PgUp 'I', PgDn 'Q'; the names in
// exit_key there).
#pragma once

#include <string>
#include <string_view>

#include "core/types.h"
#include "tui/keys.h"
#include "tui/screen.h"  // Point

namespace kalvo {

class Console;

// Common exit-key sets.
inline constexpr ExitKeySet kExitUpDownEnterEsc{exit_key::kUp, exit_key::kDown, exit_key::kEnter,
                                                exit_key::kEsc};
inline constexpr ExitKeySet kExitEnterEsc{exit_key::kEnter, exit_key::kEsc};

// Non-negative real shown with two decimals; width includes the point and the
// two decimal cells.
char EditRealField(Console& con, std::string_view exitKeys, int width, Point at, double& value);
// Left-aligned text; digitsOnly 1 accepts only digits.
char EditTextField(Console& con, std::string_view exitKeys, int width, Point at, std::string& text,
                   int digitsOnly);
// One character of validChars, or empty.
char EditChoiceField(Console& con, std::string_view exitKeys, Point at, std::string& text,
                     std::string_view validChars);

// Runs edit (an editor call returning its exit key) again until it ends with
// Enter or Esc, and returns that key: the other keys of the exit set only
// start the edit again.
template <class Edit>
char EditUntilEnterOrEsc(Edit edit) {
  char key;
  do {
    key = edit();
  } while (key != exit_key::kEnter && key != exit_key::kEsc);
  return key;
}

Int16 CharInSet(std::string_view c, std::string_view set);

// A field drawn as its editor leaves it, without editing: screens show every
// field this way when they open, so that nothing a field holds is hidden.
// A real field shows a zero value blank.
void ShowTextField(Console& con, int width, Point at, const std::string& text);
void ShowRealField(Console& con, int width, Point at, double value);

// The field a multi-field screen edits next after an edit of field (1..count)
// ended with exitKey: Up the previous one, Down and Enter the next one, both
// wrapping around; any other key keeps the field.
int MoveField(int field, char exitKey, int count);

// The key filter shared by the editors.
enum class FieldKind { Real, Digits, Text };
struct FieldKey {
  bool exit = false;  // the edit ends with exitKey
  char exitKey = 0;
  int key = 0;  // the accepted key when not exit
};
// Waits (through Console::WaitKey) until a key is accepted for kind or ends
// the edit; every other key is ignored. pointAllowed admits "." in a real
// field.
FieldKey GetFieldKey(Console& con, FieldKind kind, std::string_view exitKeys, bool pointAllowed);

// The text a real field shows for value in width cells when its edit starts
// and ends: width - 3 digit positions, point, two decimals; "%" + plain text
// when the integer part does not fit.
std::string RealFieldText(double value, int width);

}  // namespace kalvo
