#!/usr/bin/env python3
"""Holds a frame drawn by legacy natives against qlplay's frame of the same picture made from script.

legacy_frames_check.py QLPLAY CORE_TESTS FIXTURES WORK SCRIPT VARIABLE FILTER
plays FIXTURES/SCRIPT with qlplay --png for one frame on a 120 x 110 stage,
then runs the CORE_TESTS cases FILTER selects with VARIABLE naming
WORK/legacy.png, where they write the frame their version-8 content draws
through the legacy natives. The two frames must be equal pixel for pixel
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
    if len(sys.argv) != 8:
        print("usage: legacy_frames_check.py QLPLAY CORE_TESTS FIXTURES WORK SCRIPT VARIABLE FILTER")
        return 2
    qlplay, core_tests, fixtures, work, script_file, variable, test_filter = sys.argv[1:]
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
                           os.path.join(fixtures, script_file)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    legacy = os.path.join(work, "legacy.png")
    env = dict(os.environ, **{variable: legacy})
    done = subprocess.run([core_tests, "--gtest_filter=" + test_filter], env=env, capture_output=True, text=True)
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
    print("the legacy natives draw the frame of %s, %d pixels equal" % (script_file, len(a)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
