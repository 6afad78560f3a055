#!/usr/bin/env bash
# Installs epanet-js into tests/epanet/node_modules from package-lock.json
# (npm ci), unless the locked version is already there. Exit status 77 when
# Node.js or npm is not available: the round trip tests are then skipped.
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "skipped: Node.js and npm are not available, so the EPANET round trip cannot run"
  exit 77
fi
cd "$here"
want=$(node -p "require('./package-lock.json').packages['node_modules/epanet-js'].version")
have=$(node -p "try { require('./node_modules/epanet-js/package.json').version } catch (e) { '' }")
if [ "$want" = "$have" ]; then
  echo "epanet-js $have is installed"
  exit 0
fi
npm ci --no-audit --no-fund
