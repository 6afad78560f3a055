#!/usr/bin/env bash
# Solve System in a real terminal: load a small network, compile it, solve it
# to .01 gpm, and read the node listing of the results.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT

# IN (60 psig) at A, pipes A-N1-N2-B, OUT (10 psig) at B; 50 gpm taken at N1.
printf '%s\r\n' \
  '5,4,2,3,0,0,1,62.37,1.12,"Water"' \
  '"IN","","A",60,0,0,0,0,4' \
  '"P1","A","N1",4,300,.0000375,0,0,1' \
  '"P2","N1","N2",3,200,.00005,0,0,1' \
  '"P3","N2","B",4,150,.0000375,0,0,1' \
  '"OUT","","B",10,0,0,0,0,4' \
  '"A",0,0' '"N1",5,50' '"N2",0,0' '"B",0,0' > "$work/E2E.NET"

kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"

# Before compiling, the solver refuses.
type_text "S"
wait_for "SOLVING MODEL"
expect_row 7 "MODEL NOT COMPILED"
expect_row 14 "Press Any Key to Continue"
send Space
wait_for "MAIN MENU"

type_text "L"
wait_for "Load Data from File"
type_text "E2E"; send Enter
wait_gone "Load Data from File"
wait_for "MAIN MENU"

type_text "C"
wait_for "MODEL COMPILED"
send Space
wait_gone "COMPILING MODEL"

type_text "S"
wait_for "Tolerance..........."
expect_row 7 "Enter Flowrate Error"
type_text ".01"; send Enter
wait_for "Maximum Flowrate Error = "
# The error rounded to the digits that fit the window: 6.8037...E-003 here.
expect_row 8 "Maximum Flowrate Error =     .0068037"
expect_row 9 "GPM at Node N2"
expect_row 11 "Display Solution"
expect_row 12 "Continue Calcs"

type_text "D"
wait_for "Video or Printer [V/P]"
type_text "V"; send Enter
wait_for "DATA LISTING OUTPUT MENU"
type_text "N"
wait_for "NODE NET FLOWRATE DISPLAY"
expect_row 6 "Node Name    Pressure          Flowrate Error"
# Solved nodes first (gauge pressure rounded down to a tenth), then the
# inlet/outlet nodes two columns further right with an error of 0.
row 8 | grep -qE ' N1 {12}44\.[0-9] ' || fail "row 8 is not N1 at about 44 psig: $(row 8)"
row 9 | grep -qE ' N2 {12}15\.[0-9] ' || fail "row 9 is not N2 at about 15 psig: $(row 9)"
row 10 | grep -qE ' A {15}60 {13}0 ' || fail "row 10 is not A at 60 psig: $(row 10)"
row 11 | grep -qE ' B {15}10 {13}0 ' || fail "row 11 is not B at 10 psig: $(row 11)"
# The errors of the solved nodes are within the tolerance.
for r in 8 9; do
  err=$(row $r | awk '{ print $4 }')
  awk -v e="$err" 'BEGIN { exit !(e + 0 <= 0.01 && e + 0 >= -0.01) }' || fail "row $r error $err above .01"
done
send Space
wait_for "DATA LISTING OUTPUT MENU"
type_text "G"
wait_for "MAIN MENU"

# A tolerance of 0 is never met: the run goes on until H is pressed. The
# field still holds .01 from the first run.
type_text "S"
wait_for "Tolerance..........."
expect_row 8 ".01"
send BSpace BSpace BSpace
type_text "0"; send Enter
wait_for "HOLD DOWN <H> TO HALT"
wait_for "Flowrate Error = "
expect_row 12 "at Node "
type_text "h"
sleep 0.3
expect_row 13 "HOLD DOWN <H> TO HALT"
type_text "H"
wait_for "Maximum Flowrate Error = "
type_text "E"
wait_gone "SOLVING MODEL"
wait_for "MAIN MENU"
pass
