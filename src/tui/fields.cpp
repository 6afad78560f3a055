#include "tui/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "tui/console.h"
#include "tui/keys.h"
#include "core/numtext.h"
#include "core/text.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {

// Fields are written through the window layer, which clips every write and
// the cursor to the screen.
namespace {

constexpr std::uint8_t kEditAttr = ColorAttr(1, 7);    // blue on white while editing
constexpr std::uint8_t kNormalAttr = ColorAttr(7, 1);  // white on blue afterwards

bool IsDigitKey(int key) { return IsDigit(key); }

// The shortest decimal text without exponent that reads back as v.
std::string PlainText(double v) {
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return NumText(v).substr(v < 0 ? 0 : 1);
  return std::string(buf, res.ptr);
}

}  // namespace

Int16 CharInSet(std::string_view c, std::string_view set) {
  // c is one character; any other length matches nothing.
  if (c.size() != 1) return 0;
  for (char s : set) {
    if (s == c[0]) return 1;
  }
  return 0;
}

FieldKey GetFieldKey(Console& con, FieldKind kind, std::string_view exitKeys, bool pointAllowed) {
  for (;;) {
    const int key = con.WaitKey();
    if (key < 0) continue;
    if (IsExtended(key)) {
      const int scan = ScanCode(key);
      if (scan > 0 && scan < 256 && exitKeys.find(static_cast<char>(scan)) != std::string_view::npos)
        return {true, static_cast<char>(scan), key};
      continue;
    }
    if ((key == kEnter || key == kEsc) && exitKeys.find(static_cast<char>(key)) != std::string_view::npos)
      return {true, static_cast<char>(key), key};
    bool accepted = false;
    switch (kind) {
      case FieldKind::Real:
        accepted = IsDigitKey(key) || key == kBackspace || (pointAllowed && key == '.');
        break;
      case FieldKind::Digits: accepted = IsDigitKey(key) || key == kBackspace; break;
      case FieldKind::Text:
        // Control characters would end up in names and data file lines
        // (line ends, end-of-file marks), so only printable ones are taken.
        accepted = key == kBackspace || (key >= 32 && key <= 255);
        break;
    }
    if (accepted) return {false, 0, key};
  }
}

std::string RealFieldText(double value, int width) {
  const int digitCells = std::max(width - 3, 0);
  if (value == 0) return std::string(static_cast<std::size_t>(digitCells), ' ') + ".00";
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  const std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point > static_cast<std::size_t>(digitCells))
    return "%" + PlainText(value);
  return std::string(static_cast<std::size_t>(digitCells) - point, ' ') + text;
}

namespace {

// One edit of a real field. The value is edited as two digit strings without
// sign, the integer digits and the decimals, taken from its shortest plain
// text; the first accepted key drops the shown form (sign or overflow), and
// the typed strings become the new value when the edit ends.
class RealFieldEdit {
 public:
  RealFieldEdit(WindowLayer& win, int width, int col, int row, double value)
      : win_(win),
        row_(row),
        col_(col),
        width_(std::max(width, 3)),
        intCells_(width_ - 3),
        pointCol_(col + width_ - 3),
        decCol_(pointCol_ + 1),
        value_(value) {
    SplitDigits();
  }

  bool InDecimals() const { return decimalMode_; }

  // The value as it stands in the edit colours, cursor on the point.
  void ShowStart() {
    win_.SetCurrentAttr(kEditAttr);
    const std::string shown = RealFieldText(value_, width_);
    overflowShown_ = shown.size() > static_cast<std::size_t>(width_) || shown[0] == '%';
    extent_ = std::max(shown.size(), static_cast<std::size_t>(width_));
    win_.PutText(row_, col_, shown, kEditAttr);
    win_.Locate(row_, pointCol_);
  }

  void TakeKey(int key) {
    if (!accepted_) DropShownForm();
    if (decimalMode_)
      DecimalKey(key);
    else
      IntegerKey(key);
  }

  // The typed value, or the value as it came when nothing was accepted.
  double Result() const { return accepted_ ? TextNumber(intDigits_ + "." + decDigits_) : value_; }

  // value in the normal colours over every cell the edit used; a zero value
  // stays blank.
  void ShowEnd(double value) {
    win_.SetCurrentAttr(kNormalAttr);
    win_.PutText(row_, col_, std::string(extent_, ' '), kNormalAttr);
    if (value != 0) win_.PutText(row_, col_, RealFieldText(value, width_), kNormalAttr);
  }

 private:
  void SplitDigits() {
    if (value_ == 0 || !std::isfinite(value_)) return;
    const std::string plain = PlainText(std::fabs(value_));
    const std::size_t point = plain.find('.');
    intDigits_ = plain.substr(0, point);
    if (intDigits_ == "0") intDigits_.clear();
    decDigits_ = point == std::string::npos ? "00" : plain.substr(point + 1, 2);
  }

  // The digit strings carry neither a sign nor the overflow form, so the
  // first accepted key redraws the field from them.
  void DropShownForm() {
    accepted_ = true;
    if (overflowShown_) {
      std::string dec = decDigits_;
      dec.resize(2, '0');
      win_.PutText(row_, col_, std::string(extent_, ' '), kEditAttr);
      DrawInteger();
      win_.PutText(row_, pointCol_, "." + dec, kEditAttr);
    } else if (value_ < 0) {
      DrawInteger();
    }
  }

  // The integer digits right-aligned against the point; a string longer than
  // the integer cells shows its last digits so nothing is written left of
  // the field.
  void DrawInteger() {
    std::string cells(static_cast<std::size_t>(intCells_), ' ');
    const std::size_t n = std::min(intDigits_.size(), cells.size());
    cells.replace(cells.size() - n, n, intDigits_, intDigits_.size() - n, n);
    win_.PutText(row_, col_, cells, kEditAttr);
  }

