#!/usr/bin/env bash
# Types the small example network (an inlet, a 4-inch pipe and an outlet,
# water) on the data entry screens in a real terminal, saves it with
# "File Data" and compares the saved file byte for byte with the example.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT

kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"
send D
wait_for "DATA ENTRY / EDIT MENU"

send E
wait_for "Equipment Listing"
equipment IN 4 "" A "Inlet/Outlet Data"
type_text 50; send Enter
wait_row 18 " 1   IN        4"
equipment P1 1 A B "Pipe Data"
type_text 4; send Enter
type_text 250; send Enter
type_text .00015; send Escape
wait_row 19 " 2   P1        1"
equipment OUT 4 "" B "Inlet/Outlet Data"
send Enter
wait_row 20 " 3   OUT       4"
send Escape
wait_gone "Equipment Listing"

send N
wait_for "Node Listing"
type_text A; send Escape
wait_row 18 " 1  A"
type_text B; send Escape
wait_row 19 " 2  B"
send Escape
wait_gone "Node Listing"

send L
wait_for "Typical Fluid Information"
type_text Water; send Enter
type_text 62.37; send Enter
type_text 1.12; send Escape
wait_gone "Typical Fluid Information"

send G
wait_gone "DATA ENTRY / EDIT MENU"
wait_for "MAIN MENU"
send F
wait_for "Save Data to File"
type_text EXAMPLE; send Enter
wait_gone "Save Data to File"

i=0
while [ ! -s "$work/EXAMPLE.NET" ]; do
  i=$((i + 1)); [ $i -gt 200 ] && fail "EXAMPLE.NET was not written"
  sleep 0.05
done
printf '%s\r\n' \
  '3,2,2,1,0,0,1,62.37,1.12,"Water"' \
  '"IN","","A",50,0,0,0,0,4' \
  '"P1","A","B",4,250,.0000375,0,0,1' \
  '"OUT","","B",0,0,0,0,0,4' \
  '"A",0,0' \
  '"B",0,0' >"$work/expected.NET"
cmp "$work/EXAMPLE.NET" "$work/expected.NET" ||
  fail "saved file differs: $(od -c "$work/EXAMPLE.NET" | head -20)"
pass
