#!/usr/bin/env bash
# The drawing's time and memory as whole processes: draw_bench.sh KALVO DIR [SIZES...]
# For each size (nodes, default 1000 10000 100000): the generator's grid
# drawn without positions (laid out as rows and columns) and with them (a
# JSON network whose nodes carry x and y from their grid names, every
# fourth one left out to be placed around the rest), the INP generator's
# grid with every position given in [COORDINATES] but a second reservoir's,
# and its mix of grid and trees without positions (Graphviz's layout). One
# line each: seconds
# and peak resident kB of the process and its children.
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
kalvo=$1 dir=$2; shift 2
sizes=("${@:-1000 10000 100000}")
mkdir -p "$dir"
for n in ${sizes[*]}; do
  python3 "$here/generate_network.py" grid "$n" > "$dir/grid$n.NET"
  python3 "$here/generate_network.py" mix "$n" > "$dir/mix$n.NET"
  python3 "$here/generate_inp.py" "$n" --darcy > "$dir/inp$n.inp"
  "$kalvo" export "$dir/grid$n.NET" --to json -o "$dir/grid$n.json"
  python3 - "$dir/grid$n.json" "$dir/placed$n.json" <<'PY'
import json, re, sys
net = json.load(open(sys.argv[1]))
for k, node in enumerate(net["nodes"]):
    m = re.fullmatch(r"G(\d+)_(\d+)", node["name"])
    if m and k % 4 != 3:
        node["x"], node["y"] = 100.0 * int(m.group(1)), -100.0 * int(m.group(2))
json.dump(net, open(sys.argv[2], "w"))
PY
  for case in "grid$n.NET grid, no positions" "placed$n.json grid, positions" "inp$n.inp INP grid, positions" "mix$n.NET mix, no positions"; do
    file=${case%% *} what=${case#* }
    /usr/bin/time -f "$n nodes, $what: %e s, %M kB" "$kalvo" draw "$dir/$file" -o "$dir/$file.svg" 2>&1 | tail -1
  done
done
