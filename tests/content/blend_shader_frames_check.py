#!/usr/bin/env python3
"""Checks that a blend shader without a program draws as normal.

blend_shader_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/blend_shader_frames/Blended.ql (a translucent circle over a square,
the circle's blendShader a shader with byte code, for which the player makes
no program) and Plain.ql (the same picture without the blend shader) for one
frame each, with --render-mode cpu and again with --render-mode gpu, each
frame written with --png. In each mode the two files must be equal byte for
byte, and the frame must not be empty. A file that cannot be written ends
the run with status 2.
"""
import filecmp
import os
import shutil
import subprocess
import sys


def play(qlplay, fixtures, work, name, mode):
    folder = os.path.join(work, "%s-%s" % (name, mode))
    # The pictures read are this run's, never an earlier run's.
    shutil.rmtree(folder, ignore_errors=True)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "80x72", "--render-mode", mode, "--png", folder,
                           os.path.join(fixtures, "blend_shader_frames", name + ".ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay %s %s: status %d\n%s%s" % (name, mode, done.returncode, done.stdout, done.stderr))
        return None, None
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    if not files:
        print("qlplay %s %s wrote no frame" % (name, mode))
        return None, None
    return done.stdout, os.path.join(folder, files[-1])


def main():
    if len(sys.argv) != 4:
        print("usage: blend_shader_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    try:
        os.makedirs(work, exist_ok=True)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    for mode in ("cpu", "gpu"):
        blended_trace, blended = play(qlplay, fixtures, work, "Blended", mode)
        plain_trace, plain = play(qlplay, fixtures, work, "Plain", mode)
        if blended is None or plain is None:
            return 1
        if blended_trace.strip() != "shader" or plain_trace.strip() != "shader":
            print("%s: traced %r and %r, not the blend mode shader" % (mode, blended_trace, plain_trace))
            return 1
        if not filecmp.cmp(blended, plain, shallow=False):
            print("%s: the frame with the blend shader differs from the plain one" % mode)
            return 1
        # The check is not trivially true: something was drawn.
        if os.path.getsize(plain) < 200:
            print("%s: the frame is nearly empty (%d bytes)" % (mode, os.path.getsize(plain)))
            return 1
        print("%s: the blend shader's frame equals the plain one" % mode)
    return 0


if __name__ == "__main__":
    sys.exit(main())
