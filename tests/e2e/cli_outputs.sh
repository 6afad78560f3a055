#!/usr/bin/env bash
# The command line's outputs from a shell: links as a redirection follows
# them (a planted one refused), owner and mode kept, broken links refused,
# the file-size limit, signals during a long write, a full standard output
# for --help and --version, names that hold escape sequences, and values
# that are not finite numbers.
source "$(dirname "$0")/lib.sh"
# Only the test's own shell cleans up, not a background child of it that a
# signal meant for KALVO reaches before KALVO starts.
work=$(mktemp -d); trap '[ "$BASHPID" = $$ ] && { cleanup; rm -rf "$work"; }' EXIT
chmod 755 "$work"; cd "$work" || fail "no work directory"
K=$KALVO_BIN
cp "$KALVO_SRC/examples/LOOP.NET" "$KALVO_SRC/examples/LARGE.NET" .
no_temp() { ! ls -A "$@" 2>/dev/null | grep -q '^\.kalvo-save-' || fail "temporary file left in $*"; }

# --- Links -------------------------------------------------------------
echo old >target; ln -s target link
$K solve LOOP.NET -f json -o link 2>err || fail "through a link: $(cat err)"
[ -L link ] && grep -q '"converged": true' target || fail "the link was not kept pointing at its file"
ln -s nowhere dangling; ln -s self self; ln -s loop-b loop-a; ln -s loop-a loop-b
for name in dangling self loop-a; do
  $K solve LOOP.NET -o "$name" 2>err; st=$?
  [ $st -eq 2 ] || fail "-o $name: status $st"
  [ -L "$name" ] || fail "-o $name replaced the link"
  [ "$(wc -l <err)" -eq 1 ] && grep -q "cannot write output file" err || fail "-o $name: $(cat err)"
done
grep -q "a link to a file that does not exist" <($K solve LOOP.NET -o dangling 2>&1) || fail "dangling link message"
grep -q "a loop of links" <($K solve LOOP.NET -o self 2>&1) || fail "self-link message"
no_temp .

# A link planted by another user in a sticky folder everyone may write.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  shared=$work/shared; mkdir "$shared"; chmod 1777 "$shared"
  echo secret >victim; chmod 600 victim
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$work/victim" "$shared/out.json" || fail "cannot plant"
  [ "$(stat -c %U "$shared/out.json")" != root ] || fail "the link is root's"
  $K solve LOOP.NET -f json -o "$shared/out.json" 2>err; st=$?
  [ $st -eq 2 ] || fail "planted link: status $st"
  [ "$(cat victim)" = secret ] || fail "planted link replaced its target"
  grep -q "a link in a shared folder that belongs to another user" err || fail "planted link: $(cat err)"
  # Owner, group and mode of a replaced file; set-ID bits dropped.
  while read -r owner mode want; do
    echo old >owned; chown "$owner" owned; chmod "$mode" owned
    $K solve LOOP.NET -o owned || fail "replace $owner $mode"
    got="$(stat -c '%U:%G %a' owned)"
    [ "$got" = "$owner $want" ] || fail "replace of $owner $mode gave $got"
  done <<'TABLE'
nobody:nogroup 664 664
root:root 600 600
nobody:root 4755 755
root:nogroup 2775 775
nobody:nogroup 6777 777
TABLE
else
  echo "SKIP: planted link and ownership need root and setpriv"
fi

# A file under two names (hard links) is refused: a replacement would give
# only one name the new contents, a write in place could be cut half way.
echo old >h1; ln h1 h2
$K solve LOOP.NET -o h1 2>err; st=$?
[ $st -eq 2 ] && grep -q "cannot write output file (error 70, permission denied): a file with other hard links" err ||
  fail "hard link: status $st: $(cat err)"
[ "$(stat -c %h h1)" -eq 2 ] && [ "$(cat h1)" = old ] && [ "$(cat h2)" = old ] || fail "the hard-linked file changed"
no_temp .

