#!/usr/bin/env python3
"""Checks 3D shapes in the frame qlplay writes with --png.

projected_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/projected_frames/TurnedShapes.ql on a 200 x 160 stage for one
frame and reads it with PIL. The reference is computed here, apart from
the player: each shape's plane is placed by its 4 x 4 matrix (translation,
then the turns about z, y and x, parents' matrices first) and seen through
the stage's default perspective (55 degrees over its width, centred on the
stage: the eye 100 cot 27.5 degrees pixels in front of it). Every pixel
whose centre lies more than a pixel and a half from a shape's outline must
have exactly the colour of the topmost shape the eye ray through it meets
(the ray is met with each plane by a linear solve); and beside PIL's
drawing of the projected quadrilaterals, in drawing order, at most 3 % of
the pixels differ. A card turned further at each of four frames
(TurningCard.ql) ends, pixel for pixel, as the same card drawn at once at
its last angle and depth (TurnedCard.ql): nothing of the earlier frames is
left behind; so does the same card inside a sprite drawn through its own
cached surface, still or turning (CachedTurnedCard.ql, CachedTurningCard.ql),
within 1 a channel on its smoothed edges. A turned panel of turned cards with a
blur (PanelBlurred.ql) is, exactly, the box passes of filter_frames_check.py
over the same panel without it (PanelPlain.ql): with the filter the cards
are projected into the panel's surface, which is blurred flat; the panel's
own graphics lie flat in that surface, under its 2D placement, beneath the
cards (PanelOwnBlurred.ql against PanelOwnPlain.ql, where a flat sprite
draws them). Drawn into bitmaps scaled twice or turned, the cards of a
cached holder with a glow are the eye's picture of them under the draw's
matrix (DrawnScaledCards.ql), and a blurred panel of turned cards drawn
scaled twice is the box passes over the plain one drawn alike
(PanelDrawnScaled.ql).
"""
import math
import os
import subprocess
import sys

from filter_frames_check import box_blur, prepared

WIDTH, HEIGHT = 200, 160
FOCAL = 100 / math.tan(math.radians(55) / 2)
EYE = (WIDTH / 2, HEIGHT / 2, -FOCAL)
RED, GREEN, BLUE, YELLOW, MAGENTA = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255)


def placed(np, x=0.0, y=0.0, z=0.0, turn_x=0.0, turn_y=0.0):
    """A node's matrix: the turns about x, then y, then the translation."""
    cx, sx = math.cos(math.radians(turn_x)), math.sin(math.radians(turn_x))
    cy, sy = math.cos(math.radians(turn_y)), math.sin(math.radians(turn_y))
    about_x = np.array([[1, 0, 0, 0], [0, cx, -sx, 0], [0, sx, cx, 0], [0, 0, 0, 1]], float)
    about_y = np.array([[cy, 0, sy, 0], [0, 1, 0, 0], [-sy, 0, cy, 0], [0, 0, 0, 1]], float)
    move = np.eye(4)
    move[:3, 3] = (x, y, z)
    return move @ about_y @ about_x


def shapes(np):
    """(colour, matrix of its node, width, height), in drawing order."""
    card = placed(np, 20, 40, turn_y=30)
    square = placed(np, 130, 50, 100)
    panel = placed(np, 110, 105, turn_y=-30)
    flap = panel @ placed(np, 10, 10, turn_x=40)
    return [(RED, card, 80, 60), (GREEN, card, 40, 30), (BLUE, square, 40, 40), (YELLOW, panel, 60, 40),
            (MAGENTA, flap, 20, 20)]


def project(np, m, u, v):
    x, y, z, _ = m @ np.array([u, v, 0, 1.0])
    k = FOCAL / (z + FOCAL)
    return ((x - EYE[0]) * k + EYE[0], (y - EYE[1]) * k + EYE[1])


