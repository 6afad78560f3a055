#!/usr/bin/env bash
# KALVO's INP reader against EPANET's (EN_open) on generated grids of
# junctions, each a whole process with its peak memory (/usr/bin/time), the
# two side by side in one run. Prints one line per size.
#   bench/inp_read_compare.sh INP_READ EPANET_BUILD EPANET_SOURCE [SIZES...]
# INP_READ is bench/inp_read of a build tree; EPANET_BUILD holds
# lib/libepanet2.a, EPANET_SOURCE its include/. Sizes default to 10000
# 100000 1000000.
set -euo pipefail
reader=$1 build=$2 source=$3
shift 3
sizes=${*:-10000 100000 1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/epanet_read.c" -I"$source/include" -o "$work/epanet_read" "$build/lib/libepanet2.a" -lm -lpthread
for n in $sizes; do
  net=$work/grid$n.inp
  python3 "$here/generate_inp.py" "$n" > "$net"
  mb=$(du -m "$net" | cut -f1)
  k=$( { /usr/bin/time -f "%e %M" "$reader" "$net" > "$work/k.txt"; } 2>&1 | tail -1)
  e=$( { /usr/bin/time -f "%e %M" "$work/epanet_read" "$net" > "$work/e.txt"; } 2>&1 | tail -1)
  echo "grid $n ($mb MB): kalvo ${k% *} s ${k#* } KB [$(cat "$work/k.txt")] | epanet ${e% *} s ${e#* } KB [$(cat "$work/e.txt")]"
done