# --- Outputs that are whole or untouched ------------------------------
# Each case prepares out.txt (or says where the output is), runs a command
# that writes it, and gives the status and the message: after a refusal
# or a failure the output holds its old contents, its other names too, and
# no temporary file is left.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
full=$work/full
while IFS='|' read -r case cmd want_st want_msg; do
  rm -f out.txt other.txt; echo old >out.txt
  out=out.txt run=()
  case $case in
    hard-link) ln out.txt other.txt ;;
    other-owner)
      [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null || { echo "SKIP: $case needs root"; continue; }
      chown root:nogroup out.txt; chmod 664 out.txt; chmod 777 .; run=(as_nobody) ;;
    closed-folder)
      [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null || { echo "SKIP: $case needs root"; continue; }
      chown nobody:nogroup out.txt; run=(as_nobody) ;;
    full-disk)
      mkdir -p "$full"; mount -t tmpfs -o size=32k tmpfs "$full" 2>/dev/null || { echo "SKIP: $case needs mount"; continue; }
      echo old >"$full/out.txt"; out=$full/out.txt ;;
    all-fail) printf 'garbage' >BAD.NET ;;
    no-results) printf '3,2,2,1,0,0,1,62.37,1.12,"Water"\n"IN","","A",50,0,0,0,0,4\n"P1","A","B",4,250,.0000375,0,0,1\n"OUT","","B",0,0,0,0,0,4\n"A",0,0\n"B",0,0\n' >BOTH.NET ;;
  esac
  # shellcheck disable=SC2086
  "${run[@]}" "$K" ${cmd//OUT/$out} >/dev/null 2>err; st=$?
  [ "$st" -eq "$want_st" ] || fail "$case: status $st: $(cat err)"
  grep -qF "${want_msg//OUT/$out}" err || fail "$case: $(cat err)"
  [ "$(cat "$out")" = old ] || fail "$case: the output changed"
  [ ! -e other.txt ] || [ "$(cat other.txt)" = old ] || fail "$case: its other name changed"
  no_temp . "$full"
  if [ "$case" = full-disk ]; then umount "$full"; fi
  chmod 755 .
done <<'TABLE'
hard-link|solve LOOP.NET -o OUT|2|OUT: cannot write output file (error 70, permission denied): a file with other hard links
other-owner|solve LOOP.NET -o OUT|2|OUT: cannot write output file (error 70, permission denied): a file of another owner or group
closed-folder|solve LOOP.NET -o OUT|2|OUT: cannot write output file (error 70, permission denied): a file in a folder you may not write
full-disk|solve LARGE.NET -f json -o OUT|2|cannot write output file (error 61, disk full)
all-fail|solve NOPE.NET BAD.NET -o OUT|2|BAD.NET: line 1
all-fail|solve NOPE.NET BAD.NET -f json -o OUT|2|NOPE.NET: cannot read data file (error 53
no-results|solve BOTH.NET -o OUT|1|BOTH.NET: INVALID NETWORK: PIPE P1 HAS IN
no-results|solve BOTH.NET -f csv -o OUT|1|BOTH.NET: INVALID NETWORK: PIPE P1 HAS IN
TABLE

# A replaced output keeps its ACL and its other extended attributes, as
# cp --preserve=all keeps them: the group does not gain the mask's read.
if command -v setfacl >/dev/null && echo old >acl.txt && chmod 640 acl.txt &&
  setfacl -m u:nobody:r,g::-,m::r acl.txt 2>/dev/null && setfattr -n user.origin -v plant7 acl.txt 2>/dev/null; then
  before=$(getfacl -cp acl.txt)
  $K solve LOOP.NET -o acl.txt || fail "ACL: $(cat err)"
  grep -q "PIPING RESULTS" acl.txt || fail "ACL: not written"
  [ "$(getfacl -cp acl.txt)" = "$before" ] || fail "ACL changed: $(getfacl -cp acl.txt)"
  [ "$(getfattr --only-values -n user.origin acl.txt)" = plant7 ] || fail "extended attribute lost"
  # A file without an ACL in a folder with a default ACL stays without one.
  mkdir acl-dir; setfacl -d -m u:nobody:rwx acl-dir; echo old >acl-dir/plain; setfacl -b acl-dir/plain; chmod 644 acl-dir/plain
  $K solve LOOP.NET -o acl-dir/plain || fail "ACL folder"
  [ "$(getfacl -cp acl-dir/plain | grep -c nobody)" -eq 0 ] && [ "$(stat -c %a acl-dir/plain)" = 644 ] ||
    fail "a file without an ACL gained one: $(getfacl -cp acl-dir/plain)"
else
  echo "SKIP: no ACLs or extended attributes here"
fi

# --- Limits ------------------------------------------------------------
echo old >limited.json
# The message goes through a pipe, which the limit does not apply to.
(ulimit -f 0; exec "$K" solve LOOP.NET -f json -o limited.json 2>&1) | cat >err; st=${PIPESTATUS[0]}
[ $st -eq 2 ] || fail "ulimit -f 0: status $st"
grep -q "error 61, disk full" err || fail "ulimit -f 0: $(cat err)"
[ "$(cat limited.json)" = old ] || fail "ulimit -f 0 changed the file"
no_temp .

# SIGINT, SIGTERM, SIGQUIT and SIGHUP at any moment of a run with -o, most of it spent in
# the write and its flush to the disk: no temporary file is left, and the
# target is whole (old or new).
$K solve LARGE.NET -f json -o large.ref || fail "LARGE.NET"
ulimit -c 0  # SIGQUIT dumps no core here
killed=0
for i in $(seq 1 100); do
  cp large.ref large.json
  for sig in INT TERM QUIT HUP; do
    "$K" solve LARGE.NET -f json -o large.json 2>/dev/null &
    pid=$!
    sleep "0.00$((RANDOM % 10))"
    kill -"$sig" $pid 2>/dev/null
    wait $pid 2>/dev/null
    [ $? -gt 128 ] && killed=$((killed + 1))
    no_temp .
    cmp large.json large.ref || fail "the target is damaged after SIG$sig: $(ls -la large.json large.ref)"
  done
done
echo "$killed of 400 runs ended by the signal"

# Memory so tight that the layout library runs out inside the drawing: a
# message with status 2, never a signal. (Not under the sanitizers, which
# need more address space than any of these limits.)
if ! ldd "$K" | grep -q libasan; then
  for kb in 9000 10000 11000 12000 13000 14000 16000 20000; do
    (ulimit -v $kb; exec "$K" draw LARGE.NET --solve -o tight.svg) 2>err; st=$?
    case $st in
      0) ;;
      2) [ "$(wc -l <err)" -eq 1 ] && grep -q "^kalvo: " err || fail "ulimit -v $kb: $(cat err)" ;;
      *) fail "ulimit -v $kb: draw ended with status $st: $(cat err)" ;;
    esac
  done
