#!/usr/bin/env bash
# Solves an exported INP file with EPANET (epanet-js) and compares it with
# KALVO's solution: run.sh FILE.inp FILE.json. Exit status 77 (skipped) when
# Node.js or epanet-js is not available.
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: Node.js is not available"
  exit 77
fi
if [ ! -f "$here/node_modules/epanet-js/package.json" ]; then
  echo "skipped: epanet-js is not installed (run npm ci in $here)"
  exit 77
fi
exec node "$here/compare.js" "$@"
