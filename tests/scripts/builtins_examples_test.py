#!/usr/bin/env python3
"""Compiles and runs the example of every entry of docs/builtins.md.

Each table row ends with two cells: the example and what it gives. The example is ZYL
code: statements separated by "; ", then an expression. It becomes the body of a function
that runs the statements and returns string(expression); zylhost compiles all of them
into one package and calls each, and the result must be the text shown ("(empty)" for
the empty text). An example whose second cell says "compile-only" needs a service (a
server, a FileMaker database) and is only compiled; one marked "compile error" must give
that message as its first error.

The folder for temporary files is <scratch>/tmp/ and the home folder <scratch>/home/ada,
and <scratch> is left out of the results, so the page shows /tmp/ and /home/ada.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

page, zylhost = sys.argv[1], sys.argv[2]


def cells(row):
    """The cells of a Markdown table row, with \\| unescaped."""
    parts = re.split(r"(?<!\\)\|", row.strip())[1:-1]
    return [part.strip().replace("\\|", "|") for part in parts]


def code(cell):
    match = re.fullmatch(r"`(.*)`", cell)
    return match.group(1) if match else None


def split_example(text):
    """The statements and the final expression: split at the last "; " outside quotes."""
    quoted = False
    last = -1
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and quoted:
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        elif c == ";" and not quoted:
            last = i
        i += 1
    if last < 0:
        return "", text.strip()
    return text[: last + 1], text[last + 1 :].strip()


examples = []  # (built-in, example, expected text or None for compile-only)
refused = []  # (built-in, example, the first compile error)
failures = 0
for line in open(page, encoding="utf-8"):
    if not line.startswith("| `"):
        continue
    row = cells(line)
    if len(row) < 4:  # the built-in, what it does, the example, what it gives
        continue
    name = row[0]
    example = code(row[-2])
    if example is None:
        print(f"FAIL: {name}: no example")
        failures += 1
        continue
    if row[-1].startswith("compile-only"):
        expected = None
    elif row[-1].startswith("compile error: "):
        refused.append((name, example, code(row[-1][len("compile error: "):])))
        continue
    elif row[-1] == "(empty)":
        expected = ""
    else:
        expected = code(row[-1])
        if expected is None:
            print(f"FAIL: {name}: the result is not a code span: {row[-1]}")
            failures += 1
            continue
    examples.append((name, example, expected))


def function_name(index):
    """example_ + the built-in's name, so an error names the function the same way each time."""
    return "example_" + re.match(r"`(\w*)", examples[index][0]).group(1)


def source(items):
    out = ["package builtins_examples;\n"]
    for index, (_, example, _) in items:
        statements, expression = split_example(example)
        name = function_name(index)
        out.append(f"function {name}()\n  string {name};\n  {statements}\n"
                   f"  return string({expression});\nend\n")
    return "\n".join(out)


passed = 0
with tempfile.TemporaryDirectory() as scratch:
    os.makedirs(os.path.join(scratch, "tmp"))
    os.makedirs(os.path.join(scratch, "home", "ada"))
    env = dict(os.environ, TMPDIR=os.path.join(scratch, "tmp") + "/", HOME=os.path.join(scratch, "home", "ada"))
    numbered = list(enumerate(examples))
    path = os.path.join(scratch, "examples.zyl")

    def compile_run(items, calls):
        with open(path, "w", encoding="utf-8") as out:
            out.write(source(items))
        script = os.path.join(scratch, "calls.txt")
        with open(script, "w", encoding="utf-8") as out:
            out.write("".join(f"ZYL_run\t{function_name(i)}\n" for i in calls))
        return subprocess.run([zylhost, "--compile", path, "--json", "--script", script], cwd=scratch,
                              env=env, capture_output=True, text=True)

    runnable = [i for i, (_, _, expected) in numbered if expected is not None]
    run = compile_run(numbered, runnable)
    if "--compile" in run.stderr and "failed" in run.stderr:
        # Name the examples that do not compile, one by one.
        for item in numbered:
            alone = compile_run([item], [])
            if alone.returncode != 0:
                errors = re.findall(r"^(?:FATAL ERROR: .*\n>At .*|zylhost: .*)$", alone.stderr, re.M)
                print(f"FAIL: {item[1][0]}: the example does not compile: {item[1][1]}\n  " +
                      "\n  ".join(errors))
                failures += 1
    else:
        answers = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
        if len(answers) != len(runnable):
            print(f"FAIL: {len(runnable)} calls gave {len(answers)} answers\n{run.stderr}")
            failures += 1
        for i, answer in zip(runnable, answers):
            name, example, expected = examples[i]
            got = str(answer.get("result", "")).replace(scratch, "")
            if answer.get("code") != 0 or got != expected:
                print(f"FAIL: {name}\n  example:  {example}\n  expected: {expected!r}\n  got:      {got!r}")
                failures += 1
            else:
                passed += 1
        passed += len(numbered) - len(runnable)  # compiled
    for name, example, message in refused:
        examples.append((name, example, ""))
        alone = compile_run([(len(examples) - 1, examples[-1])], [])
        first = re.search(r"^FATAL ERROR: (.*)$", alone.stderr, re.M)
        if alone.returncode == 0 or not first or first.group(1) != message:
            print(f"FAIL: {name}: expected the compile error {message!r}, got {first.group(1) if first else None!r}")
            failures += 1
        else:
            passed += 1
# The keys of the JSON options that an entry lists are the keys its code reads: each key
# found by these patterns in the source must be named in the entry's description.
top = os.path.dirname(os.path.dirname(os.path.abspath(page)))
option_readers = {
    "excel_setconditionalformatting": [("workbook/conditional_formats.cpp", [
        r'(?:text|readColor)\(options, "(\w+)"', r'readPoint\(options, "(\w+)", "\w*", "(\w+)"',
        r'options\.value\("(\w+)"', r'\{"(\w+)", Rule::'])],
    "excel_definetable": [("workbook/tables.cpp", [
        r'options\.(?:find|value|contains|at)\("(\w+)"', r'word == "(\w+)"', r'\{"(\w+)", "(\w+)", &ExcelBorders'])],
    "excel_setstyleoptions": [("workbook/style_options.cpp", [r'\btext\("(\w+)"', r'options\.(?:find|contains)\("(\w+)"'])],
    "send_email": [("services/smtp.cpp", [r'text_or\(server, "(\w+)"', r'request\.(?:contains|at)\("(\w+)"']),
                   ("services/mail_message.cpp", [r'request\.at\("(\w+)"', r'get_string_vector\(request, "(\w+)"',
                                                  r'request\.find\("(\w+)"', r'body->find\("(\w+)"'])],
}
descriptions = {}
for line in open(page, encoding="utf-8"):
    match = re.match(r"\| `(\w+)\(", line)
    if match:
        descriptions[match.group(1)] = cells(line)[2].replace("\\", "")
for name, readers in option_readers.items():
    keys = set()
    for source_file, patterns in readers:
        code_text = open(os.path.join(top, source_file), encoding="utf-8").read()
        for pattern in patterns:
            for found in re.findall(pattern, code_text):
                keys.update([found] if isinstance(found, str) else found)
    missing = sorted(key for key in keys if not re.search(r"\b" + key + r"\b", descriptions.get(name, "")))
    if not keys or missing:
        print(f"FAIL: {name}: the options its code reads are not all described: {missing or 'none found'}")
        failures += 1
    else:
        passed += 1
if not examples:
    print("FAIL: no example found")
    failures += 1
print(f"built-in examples: {passed} passed, {failures} failed")
sys.exit(1 if failures else 0)