fi

# The same for the layout the INP export makes of a large network, and for
# a JSON network read where memory runs out: one message and status 2.
if ! ldd "$K" | grep -q libasan; then
  python3 "$KALVO_SRC/bench/generate_network.py" grid 10000 >G10K.NET
  $K export G10K.NET --to json -o G10K.json || fail "G10K.json"
  for kb in 78000 84000 90000 100000 110000; do
    (ulimit -v $kb; exec "$K" export G10K.NET --to inp -o tight.inp) 2>err; st=$?
    case $st in
      0) ;;
      2) [ "$(wc -l <err)" -eq 1 ] && grep -qE "^kalvo: (out of memory|G10K.NET: cannot lay out the network: out of memory)" err ||
        fail "export under ulimit -v $kb: $(cat err)" ;;
      *) fail "export under ulimit -v $kb: status $st: $(cat err)" ;;
    esac
  done
  for kb in 12000 14000 16000 20000 25000 30000; do
    (ulimit -v $kb; exec "$K" check G10K.json) >/dev/null 2>err; st=$?
    case $st in
      0) ;;
      2) [ "$(cat err)" = "kalvo: out of memory: the network and its results do not fit in memory" ] ||
        fail "JSON under ulimit -v $kb: $(cat err)" ;;
      *) fail "JSON under ulimit -v $kb: status $st: $(cat err)" ;;
    esac
  done
fi

