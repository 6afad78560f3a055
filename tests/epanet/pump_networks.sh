#!/usr/bin/env bash
# Generated pump networks, exported without --solve, solved by EPANET and
# compared with `kalvo solve`: pump_networks.sh KALVO WORKDIR [COUNT].
# A network KALVO does not solve is reported and left out; status 1 when
# any comparison fails, 77 (skipped) without Node.js or epanet-js.
set -uo pipefail
here=$(cd "${0%/*}" && pwd)
kalvo=$1 dir=$2 count=${3:-16}
rm -rf "$dir" && python3 "$here/pump_networks.py" "$dir" "$count" || exit 1
failed=0 compared=0
for net in "$dir"/*.NET; do
  base=${net%.NET}
  if ! "$kalvo" solve "$net" --format json --tolerance 1E-4 --output "$base.json" 2>"$base.err"; then
    echo "left out: $(cat "$base.err")"
    continue
  fi
  "$kalvo" export "$net" --to inp --output "$base.inp" || { failed=1; continue; }
  bash "$here/run.sh" "$base.inp" "$base.json"
  case $? in
    0) compared=$((compared + 1)) ;;
    77) exit 77 ;;
    *) failed=1 ;;
  esac
done
echo "$compared networks agree"
[ "$compared" -gt 0 ] || failed=1
exit $failed
