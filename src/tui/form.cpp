/*
 * Drives an entry screen from its field table: each pass shows one field's help, runs the editor
 * its variant holds, and lets the exit key choose the next field. Editors write straight through
 * the table's pointers, so the variables behind them must outlive the form. Drawing without
 * editing goes through the same variant dispatch.
 */
#include "tui/form.h"

#include "tui/console.h"
#include "tui/fields.h"
#include "tui/window.h"

namespace kalvo {

namespace {

// Merges the lambdas' call operators into one visitor, so std::visit picks the lambda by editor
// type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// i must lie in 1..fields.size(); field 1 is element 0.
const FormField& FieldAt(const Form& form, int i) { return form.fields[static_cast<std::size_t>(i - 1)]; }

char Edit(Console& con, const Form& form, const FormField& f) {
  return std::visit(
      Overloaded{
          [&](const TextEditor& e) {
            return EditTextField(con, form.exitKeys, e.width, f.at, *e.text, e.digitsOnly ? 1 : 0);
          },
          [&](const RealEditor& e) { return EditRealField(con, form.exitKeys, e.width, f.at, *e.value); },
          [&](const ChoiceEditor& e) { return EditChoiceField(con, form.exitKeys, f.at, *e.text, e.valid); },
      },
      f.editor);
}

void ShowHelp(WindowLayer& win, const FormField& f) {
  for (const HelpLine& line : f.help) {
    if (line.title) win.FrameTitle(2, line.titleAttr, line.text);
    else win.PrintInWindow(line.row, line.col, line.text);
  }
}

}  // namespace

void PrintLabels(WindowLayer& win, const Form& form) {
  for (const FormField& f : form.fields)
    if (!f.label.empty()) win.PrintInWindow(f.labelAt.row, f.labelAt.col, f.label);
}

void ShowField(Console& con, const Form& form, int i) {
  const FormField& f = FieldAt(form, i);
  std::visit(Overloaded{
                 [&](const TextEditor& e) { ShowTextField(con, e.width, f.at, *e.text); },
                 [&](const RealEditor& e) { ShowRealField(con, e.width, f.at, *e.value); },
                 [&](const ChoiceEditor& e) { ShowTextField(con, 1, f.at, *e.text); },
             },
             f.editor);
}

void ShowFields(Console& con, const Form& form) {
  for (int i = 1; i <= static_cast<int>(form.fields.size()); ++i) ShowField(con, form, i);
}

char RunForm(Console& con, const Form& form, const FormHooks& hooks) {
  const int count = static_cast<int>(form.fields.size());
  // FieldAt needs at least one field; 0 here means no key was read.
  if (count == 0) return 0;
  WindowLayer& win = con.win();
  int field = 1;
  for (;;) {
    const FormField& f = FieldAt(form, field);
    if (form.clearHelp) win.ClearWindow();
    ShowHelp(win, f);
    const char key = Edit(con, form, f);
    if (hooks.afterEdit) hooks.afterEdit(field, key);
    field = MoveField(field, key, count);
    if (hooks.afterMove) hooks.afterMove(key);
    // Tested after both hooks, so they also see the key that ends the form. endKeys must share a
    // key with exitKeys, or the loop never ends.
    if (form.endKeys.find(key) != std::string_view::npos) return key;
  }
}

}  // namespace kalvo
