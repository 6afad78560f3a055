#!/usr/bin/env bash
# Signals and a closed terminal in a real terminal: SIGTERM and SIGHUP end
# the program with the terminal restored and the shell usable, also in the
# middle of the solver's iterations, and so do Ctrl-C and Ctrl-\ (no core
# dump); closing the pane ends it too, also when it is not in the terminal's
# session (no hang-up signal reaches it); a save screen cut short leaves the
# old data file as it was; Ctrl-Z and fg bring the screen back. Ctrl-S
# stops nothing; a printer that never takes its report, and a file-size
# limit of nothing, end nothing either.
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
pids=()
finish() {
  cleanup
  # A program that failed to end is stopped here, by its own pid.
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

cp "$KALVO_SRC/examples/LOOP.NET" "$KALVO_SRC/examples/EXAMPLE.NET" "$KALVO_SRC/examples/LARGE.NET" "$work/"
loop_sum=$(cksum <"$work/LOOP.NET")

# An interactive shell in the pane, with core dumps on so a crash would leave
# a core file in the work directory.
shell_start() {
  T -f /dev/null new-session -d -s k -x 80 -y 25 -c "$work" \
    "env -i PATH='$PATH' HOME='$work' TERM=tmux-256color PS1='sh\$ ' bash --norc --noprofile -i"
  T set-option -t k status off >/dev/null
  T resize-window -t k -x 80 -y 25 >/dev/null 2>&1 || true
  wait_for 'sh$'
  type_text 'ulimit -c unlimited; clear'; send Enter
  sleep 0.2
}

# Starts KALVO from the shell with the given prefix command (may be empty).
run_kalvo() {
  type_text "$1 env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$KALVO_BIN'; echo KALVO-ENDED \$?"; send Enter
  wait_for "Hit Any Key to Continue"
}

descendants() {
  local p
  for p in $(pgrep -P "$1"); do echo "$p"; descendants "$p"; done
}

# Sets pid to the KALVO started from the pane's shell.
find_kalvo() {
  local shell p i=0
  shell=$(T display -p -t k '#{pane_pid}')
  for ((i = 0; i < 100; i++)); do
    for p in $(descendants "$shell"); do
      if [ "$(ps -o comm= -p "$p")" = kalvo ]; then
        pid=$p
        pids+=("$p")
        return
      fi
    done
    sleep 0.05
  done
  fail "no KALVO process found"
}

# Waits up to five seconds for a process to end (gone, or a zombie waiting
# to be reaped).
wait_ended() {
  local i=0 st
  while st=$(ps -o stat= -p "$1" 2>/dev/null) && [ -n "$st" ] && [ "${st#Z}" = "$st" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then
      fail "process $1 still running ($st, cpu $(ps -o time= -p "$1")) after: $2"
    fi
    sleep 0.05
  done
}

# After KALVO has ended: the main screen is back, the modes it set are
# undone, the line discipline is cooked with echo, tput sees the terminal,
# and the shell answers in plain colours.
expect_terminal_sane() {
  local flags line
  flags=$(T display -p -t k '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{insert_flag} #{origin_flag} #{wrap_flag} #{scroll_region_upper}-#{scroll_region_lower}')
  [ "$flags" = "0 1 0 0 0 0 1 0-24" ] || fail "terminal modes left set (alternate cursor keypad-cursor keypad insert origin wrap region): $flags"
  screen | grep -qE 'Terminated|Hangup|core dumped|Segmentation|Aborted' && fail "the shell reports a signal death"
  # The shell's line editor runs each command in the modes it found at its
  # prompt, so stty shows the modes KALVO left: any of these off is a fault.
  type_text 'echo "ok-$((6*7)) $(tput cols)x$(tput lines) $(ls core* 2>/dev/null | wc -l) cores'
  type_text " off[\$(stty -a | grep -owE -- '-(icanon|echo|isig|icrnl|onlcr|opost)' | tr '\n' ' ')]\""
  send Enter
  wait_for "ok-42 80x25 0 cores off[]"
  # Text the shell writes after KALVO carries no colour of KALVO's.
  type_text 'echo plain-text'; send Enter
  wait_for "plain-text"
  line=$(T capture-pane -e -p -t k | grep -F 'plain-text' | grep -v echo | head -1)
  case $line in *$'\e['[34]?m*|*$'\e[1m'*|*$'\e[5m'*|*$'\e[7m'*) fail "colours left on: $(printf %q "$line")" ;; esac
}

new_pane() {
  T kill-server 2>/dev/null || true
  sleep 0.1
  shell_start
}

# --- SIGTERM on the save screen over an existing file --------------------
new_pane
run_kalvo ""
send Space; wait_for "MAIN MENU"
send L; wait_for "File Name to be Loaded"
type_text EXAMPLE; send Enter
wait_for "MAIN MENU"
send F; wait_for "File Name to be Saved"
type_text LOOP
wait_for "Saved...LOOP"
find_kalvo
kill -TERM "$pid"
wait_for "KALVO-ENDED 143"
wait_ended "$pid" SIGTERM
[ "$(cksum <"$work/LOOP.NET")" = "$loop_sum" ] || fail "LOOP.NET changed by a save cut short"
ls -A "$work" | grep -q '^\.kalvo-save' && fail "a temporary save file was left behind"
expect_terminal_sane

# --- SIGHUP sent while a data field is being typed -----------------------
type_text 'clear'; send Enter
run_kalvo ""
send Space; wait_for "MAIN MENU"
send D; wait_for "DATA ENTRY / EDIT MENU"
send L; wait_for "Liquid"
type_text "Brine"
find_kalvo
kill -HUP "$pid"
wait_for "KALVO-ENDED 129"
wait_ended "$pid" SIGHUP
expect_terminal_sane

# --- Ctrl-\ and Ctrl-C typed at the keyboard ----------------------------
# The terminal's quit and interrupt characters end the program as SIGQUIT
# and SIGINT do when sent: cleanly, without a core dump.
for k in 'C-\' C-c; do
  type_text 'clear'; send Enter
  run_kalvo ""
  send Space; wait_for "MAIN MENU"
  find_kalvo
  send "$k"
  if [ "$k" = C-c ]; then wait_for "KALVO-ENDED 130"; else wait_for "KALVO-ENDED 131"; fi
  wait_ended "$pid" "$k"
  expect_terminal_sane
done

# --- SIGTERM in the middle of a solve that never ends --------------------
# A tolerance of 0 is never met: only a key or a signal stops the iterations.
type_text 'clear'; send Enter
run_kalvo ""
send Space; wait_for "MAIN MENU"
send L; wait_for "File Name to be Loaded"
type_text LARGE; send Enter
wait_for "MAIN MENU"
send C; wait_for "MODEL COMPILED"
send Space
send S; wait_for "Tolerance"
type_text 0; send Enter
wait_for "HOLD DOWN <H> TO HALT"
find_kalvo
sleep 0.3
kill -TERM "$pid"
wait_for "KALVO-ENDED 143" 3
wait_ended "$pid" "SIGTERM while solving"
expect_terminal_sane

# --- The pane closed under the program -----------------------------------
# Its shell and KALVO both get the hang-up; KALVO ends, and nothing it was
# asked to save is touched.
type_text 'clear'; send Enter
run_kalvo ""
send Space; wait_for "MAIN MENU"
send F; wait_for "File Name to be Saved"
type_text LOOP
find_kalvo
T kill-pane -t k
wait_ended "$pid" "the pane was closed"
[ "$(cksum <"$work/LOOP.NET")" = "$loop_sum" ] || fail "LOOP.NET changed when the pane closed"

# The same in a session of its own, where no hang-up signal reaches it: the
# end of its input ends it instead of leaving it spinning on a dead terminal.
new_pane
run_kalvo "setsid -w"
send Space; wait_for "MAIN MENU"
find_kalvo
T kill-pane -t k
wait_ended "$pid" "the pane was closed under a program in its own session"
[ "$(cksum <"$work/LOOP.NET")" = "$loop_sum" ] || fail "LOOP.NET changed"
ls -A "$work" | grep -qE '^(core|\.kalvo-save)' && fail "a core or temporary file was left behind"

# --- Suspended with Ctrl-Z ----------------------------------------------
# Brought back with fg, the screen is as it was and keys work; closed while
# stopped, the hang-up ends it.
new_pane
run_kalvo ""
send Space; wait_for "MAIN MENU"
send Down
sleep 0.3
menu=$(T capture-pane -e -p -t k)
find_kalvo
send C-z
wait_for "Stopped"
[ "$(T display -p -t k '#{alternate_on}')" = 0 ] || fail "the shell was left on KALVO's screen"
type_text fg; send Enter
wait_for "MAIN MENU"
i=0
until [ "$(T capture-pane -e -p -t k)" = "$menu" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "the screen did not come back after fg"
  sleep 0.05
done
send Down
i=0
while [ "$(T capture-pane -e -p -t k)" = "$menu" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "keys do not work after fg"
  sleep 0.05
done
send C-z
wait_for "Stopped"
T kill-pane -t k
wait_ended "$pid" "the pane was closed while the program was stopped"


# --- Ctrl-S, then SIGTERM ----------------------------------------------
# Flow control is off while KALVO runs: Ctrl-S stops nothing, the screen
# still follows the keys, SIGTERM ends the program at once, and the
# terminal's flow control is back on afterwards.
new_pane
run_kalvo ""
send Space; wait_for "MAIN MENU"
find_kalvo
tty=$(T display -p -t k '#{pane_tty}')
stty -F "$tty" -a | grep -qw -- -ixon || fail "flow control on while KALVO runs"
send C-s
before=$(T capture-pane -e -p -t k)
send Down
i=0
while [ "$(T capture-pane -e -p -t k)" = "$before" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && fail "the screen froze after Ctrl-S"
  sleep 0.05
done
kill -TERM "$pid"
wait_for "KALVO-ENDED 143"
wait_ended "$pid" "SIGTERM after Ctrl-S"
expect_terminal_sane
type_text 'echo "flow[$(stty -a | grep -ow -- "-\?ixon")]"'; send Enter
wait_for "flow[ixon]"

# --- A printer that never takes the report, then SIGTERM ----------------
type_text 'clear'; send Enter
mkfifo "$work/KALVO.PRN"
run_kalvo ""
send Space; wait_for "MAIN MENU"
type_text P; wait_for "Output Titles"
send Escape; wait_for "HIT ANY KEY WHEN PRINTER"
send Space; wait_for "PRINTING..."
find_kalvo
sleep 0.3
kill -TERM "$pid"
wait_for "KALVO-ENDED 143"
wait_ended "$pid" "SIGTERM while the printer waits for a reader"
expect_terminal_sane
rm -f "$work/KALVO.PRN"

# --- No room to write at all (ulimit -f 0) -------------------------------
# A save and Print Data each end in the error window with error 61; the
# network stays loaded, no temporary file is left, and the program ends
# normally.
type_text 'clear'; send Enter
type_text "(ulimit -f 0; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 '$KALVO_BIN' LOOP); echo KALVO-ENDED \$?"; send Enter
wait_for "Hit Any Key to Continue"
send Space; wait_for "MAIN MENU"
send F; wait_for "File Name to be Saved"
type_text OUT; send Enter
wait_for "Program Error Window"
wait_for "An Error of Type  61"
send Space; wait_gone "Program Error Window"
wait_for "MAIN MENU"
[ -e "$work/OUT.NET" ] && fail "a save under the limit made OUT.NET"
ls -A "$work" | grep -q '^\.kalvo-save' && fail "a temporary save file was left behind under the limit"
type_text P; wait_for "Output Titles"
send Escape; wait_for "HIT ANY KEY WHEN PRINTER"
send Space
wait_for "Program Error Window"
wait_for "An Error of Type  61"
send Space; wait_gone "Program Error Window"
wait_for "MAIN MENU"
screen | grep -qF "Hit Any Key to Continue" && fail "the program restarted"
send C; wait_for "MODEL COMPILED"
send Space
wait_for "MAIN MENU"
send F10
wait_for "Enter 'X' to EXIT program"
type_text "X"; send Enter
wait_for "KALVO-ENDED 0"
expect_terminal_sane

pass
