#!/usr/bin/env bash
# Nothing typed is lost by a harmless-looking key, in a real terminal:
# F10 answered with Enter or Esc goes back to the very screen it interrupted;
# typing the name of an existing node or inlet/outlet and pressing Esc leaves
# the record as it was, so the network saves byte for byte as loaded; X ends
# the program.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
cp "$KALVO_SRC/examples/EXAMPLE.NET" "$work/"

kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"
send L
wait_for "Available Data Files"
type_text "EXAMPLE"
send Enter
wait_gone "Load Data from File"
wait_for "MAIN MENU"

# Node A at 100 ft is typed as a new node C; then F10 in the middle of the
# elevation field, answered with Enter, and again with Esc.
send D
wait_for "DATA ENTRY / EDIT MENU"
send N
wait_for "Node Listing"
type_text C; send Enter
type_text 10
settle
before=$(screen)
send F10
wait_for "anything else to continue."
expect_row 20 "? "
# A long answer stays inside the prompt window.
type_text "abcdefghijklmnopqrstuvwxyz"
settle
row 20 | grep -qF "? abcdefg" || fail "echo not shown: $(row 20)"
row 20 | grep -qF "abcdefgh" && fail "echo ran past the window: $(row 20)"
for _ in 1 2 3 4 5 6 7; do send BSpace; done
send Enter
wait_gone "anything else to continue."
settle
[ "$(screen)" = "$before" ] || fail "the screen was not restored after Enter"
send F10
wait_for "anything else to continue."
send Escape
wait_gone "anything else to continue."
settle
[ "$(screen)" = "$before" ] || fail "the screen was not restored after Esc"
type_text 0; send Escape
wait_row 20 " 3  C              100"

# Typing the existing node A shows its texts; Esc keeps them.
type_text A; send Enter
wait_row 8 "Elevation [ft]            0"
send Escape
wait_row 18 " 1  A              0"
send Escape
wait_gone "Node Listing"

# The existing inlet/outlet IN: type and node come from the record, the
# detail screen shows its pressure; Esc twice changes nothing. Then node C
# goes again, so that the saved file can match the loaded one.
send E
wait_for "Equipment Listing"
type_text IN; send Enter
wait_row 7 "Equipment Type           4"
send Escape
wait_for "Inlet/Outlet Data"
expect_row 11 "50.00"
send Escape
wait_gone "Inlet/Outlet Data"
wait_row 18 " 1   IN        4"
expect_row 18 "A         50"
send Escape
wait_gone "Equipment Listing"
send N
wait_for "Node Listing"
type_text C; send Home
wait_gone " 3  C"
send Escape
wait_gone "Node Listing"
send G
wait_gone "DATA ENTRY / EDIT MENU"
wait_for "MAIN MENU"

send F
wait_for "Save Data to File"
type_text COPY; send Enter
wait_gone "Save Data to File"
wait_for "MAIN MENU"
i=0
while [ ! -s "$work/COPY.NET" ]; do
  i=$((i + 1)); [ $i -gt 200 ] && fail "COPY.NET was not written"; sleep 0.05
done
cmp "$work/EXAMPLE.NET" "$work/COPY.NET" ||
  fail "saved file differs: $(od -c "$work/COPY.NET" | head -20)"

# X ends the program.
send F10
wait_for "anything else to continue."
type_text X; send Enter
wait_for "KALVO-ENDED 0"
pass
