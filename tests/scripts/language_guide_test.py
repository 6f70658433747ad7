#!/usr/bin/env python3
"""Compiles and runs every example of a guide (docs/language.md, docs/vm.md).

A ```zyl file=NAME block is saved as NAME in a scratch folder; in the ```console block after
it, each "$ " line is run there by the shell (with `zylhost`, alone or after VARIABLE=value
settings, standing for the built one) and what it writes, standard output and standard
error together as a terminal shows them, must be the lines that follow, up to the next "$ "
line or the end of the block. Every saved file must be used by some command, and every
command must succeed.
"""
import os
import re
import subprocess
import sys
import tempfile

guide, zylhost = sys.argv[1], sys.argv[2]
text = open(guide, encoding="utf-8").read()
blocks = re.findall(r"^```(\S*)([^\n]*)\n(.*?)^```$", text, re.M | re.S)
failures = 0
passed = 0
files = set()
used = ""
with tempfile.TemporaryDirectory() as folder:
    for kind, info, body in blocks:
        if kind == "zyl":
            name = re.search(r"file=(\S+)", info)
            if not name:
                print("FAIL: a zyl block without file=NAME")
                failures += 1
                continue
            files.add(name.group(1))
            with open(os.path.join(folder, name.group(1)), "w", encoding="utf-8") as out:
                out.write(body)
        elif kind == "console":
            commands = []
            for line in body.splitlines():
                if line.startswith("$ "):
                    commands.append([line[2:], []])
                elif commands:
                    commands[-1][1].append(line)
            for command, expected in commands:
                used += command + "\n"
                shell = re.sub(r"(^|\| )((?:[A-Z_]+=\S* )*)zylhost ",
                               lambda m: m.group(1) + m.group(2) + "'" + zylhost + "' ", command)
                run = subprocess.run(["bash", "-c", shell], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
                want = "\n".join(expected) + "\n"
                if run.returncode != 0 or run.stdout != want:
                    print(f"FAIL: {command}\n  status {run.returncode}\n  expected: {want!r}\n  got:      {run.stdout!r}")
                    failures += 1
                else:
                    passed += 1
for name in sorted(files):
    if name not in used:
        print(f"FAIL: {name} is never compiled or run")
        failures += 1
if passed == 0:
    print("FAIL: no example ran")
    failures += 1
print(f"{os.path.basename(guide)}: {passed} passed, {failures} failed")
sys.exit(1 if failures else 0)
