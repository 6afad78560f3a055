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

namespace {

constexpr std::uint8_t kEditAttr = ColorAttr(1, 7);    // blue on white while editing
constexpr std::uint8_t kNormalAttr = ColorAttr(7, 1);  // white on blue afterwards

bool IsDigitKey(int key) { return IsDigit(key); }

// Writes text at an absolute position, clipped to the screen.
void Put(WindowLayer& win, int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > kScreenRows) return;
  if (col < 1) {
    const auto skip = static_cast<std::size_t>(1 - col);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    col = 1;
  }
  if (col > kScreenCols || text.empty()) return;
  const auto room = static_cast<std::size_t>(kScreenCols - col + 1);
  win.PutText(row, col, text.substr(0, room), attr);
}

void PlaceCursor(WindowLayer& win, int row, int col) {
  win.Locate(std::clamp(row, 1, kScreenRows), std::clamp(col, 1, kScreenCols));
}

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

void EditRealField(Console& con, std::string_view exitKeys, int width, int col, int row,
                   double& value, char& exitKey) {
  WindowLayer& win = con.win();
  width = std::max(width, 3);
  const int intCells = width - 3;
  const int pointCol = col + width - 3;
  const int decCol = pointCol + 1;

  // Step 1: the value as it stands, cursor on the point.
  win.SetCurrentAttr(kEditAttr);
  const std::string shown = RealFieldText(value, width);
  const bool overflowShown = shown.size() > static_cast<std::size_t>(width) || shown[0] == '%';
  std::size_t extent = std::max(shown.size(), static_cast<std::size_t>(width));
  Put(win, row, col, shown, kEditAttr);
  PlaceCursor(win, row, pointCol);

  // Step 2: digit strings from the shortest plain text, without sign.
  std::string intDigits, decDigits;
  if (value != 0 && std::isfinite(value)) {
    const std::string plain = PlainText(std::fabs(value));
    const std::size_t point = plain.find('.');
    intDigits = plain.substr(0, point);
    if (intDigits == "0") intDigits.clear();
    decDigits = point == std::string::npos ? "00" : plain.substr(point + 1, 2);
  }

  // The integer digits right-aligned against the point; a string longer than
  // the integer cells shows its last digits so nothing is written left of
  // the field.
  auto drawInteger = [&] {
    std::string cells(static_cast<std::size_t>(intCells), ' ');
    const std::size_t n = std::min(intDigits.size(), cells.size());
    cells.replace(cells.size() - n, n, intDigits, intDigits.size() - n, n);
    Put(win, row, col, cells, kEditAttr);
  };

  bool accepted = false;
  bool decimalMode = false;
  int decCount = 0;
  for (;;) {
    const FieldKey k = GetFieldKey(con, FieldKind::Real, exitKeys, !decimalMode);
    if (k.exit) {
      exitKey = k.exitKey;
      break;
    }
    if (!accepted) {
      accepted = true;
      // The first accepted key drops a sign or an overflow form from the
      // display, since the digit strings carry neither.
      if (overflowShown) {
        std::string dec = decDigits;
        dec.resize(2, '0');
        Put(win, row, col, std::string(extent, ' '), kEditAttr);
        drawInteger();
        Put(win, row, pointCol, "." + dec, kEditAttr);
      } else if (value < 0) {
        drawInteger();
      }
    }

    if (!decimalMode) {
      if (IsDigitKey(k.key)) {
        if (intDigits.size() < static_cast<std::size_t>(intCells)) {
          intDigits += static_cast<char>(k.key);
          drawInteger();
        }
      } else if (k.key == kBackspace) {
        if (!intDigits.empty()) {
          intDigits.pop_back();
          drawInteger();
        }
      } else {  // "."
        decimalMode = true;
        decCount = 0;
        PlaceCursor(win, row, decCol);
        continue;
      }
      PlaceCursor(win, row, pointCol);
      continue;
    }

    if (IsDigitKey(k.key)) {
      if (decCount < 2) {
        ++decCount;
        const auto at = static_cast<std::size_t>(decCount - 1);
        if (decDigits.size() > at)
          decDigits[at] = static_cast<char>(k.key);
        else
          decDigits += static_cast<char>(k.key);
        Put(win, row, decCol + decCount - 1, std::string(1, static_cast<char>(k.key)), kEditAttr);
      }
      // After the second digit the cursor stays on the second decimal cell.
      PlaceCursor(win, row, decCol + std::min(decCount, 1));
    } else if (decCount > 0) {  // Backspace over the last decimal typed
      const int cell = decCol + decCount - 1;
      Put(win, row, cell, "0", kEditAttr);
      if (decDigits.size() > static_cast<std::size_t>(decCount - 1)) decDigits.resize(static_cast<std::size_t>(decCount - 1));
      --decCount;
      PlaceCursor(win, row, cell);
    } else {  // Backspace with nothing typed here: back to the integer part
      decimalMode = false;
      PlaceCursor(win, row, pointCol);
    }
  }

  if (accepted) value = TextNumber(intDigits + "." + decDigits);

  // Step 6: normal colours; a zero value stays blank.
  win.SetCurrentAttr(kNormalAttr);
  Put(win, row, col, std::string(extent, ' '), kNormalAttr);
  if (value != 0) {
    const std::string text = RealFieldText(value, width);
    extent = std::max(extent, text.size());
    Put(win, row, col, text, kNormalAttr);
  }
}

