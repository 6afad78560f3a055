#!/usr/bin/env bash
# The program in a real terminal: title screen, main menu, F1, F10 and X.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
kalvo_start "$work"
wait_for "Hit Any Key to Continue"
expect_row 4 "███     ███"
expect_row 12 "Liquid Piping Network Analysis"
send Space
wait_for "MAIN MENU"
expect_row 2 "KALVO:  Liquid Piping Network Analysis"
expect_row 6 "Data Entry/Edit"
expect_row 25 "1HELP"
settle
before=$(screen)
send F1
wait_for "HELP SCREEN"
send Space
wait_gone "HELP SCREEN"
settle
[ "$(screen)" = "$before" ] || fail "F1 did not restore the screen"
send F10
wait_for "Enter 'X' to EXIT program"
type_text "X"; send Enter
wait_for "KALVO-ENDED 0"
pass
