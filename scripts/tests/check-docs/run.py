#!/usr/bin/env python3
"""check-docs on planted docs: one that names a make target, tool options, a
link, an image and paths of the tree that do not exist must fail naming each; the same doc with
the faults taken out must pass. A list of what the system does not do that
names a class the library has, or members it lacks, must fail.

run.py CHECK_DOCS SOURCE BUILD
"""
import os
import subprocess
import sys
import tempfile

GOOD = """# A page

```
make test          # a target there is
build/tools/qlc/qlc -I core.qbc Counter.ql -o counter.qbc
qlplay --frames 3 --png frames Main.ql
```

`--frames N` plays N frames; see [the build](%(source)s/docs/build.md). The
nodes are in `player/display/SObject.cpp:120`, the cases in `tests/content/`,
the library in `lib/<area>/`, a player in `DIR/NAME`, the frames in `build/game-frames/`.
"""

BAD = GOOD + """
```
make tset
build/tools/qlc/qlc --optimise Counter.ql -o counter.qbc
qlplay --frames 3 --pngs frames Main.ql
build/tools/qlplay/qlplya Main.ql
```

`--no-such-option` does nothing; [nowhere](no/such/page.md), ![a picture](no-such.png).
The walk was `player/display/NoSuchWalk.cpp:12`, its cases `tests/no_such_cases/`.
"""

WANTED = [
    "the Makefile has no target 'tset'",
    "qlc has no option --optimise",
    "qlplay has no option --pngs",
    "build/tools/qlplay/qlplya is not in the build",
    "no tool or script has an option --no-such-option",
    "the link no/such/page.md leads nowhere",
    "the link no-such.png leads nowhere",
    "names player/display/NoSuchWalk.cpp, which does not exist",
    "names tests/no_such_cases/, which does not exist",
]


MISSING = """# A system

## What it does not do

- Beam: there is no `Teleporter` class, so nothing is beamed.
- Draw: there is no `Sprite` or `Shape` class.
- Run workers: `Worker` has no members yet.
- Compute: `Matrix` and `Point` are classes without members.
- Talk: `NoSuchClassAnywhere` has no members.
"""

MISSING_WANTED = [
    "'Draw': the player library has a class Sprite now",
    "'Draw': the player library has a class Shape now",
    "'Run workers': Worker has members now",
    "'Compute': Matrix has members now",
    "'Compute': Point has members now",
    "'Talk': the player library has no class NoSuchClassAnywhere",
]


def run(check, source, build, text, readme=None):
    with tempfile.TemporaryDirectory(prefix="check-docs-fixture.") as work:
        doc = os.path.join(work, "page.md")
        with open(doc, "w") as fh:
            fh.write(text % {"source": source})
        command = [sys.executable, check, source, build, "--no-run", doc]
        if readme is not None:
            path = os.path.join(work, "README.md")
            with open(path, "w") as fh:
                fh.write(readme)
            command += ["--readme", path]
        return subprocess.run(command, capture_output=True, text=True, timeout=600)


def main(argv):
    check, source, build = argv[1:4]
    failures = []
    good = run(check, source, build, GOOD)
    if good.returncode != 0:
        failures.append("the good page failed:\n" + good.stdout + good.stderr)
    bad = run(check, source, build, BAD)
    if bad.returncode != 1:
        failures.append("the bad page ended with status %d, not 1:\n%s%s" % (bad.returncode, bad.stdout, bad.stderr))
    for text in WANTED:
        if text not in bad.stdout:
            failures.append("the bad page's report does not say: " + text)
    if len(bad.stdout.strip().splitlines()) != len(WANTED) + 1:
        failures.append("the bad page's report has other lines:\n" + bad.stdout)
    missing = run(check, source, build, GOOD, MISSING)
    if missing.returncode != 1:
        failures.append("the false list ended with status %d, not 1:\n%s" % (missing.returncode, missing.stdout))
    for text in MISSING_WANTED:
        if text not in missing.stdout:
            failures.append("the false list's report does not say: " + text)
    if len(missing.stdout.strip().splitlines()) != len(MISSING_WANTED) + 1:
        failures.append("the false list's report has other lines:\n" + missing.stdout)
    for f in failures:
        print(f)
    if failures:
        return 1
    print("check-docs names every planted fault and passes the page without them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
