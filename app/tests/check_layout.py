#!/usr/bin/env python3
"""Plays the game's timeline under a document class of its own and checks
what the player makes of it against the design.

check_layout.py QLPLAY MANIFEST TRACER DESIGN WORK: the root timeline's
tags of the game's manifest (without its file attributes, script limits,
block and symbol classes, and with its asset paths made absolute) are
played by qlplay at 1024 x 768 with the document class of TRACER, which
traces every named clip with its position and frame count; the lines
must be the design's (in any order, each once), and the document class's
field main_mc must hold the clip of that name.
"""
import json
import os
import subprocess
import sys

DROPPED = {"fileAttributes", "background", "scriptLimits", "bytecode", "symbolClass"}
PATH_KEYS = ("png", "file", "jpeg", "alpha")


def absolute_paths(tag, base):
    for key in PATH_KEYS:
        if isinstance(tag.get(key), str):
            tag[key] = os.path.normpath(os.path.join(base, tag[key]))
    for inner in tag.get("tags", []):
        absolute_paths(inner, base)
    return tag


def main():
    qlplay, manifest, tracer, design, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    with open(manifest) as f:
        game = json.load(f)
    base = os.path.dirname(os.path.abspath(manifest))
    tags = [absolute_paths(t, base) for t in game["tags"] if t["type"] not in DROPPED]
    timeline = os.path.join(work, "timeline.json")
    with open(timeline, "w") as f:
        json.dump(tags, f)
    width, height = game["frameSize"][1] // 20, game["frameSize"][3] // 20
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "1", "--fail-on-error",
                           "--size", "%dx%d" % (width, height), "--timeline", timeline, tracer],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s" % (done.returncode, done.stderr))
        return 1
    traced = [line for line in done.stdout.splitlines() if line]
    bound = "field main_mc true" in traced
    if not bound:
        print("the document class's field main_mc does not hold the clip main_mc")
    traced = [line for line in traced if not line.startswith("field ")]
    with open(design) as f:
        designed = [line.strip() for line in f if line.strip()]
    missing = sorted(set(designed) - set(traced))
    extra = sorted(set(traced) - set(designed))
    twice = sorted(line for line in set(traced) if traced.count(line) > 1)
    for what, lines in (("designed but not made", missing), ("made but not designed", extra),
                        ("made twice", twice)):
        for line in lines:
            print("%s: %s" % (what, line))
    if not bound or missing or extra or twice or len(traced) != len(designed):
        return 1
    print("the player makes the %d designed clips where the design has them" % len(traced))
    return 0


if __name__ == "__main__":
    sys.exit(main())
