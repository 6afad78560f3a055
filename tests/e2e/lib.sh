# Helpers for end-to-end tests: KALVO in a detached 80x25 tmux session.
# Usage in a test:  source "$(dirname "$0")/lib.sh"; kalvo_start "$workdir"
#   send Down Enter 'x'     keys as tmux send-keys names or literal text
#   wait_for "MAIN MENU"    waits (up to 10 s) until the pane shows the text
#   row 5                   prints screen row 5 (1-based)
#   expect_row 5 "text"     fails unless row 5 contains the text
#   wait_row 5 "text"       waits until row 5 contains the text
#   settle                  waits until the screen stops changing
#   equipment N T UP DN TITLE  types one equipment record
#   pass / fail "why"
set -u
KALVO_BIN=$1
KALVO_SRC=$2
SOCK="kalvo-e2e-$$-$RANDOM"
T() { tmux -L "$SOCK" "$@"; }

cleanup() { T kill-server 2>/dev/null || true; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen ---"; T capture-pane -p -t k 2>/dev/null || true; exit 1; }
pass() { echo "PASS"; exit 0; }

# kalvo_start <directory> [columns rows]
kalvo_start() {
  local dir=$1 cols=${2:-80} rows=${3:-25}
  T -f /dev/null new-session -d -s k -x "$cols" -y "$rows" -c "$dir" \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color '$KALVO_BIN'; echo KALVO-ENDED \$?; sleep 30"
  T set-option -t k status off >/dev/null
  T resize-window -t k -x "$cols" -y "$rows" >/dev/null 2>&1 || true
}

send() { T send-keys -t k "$@"; }
# Literal text, character by character.
type_text() { T send-keys -t k -l "$1"; }
screen() { T capture-pane -p -t k; }
row() { screen | sed -n "${1}p"; }

wait_for() {
  local text=$1 limit=${2:-10} i=0
  while ! screen | grep -qF -- "$text"; do
    i=$((i + 1))
    [ $i -gt $((limit * 20)) ] && fail "timed out waiting for: $text"
    sleep 0.05
  done
}

# Waits until the text is gone from the screen.
wait_gone() {
  local text=$1 limit=${2:-10} i=0
  while screen | grep -qF -- "$text"; do
    i=$((i + 1))
    [ $i -gt $((limit * 20)) ] && fail "timed out waiting for removal of: $text"
    sleep 0.05
  done
}

# Waits until the screen stays the same for a moment: the program has drawn
# everything it was sent so far.
settle() {
  local a b i=0
  a=$(screen)
  while :; do
    sleep 0.1
    b=$(screen)
    [ "$a" = "$b" ] && return
    a=$b
    i=$((i + 1))
    [ $i -gt 100 ] && fail "the screen never settled"
  done
}

expect_row() { row "$1" | grep -qF -- "$2" || fail "row $1 lacks: $2 (is: $(row "$1"))"; }

# Waits until screen row $1 contains the text $2.
wait_row() {
  local r=$1 text=$2 i=0
  while ! row "$r" | grep -qF -- "$text"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "timed out waiting for row $r to show: $text"
    sleep 0.05
  done
}

# One record on the equipment data screen: name, type, upstream and
# downstream node; Esc on the downstream node leads to the detail screen whose
# title is $5.
equipment() {
  type_text "$1"; send Enter
  type_text "$2"; send Enter
  [ -n "$3" ] && type_text "$3"
  send Enter
  type_text "$4"; send Escape
  wait_for "$5"
}
