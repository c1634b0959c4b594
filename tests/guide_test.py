#!/usr/bin/env python3
"""Runs the commands of docs/user-guide.md as a reader would, so that no example there goes stale.

    tests/guide_test.py SOURCE BUILD

Every ```sh block of the guide runs, in the guide's order, in one bash (set -euo pipefail) started in
SOURCE, with `build` set to BUILD and `work` to a temporary folder (the guide's first block keeps
values set before it). A ```text block that follows a ```sh block with nothing but blank lines
between is that block's expected output (standard output and error together), compared after the
values of $work, $build and $src in it are written back as those names. Other blocks are shown only.
With GUIDE_TEST_SHOW set, the output of every block is printed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def blocks(path):
    """The guide's fenced blocks in order: (kind, text, line number), with "gap" entries between."""
    result = []
    kind = None
    lines = []
    gap = []
    with open(path, encoding="utf-8") as guide:
        for number, line in enumerate(guide, 1):
            fence = re.match(r"^```(\w*)\s*$", line)
            if kind is None:
                if fence:
                    if any(g.strip() for g in gap):
                        result.append(("gap", "", number))
                    gap = []
                    kind, lines, start = fence.group(1), [], number
                else:
                    gap.append(line)
            elif fence and fence.group(1) == "":
                result.append((kind, "".join(lines), start))
                kind = None
            else:
                lines.append(line)
    return result


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    guide = os.path.join(source, "docs", "user-guide.md")
    found = blocks(guide)
    runs = []  # (script text, expected output or None, line)
    for i, (kind, text, line) in enumerate(found):
        if kind != "sh":
            continue
        expected = None
        if i + 1 < len(found) and found[i + 1][0] == "text":
            expected = found[i + 1][1]
        runs.append((text, expected, line))
    if not runs:
        print("no sh block in " + guide)
        return 1

    work = tempfile.mkdtemp(prefix="guide_test.")
    try:
        outputs = os.path.join(work, ".outputs")
        os.mkdir(outputs)
        script = ["set -euo pipefail", 'cd "$src"']
        for n, (text, _, line) in enumerate(runs):
            script.append("echo %d >%s/last" % (n, outputs))
            script.append("{\n%s\n} >%s/%d 2>&1" % (text, outputs, n))
        environment = dict(os.environ, src=source, build=build, work=os.path.join(work, "qv-work"))
        environment.pop("QV_MACHINE_ROOT", None)
        done = subprocess.run(["bash", "-c", "\n".join(script)], env=environment, cwd=source)

        def output(n):
            with open(os.path.join(outputs, str(n)), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for value, name in ((environment["work"], "$work"), (build, "$build"), (source, "$src")):
                text = text.replace(value, name)
            return text

        faults = 0
        if done.returncode != 0:
            with open(os.path.join(outputs, "last")) as f:
                n = int(f.read())
            print("the block of line %d ended with status %d; it wrote:\n%s" % (runs[n][2], done.returncode, output(n)))
            faults += 1
            runs = runs[:n]
        for n, (_, expected, line) in enumerate(runs):
            if os.environ.get("GUIDE_TEST_SHOW"):
                print("-- the block of line %d wrote:\n%s" % (line, output(n)))
            if expected is not None and output(n) != expected:
                print("the block of line %d wrote:\n%s\nwhere the guide shows:\n%s" % (line, output(n), expected))
                faults += 1
        print("%d blocks of %s run, %d faults" % (len(runs), guide, faults))
        return 1 if faults else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
