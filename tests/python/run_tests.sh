#!/usr/bin/env bash
# The Python module's tests: the build installed into a temporary prefix,
# then pytest (Debian's) against that installation, with the program of the
# same build to hold its results against.
# usage: run_tests.sh BUILD_DIR SOURCE_DIR PYTHON_DIR SANITIZED(0|1) [pytest arguments...]
set -euo pipefail
build=$1 source=$2 pydir=$3 sanitized=$4
shift 4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PYTHONPATH="$prefix/$pydir" KALVO_SOURCE_DIR="$source" KALVO_PROGRAM="$prefix/bin/kalvo"
export KALVO_SANITIZED=$sanitized PYTHONDONTWRITEBYTECODE=1
if [[ $sanitized == 1 ]]; then
  # An instrumented module in an uninstrumented interpreter: the sanitizers'
  # runtimes are loaded first; the interpreter's own allocations that live
  # to its end are no leaks of the module.
  LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
  export LD_PRELOAD ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
fi
cd "$source/tests/python"
# Not exec: the trap removes the prefix once pytest is done.
/usr/bin/python3 -m pytest -q -p no:cacheprovider "$@" .
