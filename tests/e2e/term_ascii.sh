#!/usr/bin/env bash
# A terminal whose locale is not UTF-8 (C, POSIX, none at all, or one that is
# not installed): every glyph is drawn with its ASCII look-alike, not one byte
# beyond ASCII is sent, a letter beyond ASCII typed into a field is dropped
# without taking the keys after it, and the terminal is usable when the
# program has ended.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
cp "$KALVO_SRC/examples/LOOP.NET" "$work/"

# Starts KALVO with the given locale settings, recording every byte it sends
# to the terminal in $work/sent.
start_in_locale() {
  T kill-server 2>/dev/null || true
  sleep 0.1
  : >"$work/sent"
  # The short sleep lets the recording start before KALVO writes.
  T -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
    "sleep 0.3; env -u LANG -u LC_ALL -u LC_CTYPE $1 TERM=tmux-256color '$KALVO_BIN'; echo KALVO-ENDED \$?; sleep 30"
  T set-option -t k status off >/dev/null
  T resize-window -t k -x 80 -y 25 >/dev/null 2>&1 || true
  T pipe-pane -o -t k "cat >>'$work/sent'"
}

# Fails if the pane or the bytes sent so far hold anything beyond ASCII.
expect_ascii() {
  [ -s "$work/sent" ] || fail "$1: nothing recorded of what was sent"
  LC_ALL=C grep -qP '[^\x00-\x7f]' <(screen) && fail "$1: the screen shows characters beyond ASCII"
  LC_ALL=C grep -qP '[\x80-\xff]' "$work/sent" && fail "$1: bytes beyond ASCII were sent: $(LC_ALL=C grep -aoP '[\x80-\xff]+' "$work/sent" | head -3 | od -An -tx1 | head -2)"
  return 0
}

# The last is a UTF-8 locale that is not installed: the program runs in the
# C locale then, so it cannot rely on UTF-8 either.
for locale in "LANG=C LC_ALL=C" "LC_ALL=POSIX" "" "LANG=C.UTF-8 LC_ALL=C" "LANG=xx_NO.UTF-8"; do
  start_in_locale "$locale"
  wait_for "Hit Any Key to Continue"
  # Double frame, logo of full blocks, title in the frame.
  expect_row 1 "+==============================================================================+"
  expect_row 4 "        ###     ###      ####      ###"
  expect_row 24 "+=========================== Hit Any Key to Continue ==========================+"
  expect_ascii "title screen ($locale)"
  send Space
  wait_for "MAIN MENU"
  # Style 3 (double horizontal, single vertical) for the banner.
  expect_row 1 "+=============================================================================="
  expect_row 2 "|                    KALVO:  Liquid Piping Network Analysis                    |"
  expect_row 5 "+============== MAIN MENU =============++========== Menu Help Screen ==========+"
  send F4
  wait_for "ORLA ENGINEERING"
  send Space
  wait_gone "ORLA ENGINEERING"
  send L
  wait_for "Available Data Files"
  # Style 4 (single horizontal, double vertical) for the load window.
  expect_row 5 "+--------- Load Data from File --------++------------- Help Window ------------+"
  expect_row 16 "|  LOOP.NET"
  type_text LOOP; send Enter
  wait_for "MAIN MENU"
  send D
  wait_for "DATA ENTRY / EDIT MENU"
  send L
  wait_for "Liquid Data"
  expect_row 15 "+-------------------------- Typical Fluid Information -------------------------+"
  # A UTF-8 e-acute and a euro sign typed at a C locale: dropped, the
  # letters around them kept.
  type_text "Br"; type_text "é€in"; type_text "e"
  wait_for "Liquid Name              WaterBrine"
  expect_ascii "screens ($locale)"
  send Escape
  wait_for "DATA ENTRY / EDIT MENU"
  send G
  wait_for "MAIN MENU"
  send F10
  wait_for "Enter 'X' to EXIT program"
  type_text x; send Enter
  wait_for "KALVO-ENDED 0"
  expect_ascii "after the end ($locale)"
  [ "$(T display -p -t k '#{alternate_on} #{cursor_flag}')" = "0 1" ] || fail "terminal left in KALVO's modes"
done
pass
