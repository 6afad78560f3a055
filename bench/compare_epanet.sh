#!/usr/bin/env bash
# KALVO against EPANET on generated networks, as whole processes with their
# peak memory: kalvo solve -f json on the .NET, and EPANET on the INP that
# kalvo export writes. Prints one line per network.
#   bench/compare_epanet.sh KALVO EPANET_BUILD_DIR EPANET_SOURCE_DIR [SIZES...]
# EPANET_BUILD_DIR holds lib/libepanet2.a (cmake -DBUILD_SHARED_LIBS=OFF),
# EPANET_SOURCE_DIR its include/. Sizes default to 1000 10000 100000.
set -euo pipefail
kalvo=$1 build=$2 source=$3
shift 3
sizes=${*:-1000 10000 100000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/epanet_run.c" -I"$source/include" -o "$work/epanet_run" "$build/lib/libepanet2.a" -lm -lpthread
for kind in grid tree mix; do
  for n in $sizes; do
    net=$work/$kind$n.NET
    python3 "$here/generate_network.py" "$kind" "$n" > "$net"
    "$kalvo" export "$net" --to inp -o "$work/$kind$n.inp" 2>/dev/null
    k=$( { /usr/bin/time -f "%e %M" "$kalvo" solve "$net" -f json > "$work/out.json"; } 2>&1 | tail -1)
    its=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['iterations'])" "$work/out.json")
    e=$( { /usr/bin/time -f "%e %M" "$work/epanet_run" "$work/$kind$n.inp"; } 2>&1 | tr '\n' ' ')
    echo "$kind $n kalvo: ${k% *} s ${k#* } KB $its iterations | epanet: $e"
  done
done
