#!/usr/bin/env python3
"""Checks where the yellow focus rectangle is drawn, frame by frame.

focus_rect_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/focus_rect_frames/Main.ql (sprites a, b, c in a row) with its events
file and reads the frames written with --png. A click on a outlines nothing;
Tab outlines b alone; Tab to c (focusRect false) outlines nothing and leaves
nothing of b's rectangle; Tab past the last sprite goes round to a; the
right arrow moves the rectangle to b and leaves nothing of a's. A file that
cannot be written ends the run with status 2.
"""
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

# The sprites' boxes (x, y, width, height) in the 200 x 60 stage.
BOXES = {"a": (10, 10, 40, 40), "b": (70, 10, 40, 40), "c": (130, 10, 40, 40)}
# Frame written: the sprite outlined (None: no rectangle anywhere).
EXPECTED = {1: None, 2: None, 3: None, 4: None, 5: "b", 6: "b", 7: None, 8: None, 9: "a", 10: "a", 11: "b",
            12: "b"}


def yellow(p):
    return p[0] > 200 and p[1] > 200 and p[2] < 80


def main():
    if len(sys.argv) != 4:
        print("usage: focus_rect_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    nimbra_peer.require_module("PIL")
    from PIL import Image
    try:
        os.makedirs(work, exist_ok=True)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    folder = os.path.join(work, "frames")
    # The pictures read are this run's, never an earlier run's.
    shutil.rmtree(folder, ignore_errors=True)
    source = os.path.join(fixtures, "focus_rect_frames")
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--frames", "13",
                           "--size", "200x60", "--png", folder, "--events", os.path.join(source, "Main.events"),
                           os.path.join(source, "Main.ql")], capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    problems = []
    for frame, outlined in sorted(EXPECTED.items()):
        path = os.path.join(folder, "frame-%04d.png" % frame)
        if not os.path.exists(path):
            problems.append("frame %d was not written" % frame)
            continue
        image = Image.open(path).convert("RGB")
        width, height = image.size
        pixels = image.load()
        marked = [(x, y) for y in range(height) for x in range(width) if yellow(pixels[x, y])]
        if outlined is None:
            if marked:
                problems.append("frame %d: %d yellow pixels, first at %s; no rectangle expected" %
                                (frame, len(marked), marked[0]))
            continue
        x0, y0, w, h = BOXES[outlined]
        inside = [p for p in marked if x0 <= p[0] < x0 + w and y0 <= p[1] < y0 + h]
        outside = [p for p in marked if p not in inside]
        # Bars three pixels wide inside the sprite's bounds.
        if len(inside) < 3 * 2 * (w + h) - 36:
            problems.append("frame %d: %d yellow pixels around %s" % (frame, len(inside), outlined))
        if outside:
            problems.append("frame %d: %d yellow pixels outside %s, first at %s" %
                            (frame, len(outside), outlined, outside[0]))
    if problems:
        print("\n".join(problems))
        print("traced:\n" + done.stdout)
        return 1
    print("the focus rectangle is drawn where keyboard navigation puts the focus, in %d frames" % len(EXPECTED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
