#!/usr/bin/env bash
# scripts/include-graph: the source tree's folders include each other downwards only, and
# the script fails on made-up trees whose folders include each other in a circle or
# reach past a seam.
set -uo pipefail
script=$1
source_dir=$2
failures=0
check() { # description, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL: $1: status $3, expected $2"; failures=$((failures + 1)); fi
}
contains() { # description, text, part
  if [[ "$2" != *"$3"* ]]; then echo "FAIL: $1: no '$3' in: $2"; failures=$((failures + 1)); fi
}

out=$(python3 "$script" "$source_dir" 2>&1); check "source tree" 0 $?
contains "source tree" "$out" "core -> (nothing)"
contains "source tree" "$out" "include-graph: no cycle"
echo "$out"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/low" "$tmp/middle" "$tmp/top" "$tmp/tests"
printf '#include <string>\n' > "$tmp/low/a.h"
printf '#include "low/a.h"\n#include "top/c.h"\n' > "$tmp/middle/b.cpp"
printf '#include "middle/b.h"\n' > "$tmp/top/c.h"
printf '#include "top/c.h"\n' > "$tmp/tests/t.cpp"
out=$(python3 "$script" "$tmp" 2>&1); check "circle" 1 $?
contains "circle" "$out" "middle -> low top"
contains "circle" "$out" "include-graph: cycle middle -> top -> middle"
contains "circle" "$out" "middle -> top: middle/b.cpp"

# Tests and build folders sit above everything: their includes are no edges.
rm "$tmp/middle/b.cpp"
mkdir -p "$tmp/build-x"
printf '#include "top/c.h"\n' > "$tmp/build-x/d.cpp"
out=$(python3 "$script" "$tmp" 2>&1); check "no circle" 0 $?
contains "no circle" "$out" "top -> middle"
if [[ "$out" == *"build-x"* ]]; then echo "FAIL: build folder listed: $out"; failures=$((failures + 1)); fi

# Edges past a seam fail even without a cycle.
mkdir -p "$tmp/workbook" "$tmp/packages" "$tmp/services" "$tmp/fmx"
printf '#include "packages/p.h"\n' > "$tmp/workbook/w.cpp"
printf '#include "fmx/f.h"\n' > "$tmp/services/s.cpp"
out=$(python3 "$script" "$tmp" 2>&1); check "forbidden" 1 $?
contains "forbidden" "$out" "include-graph: forbidden edge workbook -> packages"
contains "forbidden" "$out" "include-graph: forbidden edge services -> fmx"
contains "forbidden" "$out" "workbook/w.cpp"

exit $((failures > 0))
