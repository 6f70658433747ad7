#!/usr/bin/env python3
"""The library sources and the fuzz targets compile with clang as well as with g++.

`make fuzz` builds them with clang, which refuses some code g++ takes. Each source is
checked once, syntax only (clang++ -fsyntax-only, no code is made, no warnings), with
the include, definition and language options of its own compile command in the build's
compile_commands.json; the fuzz targets, which
the build does not compile, with the source folder as include path. Several checks run
at once. Fails when clang refuses a source; without clang++ it skips (exit 77), except
under `make test`, where clang is installed (scripts/install-deps --with-tests).

Usage: clang_syntax_test.py BUILD_DIR SOURCE_DIR
"""
import concurrent.futures
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

SKIP = 77


# The options that decide how a source reads; code generation, optimiser and warning
# options (some of them g++'s own) are left out.
KEPT_WITH_VALUE = ("-I", "-isystem", "-iquote", "-include", "-D", "-U")
KEPT = ("-std=",)


def reading_options(words):
    """The include, definition and language options of a compile command's words."""
    kept, words = [], iter(words)
    for word in words:
        if word in KEPT_WITH_VALUE:
            kept += [word, next(words, "")]
        elif word.startswith(KEPT_WITH_VALUE + KEPT):
            kept.append(word)
    return kept


def library_commands(build, source):
    """(file, folder, reading options) of every library source."""
    entries = json.loads((build / "compile_commands.json").read_text())
    tests = source / "tests"
    commands = []
    for entry in entries:
        directory = pathlib.Path(entry.get("directory", build))
        path = (directory / entry["file"]).resolve()
        if not path.is_relative_to(source) or path.is_relative_to(tests):
            continue
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        commands.append((path, str(directory), reading_options(words[1:])))
    return commands


def fuzz_commands(build, source):
    """The fuzz targets' sources, which include from the source folder only."""
    return [(path, str(build), [f"-I{source}", "-std=c++20"])
            for path in sorted((source / "tests").glob("**/fuzz/*.cpp"))]


def check(clang, command):
    path, directory, arguments = command
    done = subprocess.run([clang, "-fsyntax-only", "-w", *arguments, str(path)], cwd=directory,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return path, done.returncode, done.stdout


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    source = pathlib.Path(sys.argv[2]).resolve()
    clang = shutil.which("clang++")
    if clang is None:
        if os.environ.get("ZYL_UNDER_MAKE_TEST") == "1":
            print("FAIL: clang++ is not installed (scripts/install-deps --with-tests installs it)")
            return 1
        print("SKIP: clang++ is not installed")
        return SKIP
    commands = library_commands(build, source)
    if not commands:
        print(f"FAIL: no library source in {build / 'compile_commands.json'}")
        return 1
    commands += fuzz_commands(build, source)
    refused = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, status, output in pool.map(lambda c: check(clang, c), commands):
            if status != 0:
                refused += 1
                print(f"FAIL: clang++ refuses {path.relative_to(source)}:\n{output}")
    print(f"clang syntax check: {len(commands) - refused} of {len(commands)} sources pass")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