def plane_points(np, m, sx, sy, eye=EYE):
    """The points (u, v) of the plane of m that the eye rays through the
    stage points (sx, sy) meet."""
    origin, along_u, along_v = m[:3, 3], m[:3, 0], m[:3, 1]
    ray = np.stack([sx - eye[0], sy - eye[1], np.full_like(sx, -eye[2])], -1)
    system = np.empty(sx.shape + (3, 3))
    system[..., :, 0] = along_u
    system[..., :, 1] = along_v
    system[..., :, 2] = -ray
    right = np.broadcast_to(np.array(eye) - origin, sx.shape + (3,))
    solved = np.linalg.solve(system, right[..., None])[..., 0]
    return solved[..., 0], solved[..., 1]


def reference(np, items=None, size=(WIDTH, HEIGHT), eye=EYE, margin=1.5):
    """The picture the eye sees of items (shapes() by default) and where it
    is certain (more than margin pixels away from the outlines)."""
    width, height = size
    ys, xs = np.mgrid[0:height, 0:width] + 0.5
    picture = np.zeros((height, width, 3), np.int64)
    certain = np.ones((height, width), bool)
    for colour, m, w, h in shapes(np) if items is None else items:
        u, v = plane_points(np, m, xs, ys, eye)
        # The margin on the stage, in the shape's units here.
        du = np.abs(plane_points(np, m, xs + margin, ys, eye)[0] - u) + \
            np.abs(plane_points(np, m, xs, ys + margin, eye)[0] - u)
        dv = np.abs(plane_points(np, m, xs + margin, ys, eye)[1] - v) + \
            np.abs(plane_points(np, m, xs, ys + margin, eye)[1] - v)
        picture[(u >= 0) & (u < w) & (v >= 0) & (v < h)] = colour
        near_edge = ((np.abs(u) < du) | (np.abs(u - w) < du)) & (v > -dv) & (v < h + dv)
        near_edge |= ((np.abs(v) < dv) | (np.abs(v - h) < dv)) & (u > -du) & (u < w + du)
        certain &= ~near_edge
    return picture, certain


def drawn(np, Image, ImageDraw):
    image = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    for colour, m, w, h in shapes(np):
        draw.polygon([project(np, m, u, v) for u, v in ((0, 0), (w, 0), (w, h), (0, h))], fill=colour)
    return np.asarray(image).astype(np.int64)