void EditTextField(Console& con, std::string_view exitKeys, int width, int col, int row,
                   std::string& text, char& exitKey, int digitsOnly) {
  WindowLayer& win = con.win();
  width = std::max(width, 0);
  const auto cells = static_cast<std::size_t>(width);
  const FieldKind kind = digitsOnly == 1 ? FieldKind::Digits : FieldKind::Text;

  auto draw = [&](std::uint8_t attr) {
    std::string shown = text.substr(0, cells);
    shown.resize(cells, ' ');
    Put(win, row, col, shown, attr);
    PlaceCursor(win, row, col + static_cast<int>(std::min(text.size(), cells)));
  };

  win.SetCurrentAttr(kEditAttr);
  draw(kEditAttr);
  for (;;) {
    const FieldKey k = GetFieldKey(con, kind, exitKeys, false);
    if (k.exit) {
      exitKey = k.exitKey;
      break;
    }
    if (k.key == kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      const int at = static_cast<int>(text.size());
      if (text.size() < cells) Put(win, row, col + at, " ", kEditAttr);
      PlaceCursor(win, row, col + static_cast<int>(std::min(text.size(), cells)));
      continue;
    }
    if (text.size() >= cells) {
      con.Beep();
      continue;
    }
    Put(win, row, col + static_cast<int>(text.size()), std::string(1, static_cast<char>(k.key)),
        kEditAttr);
    text += static_cast<char>(k.key);
    PlaceCursor(win, row, col + static_cast<int>(text.size()));
  }

  win.SetCurrentAttr(kNormalAttr);
  draw(kNormalAttr);
}

void ShowTextField(Console& con, int width, int col, int row, const std::string& text) {
  const auto cells = static_cast<std::size_t>(std::max(width, 0));
  std::string shown = text.substr(0, cells);
  shown.resize(cells, ' ');
  Put(con.win(), row, col, shown, kNormalAttr);
}

void ShowRealField(Console& con, int width, int col, int row, double value) {
  width = std::max(width, 3);
  Put(con.win(), row, col, std::string(static_cast<std::size_t>(width), ' '), kNormalAttr);
  if (value != 0) Put(con.win(), row, col, RealFieldText(value, width), kNormalAttr);
}

void EditChoiceField(Console& con, std::string_view exitKeys, int col, int row, std::string& text,
                     char& exitKey, std::string_view validChars) {
  for (;;) {
    EditTextField(con, exitKeys, 1, col, row, text, exitKey, 0);
    if (text.empty() || CharInSet(text, validChars) == 1) return;
    text.clear();
    con.Beep();
  }
}

int MoveField(int field, char exitKey, int count) {
  if (exitKey == ExitKeyChar(kUp)) return field <= 1 ? count : field - 1;
  if (exitKey == ExitKeyChar(kDown) || exitKey == ExitKeyChar(kEnter)) return field >= count ? 1 : field + 1;
  return field;
}

}  // namespace kalvo
