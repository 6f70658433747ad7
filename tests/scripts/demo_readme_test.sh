#!/usr/bin/env bash
# Runs scripts/demo and compares its output with the block the README shows under
# "What `make demo` shows" (the README's paths name the build folder "build").
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$2" && pwd)
shown_build=$(realpath --relative-to="$top" "$build")
# Standard error too: the README shows all that the terminal shows.
actual=$("$top/scripts/demo" "$build" 2>&1 | sed -e "s#$shown_build/demo#build/demo#g")
expected=$(awk '/^## What `make demo` shows/ { section = 1 }
                section && /^```$/ { if (inside) exit; inside = 1; next }
                inside { print }' "$top/README.md")
if [ "$actual" != "$expected" ]; then
  echo "FAIL: scripts/demo printed something else than the README shows:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "demo output: 1 passed, 0 failed"
