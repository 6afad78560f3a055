#!/usr/bin/env bash
# Resizing the terminal below 80x25 and back in the middle of a screen: one
# line of message while it is too small, keys still taken, and the whole
# screen back, colours and cursor included, as soon as it is large enough.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT

# The screen with its colours, and where the cursor is and whether it shows.
full() { T capture-pane -e -p -t k; T display -p -t k '#{cursor_x},#{cursor_y} #{cursor_flag}'; }

# The full screen once it has stopped changing.
settled() {
  local a b
  a=$(full)
  while sleep 0.1; b=$(full); [ "$a" != "$b" ]; do a=$b; done
  echo "$a"
}

# Waits until the full screen differs from $1.
wait_change() {
  local i=0
  while [ "$(full)" = "$1" ]; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "the screen did not change"
    sleep 0.02
  done
}

resize() { T resize-window -t k -x "$1" -y "$2"; }

# Waits until the pane shows the too-small message for cols x rows, alone.
expect_small() {
  local want="KALVO needs a terminal of at least 80x25; this one is ${1}x${2}" i=0
  while [ "$(screen | sed -n 1p)" != "${want:0:$1}" ]; do
    i=$((i + 1)); [ $i -gt 200 ] && fail "no too-small message for $1x$2"
    sleep 0.02
  done
  [ -z "$(screen | sed -n '2,$p' | tr -d ' \n')" ] || fail "more than the message on a ${1}x${2} terminal"
  [ "$(T display -p -t k '#{cursor_flag}')" = 0 ] || fail "cursor shown with the message"
}

# Waits until the full screen (colours and cursor included) is $1.
expect_full() {
  local i=0
  while [ "$(full)" != "$1" ]; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then
      diff <(echo "$1") <(full) | head -20
      fail "$2"
    fi
    sleep 0.02
  done
}

# Started on a terminal that is too small: the message first, the title
# screen once it is large enough.
kalvo_start "$work" 70 20
expect_small 70 20
resize 80 25
wait_for "Hit Any Key to Continue"
title=$(settled)

# On the title screen: one column or one row short is too small; 80x25 is
# large enough again.
resize 79 25; expect_small 79 25
resize 80 24; expect_small 80 24
resize 80 25; expect_full "$title" "the title screen did not come back"

# The main menu: a highlight move made while the terminal is too small shows
# once it is large again.
send Space
wait_for "MAIN MENU"
menu=$(settled)
send Down
wait_change "$menu"
moved=$(settled)
send Up
expect_full "$menu" "Up did not go back"
resize 60 10; expect_small 60 10
send Down
resize 30 5; expect_small 30 5
resize 80 25; expect_full "$moved" "the Down pressed while small is not on the screen"

# Larger than needed: the screen at the top left, the rest blank.
plain=$(screen)
resize 100 30
i=0
until [ "$(screen | sed -n 1,25p)" = "$plain" ]; do
  i=$((i + 1)); [ $i -gt 200 ] && fail "the screen is not drawn alone at the top left of a larger terminal"
  sleep 0.02
done
[ -z "$(screen | sed -n '26,$p' | tr -d ' \n')" ] || fail "drawing below row 25"
resize 80 25; expect_full "$moved" "the screen changed on going back to 80x25"

# In a text field: typing goes on while the terminal is too small, and the
# field and its cursor are right once it is large again.
send Up Enter
wait_for "DATA ENTRY / EDIT MENU"
send L
wait_for "Liquid Data"
type_text "Bri"
wait_for "Bri "
before=$(T display -p -t k '#{cursor_x},#{cursor_y}')
resize 79 24; expect_small 79 24
type_text "ne"
resize 80 25
wait_for "Liquid Name              Brine"
x=${before%,*} y=${before#*,}
[ "$(T display -p -t k '#{cursor_x},#{cursor_y} #{cursor_flag}')" = "$((x + 2)),$y 1" ] ||
  fail "cursor not after the typed text: $(T display -p -t k '#{cursor_x},#{cursor_y} #{cursor_flag}')"

# A resize to the same size and a flurry of sizes leave the screen as it is.
field=$(settled)
resize 80 25
for s in "40 12" "81 26" "20 30" "80 24" "120 25" "80 25"; do resize ${s% *} ${s#* }; done
expect_full "$field" "the field screen changed after a flurry of resizes"

# Keys still work to the end: the program quits normally.
send F10
wait_for "Enter 'X' to EXIT program"
type_text "X"; send Enter
wait_for "KALVO-ENDED 0"
pass