def check_drawn(np, play):
    """DrawnTurnedCards.ql (480 x 480): 3D nodes drawn into bitmaps. Drawn
    into a bitmap of the stage's size (its projection centre the stage's),
    the filtered cards are pixel for pixel what the stage shows; drawn into
    a 120 x 120 bitmap they are projected about its centre (60, 60), with
    the stage's focal length (55 degrees over the stage's width): the plain
    cards' bitmap is the eye's picture from there away from the outlines,
    and not the one from the stage's centre. A card drawn alone lies flat
    at the bitmap's origin. Holders kept off the stage draw the same. A
    blurred panel of turned cards drawn where it stands into the bitmap of
    the stage's size is what the stage shows. The same plain cards, glowing,
    in a holder the stage draws through its cached surface, are projected
    about the centre of their own bitmap too, away from the glow (4 pixels
    about the outlines); so are they in a cached holder with a glow of its
    own, and in one with a scroll rectangle, which moves and clips them."""
    done, shown = play("DrawnTurnedCards", 2, (480, 480))
    if done is None:
        return 1
    failures = 0
    stage = shown[0:120, 0:120]
    for what, x in (("bitmap of the stage's size", 120), ("bitmap of its own size", 240)):
        off = int(np.any(shown[0:120, x:x + 120] != stage, axis=2).sum())
        print("filtered cards against their %s: %d pixels differ" % (what, off))
        if (off != 0) if x == 120 else (off < 500):
            failures += 1
    focal = 240 / math.tan(math.radians(55) / 2)
    cards = [(RED, placed(np, 10, 20, turn_y=30), 50, 40), (MAGENTA, placed(np, 70, 60, turn_x=40), 40, 40)]
    drawn_picture, certain = reference(np, cards, (120, 120), (60, 60, -focal))
    # The holder stands at (0, 120): the stage's centre is (240, 120) from it.
    stage_picture, _ = reference(np, cards, (120, 120), (240, 120, -focal))
    bitmap = shown[120:240, 120:240]
    wrong = int((certain & np.any(bitmap != drawn_picture, axis=2)).sum())
    apart = int((certain & np.any(stage_picture != drawn_picture, axis=2)).sum())
    print("plain cards' bitmap: %d of %d certain pixels differ from the projection about its centre (%d "
          "would from the stage's)" % (wrong, int(certain.sum()), apart))
    if wrong or apart < 100:
        failures += 1
    clear, kept = reference(np, cards, (120, 120), (60, 60, -focal), 4.0)
    glowing = shown[240:360, 240:360]
    wrong = int((kept & np.any(glowing != clear, axis=2)).sum())
    # The holder stands at (360, 240): the stage's centre is (-120, 0) from it.
    apart = int((kept & np.any(reference(np, cards, (120, 120), (-120, 0, -focal))[0] != clear, axis=2)).sum())
    print("glowing cards of a cached holder, drawn: %d of %d pixels away from the glow differ from the "
          "projection about the bitmap's centre (%d would from the stage's)" % (wrong, int(kept.sum()), apart))
    if wrong or apart < 100:
        failures += 1
    # Row four: the holder with a glow stands at (240, 360), the stage's
    # centre (0, -120) from it; the glow lies outside the bitmap.
    bitmap = shown[360:480, 360:480]
    wrong = int((certain & np.any(bitmap != drawn_picture, axis=2)).sum())
    apart = int((certain & np.any(reference(np, cards, (120, 120), (0, -120, -focal))[0] != drawn_picture,
                                  axis=2)).sum())
    print("cards of a cached holder with a glow, drawn: %d of %d certain pixels differ from the projection "
          "about the bitmap's centre (%d would from the stage's)" % (wrong, int(certain.sum()), apart))
    if wrong or apart < 100:
        failures += 1
    # The scrolled holder stands at (0, 360), the stage's centre (240, -120)
    # from it: its scroll rectangle (6, 4, 100, 104) moves the cards by
    # (-6, -4) and shows nothing outside 100 x 104, where the bitmap keeps
    # its grey.
    moved = [(RED, placed(np, 4, 16, turn_y=30), 50, 40), (MAGENTA, placed(np, 64, 56, turn_x=40), 40, 40)]
    scrolled_picture, scrolled_certain = reference(np, moved, (120, 120), (60, 60, -focal))
    ys, xs = np.mgrid[0:120, 0:120] + 0.5
    inside, outside = (xs < 98.5) & (ys < 102.5), (xs > 101.5) | (ys > 105.5)
    scrolled_picture[~inside] = 0x80
    scrolled_certain = (scrolled_certain & inside) | outside
    bitmap = shown[360:480, 120:240]
    wrong = int((scrolled_certain & np.any(bitmap != scrolled_picture, axis=2)).sum())
    stage_scrolled = reference(np, moved, (120, 120), (240, -120, -focal))[0]
    stage_scrolled[~inside] = 0x80
    apart = int((scrolled_certain & np.any(stage_scrolled != scrolled_picture, axis=2)).sum())
    print("cards of a cached holder with a scroll rectangle, drawn: %d of %d certain pixels differ from the "
          "projection about the bitmap's centre (%d would from the stage's)" %
          (wrong, int(scrolled_certain.sum()), apart))
    if wrong or apart < 100:
        failures += 1
    # Drawn every frame, the holders still show on the stage what the stage
    # projects: the cards about the stage's centre, where no bitmap covers
    # them (the glowing holder from y 360 to x 360, the scrolled one inside
    # its scroll rectangle).
    for what, items, x, y, w, h in (("glowing", cards, 240, 360, 120, 120), ("scrolled", moved, 0, 360, 100, 104)):
        picture, sure = reference(np, items, (120, 120), (240 - x, 240 - y, -focal))
        area = (slice(360 - y, h), slice(0, w))
        on_stage = shown[360:y + h, x:x + w]
        wrong = int((sure[area] & np.any(on_stage != picture[area], axis=2)).sum())
        print("%s holder on the stage after its draws: %d of %d certain pixels differ from the stage's "
              "projection" % (what, wrong, int(sure[area].sum())))
        if wrong:
            failures += 1
    alone = shown[120:240, 240:360]
    flat = np.full((120, 120, 3), 0x80, np.int64)
    flat[0:40, 0:40] = MAGENTA
    off = int(np.any(alone != flat, axis=2).sum())
    print("card drawn alone: %d pixels off the flat card at the origin" % off)
    if off:
        failures += 1
    off = int(np.any(shown[240:360, 120:240] != shown[240:360, 0:120], axis=2).sum())
    print("blurred panel against its bitmap of the stage's size: %d pixels differ" % off)
    if off:
        failures += 1
    for what, y, x in (("filtered", 0, 240), ("plain", 120, 120)):
        off = int(np.any(shown[y:y + 120, 360:480] != shown[y:y + 120, x:x + 120], axis=2).sum())
        print("%s cards off the stage against those on it, drawn: %d pixels differ" % (what, off))
        if off:
            failures += 1
    return failures


