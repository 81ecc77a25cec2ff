#!/usr/bin/env python3
"""Checks what script reads of a camera picture against PIL.

camera_frames_check.py QLPLAY CASES WORK plays
CASES/camera_frames/CameraPicture.ql with one stand-in camera capturing
CASES/camera_rotation.png (160 x 120) in the application sandbox. Its
"bitmap Y" lines (a 100 x 100 bitmap drawn from the first frame) must be
PIL's crop (0, 0, 100, 100) of the picture, pixel for pixel as opaque
0xAARRGGBB; its "bytes Y" lines (the whole frame through copyToByteArray,
read back big-endian) the whole picture.
"""
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)


def main():
    qlplay, cases, work = sys.argv[1:4]
    PIL = nimbra_peer.require_module("PIL")
    from PIL import Image  # noqa: E402
    os.makedirs(work, exist_ok=True)
    png = os.path.join(cases, "camera_rotation.png")
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "6",
                           "--sandbox", "application", "--camera", png,
                           os.path.join(cases, "camera_frames", "CameraPicture.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay ended with %d:\n%s" % (done.returncode, done.stderr))
        return 1
    picture = Image.open(png).convert("RGB")
    failures = 0

    def expected(image, y):
        return " ".join("ff%02x%02x%02x" % image.getpixel((x, y)) for x in range(image.width))

    rows = {"bitmap": {}, "bytes": {}}
    for line in done.stdout.splitlines():
        kind, _, rest = line.partition(" ")
        y, _, pixels = rest.partition(" ")
        if kind in rows:
            rows[kind][int(y)] = pixels
    for kind, image in (("bitmap", picture.crop((0, 0, 100, 100))), ("bytes", picture)):
        if sorted(rows[kind]) != list(range(image.height)):
            print("FAILED: %s: rows %s" % (kind, sorted(rows[kind])[:5]))
            failures += 1
            continue
        for y in range(image.height):
            if rows[kind][y] != expected(image, y):
                print("FAILED: %s row %d differs from PIL's:\n  %s\n  %s" % (kind, y, rows[kind][y][:80],
                                                                          expected(image, y)[:80]))
                failures += 1
                break
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
