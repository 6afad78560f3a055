#!/usr/bin/env bash
# Print Data in a real terminal (the empty network of start-up): the titles,
# the print window, the report appended to KALVO.PRN, a printer fault that
# ends in the main menu, and a KALVO.PRN link planted by another user.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"

type_text "P"
wait_for "Output Titles"
type_text "J. SMITH"
send Escape
wait_for "HIT ANY KEY WHEN PRINTER"
send Space
wait_gone "PRINT WINDOW"
wait_for "MAIN MENU"
prn="$work/KALVO.PRN"
[ -f "$prn" ] || fail "no KALVO.PRN"
grep -q $'ENGINEER:           J. SMITH\r$' "$prn" || fail "KALVO.PRN lacks the engineer line"
grep -q 'LIQUID DATA' "$prn" || fail "no liquid section"
# No node records: the listing ends after its sections' line feeds, with no
# footer and no form feed.
[ "$(tail -c 4 "$prn" | od -An -tx1 | tr -d ' ')" = "0a0a0d0a" ] || fail "listing does not end in its line feeds"
grep -q $'\f' "$prn" && fail "form feed in a listing without nodes"

# A second report is appended; the titles are kept.
size=$(stat -c %s "$prn")
type_text "P"
wait_for "Output Titles"
send Escape
wait_for "HIT ANY KEY WHEN PRINTER"
send Space
wait_gone "PRINT WINDOW"
[ "$(stat -c %s "$prn")" -eq $((size * 2)) ] || fail "second report not appended whole"

# A printer that cannot be written: the error window, then the main menu.
rm -f "$prn"; mkdir "$prn"
type_text "P"
wait_for "Output Titles"
send Escape
wait_for "HIT ANY KEY WHEN PRINTER"
send Space
wait_for "Program Error Window"
expect_row 6 "An Error of Type  57"
send Space
wait_gone "Program Error Window"
wait_for "MAIN MENU"
screen | grep -qF "Hit Any Key to Continue" && fail "the program restarted"

# KALVO.PRN planted by another user in a sticky folder everyone may write,
# as a link to a file only root may write: nothing is appended there.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  rmdir "$prn"; echo secret >"$work/victim"; chmod 600 "$work/victim"; chmod 1777 "$work"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$work/victim" "$prn" || fail "cannot plant"
  type_text "P"
  wait_for "Output Titles"
  send Escape
  wait_for "HIT ANY KEY WHEN PRINTER"
  send Space
  wait_for "Program Error Window"
  expect_row 6 "An Error of Type  57"
  send Space
  wait_for "MAIN MENU"
  [ "$(cat "$work/victim")" = secret ] || fail "the report was appended through the planted link"
  [ -L "$prn" ] || fail "the planted link was replaced"
  chmod 755 "$work"
fi

send F10
wait_for "Enter 'X' to EXIT program"
type_text "X"; send Enter
wait_for "KALVO-ENDED 0"
pass
