#!/usr/bin/env python3
"""Checks that gpu drawing shows what software drawing shows.

gpu_frames_check.py QLPLAY FIXTURES WORK plays the fixtures of
FIXTURES/gpu_frames with qlplay --render-mode cpu and again with
--render-mode gpu, each frame written with --png, and compares the files
byte for byte: in gpu mode the render entry begins each paint on the
compositing context, which clears the painted area to the stage colour on
the GPU, draws the redraw-region outlines and the focus rectangle as solid
bars and bitmaps one pixel to a pixel (or scaled by whole numbers,
unsmoothed) as bitmap fills, and the present reads the window back, so
every frame must be the same file. A gpu run that falls back to software (no OpenGL ES 2 context)
fails: Mesa is one of the build's packages.
"""
import filecmp
import os
import shutil
import subprocess
import sys

# (source, timeline, frames, size)
CASES = [
    ("gpu_frames/Background.ql", "gpu_frames/Background.json", 3, (96, 64)),
    ("gpu_frames/RedrawRegions.ql", "gpu_frames/Background.json", 2, (96, 64)),
    ("gpu_frames/FocusRectangle.ql", "gpu_frames/Background.json", 3, (96, 64)),
    ("gpu_frames/Bitmaps.ql", "gpu_frames/Background.json", 2, (112, 64)),
]


def main():
    if len(sys.argv) != 4:
        print("usage: gpu_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cache = os.path.join(os.path.dirname(work), "qlplay-cache")
    failures = 0
    compared = 0
    for source, timeline, frames, (width, height) in CASES:
        name = os.path.splitext(os.path.basename(source))[0]
        folders = {}
        for mode in ("cpu", "gpu"):
            folder = os.path.join(work, name, mode)
            done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", str(frames), "--size",
                                   "%dx%d" % (width, height), "--timeline", os.path.join(fixtures, timeline),
                                   "--render-mode", mode, "--png", folder, os.path.join(fixtures, source)],
                                  capture_output=True, text=True, timeout=600)
            if done.returncode != 0 or done.stderr.strip():
                print("%s --render-mode %s: status %d\n%s%s" % (name, mode, done.returncode, done.stdout,
                                                               done.stderr))
                failures += 1
            folders[mode] = folder
        written = sorted(n for n in os.listdir(folders["cpu"]) if n.endswith(".png")) \
            if os.path.isdir(folders["cpu"]) else []
        drawn = sorted(n for n in os.listdir(folders["gpu"]) if n.endswith(".png")) \
            if os.path.isdir(folders["gpu"]) else []
        if not written or written != drawn:
            print("%s: cpu wrote %s, gpu %s" % (name, written, drawn))
            failures += 1
            continue
        for frame in written:
            compared += 1
            if not filecmp.cmp(os.path.join(folders["cpu"], frame), os.path.join(folders["gpu"], frame),
                               shallow=False):
                print("%s %s: the gpu frame differs from the cpu frame" % (name, frame))
                failures += 1
    if failures:
        print("%d failed" % failures)
        return 1
    print("%d frames of %d fixtures: gpu equals cpu" % (compared, len(CASES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
