#!/usr/bin/env bash
# KALVO against EPANET on a generated grid whose pipes are 5 % control valves
# (prv, psv, fcv, pbv) and 5 % check valves, in one run: each method of
# KALVO's on the JSON network, EPANET on its INP export; whole processes
# with their peak memory, iterations and how each run ended.
#   bench/control_valves_compare.sh KALVO EPANET_BUILD_DIR EPANET_SOURCE_DIR [NODES] [TOLERANCE]
set -euo pipefail
kalvo=$1 build=$2 source=$3
nodes=${4:-10000} tolerance=${5:-0.1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/epanet_run.c" -I"$source/include" -o "$work/epanet_run" "$build/lib/libepanet2.a" -lm -lpthread
python3 "$here/generate_network.py" grid "$nodes" > "$work/grid.NET"
"$kalvo" export "$work/grid.NET" --to json -o "$work/grid.json" 2>/dev/null
python3 "$here/control_valve_network.py" "$work/grid.json" "$work/valves.json"
"$kalvo" export "$work/valves.json" --to inp -o "$work/valves.inp" 2>/dev/null
for method in newton secant; do
  /usr/bin/time -o "$work/time" -f "%e %M" "$kalvo" solve "$work/valves.json" --method "$method" --tolerance "$tolerance" \
    -f json -o "$work/$method.json" 2>/dev/null || true
  t=$(tail -1 "$work/time")
  ended=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d['iterations'], 'iterations,', 'converged' if d['converged'] else d['error'])" "$work/$method.json")
  echo "kalvo $method: ${t% *} s ${t#* } KB, $ended"
done
e=$( { /usr/bin/time -f "%e s %M KB" "$work/epanet_run" "$work/valves.inp"; } 2>&1 | tr '\n' ' ')
echo "epanet: $e"
