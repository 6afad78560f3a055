#!/usr/bin/env bash
# Iterations each example takes to converge, by two builds of the program side
# by side (say before and after a change of the stopping rule), at several
# flow tolerances. A count, not a time.
#   bench/iterations.sh OLD_KALVO NEW_KALVO [tolerance...]   (defaults .1 .001 1E-6)
set -euo pipefail
old=$1
new=$2
shift 2
tolerances=("$@")
[ ${#tolerances[@]} -gt 0 ] || tolerances=(0.1 0.001 1E-6)
top=$(cd "$(dirname "$0")/.." && pwd)
count() {
  local out
  out=$("$1" solve "$2" -f json -t "$3" -n 2000 2>/dev/null || true)
  [ -n "$out" ] || { echo "refused"; return; }
  python3 -c 'import json,sys; j=json.load(sys.stdin); print(j["iterations"] if j["converged"] else j["error"])' <<<"$out"
}
printf '%-12s %-10s %-22s %s\n' example tolerance old new
for f in "$top"/examples/*.NET; do
  for t in "${tolerances[@]}"; do
    printf '%-12s %-10s %-22s %s\n' "$(basename "$f")" "$t" "$(count "$old" "$f" "$t")" "$(count "$new" "$f" "$t")"
  done
done