# The layout's child process ends with the program: SIGTERM to a drawing
# under way (its layout takes seconds) leaves no process behind.
python3 "$KALVO_SRC/bench/generate_network.py" grid 40000 >G40K.NET
"$K" draw G40K.NET -o big.svg 2>/dev/null &
pid=$!
child=
for _ in $(seq 1 200); do
  child=$(ps -o pid= --ppid "$pid" | tr -d ' ')
  [ -n "$child" ] && break
  sleep 0.02
done
[ -n "$child" ] || fail "the drawing made no child process"
kill -TERM "$pid"; wait "$pid"; st=$?
[ $st -eq 143 ] || fail "draw after SIGTERM: status $st"
# Ended: gone, or a zombie that no one reaps where process 1 does not.
running() { ps -o stat= -p "$1" | grep -qv '^Z'; }
for _ in $(seq 1 50); do running "$child" || break; sleep 0.02; done
! running "$child" || fail "the layout child $child runs on after its parent ended"
[ ! -e big.svg ] || fail "a drawing ended by SIGTERM was written"

# --- Standard output that cannot be written ---------------------------
if [ -w /dev/full ]; then
  for args in --help --version "solve --help"; do
    # shellcheck disable=SC2086
    $K $args >/dev/full 2>err; st=$?
    [ $st -eq 2 ] || fail "$args >/dev/full: status $st"
    grep -q "cannot write standard output" err || fail "$args >/dev/full: $(cat err)"
  done
fi

# --- Names that hold escape sequences ---------------------------------
python3 - <<'PY'
s = open('LOOP.NET', 'rb').read()
s = s.replace(b'"P1"', b'"P1\x1b]2;PWNED\x07\x1b[2J\r\nX"', 1)
open('ESC.NET', 'wb').write(s)
# The same pipe of length 0: the solver's refusal names it.
open('ESC0.NET', 'wb').write(s.replace(b'X","DISCH","J1",6,500,', b'X","DISCH","J1",6,0,', 1))
PY
# The escape, the bell, and a carriage return that ends no line (the
# report's line ends are CR LF and its pages form feeds).
raw_controls() { LC_ALL=C grep -caP '[\x1b\x07]|\r(?!$)' "$1"; }
for cmd in "solve ESC.NET" "report ESC.NET" "report ESC.NET -r" "check ESC.NET" "export ESC.NET --to inp" \
  "solve ESC.NET -f csv" "solve ESC0.NET" "solve ESC0.NET -f json"; do
  # shellcheck disable=SC2086
  $K $cmd >out 2>err
  [ "$(raw_controls err)" -eq 0 ] || fail "$cmd: a control character on stderr"
  [ "$(wc -l <err)" -le 2 ] || fail "$cmd: a message split over lines: $(cat -v err)"
  case $cmd in
    *csv*) grep -qaF $'"P1\e]2;PWNED\a\e[2J\r\nX"' out || fail "CSV does not quote the name as data" ;;
    *) [ "$(raw_controls out)" -eq 0 ] || fail "$cmd: a control character on stdout: $(grep -a P1 out | cat -v)" ;;
  esac
done
$K solve ESC0.NET 2>&1 >/dev/null | grep -qF 'AT PIPE P1^[]2;PWNED^G^[[2J^M^JX: LENGTH IS 0' ||
  fail "the refusal does not name the pipe visibly: $($K solve ESC0.NET 2>&1 | cat -v)"
$K solve ESC.NET 2>/dev/null | grep -qF 'P1^[]2;' || fail "the text listing does not show the name visibly"

# On a terminal: no byte of a name or a file name that the terminal could
# take for a control (C0, DEL, C1 such as the 8-bit CSI 0x9B and NEL 0x85)
# reaches it, in messages, headers, verbose lines or listings; on a UTF-8
# terminal everything it gets is UTF-8 without C1 controls.
python3 - <<'PY'
s = open('LOOP.NET', 'rb').read()
open('C1.NET', 'wb').write(s.replace(b'"P1"', b'"P1\x9b31m\x85\x1b[2J"', 1).replace(b'"J1"', b'"J1\x9b2J"'))
open('C1BAD.NET', 'wb').write(s.replace(b'"P1","DISCH","J1",6,500,', b'"P1\x9b2J\x85","DISCH","J1",6,0,', 1))
PY
cp LOOP.NET $'N\x9b\x1b[31m\x85.NET'
cat >on_tty.py <<'PY'
import fcntl, os, pty, subprocess, sys, termios
# on_tty.py LOCALE STATUS COMMAND...: the command on a terminal of its own
# (its controlling terminal, /dev/tty, too) ends with STATUS, and sends the
# terminal no control.
master, slave = pty.openpty()
def own_terminal():
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
p = subprocess.Popen(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                     env=dict(os.environ, LC_ALL=sys.argv[1]), preexec_fn=own_terminal)
os.close(slave)
out = b''
while True:
    try:
        piece = os.read(master, 65536)
    except OSError:
        break
    if not piece:
        break
    out += piece
