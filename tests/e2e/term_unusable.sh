#!/usr/bin/env bash
# Terminals the program cannot work on: input or output that is no terminal,
# TERM unset, unknown, or a type that cannot move the cursor. Each is refused
# at once with a message and status 1, and the terminal is left as it was.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT

T -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
  "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='sh\$ ' bash --norc --noprofile -i"
T set-option -t k status off >/dev/null
T resize-window -t k -x 80 -y 25 >/dev/null 2>&1 || true
wait_for 'sh$'

n=0
# refused <shell words before KALVO> <words after it> <expected message>
refused() {
  n=$((n + 1))
  # The marker is typed with quotes inside it, so that only the echo's output
  # shows it whole.
  type_text "clear; $1 '$KALVO_BIN' $2; echo CASE-$n-END''ED \${PIPESTATUS[0]}"; send Enter
  wait_for "CASE-$n-ENDED"
  screen | grep -qF "CASE-$n-ENDED 1" || fail "case $n ($1 $2) did not end with status 1"
  screen | tr -d '\n' | grep -qF "kalvo: $3" || fail "case $n ($1 $2) lacks the message: $3"
  [ "$(T display -p -t k '#{alternate_on} #{cursor_flag} #{keypad_flag}')" = "0 1 0" ] ||
    fail "case $n ($1 $2) left the terminal in KALVO's modes"
}

refused "" "</dev/null" "KALVO reads its keys from a terminal; its input is not one"
refused "" ">/dev/null" "KALVO draws on a terminal; its output is not one"
refused "" "2>&1 | cat" "KALVO draws on a terminal; its output is not one"
refused "env -u TERM" "" "KALVO cannot tell the type of this terminal: TERM is not set"
refused "env TERM=no-such-terminal" "" 'KALVO cannot use the terminal type "no-such-terminal"'
refused "env TERM=dumb" "" 'KALVO cannot use the terminal type "dumb": it cannot move the cursor'

# The shell still reads lines with echo in cooked mode.
type_text 'clear; echo "ok-$((6*7)) off[$(stty -a | grep -owE -- "-(icanon|echo|isig|icrnl|onlcr|opost)")]"'
send Enter
wait_for "ok-42 off[]"
pass
