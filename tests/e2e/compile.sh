#!/usr/bin/env bash
# Compile Model in a real terminal: no data, then a typed network with a dead
# end; afterwards the equipment listing shows the grouped, sorted order; a
# node record no item joins is refused with a flow, said without one.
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
send Escape
wait_gone "Equipment Listing"

# A node record that no item joins: without a net flow it is said and the
# model compiles; with one the compilation is refused by its name.
node() {
  send N
  wait_for "Node Listing"
  type_text "$1"; send Enter; send Enter
  type_text "$2"; send Escape
  wait_row "$3" "$1"
  send Escape
  wait_gone "Node Listing"
  send G
  wait_for "MAIN MENU"
}
node SPARE 0 18
send C
wait_for "IS NOT JOINED"
expect_row 7 "NODE SPARE IS NOT JOINED TO ANY ITEM"
send Space
wait_for "HAS ONLY ONE ITEM"
send Space
wait_for "MODEL COMPILED"
send Space
wait_gone "COMPILING MODEL"
send D
wait_for "DATA ENTRY / EDIT MENU"
node LOST 5 19
send C
wait_for "NODE SPARE IS NOT JOINED"
send Space
wait_for "NODE LOST"
expect_row 7 "NODE LOST IS NOT JOINED TO ANY ITEM,"
expect_row 8 "SO ITS NET FLOW CANNOT BE DELIVERED"
send Space
wait_gone "COMPILING MODEL"
expect_row 5 "MAIN MENU"
pass