p.wait()
if p.returncode != int(sys.argv[2]):
    sys.exit(f'{sys.argv[3:]}: status {p.returncode}: {out!r}')
bad = [b for b in out if (b < 0x20 and b not in b'\r\n\t\f') or b == 0x7f]
if sys.argv[1] == 'C':
    bad += [b for b in out if 0x80 <= b < 0xa0]
else:
    text = out.decode('utf-8')  # fails on a stray byte
    bad += [ord(c) for c in text if 0x80 <= ord(c) < 0xa0]
if bad:
    sys.exit(f'{sys.argv[3:]}: controls {sorted(set(bad))} reached the terminal: {out!r}')
PY
for loc in C.UTF-8 C; do
  while read -r st cmd; do
    # shellcheck disable=SC2086
    python3 on_tty.py "$loc" "$st" "$K" $cmd || fail "$loc: $cmd"
  done <<TABLE
0 solve C1.NET
0 report C1.NET -r
0 solve C1.NET -f csv
1 solve C1BAD.NET
1 check LOOP.NET N*.NET C1BAD.NET
0 solve C1.NET --verbose
2 solve NOPE$(printf '\x9b').NET
0 solve C1.NET -f csv -o /dev/tty
TABLE
done

# --- Values that are not finite numbers -------------------------------
python3 - <<'PY'
s = open('LOOP.NET', 'rb').read()
# A heavy liquid and a node far up: the run converges, the pressure shown
# at the node is not a finite number.
open('ELEV.NET', 'wb').write(s.replace(b'"J1",10,0', b'"J1",1E308,0').replace(b'62.37,1.12,', b'500,1.12,'))
open('CV.NET', 'wb').write(s.replace(b'"V1","J3","J4",25,', b'"V1","J3","J4",1E-200,'))
open('VISC.NET', 'wb').write(s.replace(b'62.37,1.12,', b'62.37,1E308,'))
open('DENS.NET', 'wb').write(s.replace(b'62.37,1.12,', b'1E-308,1.12,'))
# A node far up in an ordinary liquid: its pressure is finite in psi and
# past the largest number in kPa.
open('ELEVSI.NET', 'wb').write(s.replace(b'"J1",10,0', b'"J1",1E308,0'))
PY
$K solve ELEVSI.NET -o us.txt || fail "ELEVSI.NET in US units: $(cat err)"
while read -r net cmd want; do
  rm -f out.any
  # shellcheck disable=SC2086
  $K ${cmd//_/ } $net -o out.any 2>err; st=$?
  [ $st -eq 1 ] || fail "$cmd $net: status $st"
  [ -e out.any ] && fail "$cmd $net: a file was written"
  grep -qF "$want" err || fail "$cmd $net: $(cat err)"
done <<'TABLE'
ELEV.NET solve_-f_json OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEV.NET solve_-f_csv OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEV.NET solve OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEV.NET draw_-s OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEV.NET report_-r OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEVSI.NET solve_--units_si OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEVSI.NET solve_-f_json_--units_si OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
ELEVSI.NET draw_-s_--units_si OVERFLOW AT PIPE P1: DOWNSTREAM PRESSURE IS NOT A FINITE NUMBER
CV.NET export_--to_inp valve loss coefficient is not a finite number at V1
VISC.NET export_--to_inp the liquid's viscosity is not a finite number
DENS.NET export_--to_inp reservoir head is not a finite number at OUT1
TABLE
pass