  // A digit, Backspace or the point left of the point.
  void IntegerKey(int key) {
    if (IsDigitKey(key)) {
      if (intDigits_.size() < static_cast<std::size_t>(intCells_)) {
        intDigits_ += static_cast<char>(key);
        DrawInteger();
      }
    } else if (key == kBackspace) {
      if (!intDigits_.empty()) {
        intDigits_.pop_back();
        DrawInteger();
      }
    } else {  // "."
      decimalMode_ = true;
      decCount_ = 0;
      win_.Locate(row_, decCol_);
      return;
    }
    win_.Locate(row_, pointCol_);
  }

  // A digit over the two decimal cells, or Backspace.
  void DecimalKey(int key) {
    if (IsDigitKey(key)) {
      if (decCount_ < 2) {
        ++decCount_;
        const auto at = static_cast<std::size_t>(decCount_ - 1);
        if (decDigits_.size() > at)
          decDigits_[at] = static_cast<char>(key);
        else
          decDigits_ += static_cast<char>(key);
        win_.PutText(row_, decCol_ + decCount_ - 1, std::string(1, static_cast<char>(key)), kEditAttr);
      }
      // After the second digit the cursor stays on the second decimal cell.
      win_.Locate(row_, decCol_ + std::min(decCount_, 1));
    } else if (decCount_ > 0) {  // Backspace over the last decimal typed
      const int cell = decCol_ + decCount_ - 1;
      win_.PutText(row_, cell, "0", kEditAttr);
      const auto kept = static_cast<std::size_t>(decCount_ - 1);
      if (decDigits_.size() > kept) decDigits_.resize(kept);
      --decCount_;
      win_.Locate(row_, cell);
    } else {  // Backspace with nothing typed here: back to the integer part
      decimalMode_ = false;
      win_.Locate(row_, pointCol_);
    }
  }

  WindowLayer& win_;
  const int row_, col_, width_, intCells_, pointCol_, decCol_;
  const double value_;
  std::string intDigits_, decDigits_;
  bool overflowShown_ = false;
  std::size_t extent_ = 0;  // cells the shown form covers, at least the field
  bool accepted_ = false;
  bool decimalMode_ = false;
  int decCount_ = 0;
};

}  // namespace

char EditRealField(Console& con, std::string_view exitKeys, int width, Point at, double& value) {
  RealFieldEdit edit(con.win(), width, at.col, at.row, value);
  edit.ShowStart();
  for (;;) {
    const FieldKey k = GetFieldKey(con, FieldKind::Real, exitKeys, !edit.InDecimals());
    if (k.exit) {
      value = edit.Result();
      edit.ShowEnd(value);
      return k.exitKey;
    }
    edit.TakeKey(k.key);
  }
}

char EditTextField(Console& con, std::string_view exitKeys, int width, Point at, std::string& text,
                   int digitsOnly) {
  WindowLayer& win = con.win();
  const int row = at.row, col = at.col;
  width = std::max(width, 0);
  const auto cells = static_cast<std::size_t>(width);
  const FieldKind kind = digitsOnly == 1 ? FieldKind::Digits : FieldKind::Text;

  auto draw = [&](std::uint8_t attr) {
    std::string shown = text.substr(0, cells);
    shown.resize(cells, ' ');
    win.PutText(row, col, shown, attr);
    win.Locate(row, col + static_cast<int>(std::min(text.size(), cells)));
  };

  win.SetCurrentAttr(kEditAttr);
  draw(kEditAttr);
  for (;;) {
    const FieldKey k = GetFieldKey(con, kind, exitKeys, false);
    if (k.exit) {
      win.SetCurrentAttr(kNormalAttr);
      draw(kNormalAttr);
      return k.exitKey;
    }
    if (k.key == kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      const int at = static_cast<int>(text.size());
      if (text.size() < cells) win.PutText(row, col + at, " ", kEditAttr);
      win.Locate(row, col + static_cast<int>(std::min(text.size(), cells)));
      continue;
    }
    if (text.size() >= cells) {
      con.Beep();
      continue;
    }
    win.PutText(row, col + static_cast<int>(text.size()), std::string(1, static_cast<char>(k.key)),
        kEditAttr);
    text += static_cast<char>(k.key);
    win.Locate(row, col + static_cast<int>(text.size()));
  }
}

void ShowTextField(Console& con, int width, Point at, const std::string& text) {
  const auto cells = static_cast<std::size_t>(std::max(width, 0));
  std::string shown = text.substr(0, cells);
  shown.resize(cells, ' ');
  con.win().PutText(at.row, at.col, shown, kNormalAttr);
}

void ShowRealField(Console& con, int width, Point at, double value) {
  width = std::max(width, 3);
  con.win().PutText(at.row, at.col, std::string(static_cast<std::size_t>(width), ' '), kNormalAttr);
  if (value != 0) con.win().PutText(at.row, at.col, RealFieldText(value, width), kNormalAttr);
}

char EditChoiceField(Console& con, std::string_view exitKeys, Point at, std::string& text,
                     std::string_view validChars) {
  for (;;) {
    const char exitKey = EditTextField(con, exitKeys, 1, at, text, 0);
    if (text.empty() || CharInSet(text, validChars) == 1) return exitKey;
    text.clear();
    con.Beep();
  }
}

int MoveField(int field, char exitKey, int count) {
  if (exitKey == exit_key::kUp) return field <= 1 ? count : field - 1;
  if (exitKey == exit_key::kDown || exitKey == exit_key::kEnter) return field >= count ? 1 : field + 1;
  return field;
}

}  // namespace kalvo
