#!/usr/bin/env bash
# Builds EPANET 2.3.5's runner from its source archive into the build tree:
# native_setup.sh SOURCE_DIR BUILD_DIR. The archive is KALVO_EPANET_SOURCE
# when set, else ../shared/reference/epanet-2.3.5-src.tar.gz beside the
# repository (or beside the main checkout of a worktree). Exit status 77
# (skipped) when there is none. Built once; later runs reuse it.
set -euo pipefail
src=$1 build=$2
runner=$build/epanet-native/build/bin/runepanet
if [ -x "$runner" ]; then
  echo "EPANET runner built: $runner"
  exit 0
fi
archive=${KALVO_EPANET_SOURCE:-}
if [ -z "$archive" ]; then
  for top in "$src" "$(cd "$src" && cd "$(git rev-parse --git-common-dir 2>/dev/null || echo .)/.." 2>/dev/null && pwd)"; do
    if [ -f "$top/../shared/reference/epanet-2.3.5-src.tar.gz" ]; then
      archive=$top/../shared/reference/epanet-2.3.5-src.tar.gz
      break
    fi
  done
fi
if [ -z "$archive" ] || [ ! -f "$archive" ]; then
  echo "skipped: no EPANET 2.3.5 source archive (set KALVO_EPANET_SOURCE or put it in ../shared/reference)"
  exit 77
fi
rm -rf "$build/epanet-native"
mkdir -p "$build/epanet-native/src"
tar -xzf "$archive" -C "$build/epanet-native/src"
top=$(dirname "$(find "$build/epanet-native/src" -maxdepth 3 -name CMakeLists.txt -path '*epanet*' | head -1)")
cmake -S "$top" -B "$build/epanet-native/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF >/dev/null
cmake --build "$build/epanet-native/build" --target runepanet -j 2 >/dev/null
test -x "$runner"
echo "EPANET runner built: $runner"