def check_drawn_scaled(np, play):
    """DrawnScaledCards.ql (600 x 480): the turned cards of a cached holder
    with a glow, drawn into 240 x 240 bitmaps scaled twice and turned 30
    degrees (moved 60 pixels right), are the eye's picture from the
    bitmap's centre (the stage's focal length) of the cards under that
    matrix, away from the outlines (and 4 pixels from the glowing holder's),
    as are the plain cards of a holder off the stage drawn alike; the
    holder's surface laid out for the stage would hold them at its scale.
    The stage keeps showing the holder as it projects it."""
    done, shown = play("DrawnScaledCards", 2, (600, 480))
    if done is None:
        return 1
    failures = 0
    focal = 300 / math.tan(math.radians(55) / 2)
    eye = (120, 120, -focal)
    turn = math.radians(30)
    scaled = np.diag([2.0, 2.0, 1.0, 1.0])
    turned = np.array([[math.cos(turn), -math.sin(turn), 0, 60], [math.sin(turn), math.cos(turn), 0, 0],
                       [0, 0, 1, 0], [0, 0, 0, 1]], float)
    ys, xs = np.mgrid[0:240, 0:240] + 0.5
    for what, m, y in (("scaled twice", scaled, 0), ("turned", turned, 240)):
        items = [((0, 0, 0), m, 120, 120), (RED, m @ placed(np, 10, 20, turn_y=30), 50, 40),
                 (MAGENTA, m @ placed(np, 70, 60, turn_x=40), 40, 40)]
        u, v = plane_points(np, m, xs, ys, eye)
        square = (u >= 0) & (u < 120) & (v >= 0) & (v < 120)
        for holder, x, margin in (("glowing cached", 120, 4.0), ("plain", 360, 1.5)):
            picture, certain = reference(np, items, (240, 240), eye, margin)
            picture[~square] = 0x80
            wrong = int((certain & np.any(shown[y:y + 240, x:x + 240] != picture, axis=2)).sum())
            print("cards of a %s holder drawn %s: %d of %d certain pixels differ from the projection about the "
                  "bitmap's centre" % (holder, what, wrong, int(certain.sum())))
            if wrong:
                failures += 1
    # A blurred panel of turned cards (a 3D container) drawn scaled twice is
    # blurred flat in the bitmap: the box passes over the plain panel drawn
    # alike.
    done, panels = play("PanelDrawnScaled", 2, (480, 360))
    if done is None:
        return failures + 1
    blurred, plain = panels[0:240, 0:240], panels[0:240, 240:480]
    passes = np.stack([box_blur(np, plain[:, :, c], 8, 8, 1) for c in range(3)], -1)
    off = int(np.any(passes != blurred, axis=2).sum())
    print("blurred panel drawn scaled twice: %d pixels differ from the box passes over the plain one" % off)
    if off or np.array_equal(plain, blurred):
        failures += 1
    cards = [(RED, placed(np, 10, 20, turn_y=30), 50, 40), (MAGENTA, placed(np, 70, 60, turn_x=40), 40, 40)]
    picture, sure = reference(np, cards, (120, 120), (300, 240, -focal))
    wrong = int((sure & np.any(shown[0:120, 0:120] != picture, axis=2)).sum())
    print("glowing holder on the stage after its draws: %d of %d certain pixels differ from the stage's "
          "projection" % (wrong, int(sure.sum())))
    if wrong:
        failures += 1
    return failures


