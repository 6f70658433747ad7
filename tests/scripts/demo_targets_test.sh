#!/usr/bin/env bash
# `make demo` builds only what the demo runs: none of the commands that make its targets
# compiles a file under tests/ (read from the Ninja build the tests run in).
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$2" && pwd)
targets=$(sed -n 's/^DEMO_TARGETS *:= *//p' "$top/Makefile")
if [ -z "$targets" ]; then
  echo "FAIL: the Makefile names no DEMO_TARGETS"
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  echo "demo targets: 0 passed, 0 failed, 1 skipped (not a Ninja build)"
  exit 0
fi
failures=0
# shellcheck disable=SC2086
demo=$(ninja -C "$build" -t commands $targets | grep -c "$top/tests/" || true)
if [ "$demo" != 0 ]; then
  echo "FAIL: building $targets compiles $demo files under tests/"
  failures=$((failures + 1))
fi
# The same count over the whole build finds the test sources, so the check can fail.
all=$(ninja -C "$build" -t commands all | grep -c "$top/tests/" || true)
if [ "$all" = 0 ]; then
  echo "FAIL: the whole build compiles nothing under tests/: the check cannot see them"
  failures=$((failures + 1))
fi
for program in cli/ZYLcompiler fmhost/zylhost plugin/ZYL_Plugin.so; do
  if ! ninja -C "$build" -t query "$program" >/dev/null 2>&1; then
    echo "FAIL: $program is no output of the build"
    failures=$((failures + 1))
  fi
done
echo "demo targets: $((2 + 3 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
