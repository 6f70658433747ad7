#!/usr/bin/env bash
# scripts/include-graph: the source tree's folders include each other downwards only, and
# the script fails on a made-up tree whose folders include each other in a circle.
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

# Tests sit above everything: their includes are no edges.
rm "$tmp/middle/b.cpp"
out=$(python3 "$script" "$tmp" 2>&1); check "no circle" 0 $?
contains "no circle" "$out" "top -> middle"

exit $((failures > 0))