def main():
    ready = prepared(sys.argv, "projected_frames_check.py")
    if isinstance(ready, int):
        return ready
    qlplay, fixtures, work, np, PIL = ready
    Image, ImageDraw = PIL.Image, PIL.ImageDraw
    def play(name, frames, size=(WIDTH, HEIGHT)):
        folder = os.path.join(work, name)
        done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized", "--frames", str(frames), "--size", "%dx%d" % size, "--png",
                               folder, os.path.join(fixtures, "projected_frames", name + ".ql")],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print("qlplay %s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
            return None, None
        image = Image.open(os.path.join(folder, "frame-%04d.png" % frames)).convert("RGB")
        return done, np.asarray(image).astype(np.int64)

    turned = play("TurnedCard", 1)[1]
    if turned is None or not np.any(turned[:, :, 0] == 255):
        return 1
    for name, frames in (("TurningCard", 5), ("CachedTurnedCard", 1), ("CachedTurningCard", 5)):
        other = play(name, frames)[1]
        if other is None:
            return 1
        # A cached surface keeps premultiplied pixels: the card's smoothed,
        # translucent edge pixels round once more on their way through it.
        slack = 1 if name.startswith("Cached") else 0
        left = int((np.abs(other - turned).max(axis=2) > slack).sum())
        if left:
            print("%s's last frame differs from the turned card in %d pixels (by more than %d)" % (name, left, slack))
            return 1
    for plain_name, blurred_name in (("PanelPlain", "PanelBlurred"), ("PanelOwnPlain", "PanelOwnBlurred")):
        plain, blurred = play(plain_name, 1)[1], play(blurred_name, 1)[1]
        if plain is None or blurred is None:
            return 1
        passes = np.stack([box_blur(np, plain[:, :, c], 8, 8, 1) for c in range(3)], -1)
        off = int(np.any(passes != blurred, axis=2).sum())
        if off or np.array_equal(plain, blurred):
            print("%s differs from the box passes over %s in %d pixels" % (blurred_name, plain_name, off))
            return 1
        if plain_name == "PanelOwnPlain" and not np.all(plain[85:105, 55:105] == BLUE):
            print("the flat blue rectangle is not where it was drawn")
            return 1
    if check_drawn(np, play) or check_drawn_scaled(np, play):
        return 1
    done, shown = play("TurnedShapes", 1)
    if done is None:
        return 1
    if done.stdout.split() != ["30", "20", "40", "0", "100", "130"]:
        print("traced %r" % done.stdout)
        return 1
    expected, certain = reference(np)
    wrong = np.argwhere(certain & np.any(shown != expected, axis=2))
    if len(wrong):
        print("%d pixels away from the outlines differ from the projection; first at (x, y):" % len(wrong))
        for y, x in wrong[:10]:
            print("  (%d, %d) shown %s, expected %s" % (x, y, list(shown[y, x]), list(expected[y, x])))
        return 1
    # Not trivially the flat drawing: the card's side turned towards the eye
    # is taller, and every shape shows.
    card = shapes(np)[0][1]
    back = project(np, card, 0, 60)[1] - project(np, card, 0, 0)[1]
    front = project(np, card, 80, 60)[1] - project(np, card, 80, 0)[1]
    if not front > back * 1.2:
        print("the reference shows no perspective")
        return 1
    for colour, _, _, _ in shapes(np):
        if not np.any(np.all(shown == colour, axis=2)):
            print("no pixel of %s shown" % (colour,))
            return 1
    differ = float(np.any(np.abs(shown - drawn(np, Image, ImageDraw)) > 64, axis=2).mean())
    print("frame equals the projection away from the outlines; %.2f %% of pixels differ from the drawn "
          "quadrilaterals" % (100 * differ))
    if differ > 0.03:
        print("FAILED: more than 3 % differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
