#!/usr/bin/env python3
"""Checks 3D shapes in the frame qlplay writes with --png.

projected_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/projected_frames/TurnedShapes.ql on a 200 x 160 stage for one
frame and reads it with PIL. The reference is computed here, apart from
the player: the default perspective of the stage (55 degrees over its
width, centred on the stage, so the focal length is 100 cot 27.5 degrees
pixels) applied to the red and green card turned 30 degrees about y at
(20, 40) and to the blue square at (130, 50, 100). Every pixel whose centre
lies more than a pixel and a half inside or outside a shape's projected
outline must have exactly the shape's colour (the card's colours are found
by carrying the pixel centre back onto the card's plane along the eye ray);
and beside PIL's drawing of the projected quadrilaterals, at most 3 % of
the pixels differ.
"""
import math
import os
import shutil
import subprocess
import sys

WIDTH, HEIGHT = 200, 160
FOCAL = 100 / math.tan(math.radians(55) / 2)
CX, CY = WIDTH / 2, HEIGHT / 2
TURN = math.radians(30)
CARD = (20, 40, 80, 60)
SQUARE = (130, 50, 40, 40, 100)
RED, GREEN, BLUE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)


def project(x, y, z):
    zc = z + FOCAL
    return (FOCAL * (x - CX) / zc + CX, FOCAL * (y - CY) / zc + CY)


def card_point(x, y):
    """A point of the card's space to the stage."""
    x0, y0 = CARD[0], CARD[1]
    return project(x0 + math.cos(TURN) * x, y0 + y, -math.sin(TURN) * x)


def square_point(x, y):
    x0, y0, _, _, z = SQUARE
    return project(x0 + x, y0 + y, z)


def card_local(np, sx, sy):
    """Stage points back onto the card's plane along the eye ray."""
    c, s = math.cos(TURN), math.sin(TURN)
    x = FOCAL * (sx - CARD[0]) / (FOCAL * c + (sx - CX) * s)
    y = (sy - CY) * (FOCAL - s * x) / FOCAL + CY - CARD[1]
    return x, y


def square_local(np, sx, sy):
    x0, y0, _, _, z = SQUARE
    k = (FOCAL + z) / FOCAL
    return (sx - CX) * k + CX - x0, (sy - CY) * k + CY - y0


def reference(np):
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH] + 0.5
    picture = np.zeros((HEIGHT, WIDTH, 3), np.int64)
    certain = np.ones((HEIGHT, WIDTH), bool)
    for local, w, h, fills in ((card_local, CARD[2], CARD[3], ((RED, 80, 60), (GREEN, 40, 30))),
                               (square_local, SQUARE[2], SQUARE[3], ((BLUE, 40, 40),))):
        u, v = local(np, xs, ys)
        # A pixel and a half on the stage, in the shape's units here.
        du = np.abs(local(np, xs + 1.5, ys)[0] - u)
        dv = np.abs(local(np, xs, ys + 1.5)[1] - v)
        for colour, fw, fh in fills:
            inside = (u >= 0) & (u < fw) & (v >= 0) & (v < fh)
            picture[inside] = colour
            near_edge = ((np.abs(u) < du) | (np.abs(u - fw) < du)) & (v > -dv) & (v < fh + dv)
            near_edge |= ((np.abs(v) < dv) | (np.abs(v - fh) < dv)) & (u > -du) & (u < fw + du)
            certain &= ~near_edge
    return picture, certain


def drawn(np, Image, ImageDraw):
    image = Image.new("RGB", (WIDTH, HEIGHT), BLACK)
    draw = ImageDraw.Draw(image)
    draw.polygon([card_point(x, y) for x, y in ((0, 0), (80, 0), (80, 60), (0, 60))], fill=RED)
    draw.polygon([card_point(x, y) for x, y in ((0, 0), (40, 0), (40, 30), (0, 30))], fill=GREEN)
    draw.polygon([square_point(x, y) for x, y in ((0, 0), (40, 0), (40, 40), (0, 40))], fill=BLUE)
    return np.asarray(image).astype(np.int64)


def main():
    if len(sys.argv) != 4:
        print("usage: projected_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    try:
        import numpy as np
        from PIL import Image, ImageDraw
    except ImportError:
        print("missing: python3-numpy, python3-pil (scripts/install-deps installs them)")
        return 1 if os.environ.get("CI") == "true" else 77
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder,
                           os.path.join(fixtures, "projected_frames", "TurnedShapes.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    if done.stdout.split() != ["30", "20", "40", "0", "100", "130"]:
        print("traced %r" % done.stdout)
        return 1
    shown = np.asarray(Image.open(os.path.join(folder, "frame-0001.png")).convert("RGB")).astype(np.int64)
    expected, certain = reference(np)
    wrong = np.argwhere(certain & np.any(shown != expected, axis=2))
    if len(wrong):
        print("%d pixels away from the outlines differ from the projection; first at (x, y):" % len(wrong))
        for y, x in wrong[:10]:
            print("  (%d, %d) shown %s, expected %s" % (x, y, list(shown[y, x]), list(expected[y, x])))
        return 1
    # Not trivially the flat drawing: the side turned towards the eye is taller.
    back = card_point(0, 60)[1] - card_point(0, 0)[1]
    front = card_point(80, 60)[1] - card_point(80, 0)[1]
    if not front > back * 1.2:
        print("the reference shows no perspective")
        return 1
    differ = float(np.any(np.abs(shown - drawn(np, Image, ImageDraw)) > 64, axis=2).mean())
    print("frame equals the projection away from the outlines; %.2f %% of pixels differ from the drawn quadrilaterals"
          % (100 * differ))
    if differ > 0.03:
        print("FAILED: more than 3 % differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
