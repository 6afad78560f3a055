#!/usr/bin/env bash
# The drawing check on generated networks: generated.sh KALVO WORKDIR [COUNT].
# Each network is drawn unsolved and, when it solves, solved; both are
# checked, the solved one against the unsolved for the same positions. A
# network that does not compile is drawn with status 1 and checked alone.
set -uo pipefail
here=$(cd "${0%/*}" && pwd)
kalvo=$1 dir=$2 count=${3:-24}
rm -rf "$dir" && python3 "$here/random_networks.py" "$dir" "$count" || exit 1
failed=0
for net in "$dir"/*.NET; do
  base=${net%.NET}
  "$kalvo" draw "$net" --output "$base-data.svg" 2>/dev/null
  status=$?
  if [ $status -ne 0 ] && [ $status -ne 1 ]; then echo "$net: draw ended with status $status"; failed=1; continue; fi
  if [ $status -eq 0 ] && "$kalvo" draw "$net" --solve --output "$base.svg" 2>/dev/null; then
    python3 "$here/check_svg.py" "$base.svg" "$net" "$base-data.svg" || failed=1
  fi
  python3 "$here/check_svg.py" "$base-data.svg" "$net" || failed=1
done
exit $failed
