#!/usr/bin/env bash
# The drawing check on generated networks: generated.sh KALVO WORKDIR [COUNT].
# Each network is drawn unsolved and, when it solves, solved; both are
# checked, the solved one against the unsolved for the same positions, and
# the unsolved one drawn twice to the same bytes. A
# network that does not compile is drawn with status 1 and checked alone.
# Then larger networks of the benchmarks' generator, 200 to 10,000 nodes,
# drawn solved and checked: the tree, the mix and the grid each test
# another layout (stress, the multilevel force layout, rows and columns).
set -uo pipefail
here=$(cd "${0%/*}" && pwd)
kalvo=$1 dir=$2 count=${3:-24}
rm -rf "$dir" && python3 "$here/random_networks.py" "$dir" "$count" || exit 1
failed=0
for net in "$dir"/*.NET "$dir"/*.json; do
  base=${net%.*}
  "$kalvo" draw "$net" --output "$base-data.svg" 2>/dev/null
  status=$?
  if [ $status -ne 0 ] && [ $status -ne 1 ]; then echo "$net: draw ended with status $status"; failed=1; continue; fi
  if [ $status -eq 0 ] && "$kalvo" draw "$net" --solve --output "$base.svg" 2>/dev/null; then
    python3 "$here/check_svg.py" "$base.svg" "$net" "$base-data.svg" || failed=1
  fi
  python3 "$here/check_svg.py" "$base-data.svg" "$net" || failed=1
  # Drawn again, by another process at other addresses: the same bytes.
  "$kalvo" draw "$net" 2>/dev/null | cmp -s - "$base-data.svg" || { echo "$net: drawn twice, two drawings"; failed=1; }
done
for network in "tree 200" "mix 1000" "grid 2000" "tree 3000" "mix 10000"; do
  set -- $network
  net="$dir/$1$2.NET"
  python3 "$here/../../bench/generate_network.py" "$1" "$2" > "$net" || { failed=1; continue; }
  if "$kalvo" draw "$net" --solve --output "${net%.NET}.svg" 2>/dev/null; then
    python3 "$here/check_svg.py" "${net%.NET}.svg" "$net" || failed=1
  else
    echo "$net: not drawn"; failed=1
  fi
done
exit $failed
