#!/usr/bin/env python3
"""Compiles and runs every example of a guide (docs/language.md, docs/vm.md, docs/docservice.md,
docs/markdown.md, docs/http.md).

  language_guide_test.py GUIDE ZYLHOST [ZYLCOMPILER]

A ```zyl file=NAME block (or a block of another kind with file=NAME, such as a shell
script) is saved as NAME in a scratch folder; in the ```console block after it, each "$ "
line is run there by the shell (with `zylhost`, alone or after VARIABLE=value settings,
standing for the built one, and `ZYLcompiler` for the built compiler, with the scratch
folder as its HOME so that its registry stays there; both programs are also first on the
PATH) and what it writes, standard output and standard error together as a terminal shows
them, must be the lines that follow, up to the next "$ " line or the end of the block (no
lines: nothing). Every saved file must be used by some command, and every command must
succeed.

The variables of the test services' file named by ZYL_TEST_SERVICES_ENV are set for the
commands. A guide that uses one of them ($ZYL_...) when it is not set is skipped (exit
77), except under `make test` (ZYL_UNDER_MAKE_TEST), where that is a failure.
"""
import os
import re
import subprocess
import sys
import tempfile

guide, zylhost = sys.argv[1], sys.argv[2]
zylcompiler = sys.argv[3] if len(sys.argv) > 3 else ""
text = open(guide, encoding="utf-8").read()

environment = dict(os.environ)
services = os.environ.get("ZYL_TEST_SERVICES_ENV", "")
if services and os.path.isfile(services):
    for line in open(services, encoding="utf-8"):
        name, equals, value = line.rstrip("\n").partition("=")
        if equals:
            environment[name] = value
missing = sorted(set(re.findall(r"\$\{?(ZYL_[A-Z0-9_]+)", text)) - set(environment))
if missing:
    if os.environ.get("ZYL_UNDER_MAKE_TEST"):
        print(f"FAIL: {os.path.basename(guide)} needs {', '.join(missing)}: a test service is missing")
        sys.exit(1)
    print(f"SKIP: {os.path.basename(guide)} needs {', '.join(missing)}: run under `make test`")
    sys.exit(77)
programs = [os.path.dirname(os.path.abspath(p)) for p in (zylhost, zylcompiler) if p]
environment["PATH"] = os.pathsep.join(programs + [environment.get("PATH", "")])
# The test services listen on this machine only.
environment["no_proxy"] = "127.0.0.1,localhost"
blocks = re.findall(r"^```(\S*)([^\n]*)\n(.*?)^```$", text, re.M | re.S)
failures = 0
passed = 0
files = set()
used = ""
with tempfile.TemporaryDirectory() as folder:
    for kind, info, body in blocks:
        name = re.search(r"file=(\S+)", info)
        if kind == "zyl" or name:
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
                if zylcompiler:
                    shell = re.sub(r"(^|\| )((?:[A-Z_]+=\S* )*)ZYLcompiler ",
                                   lambda m: m.group(1) + m.group(2) + "HOME='" + folder + "' '" +
                                   zylcompiler + "' ", shell)
                run = subprocess.run(["bash", "-c", shell], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, env=environment)
                want = "\n".join(expected) + "\n" if expected else ""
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
