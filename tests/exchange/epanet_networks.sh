#!/usr/bin/env bash
# Unpacks EPANET's source into the build tree, builds a counter, a solver
# and a map reader over its toolkit, and writes what it counts and the
# positions it reads in every INP file the source holds and in generated
# ones (bench/generate_inp.py):
#   tests/exchange/epanet_networks.sh BUILD_DIR
# The source is KALVO_EPANET_TARBALL, else ../shared/reference/ beside the
# repository (or beside its main checkout when this is a worktree). Exit
# status 77 when it is not there: the tests that need it are skipped.
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
top=$(cd "$here/../.." && pwd)
out=$1/exchange/epanet
name=epanet-2.3.5-src.tar.gz
tarball=${KALVO_EPANET_TARBALL:-}
if [ -z "$tarball" ]; then
  for dir in "$top/.." "$(cd "$top" && git rev-parse --path-format=absolute --git-common-dir 2>/dev/null)/../.."; do
    if [ -f "$dir/shared/reference/$name" ]; then tarball=$dir/shared/reference/$name; break; fi
  done
fi
if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
  echo "skipped: EPANET's source ($name) is not in ../shared/reference/ and KALVO_EPANET_TARBALL is not set"
  exit 77
fi
mkdir -p "$out"
if [ ! -f "$out/src/epanet/src/epanet.c" ]; then
  rm -rf "$out/src" && mkdir -p "$out/src"
  tar xzf "$tarball" -C "$out/src"
fi
src=$out/src/epanet
for tool in epanet_counts epanet_heads epanet_positions epanet_time0; do
  if [ ! -x "$out/$tool" ] || [ "$here/$tool.c" -nt "$out/$tool" ]; then
    cc -O1 -w -I"$src/include" -I"$src/src" "$here/$tool.c" "$src"/src/*.c -o "$out/$tool" -lm
  fi
done
# Generated networks with every section and option, one for each flow unit.
mkdir -p "$out/generated"
for units in CFS GPM MGD IMGD AFD LPS LPM MLD CMH CMD CMS; do
  python3 "$top/bench/generate_inp.py" 100 --units $units --every-section > "$out/generated/every-$units.inp"
done
python3 "$top/bench/generate_inp.py" 2500 > "$out/generated/grid-2500.inp"
# One of what KALVO's kinds hold, so that its map is held in a network too.
python3 "$top/bench/generate_inp.py" 400 --darcy > "$out/generated/darcy-400.inp"
{ find "$src" -name '*.inp' | sort; ls "$out"/generated/*.inp; } > "$out/networks.txt"
xargs "$out/epanet_counts" < "$out/networks.txt" > "$out/counts.txt"
# The map of each, one file per network: positions/N.txt for line N.
rm -rf "$out/positions" && mkdir -p "$out/positions"
n=0
while read -r net; do
  n=$((n + 1))
  "$out/epanet_positions" "$net" > "$out/positions/$n.txt"
done < "$out/networks.txt"
echo "EPANET counts of $(wc -l < "$out/counts.txt") networks in $out/counts.txt"
