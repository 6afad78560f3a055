#!/usr/bin/env bash
# Compile Model in a real terminal: no data, then a typed network with a dead
# end; afterwards the equipment listing shows the grouped, sorted order.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT

pipe() {
  equipment "$1" 1 "$2" "$3" "Pipe Data"
  type_text 4; send Enter
  type_text 100; send Enter
  type_text .00015; send Escape
  wait_for "Equipment Listing"
}
inout() {
  equipment "$1" 4 "" "$2" "Inlet/Outlet Data"
  type_text 10; send Enter
  wait_for "Equipment Listing"
}

kalvo_start "$work"
wait_for "Hit Any Key to Continue"
send Space
wait_for "MAIN MENU"
menu=$(screen)

send C
wait_for "COMPILING MODEL"
expect_row 7 "NO DATA"
expect_row 8 "Enter equipment and node"
expect_row 9 "data and try to Compile."
expect_row 14 "Press Any Key to Continue"
send Space
wait_gone "COMPILING MODEL"
expect_row 5 "MAIN MENU"

send D
wait_for "DATA ENTRY / EDIT MENU"
send E
wait_for "Equipment Listing"
inout OUT B
pipe P10 M END
pipe P2 M B
inout IN A
pipe P1 A M
wait_row 22 " 5   P1        1"
send Escape
wait_gone "Equipment Listing"
send G
wait_gone "DATA ENTRY / EDIT MENU"
wait_for "MAIN MENU"

send C
wait_for "HAS ONLY ONE ITEM"
expect_row 7 "NODE END HAS ONLY ONE ITEM"
expect_row 14 "Press Any Key to Continue"
send Space
wait_for "MODEL COMPILED"
expect_row 7 "MODEL COMPILED"
send Space
wait_gone "COMPILING MODEL"
expect_row 5 "MAIN MENU"

# Pipes first in name order (P1, P2, P10), then the inlet/outlets.
send D
wait_for "DATA ENTRY / EDIT MENU"
send E
wait_for "Equipment Listing"
wait_row 18 " 1   P1        1"
expect_row 19 " 2   P2        1"
expect_row 20 " 3   P10       1"
expect_row 21 " 4   IN        4"
expect_row 22 " 5   OUT       4"
pass
