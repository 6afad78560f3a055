#!/usr/bin/env bash
# Load Data and File Data in a real terminal: pick a network from the list of
# data files, save it under another name and compare the bytes; a missing
# name gives FILE NOT FOUND and returns to the prompt with the name kept; a
# damaged file shows the program error window and keeps the network; a
# lower-case file is listed, found by its name in capitals and saved over.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
cp "$KALVO_SRC/examples/LOOP.NET" "$KALVO_SRC/examples/BIG.NET" "$work/"
cp "$KALVO_SRC/examples/EXAMPLE.NET" "$work/small.net"
head -c 60 "$KALVO_SRC/examples/BIG.NET" > "$work/CUT.NET"
echo "not a data file" > "$work/notes.txt"

kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"

# The load screen lists both data files, and only those.
send L
wait_for "Available Data Files"
expect_row 5 "Load Data from File"
list=$(screen | sed -n '16,23p')
echo "$list" | grep -qF "LOOP.NET" || fail "LOOP.NET not listed"
echo "$list" | grep -qF "BIG.NET" || fail "BIG.NET not listed"
echo "$list" | grep -qF "small.net" || fail "small.net not listed"
echo "$list" | grep -qF "notes" && fail "notes.txt listed"

# A name that is not there: FILE NOT FOUND, then the prompt with the name.
type_text "nothere"
send Enter
wait_for "FILE NOT FOUND"
expect_row 8 "Please reenter file name."
send Space
wait_gone "FILE NOT FOUND"
expect_row 7 "nothere"
for _ in 1 2 3 4 5 6 7; do send BSpace; done
type_text "LOOP"
send Enter
wait_gone "Load Data from File"
wait_for "MAIN MENU"

# The loaded network compiles.
send C
wait_for "MODEL COMPILED"
send Space
wait_gone "COMPILING MODEL"

# Compiling regrouped the equipment, so load the file again, then save it
# under another name: the same bytes.
send L
wait_for "Available Data Files"
type_text "LOOP"
send Enter
wait_gone "Load Data from File"
wait_for "MAIN MENU"
send F
wait_for "Save Data to File"
expect_row 7 "File Name to be Saved..."
type_text "COPY"
send Enter
wait_gone "Save Data to File"
wait_for "MAIN MENU"
i=0
while [ ! -f "$work/COPY.NET" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "COPY.NET not written"; sleep 0.05
done
cmp "$work/LOOP.NET" "$work/COPY.NET" || fail "COPY.NET differs from LOOP.NET"
ls -A "$work" | grep -q '^\.' && fail "a stray file was left: $(ls -A "$work")"

# A damaged file: the program error window, then the main menu with LOOP
# still loaded, so saving it again gives the same bytes.
send L
wait_for "Available Data Files"
type_text "CUT"
send Enter
wait_for "Program Error Window"
expect_row 6 "An Error of Type  62"
send Space
wait_gone "Program Error Window"
wait_for "MAIN MENU"
send F
wait_for "Save Data to File"
type_text "COPY2"
send Enter
wait_gone "Save Data to File"
wait_for "MAIN MENU"
i=0
while [ ! -f "$work/COPY2.NET" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "COPY2.NET not written"; sleep 0.05
done
cmp "$work/LOOP.NET" "$work/COPY2.NET" || fail "the failed load changed the network"

# small.net is found by its name in capitals.
send L
wait_for "Available Data Files"
type_text "SMALL"
send Enter
wait_gone "Load Data from File"
wait_for "MAIN MENU"
send F
wait_for "Save Data to File"
type_text "small"
send Enter
wait_gone "Save Data to File"
wait_for "MAIN MENU"
cmp "$KALVO_SRC/examples/EXAMPLE.NET" "$work/small.net" || fail "SMALL did not load small.net"
ls "$work" | grep -qx "small.NET" && fail "the save made a second file"

# The new file is in the list next time; Esc with an empty name loads nothing.
send L
wait_for "Available Data Files"
screen | sed -n '16,23p' | grep -qF "COPY.NET" || fail "COPY.NET not listed"
send Escape
wait_gone "Load Data from File"
wait_for "MAIN MENU"
pass
