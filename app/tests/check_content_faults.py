#!/usr/bin/env python3
"""The content checker against broken copies of the game's manifest.

check_content_faults.py QVFBUILD MANIFEST REF ASSETS DESIGN: each case below
changes one thing in the manifest, builds it with qvfbuild and runs
check_content.py on it, which must fail with the case's message.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def placement(m, name):
    for t in m["tags"]:
        for p in t.get("tags", []) + [t]:
            if p.get("name") == name:
                return p
    raise KeyError(name)


def sprite(m, sid):
    return next(t for t in m["tags"] if t.get("type") == "sprite" and t["id"] == sid)


def shift(name, dx=0, dy=0):
    def f(m):
        p = placement(m, name)
        mat = p.setdefault("matrix", {})
        mat["tx"] = mat.get("tx", 0) + dx
        mat["ty"] = mat.get("ty", 0) + dy
    return f


def unname(name):
    return lambda m: placement(m, name).pop("name")


def digit_frames(m):
    digits = sprite(m, placement(m, "cj_mc")["id"])
    del digits["tags"][-3:]


def tab_index(m):
    m["tags"].insert(-1, {"type": "tabIndex", "depth": 1, "index": 1})


def clip_in_button(m):
    button = sprite(m, placement(m, "start_mc")["id"])
    tile = placement(m, "g1_1_mc")["id"]
    button["tags"].insert(0, {"type": "place", "form": 2, "id": tile, "depth": 2})


def unbind_pattern(m):
    symbols = next(t for t in m["tags"] if t["type"] == "symbolClass")["symbols"]
    symbols[:] = [s for s in symbols if s["name"] != "pattern"]


CASES = [
    ("tile off its column", shift("g2_6_mc", dx=20), "gra2_mc: 5 columns by 4 rows for 16 tiles"),
    ("tile between pixels", shift("g1_2_mc", dx=10), "gra1_mc: g1_2_mc is not on whole pixels"),
    ("rows too far apart", lambda m: [shift("g1_%d_mc" % k, dy=40)(m) for k in (4, 5, 6)],
     "gra1_mc: neighbouring y 0, 4840 more than a tile apart"),
    ("digit short of a frame", digit_frames, "main_mc.ilRuch_mc.cs_mc has 9 frames, not 10"),
    ("digit without its name", unname("cd_mc"), "main_mc.ilRuch_mc.cd_mc is missing"),
    ("a tab index written", tab_index, "1 tab index tags"),
    ("a clip inside a button", clip_in_button, "main_mc.start_mc holds characters"),
    ("main_mc off the centre", shift("main_mc", dx=-40), "main_mc is not at the stage's horizontal centre"),
    ("pattern unbound", unbind_pattern, "pattern is not a 28 x 28 bitmap"),
]


def main():
    qvfbuild, manifest, ref, assets, design = sys.argv[1:6]
    with open(manifest) as f:
        base = json.load(f)
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        os.symlink(os.path.abspath(assets), os.path.join(tmp, "assets"))
        os.mkdir(os.path.join(tmp, "content"))
        with open(ref, "rb") as src, open(os.path.join(tmp, "content", os.path.basename(ref)), "wb") as dst:
            dst.write(src.read())
        for title, change, message in CASES:
            m = json.loads(json.dumps(base))
            change(m)
            path = os.path.join(tmp, "content", "case.json")
            with open(path, "w") as f:
                json.dump(m, f)
            qvf = os.path.join(tmp, "case.qvf")
            subprocess.run([qvfbuild, path, "-o", qvf], check=True)
            r = subprocess.run([sys.executable, os.path.join(HERE, "check_content.py"), qvfbuild, qvf, design],
                               capture_output=True, text=True)
            if r.returncode != 1 or message not in r.stdout:
                bad += 1
                print("FAIL: %s: want exit 1 with %r, got %d:\n%s" % (title, message, r.returncode, r.stdout))
    if bad:
        return 1
    print("content checker: %d broken manifests refused" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
