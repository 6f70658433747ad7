#!/usr/bin/env bash
# cmake --install puts ZYLcompiler and zylhost under bin and the plug-in under lib/zyl; the
# installed zylhost loads the installed plug-in by default, and a package the installed
# ZYLcompiler wrote installs and answers through it.
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/ZYLcompiler bin/zylhost lib/zyl/ZYL_Plugin.so; do
  [ -f "$prefix/$file" ] || { echo "FAIL: $file is not installed"; exit 1; }
done
cd "$prefix"
cp "$source_dir/examples/hello.zyl" .
HOME="$prefix" bin/ZYLcompiler -f TM -i hello.zyl >/dev/null
[ -f hello.kvComp ] || { echo "FAIL: the installed ZYLcompiler wrote no package"; exit 1; }
answer=$(bin/zylhost --install hello.kvComp ZYL_run greet World 2>/dev/null)
[ "$answer" = "Hello, World!" ] || { echo "FAIL: the installed zylhost answered '$answer'"; exit 1; }
echo "install layout: 1 passed, 0 failed"
