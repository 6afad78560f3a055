#!/usr/bin/env bash
# KALVO against EPANET on a generated network with fittings and check
# valves, as whole processes: kalvo solve -f json on the JSON network, and
# EPANET on the INP that kalvo export writes.
#   bench/equipment_compare.sh KALVO EPANET_BUILD_DIR EPANET_SOURCE_DIR [NODES]
# The network is generate_network.py's flow grid of NODES nodes (10000 unless
# given), every twentieth pipe a check valve (every other one of them
# pointing against the grid's flow, to close) and every twentieth another
# with four elbows and a gate valve. Then the same grid with every hundredth
# pipe a curve pump instead, of each form in turn (one point, three from no
# flow, four points, a constant power), every other one weak and against
# the grid's flow (to close at shut-off).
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
python3 - "$work/flow.json" "$work/pumps.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
forms = [{"curve": [[100, 20]]}, {"curve": [[0, 30], [80, 22], [200, 5]]},
         {"curve": [[0, 25], [50, 24], [120, 18], [250, 2]]}, {"power_hp": 1.5}]
k = 0
for i, e in enumerate(d["equipment"]):
    if e["type"] != "pipe" or i % 100 != 1:
        continue
    pump = {"name": e["name"], "type": "curve_pump", "up_node": e["up_node"], "down_node": e["down_node"]}
    pump.update(forms[k % 4])
    if k % 2:
        # Against the flow, and weak: most of these close.
        pump["up_node"], pump["down_node"] = pump["down_node"], pump["up_node"]
        if "curve" in pump:
            pump["curve"] = [[q, h * 0.02] for q, h in pump["curve"]]
        else:
            pump["power_hp"] = 0.01
    e.clear()
    e.update(pump)
    k += 1
json.dump(d, open(sys.argv[2], "w"))
PY
"$kalvo" export "$work/pumps.json" --to inp -o "$work/pumps.inp" 2>/dev/null
for method in secant newton; do
  k=$( { /usr/bin/time -f "%e %M" "$kalvo" solve "$work/pumps.json" --method "$method" -f json > "$work/out.json"; } 2>&1 | tail -1)
  its=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print(d['iterations'], 'iterations,', sum(1 for e in d['equipment'] if e['type'] == 'curve_pump'), 'curve pumps,', sum(1 for e in d['equipment'] if e['type'] == 'curve_pump' and e.get('status') == 'closed'), 'closed')" "$work/out.json")
  echo "pumps $n kalvo $method: ${k% *} s ${k#* } KB $its"
done
echo "pumps $n epanet: $("$work/epanet_run" "$work/pumps.inp")"
