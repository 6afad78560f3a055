#!/usr/bin/env bash
# On a terminal, words that are no command get the same one line and status
# 2 as without one; `help` prints the help; PDF is refused; a data file
# alone opens it.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d); trap 'cleanup; rm -rf "$work"' EXIT
cp "$KALVO_SRC/examples/LOOP.NET" "$work/"

T -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
  "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='sh\$ ' bash --norc --noprofile -i"
T set-option -t k status off >/dev/null
T resize-window -t k -x 80 -y 25 >/dev/null 2>&1 || true
wait_for 'sh$'

n=0
# ends <words after KALVO> <status> <expected text>
ends() {
  n=$((n + 1))
  type_text "clear; '$KALVO_BIN' $1; echo CASE-$n-END''ED \$?"; send Enter
  wait_for "CASE-$n-ENDED"
  screen | grep -qF "CASE-$n-ENDED $2" || fail "case $n ($1) did not end with status $2"
  screen | tr -d '\n' | grep -qF -- "$3" || fail "case $n ($1) lacks: $3"
}

ends "slove LOOP" 2 "kalvo: 'slove' is not a command; did you mean 'solve'?"
ends "frob" 2 "kalvo: 'frob' is not a command or a data file; see 'kalvo --help'"
ends "NEW.NET" 2 "kalvo: 'NEW.NET' is not a command or a data file"
ends "--verbose" 2 "kalvo: --verbose needs a command"
printf '{"nodes": []}\n' > "$work/NET.json"
ends "NET.json" 2 "kalvo: 'NET.json' is a JSON network, which the screens do not open"
ends "help 2>&1 | head -1" 0 "KALVO: Liquid Piping Network Analysis"
ends "-V" 0 "kalvo 1.0.0"
ends "SOLVE LOOP | head -1" 0 "[ PIPING RESULTS ]"
# PDF is not written to the terminal; to a pipe it is.
ends "draw LOOP -f pdf" 2 "kalvo: refusing to write PDF to a terminal; use -o FILE"
ends "draw LOOP -f pdf | head -c 5; echo" 0 "%PDF-"
ends "draw LOOP -f pdf -o -" 2 "kalvo: refusing to write PDF to a terminal; use -o FILE"
ends "draw LOOP -f pdf -o /dev/tty" 2 "kalvo: refusing to write PDF to a terminal; use -o FILE"
ends "draw LOOP -f pdf -o \$(tty)" 2 "kalvo: refusing to write PDF to a terminal; use -o FILE"

# A data file alone still opens the program.
type_text "clear; '$KALVO_BIN' loop"; send Enter
wait_for "Liquid Piping Network Analysis"
pass
