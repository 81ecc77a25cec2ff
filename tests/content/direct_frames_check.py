#!/usr/bin/env python3
"""Checks that direct drawing shows what software drawing shows.

direct_frames_check.py QLPLAY FIXTURES WORK plays the frame fixtures
(FIXTURES/frames: the Graphics frame and the placed shapes; the filtered
shapes of FIXTURES/filter_frames, whose filters paint through surfaces of
their own; and every fixture of FIXTURES/projected_frames, the turning
ones over several frames) with qlplay --render-mode cpu and again with --render-mode direct,
each frame written with --png, and compares the files byte for byte: in
direct mode the software renderer paints into the frame's CPU buffer, the
unlocks upload what it painted into a texture and each present draws that
texture 1:1 with nearest sampling, so every frame must be the same file.
A direct run that falls back to software (no OpenGL ES 2 context) fails:
Mesa is one of the build's packages.
"""
import filecmp
import os
import shutil
import subprocess
import sys

CASES = [
    ("frames/GraphicsFrame.ql", 2, (160, 120)),
    ("frames/TransformedShapes.ql", 2, (160, 120)),
    ("filter_frames/FilteredShapes.ql", 2, (200, 160)),
    ("projected_frames/TurnedShapes.ql", 1, (200, 160)),
    ("projected_frames/TurningCard.ql", 4, (200, 160)),
    ("projected_frames/TurnedCard.ql", 1, (200, 160)),
    ("projected_frames/CachedTurnedCard.ql", 1, (200, 160)),
    ("projected_frames/CachedTurningCard.ql", 4, (200, 160)),
    ("projected_frames/PanelBlurred.ql", 1, (200, 160)),
    ("projected_frames/PanelPlain.ql", 1, (200, 160)),
    ("projected_frames/PanelOwnBlurred.ql", 1, (200, 160)),
    ("projected_frames/PanelOwnPlain.ql", 1, (200, 160)),
]


def main():
    if len(sys.argv) != 4:
        print("usage: direct_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cache = os.path.join(os.path.dirname(work), "qlplay-cache")
    failures = 0
    compared = 0
    for source, frames, (width, height) in CASES:
        name = os.path.splitext(os.path.basename(source))[0]
        folders = {}
        for mode in ("cpu", "direct"):
            folder = os.path.join(work, name, mode)
            done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", str(frames), "--size",
                                   "%dx%d" % (width, height), "--render-mode", mode, "--png", folder,
                                   os.path.join(fixtures, source)], capture_output=True, text=True, timeout=600)
            if done.returncode != 0 or done.stderr.strip():
                print("%s --render-mode %s: status %d\n%s%s" % (name, mode, done.returncode, done.stdout,
                                                               done.stderr))
                failures += 1
            folders[mode] = folder
        if not all(os.path.isdir(f) for f in folders.values()):
            failures += 1
            continue
        written = sorted(n for n in os.listdir(folders["cpu"]) if n.endswith(".png"))
        drawn = sorted(n for n in os.listdir(folders["direct"]) if n.endswith(".png"))
        if not written or written != drawn:
            print("%s: cpu wrote %s, direct %s" % (name, written, drawn))
            failures += 1
            continue
        for frame in written:
            compared += 1
            if not filecmp.cmp(os.path.join(folders["cpu"], frame), os.path.join(folders["direct"], frame),
                               shallow=False):
                print("%s %s: the direct frame differs from the cpu frame" % (name, frame))
                failures += 1
    if failures:
        print("%d failed" % failures)
        return 1
    print("%d frames of %d fixtures: direct equals cpu" % (compared, len(CASES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
