#!/usr/bin/env bash
# scripts/install-deps: its options, its help and its refusal of a system that is not
# Debian 12. Installs nothing (--list, or a refusal before any package is looked at).
set -uo pipefail
script=$1
failures=0
check() { # description, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL: $1: status $3, expected $2"; failures=$((failures + 1)); fi
}
contains() { # description, text, part
  if [[ "$2" != *"$3"* ]]; then echo "FAIL: $1: no '$3' in: $2"; failures=$((failures + 1)); fi
}

out=$("$script" --help); check "--help" 0 $?
for option in --with-tests --with-bench --with-fuzz --list; do contains "--help" "$out" "$option"; done

out=$("$script" --with-tests --bogus 2>&1); check "unknown option" 2 $?
contains "unknown option" "$out" "unknown option '--bogus'"

# The options combine, in any order.
out=$("$script" --with-bench --list --with-tests --with-fuzz); check "combined options" 0 $?
for package in cmake mariadb-server lua5.4 clang; do contains "combined options" "$out" "$package"; done
# The tests' clang syntax check needs clang, and their sanitizer run clang's sanitizer
# runtimes, which clang only recommends.
out=$("$script" --with-tests --list); check "--with-tests" 0 $?
contains "--with-tests" "$out" "clang"
contains "--with-tests" "$out" "libclang-rt-dev"
out=$("$script" --list); check "--list alone" 0 $?
contains "--list alone" "$out" "cmake"
[[ "$out" == *lua5.4* ]] && { echo "FAIL: --list alone selects the bench packages"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'ID=ubuntu\nVERSION_ID="22.04"\n' > "$tmp/ubuntu"
printf 'ID=debian\nVERSION_ID="11"\n' > "$tmp/debian11"
for system in ubuntu debian11 missing; do
  out=$(ZYL_OS_RELEASE="$tmp/$system" "$script" --with-tests 2>&1); check "$system" 1 $?
  contains "$system" "$out" "this script installs Debian 12 packages"
done

echo "install-deps: $((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" -eq 0 ]
