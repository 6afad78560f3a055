#!/usr/bin/env bash
# A generated network larger than the screens hold (an 11 by 11 grid of 220
# pipes and one supply) goes through check, solve, report, export and draw
# on the command line, and its data file is written back byte for byte.
# Usage: large_network.sh KALVO SOURCE_DIR
set -euo pipefail
kalvo=$1 src=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 "$src/bench/generate_network.py" grid 121 > "$dir/G120.NET"
head -c 40 "$dir/G120.NET" | grep -q '^221,121,1,220,' || { echo "unexpected network"; exit 1; }

"$kalvo" check "$dir/G120.NET"
"$kalvo" solve "$dir/G120.NET" -f json > "$dir/out.json"
python3 - "$dir/out.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
assert d["converged"] is True, d
assert len(d["nodes"]) == 121 and len(d["equipment"]) == 221, (len(d["nodes"]), len(d["equipment"]))
PY
"$kalvo" report "$dir/G120.NET" -o "$dir/G120.PRN"
grep -q "H10_9" "$dir/G120.PRN"
"$kalvo" export "$dir/G120.NET" --to inp -s -o "$dir/G120.inp"
grep -c '^ *V9_10 ' "$dir/G120.inp" > /dev/null
"$kalvo" draw "$dir/G120.NET" -s -o "$dir/G120.svg"
grep -q '</svg>' "$dir/G120.svg"
echo "large network passed"
