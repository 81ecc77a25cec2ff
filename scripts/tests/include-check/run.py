#!/usr/bin/env python3
"""Runs the include check over a small tree of three libraries and a test, as
it stands and with each kind of fault put in, and checks what it reports."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = sys.argv[1]

# name, type, folder, links, passes, sources
GOOD = [
    ("low", "STATIC_LIBRARY", "low", "", "", "Low.cpp"),
    ("high", "STATIC_LIBRARY", "high", "low", "low", "High.cpp"),
    ("other", "STATIC_LIBRARY", "other", "", "", "Other.cpp"),
    ("high_tests", "EXECUTABLE", "high/tests", "high", "", "HighTest.cpp"),
]


def run(rows, edit=None, options=(), page=None):
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "tree")
        shutil.copytree(os.path.join(HERE, "tree"), tree)
        if page is not None:
            os.makedirs(os.path.join(tree, "docs"))
            with open(os.path.join(tree, "docs", "map.md"), "w") as fh:
                fh.write(page)
            options = (*options, "--named-on", "docs/map.md")
        if edit:
            path, line = edit
            with open(os.path.join(tree, path)) as fh:
                lines = fh.read().splitlines()
            lines.insert(1, line)
            with open(os.path.join(tree, path), "w") as fh:
                fh.write("\n".join(lines) + "\n")
        manifest = os.path.join(tmp, "manifest.txt")
        with open(manifest, "w") as fh:
            for row in rows:
                fh.write("\t".join(row) + "\n")
        try:
            p = subprocess.run([sys.executable, CHECK, manifest, tree, *options], capture_output=True, text=True,
                               timeout=60)
        except subprocess.TimeoutExpired:
            return None, "no answer in 60 s"
        return p.returncode, p.stdout


failures = []
checks = 0


def expect(what, result, code, text):
    global checks
    checks += 1
    got_code, out = result
    if got_code != code or text not in out:
        failures.append(f"{what}: wanted exit {code} with {text!r}, got exit {got_code}:\n{out}")


expect("clean tree", run(GOOD), 0, "includes follow the declared dependencies of 4 targets")
expect("lower floor includes a higher one", run(GOOD, ("low/Low.cpp", '#include "high/High.h"')), 1,
       "low/Low.cpp:2: includes high/High.h of high, which low does not depend on")
expect("test includes an undeclared library", run(GOOD, ("high/tests/HighTest.cpp", '#include "other/Other.h"')),
       1, "high/tests/HighTest.cpp:2: includes other/Other.h of other, which high_tests does not depend on")
expect("header of a library includes past its dependencies", run(GOOD, ("high/High.h", '#include "other/Other.h"')),
       1, "high/High.h:2: includes other/Other.h of other, which high does not depend on")
cyclic = [r if r[0] != "low" else ("low", "STATIC_LIBRARY", "low", "high", "", "Low.cpp") for r in GOOD]
expect("cycle between libraries", run(cyclic), 1, "dependency cycle: high -> low -> high")
private = [r if r[0] != "high" else ("high", "STATIC_LIBRARY", "high", "low", "$<LINK_ONLY:low>", "High.cpp")
           for r in GOOD]
expect("a private dependency is not passed on", run(private), 1,
       "high/tests/HighTest.cpp:2: includes low/Low.h of low, which high_tests does not depend on")
two = GOOD + [("low2", "INTERFACE_LIBRARY", "low", "", "", "")]
expect("two libraries in one folder", run(two), 1, "low: more than one library in one folder: low, low2")
stray = [r if r[0] != "high" else ("high", "STATIC_LIBRARY", "high", "low", "low", "High.cpp;../low/Low.cpp")
         for r in GOOD]
expect("a library builds another folder's source", run(stray), 1, "low/Low.cpp: a source of high, whose folder is high")

grouped = [r if r[0] != "high" else ("high", "STATIC_LIBRARY", "high", "low", "low", "High.cpp;group/HighPart.cpp")
           for r in GOOD]
expect("a library's source group", run(grouped), 0, "includes follow the declared dependencies of 4 targets")
intoTests = [r if r[0] != "high" else ("high", "STATIC_LIBRARY", "high", "low", "low", "High.cpp;tests/HighTest.cpp")
             for r in GOOD]
expect("a library builds a source of a folder with targets", run(intoTests), 1,
       "high/tests/HighTest.cpp: a source of high, whose folder is high")

expect("an include by an absolute path, outside the tree",
       run(GOOD, ("high/tests/HighTest.cpp", '#include "' + os.path.abspath(CHECK) + '"')), 0,
       "includes follow the declared dependencies of 4 targets")
expect("a reference reader's header in a library", run(GOOD, ("low/Low.cpp", "#include <ft2build.h>")), 1,
       "low/Low.cpp:2: includes <ft2build.h>, a reference reader's header, outside tests and benchmarks")
expect("a reference reader's header in a test", run(GOOD, ("high/tests/HighTest.cpp", "#include <hb.h>")), 0,
       "includes follow the declared dependencies of 4 targets")

# A floor kept below another: "high" may not reach "low" even through what
# it links, while the same tree without the rule is clean.
keep = ("--below", "high:low")
expect("a floor that must stay below another depends on it", run(GOOD, options=keep), 1,
       "high depends on low, but high stays below low")
expect("a floor kept below one it does not reach", run(GOOD, options=("--below", "low:high")), 0,
       "includes follow the declared dependencies of 4 targets")

# The same rule between two source groups of one library holds for files:
# "paint" may not include "group", directly or through another header.
groups = ("--below", "high/paint:high/group")
expect("a source group kept below another", run(GOOD, options=groups), 0,
       "includes follow the declared dependencies of 4 targets")
expect("a source group includes one it stays below",
       run(GOOD, ("high/paint/Paint.h", '#include "high/group/HighPart.h"'), options=groups), 1,
       "high/paint/Paint.h:2: includes high/group/HighPart.h, but high/paint stays below high/group")
expect("a source group reaches one it stays below through a header",
       run(GOOD, ("high/paint/Paint.h", '#include "high/Top.h"'), options=groups), 1,
       "high/paint/Paint.h:2: includes high/Top.h, which reaches high/group/HighPart.h, but high/paint stays "
       "below high/group")
several = ("--below", "high/paint:other,high/group")
expect("one of several floors kept above", run(GOOD, ("high/paint/Paint.h", '#include "high/Top.h"'),
                                                options=several), 1,
       "which reaches high/group/HighPart.h, but high/paint stays below high/group")

# The map: every library folder is named on the page, and a folder that is
# only part of a longer path, a link's target or a group in braces is not.
CLEAN = "includes follow the declared dependencies of 4 targets"
MAP = "# Map\n\n| `low/` | below |\n| `high` | above, with `high/group/HighPart.cpp` |\n```\n other\n```\n"
expect("every library folder on the page", run(GOOD, page=MAP), 0, CLEAN)
expect("a library folder missing from the page", run(GOOD, page=MAP.replace(" other\n", "")), 1,
       "other: a library folder that docs/map.md does not name")
for what, page in [("only in a longer path", "`low/` `other` `high/group/HighPart.cpp`"),
                   ("only as a link's target", "`low/` `other` [the upper floor](../high/README.md)"),
                   ("only in a group in braces", "`low/` `other` `{high, low}`"),
                   ("only as a file's name", "`low/` `other` `high.md`"),
                   ("only inside another name", "`low/` `other` `nothigh/` `high_tests`")]:
    expect("a library folder named " + what, run(GOOD, page=page), 1,
           "high: a library folder that docs/map.md does not name")
# The folder that declares a target counts (a QL3 block's generated folder
# is not one of the tree); tests' and benchmarks' libraries need no place.
declared = GOOD + [("block", "STATIC_LIBRARY", "build/low/block/ql3", "", "", "", "low/block"),
                   ("support", "STATIC_LIBRARY", "high/tests/support", "", "", "", "high/tests/support"),
                   ("bench_support", "STATIC_LIBRARY", "bench/support", "", "", "", "bench/support")]
expect("a block's library, by the folder that declares it", run(declared, page=MAP), 1,
       "low/block: a library folder that docs/map.md does not name")
expect("a block's library on the page, tests' and benchmarks' libraries not",
       run(declared, page=MAP + "`low/block/`\n"), 0, "includes follow the declared dependencies of 7 targets")
expect("a page that is not there", run(GOOD, options=("--named-on", "docs/none.md")), 1,
       "docs/none.md: cannot be read")

for f in failures:
    print(f)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
