#!/usr/bin/env bash
# KALVO against EPANET on a generated network with fittings and check
# valves, as whole processes: kalvo solve -f json on the JSON network, and
# EPANET on the INP that kalvo export writes.
#   bench/equipment_compare.sh KALVO EPANET_BUILD_DIR EPANET_SOURCE_DIR [NODES]
# The network is generate_network.py's flow grid of NODES nodes (10000 unless
# given), every twentieth pipe a check valve (every other one of them
# pointing against the grid's flow, to close) and every twentieth another
# with four elbows and a gate valve.
set -euo pipefail
kalvo=$1 build=$2 source=$3 n=${4:-10000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/epanet_run.c" -I"$source/include" -o "$work/epanet_run" "$build/lib/libepanet2.a" -lm -lpthread
python3 "$here/generate_network.py" flow "$n" > "$work/flow.NET"
"$kalvo" export "$work/flow.NET" --to json -o "$work/flow.json"
python3 - "$work/flow.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
pipes = [e for e in d["equipment"] if e["type"] == "pipe"]
for i, e in enumerate(pipes):
    if i % 20 == 0:
        e["check_valve"] = True
        if i % 40 == 0:
            e["up_node"], e["down_node"] = e["down_node"], e["up_node"]
    elif i % 20 == 10:
        e["fittings"] = {"elbow_90": 4, "gate_valve": 1}
json.dump(d, open(sys.argv[1], "w"))
PY
"$kalvo" export "$work/flow.json" --to inp -o "$work/flow.inp" 2>/dev/null
for method in secant newton; do
  k=$( { /usr/bin/time -f "%e %M" "$kalvo" solve "$work/flow.json" --method "$method" -f json > "$work/out.json"; } 2>&1 | tail -1)
  its=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d['iterations'], 'iterations,', sum(1 for e in d['equipment'] if e.get('status') == 'closed'), 'closed')" "$work/out.json")
  echo "flow $n kalvo $method: ${k% *} s ${k#* } KB $its"
done
echo "flow $n epanet: $("$work/epanet_run" "$work/flow.inp")"
