#!/usr/bin/env python3
"""Checks that a clip sent to a frame by script shows what it shows there.

goto_frames_check.py QLPLAY FIXTURES WORK plays two contents over the root
timeline FIXTURES/goto_frames/clip_timeline.json, a clip of three frames
whose pictures differ (placed, moved and removed squares): one calls
gotoAndStop(3) on the clip in its first frame, the other lets the clip play
until it stands on frame 3. The last frame each writes with --png must be
equal pixel for pixel, and differ from the clip's first frame. A file that
cannot be written ends the run with status 2.
"""
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

SIZE = "80x60"


def play(qlplay, fixtures, work, name, frames):
    folder = os.path.join(work, name)
    # The pictures read are this run's, never an earlier run's.
    shutil.rmtree(folder, ignore_errors=True)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized", "--frames", str(frames), "--size", SIZE, "--png", folder, "--timeline",
                           os.path.join(fixtures, "goto_frames", "clip_timeline.json"),
                           os.path.join(fixtures, "goto_frames", name + ".ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay %s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
        return None, None
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    return done.stdout, [os.path.join(folder, f) for f in files]


def main():
    if len(sys.argv) != 4:
        print("usage: goto_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    nimbra_peer.require_module("PIL")
    from PIL import Image
    try:
        os.makedirs(work, exist_ok=True)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    sent, sent_frames = play(qlplay, fixtures, work, "GotoFrame", 1)
    played, played_frames = play(qlplay, fixtures, work, "PlayedFrame", 3)
    if sent_frames is None or played_frames is None:
        return 1
    if sent.strip() != "clip at 3" or played.strip() != "clip at 3":
        print("traced %r and %r, not clip at 3" % (sent, played))
        return 1
    goto = Image.open(sent_frames[-1]).convert("RGBA")
    placed = Image.open(played_frames[-1]).convert("RGBA")
    first = Image.open(played_frames[0]).convert("RGBA")
    if goto.size != placed.size:
        print("sizes differ: %s and %s" % (goto.size, placed.size))
        return 1
    a, b = list(goto.getdata()), list(placed.getdata())
    wrong = [i for i in range(len(a)) if a[i] != b[i]]
    if wrong:
        w = goto.size[0]
        print("%d pixels differ; first at (%d, %d): %s against %s" %
              (len(wrong), wrong[0] % w, wrong[0] // w, a[wrong[0]], b[wrong[0]]))
        return 1
    # The check is not trivially true: frame 3 is not frame 1.
    if list(first.getdata()) == b:
        print("the clip's frame 3 shows what its frame 1 shows")
        return 1
    print("frame 3 by gotoAndStop equals frame 3 played, %d x %d" % goto.size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
