#!/usr/bin/env python3
"""Saves a bitmap into the photo album under the device shell.

camera_roll_check.py QLPLAY FIXTURES WORK plays CameraRoll.ql with
qlplay --shell in a sandbox of its own (NIMBRA_USER_ROOT): "complete"
follows the save, and the album (Media/DCIM of the sandbox) holds one
JPEG of the bitmap's size that PIL decodes close to the bitmap over black
(half-transparent green reads half green); null and a disposed bitmap
raise 2007 and 2015 at once, and no file is written for them. The same
content played from a remote sandbox is refused with 3205 and writes
nothing. Exits 77 when PIL is missing
(1 under CI=true).
"""
import glob
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)


def main():
    qlplay, fixtures, work = sys.argv[1:4]
    nimbra_peer.require_module("PIL")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, NIMBRA_USER_ROOT=os.path.join(work, "sandbox"))
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--shell", "--frames", "10",
                           os.path.join(fixtures, "CameraRoll.ql")], capture_output=True, text=True, env=env)
    failures = []
    if done.returncode != 0:
        failures.append("status %d\n%s" % (done.returncode, done.stderr))
    if done.stdout != "supportsAddBitmapData true\nasked\nnull: 2007\ndisposed: 2015\ncomplete\n":
        failures.append("the traced lines differ:\n" + done.stdout)
    pictures = sorted(glob.glob(os.path.join(work, "sandbox", "Media", "DCIM", "*")))
    if len(pictures) != 1:
        failures.append("the album holds %d files: %s" % (len(pictures), pictures))
    else:
        with Image.open(pictures[0]) as image:
            if image.format != "JPEG" or image.size != (64, 48):
                failures.append("%s: %s %s" % (pictures[0], image.format, image.size))
            else:
                rgb = image.convert("RGB")
                wanted = {(8, 8): (255, 0, 0), (8, 40): (255, 0, 0), (48, 8): (0, 128, 0), (48, 42): (0, 0, 255)}
                for point, colour in wanted.items():
                    got = rgb.getpixel(point)
                    if max(abs(a - b) for a, b in zip(got, colour)) > 6:
                        failures.append("pixel %s is %s, not about %s" % (point, got, colour))
    remote = os.path.join(work, "remote")
    env = dict(os.environ, NIMBRA_USER_ROOT=remote)
    refused = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--shell", "--frames", "3",
                              "--sandbox", "remote", "--url", "http://example.org/CameraRoll.qvf",
                              os.path.join(fixtures, "CameraRoll.ql")], capture_output=True, text=True, env=env)
    if refused.stdout != "supportsAddBitmapData true\n" or "Error #3205" not in refused.stderr:
        failures.append("remote content: %s / %s" % (refused.stdout, refused.stderr))
    if glob.glob(os.path.join(remote, "Media", "DCIM", "*")):
        failures.append("remote content wrote into the album")
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
