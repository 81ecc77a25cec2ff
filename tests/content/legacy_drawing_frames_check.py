#!/usr/bin/env python3
"""Holds the frame of the legacy drawing natives against qlplay's frame of the same drawing made through Graphics.

legacy_drawing_frames_check.py QLPLAY CORE_TESTS FIXTURES WORK plays
FIXTURES/drawing_frames/DrawnShapes.ql with qlplay --png for one frame on a
120 x 110 stage (a red square with a blue line, a linear and a radial
gradient square and a bitmap-filled square, drawn through Graphics), then
runs CORE_TESTS' CoreLegacyMovieClipTest frame case, which draws the same
shapes in version-8 content through the legacy drawing natives and writes
its frame to WORK/legacy.png. The two frames must be equal pixel for pixel
(PIL). Bad arguments or a folder that cannot be made end the run with
status 2.
"""
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

WIDTH, HEIGHT = 120, 110


def main():
    if len(sys.argv) != 5:
        print("usage: legacy_drawing_frames_check.py QLPLAY CORE_TESTS FIXTURES WORK")
        return 2
    qlplay, core_tests, fixtures, work = sys.argv[1:]
    PIL = nimbra_peer.require_module("PIL")
    import PIL.Image
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder,
                           os.path.join(fixtures, "drawing_frames", "DrawnShapes.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    legacy = os.path.join(work, "legacy.png")
    env = dict(os.environ, LEGACY_DRAWING_FRAME=legacy)
    done = subprocess.run([core_tests, "--gtest_filter=CoreLegacyMovieClipTest.DrawingNativesDrawTheFrameOfTheScriptCase"],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(legacy):
        print("%s: status %d\n%s%s" % (core_tests, done.returncode, done.stdout, done.stderr))
        return 1
    script = PIL.Image.open(os.path.join(folder, "frame-0001.png")).convert("RGB")
    ours = PIL.Image.open(legacy).convert("RGB")
    if script.size != ours.size:
        print("sizes differ: script %s, legacy %s" % (script.size, ours.size))
        return 1
    a, b = list(script.getdata()), list(ours.getdata())
    wrong = [i for i in range(len(a)) if a[i] != b[i]]
    if wrong:
        print("%d pixels differ; first at (x, y):" % len(wrong))
        for i in wrong[:10]:
            print("  (%d, %d) script %s, legacy %s" % (i % WIDTH, i // WIDTH, a[i], b[i]))
        return 1
    if len(set(a)) < 3:
        print("the frame shows nothing")
        return 1
    print("the legacy drawing natives draw the frame of the script's drawing, %d pixels equal" % len(a))
    return 0


if __name__ == "__main__":
    sys.exit(main())
