#!/usr/bin/env bash
# Builds the interface into ui/dist with Vite (skipped while dist is newer
# than every source) and, with `--pack OUT`, packs dist for embedding.
# Installs the npm packages first when they are missing or out of date.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

if [ ! -x node_modules/.bin/vite ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund >&2
fi

stamp=node_modules/.sablemoor-dist-stamp
if [ ! -f "$stamp" ] || [ ! -f dist/index.html ] ||
   [ -n "$(find src public docs index.html vite.config.js package.json package-lock.json ../LICENSE -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  node_modules/.bin/vite build --logLevel warn >&2
  touch "$stamp"
fi

if [ "${1:-}" = "--pack" ]; then
  node scripts/pack.mjs dist "$2"
fi
