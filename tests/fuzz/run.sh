#!/usr/bin/env bash
# Fuzzes the data file reader and writer round trip, then merges what grew
# into the corpus kept in the repository; then the JSON network reader of the
# command line and the INP reader, each for a tenth of the time, and the
# text on its way to a terminal, for a twentieth.
#   tests/fuzz/run.sh [seconds per job] [jobs]     (defaults 1900 and 2)
# Needs clang++. Builds build/fuzz; seeds are every file in examples/, the
# data file texts the tests hold, and the files the tests make from networks
# built in code. Crashes land in build/fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-1900}
jobs=${2:-2}
build=$top/build/fuzz
corpus=$top/tests/fuzz/corpus

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKALVO_FUZZ=ON -DKALVO_BENCH=OFF >/dev/null
cmake --build "$build" --target datafile_fuzz datafile_seed_writer -j "$(nproc)"

seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
for f in "$top"/examples/*; do cp "$f" "$seeds/example_$(basename "$f")"; done
python3 "$top/tests/fuzz/test_literals.py" "$top/tests" "$seeds"
"$build/tests/fuzz/datafile_seed_writer" "$top" "$seeds"

work=$build/work
mkdir -p "$work" "$build/artifacts" "$corpus"
cp -n "$corpus"/* "$work"/ 2>/dev/null || true

cd "$build"
"$build/tests/fuzz/datafile_fuzz" "$work" "$seeds" \
  -dict="$top/tests/fuzz/datafile.dict" -timeout=2 -max_len=16384 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1

# Only the inputs that add coverage go back into the repository.
merged=$build/merged
rm -rf "$merged" && mkdir -p "$merged"
"$build/tests/fuzz/datafile_fuzz" -merge=1 -max_len=16384 "$merged" "$corpus" "$work" "$seeds"
rm -f "$corpus"/*
cp "$merged"/* "$corpus"/
echo "corpus: $(ls "$corpus" | wc -l) files, $(du -sk "$corpus" | cut -f1) KiB"

# The JSON network reader: seeds are examples as export --to json writes
# them (tests/fuzz/json_seeds); its findings stay in the build tree.
cmake --build "$build" --target network_json_fuzz -j "$(nproc)"
json_work=$build/json-work
mkdir -p "$json_work"
"$build/tests/fuzz/network_json_fuzz" "$json_work" "$top/tests/fuzz/json_seeds" -timeout=2 -max_len=16384 \
  -rss_limit_mb=2048 -max_total_time="$((seconds / 10 + 1))" -jobs="$jobs" -workers="$jobs" \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1

# The text on its way to a terminal, from no seeds; its findings stay in the
# build tree.
cmake --build "$build" --target terminal_text_fuzz -j "$(nproc)"
terminal_work=$build/terminal-work
mkdir -p "$terminal_work"
"$build/tests/fuzz/terminal_text_fuzz" "$terminal_work" -timeout=2 -max_len=4096 \
  -max_total_time="$((seconds / 20 + 1))" -artifact_prefix="$build/artifacts/" -print_final_stats=1

# The INP reader: seeds are generated files with every section and the
# public networks small enough for the length limit (tests/fuzz/inp_seeds,
# public-*.inp, copies of bench/networks/) and EPANET's networks where the
# tests unpacked them; its findings stay in the build tree.
cmake --build "$build" --target inp_fuzz -j "$(nproc)"
inp_work=$build/inp-work
mkdir -p "$inp_work"
find "$top/build" -path '*exchange/epanet/src/*' -name '*.inp' -exec cp {} "$inp_work"/ \; 2>/dev/null || true
"$build/tests/fuzz/inp_fuzz" "$inp_work" "$top/tests/fuzz/inp_seeds" -dict="$top/tests/fuzz/inp.dict" -timeout=2 \
  -max_len=16384 -rss_limit_mb=2048 -max_total_time="$((seconds / 10 + 1))" -jobs="$jobs" -workers="$jobs" \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1
