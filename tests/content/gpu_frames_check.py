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
every frame must be the same file. Shapes are drawn on the GPU as triangle
meshes, their strokes extruded in the program, anti-aliased by the samples of
the window format the display context chooses (two at high quality, where the
software covers each pixel finer): their frames are compared inside (every
pixel farther than 2 pixels from an edge of the cpu frame within 2 per channel,
plus the step of a gradient between neighbouring pixels, since the software
samples gradients at pixel corners) and as a whole by ImageMagick's PSNR. Static
text is played in both modes from a timeline written here (the glyph rows of
static_text_frames_check.py), with normal and advanced anti-aliasing. A
gpu run that falls back to software (no OpenGL ES 2 context) fails: Mesa is
one of the build's packages. JPEG XR images of the wide pixel formats,
encoded by JxrEncApp from pixels made here, are drawn in both modes and
checked against those pixels.
"""
import filecmp
import json
import os
import shutil
import struct
import subprocess
import sys

import numpy
from PIL import Image

# (source, timeline, frames, size, least PSNR in dB or None for equal files)
# Fixtures compared by their PSNR alone (no inside-pixel tolerance).
PSNR_ONLY = {"gpu_frames/Filters.ql"}
CASES = [
    ("gpu_frames/Background.ql", "gpu_frames/Background.json", 3, (96, 64), None),
    ("gpu_frames/RedrawRegions.ql", "gpu_frames/Background.json", 2, (96, 64), None),
    ("gpu_frames/FocusRectangle.ql", "gpu_frames/Background.json", 3, (96, 64), None),
    ("gpu_frames/Bitmaps.ql", "gpu_frames/Background.json", 2, (112, 64), None),
    # Rectangular masks on whole and half pixels, two nested, one over a
    # smaller shape: the stencil clips exactly where the software does, no
    # line left or eaten at an edge.
    ("gpu_frames/Background.ql", "gpu_frames/Masks.json", 2, (112, 96), None),
    # Solid fills under both rules, translucent over opaque, linear and
    # radial gradients, a repeated bitmap.
    ("gpu_frames/Background.ql", "gpu_frames/ShapeFills.json", 2, (320, 240), 30.0),
    # Thin and thick strokes: round, bevel and miter joins (limits 1 and 10),
    # round, square and no caps, the three no-scale modes, a curve, a closed
    # path; drawn again stretched. Nearly every pixel of a stroke lies at an
    # edge, which the window's four samples a pixel cover more coarsely than
    # the software; the sides lie on whole subpixels as the software puts
    # them (30.1 dB; 29.9 with exact sides).
    ("gpu_frames/Background.ql", "gpu_frames/ShapeStrokes.json", 2, (320, 280), 30.0),
    # A morph shape at ratios 0, one half and (nearly) 1: a solid fill that
    # turns translucent, a linear gradient whose matrix and stops morph, a
    # stroke that widens, straight edges against curves. Its three-pixel
    # stroke along the axes lies on pixel middles as the software hints it
    # (31.9 dB; 28.2 unhinted).
    ("gpu_frames/Background.ql", "gpu_frames/MorphShapes.json", 2, (180, 260), 30.0),
    # Script drawings: fills, strokes and a gradient, a fill over a stroke,
    # drawPath under both winding rules, textured triangles with culling,
    # the blend modes GL blending gives exactly.
    ("gpu_frames/Drawings.ql", "gpu_frames/Background.json", 2, (320, 240), 30.0),
    # Filtered nodes drawn through a layer and the GPU filters: blurs at
    # qualities 1 to 3 (Gaussian taps against the software's box passes), a
    # colour matrix, a sprite through a blur and a colour matrix in turn, the
    # shadow family (drop shadow, inner and knockout glows, bevel, gradient
    # glow), a convolution.
    # The two blur profiles differ by design inside the blurred ramps too:
    # the figure alone is held.
    ("gpu_frames/Filters.ql", "gpu_frames/Background.json", 2, (240, 190), 30.0),
    # Every blend kind as a group of two overlapping squares: straight over
    # a backdrop, nested in a faded layer, over a cached backdrop, cached
    # itself inside a layer and inside a cached sprite. The kinds GL blending
    # cannot give are composed over a copy of the target; "alpha" keeps what
    # its group does not cover (55 dB, no pixel more than 2 off).
    ("gpu_frames/BlendKinds.ql", "gpu_frames/Background.json", 1, (600, 848), 30.0),
    # Groups holding masks, a blur and a turn, and a group under a mask
    # (35 dB: the edges of the circles and the turned squares).
    ("gpu_frames/BlendGroups.ql", "gpu_frames/Background.json", 1, (200, 120), 30.0),
    # Cached sprites whose scroll rectangles move by whole pixels each frame,
    # over shapes, over an opaque background with a gradient and a curve,
    # and only across: their textures' pixels move and only the strips that
    # come into view are drawn again, as the software moves its surfaces'
    # (38 dB and more).
    ("gpu_frames/ScrollingCaches.ql", "gpu_frames/FiveFrames.json", 5, (190, 52), 30.0),
    # Sprites drawn through their textures: a cached sprite whose child
    # moves (drawn again only there), an opaque background with and without
    # a cache, a scroll rectangle scrolling each frame, a cached sprite masked
    # by a cached mask, one faded to half, a cached sprite inside a blurred
    # one, a blurred sprite multiplied over what lies beneath it (53.8 dB,
    # every inside pixel within the tolerance).
    ("gpu_frames/CachedSprites.ql", "gpu_frames/Background.json", 3, (240, 120), 30.0),
    # 3D nodes of one plane drawn through their textures as projected
    # polygons: turned shapes (a card, a bitmap pushed back, a panel whose
    # turned square is projected on its own), a card turning over four
    # frames, and the same inside a cached sprite (72 dB and more).
    ("projected_frames/TurnedShapes.ql", "gpu_frames/Background.json", 1, (200, 160), 30.0),
    ("projected_frames/TurningCard.ql", "gpu_frames/Background.json", 4, (200, 160), 30.0),
    ("projected_frames/CachedTurningCard.ql", "gpu_frames/Background.json", 4, (200, 160), 30.0),
    # 3D containers: a blurred panel of turned cards, and one with graphics
    # of its own, each one flat surface of the device's space with the cards
    # projected into it and the panel's own content flat under its 2D
    # placement, blurred flat (44 dB and more).
    ("projected_frames/PanelBlurred.ql", "gpu_frames/Background.json", 1, (200, 160), 30.0),
    ("projected_frames/PanelOwnBlurred.ql", "gpu_frames/Background.json", 1, (200, 160), 30.0),
    # 3D nodes of one plane with filters (a blur, a drop shadow with margins
    # on two sides): filtered in their own space, the filtered image
    # projected (46 dB).
    ("projected_frames/TurnedFiltered.ql", "gpu_frames/Background.json", 1, (200, 160), 30.0),
    # 3D nodes drawn into bitmaps (checked by their bitmaps too): a blurred
    # card and a shadowed one drawn into a bitmap of the stage's size and
    # into a small one, unfiltered cards, a card drawn alone, holders off
    # the stage, a blurred panel of turned cards, glowing cards in a cached
    # holder, cards in a glowing cached holder and in a scrolled one. The
    # glowing holder's last row lies on the stage's edge and its last column
    # beside a black bitmap: its filtered image is placed to the texel (the
    # pass positions computed to full precision), so no glow shows through
    # the edges of the opaque holder in either frame.
    ("projected_frames/DrawnTurnedCards.ql", "gpu_frames/Background.json", 2, (480, 480), 30.0),
    # The cards of a glowing cached holder drawn scaled twice and turned,
    # beside plain ones, and a blurred panel of turned cards drawn scaled
    # twice beside a plain one (checked by their bitmaps too).
    ("projected_frames/DrawnScaledCards.ql", "gpu_frames/Background.json", 2, (600, 480), 30.0),
    ("projected_frames/PanelDrawnScaled.ql", "gpu_frames/Background.json", 2, (480, 360), 30.0),
    # Scroll rectangles and opaque backgrounds of turned cached sprites (the
    # turned rectangles inside their textures), a turned scrolling sprite in
    # a cached holder, a skewed one in a filtered holder (checked at points
    # too).
    ("gpu_frames/RotatedScrolls.ql", "gpu_frames/Background.json", 3, (260, 160), 30.0),
    # Nodes drawn into bitmaps beside themselves (checked row by row too):
    # a cached sprite, masks by a sibling and by a child, filtered sprites,
    # a cached sprite with an opaque background, and one scrolling in a
    # holder.
    ("gpu_frames/DrawnNodes.ql", "gpu_frames/Background.json", 3, (240, 284), 30.0),
    # Nodes drawn into bitmaps at another scale or turn than the stage's
    # (checked row by row too): a glowing sprite and a scrolled cached one,
    # each scaled twice and turned, and a glowing one over a cached one.
    ("gpu_frames/DrawnScaled.ql", "gpu_frames/Background.json", 2, (300, 600), 30.0),
    # A displacement map over a checker: reads moved across and down, read
    # as the software reads them (the same file).
    ("gpu_frames/DisplacementMap.ql", "gpu_frames/Background.json", 2, (80, 64), None),
    # Sprites under a scale-9 grid: a stroked rounded rectangle, a gradient
    # over it and a morph shape half way in a corner, scaled up, scaled down
    # (margins kept, and shrunk in proportion where they would overlap), at
    # scale 1, and rotated (drawn without the grid).
    ("gpu_frames/Background.ql", "gpu_frames/Scale9Sprites.json", 2, (320, 240), 30.0),
    # The same kind of sprites drawn by script, their grids set by script.
    ("gpu_frames/Scale9Drawings.ql", "gpu_frames/Background.json", 2, (320, 240), 30.0),
    # Textured triangles under the same grids, their texel edges on pixel
    # edges: the GPU takes their coordinates at each pixel's top left corner
    # as the software does, 0 and 1 at the first and last texels' centres
    # (52.1 dB; 29.4 sampled at pixel centres across the whole texture).
    ("gpu_frames/Scale9Triangles.ql", "gpu_frames/Background.json", 2, (320, 240), 30.0),
    # Steady frames of solid, stroked and gradient squares, one change
    # between them (a square moved, one tinted, one added, one taken away)
    # and a frame without change after each: every frame whole.
    ("gpu_frames/SteadyChanges.ql", "gpu_frames/TenFrames.json", 10, (240, 160), 30.0),
]


def compare_inside(cpu_path, gpu_path):
    """The count of inside pixels and of those past the tolerance."""
    a = numpy.asarray(Image.open(cpu_path).convert("RGB")).astype(int)
    b = numpy.asarray(Image.open(gpu_path).convert("RGB")).astype(int)
    if a.shape != b.shape:
        return 0, 1
    h, w, _ = a.shape
    pad = numpy.pad(a, ((2, 2), (2, 2), (0, 0)), mode="edge")
    # An edge: a jump of more than 24 in a channel between neighbours.
    across = numpy.abs(pad[:, 1:] - pad[:, :-1]).max(axis=2) > 24
    down = numpy.abs(pad[1:] - pad[:-1]).max(axis=2) > 24
    jump = numpy.zeros((h + 4, w + 4), bool)
    jump[:, 1:] |= across
    jump[:, :-1] |= across
    jump[1:, :] |= down
    jump[:-1, :] |= down
    near = numpy.zeros((h, w), bool)
    for dy in range(5):
        for dx in range(5):
            near |= jump[dy:dy + h, dx:dx + w]
    step = numpy.zeros((h, w), int)
    for dy, dx in ((1, 2), (3, 2), (2, 1), (2, 3)):
        step = numpy.maximum(step, numpy.abs(pad[dy:dy + h, dx:dx + w] - a).max(axis=2))
    inside = ~near
    difference = numpy.abs(a - b).max(axis=2)
    return int(inside.sum()), int((inside & (difference > 2 + step)).sum())


def psnr(cpu_path, gpu_path):
    done = subprocess.run(["compare", "-metric", "PSNR", cpu_path, gpu_path, "null:"], capture_output=True,
                          text=True, timeout=120)
    text = done.stderr.strip().split()[0] if done.stderr.strip() else ""
    try:
        return float("inf") if text == "inf" else float(text)
    except ValueError:
        return None


def check_tinted_filter(qlplay, fixtures, work, cache):
    """The one way the renderers differ on purpose: a filtered node under a
    colour transform is tinted before its filter on the GPU and after it in
    software. Red taken away leaves a white glow white on the GPU and makes
    it cyan in software; the tinted node itself is the same in both."""
    pixels = {}
    for mode in ("cpu", "gpu"):
        folder = os.path.join(work, "TintedFilter", mode)
        done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "1", "--size", "72x72",
                               "--timeline", os.path.join(fixtures, "gpu_frames/Background.json"), "--render-mode",
                               mode, "--png", folder, os.path.join(fixtures, "gpu_frames/TintedFilter.ql")],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0 or done.stderr.strip():
            print("TintedFilter --render-mode %s: status %d\n%s%s" % (mode, done.returncode, done.stdout,
                                                                      done.stderr))
            return 1
        pixels[mode] = numpy.asarray(Image.open(os.path.join(folder, "frame-0001.png")).convert("RGB")).astype(int)
    glow_cpu, glow_gpu = pixels["cpu"][36, 22], pixels["gpu"][36, 22]
    node_cpu, node_gpu = pixels["cpu"][36, 30], pixels["gpu"][36, 30]
    print("TintedFilter: glow cpu %s gpu %s, node cpu %s gpu %s" % (list(glow_cpu), list(glow_gpu), list(node_cpu),
                                                                   list(node_gpu)))
    if not (glow_cpu[0] < 40 and glow_gpu[0] > 200 and abs(node_cpu - node_gpu).max() <= 2):
        print("TintedFilter: the gpu tints before the filter and the software after it, as wanted: not so")
        return 1
    return 0


# DrawnNodes.ql's rows: a node at x 0 and the bitmap it is drawn into at
# x 120, each row 40 high from y 4.
DRAWN_ROWS = ("cached", "sibling mask", "own mask", "drop shadow", "colour matrix and glow", "opaque background",
              "scrolled in a holder")


def check_drawn_nodes(work):
    """From the second frame each bitmap shows what its node shows: in cpu
    mode the same pixels; in gpu mode the draw paints in software (filters
    too), so its bitmap is the cpu mode's (within 1: the GPU composes the
    translucent bitmap over the stage), and the node beside it, drawn by
    the GPU, is held to the PSNR of the frames."""
    failures = 0
    for frame in ("frame-0002.png", "frame-0003.png"):
        pixels = {}
        for mode in ("cpu", "gpu"):
            path = os.path.join(work, "DrawnNodes", mode, frame)
            if not os.path.exists(path):
                print("DrawnNodes %s %s: not written" % (mode, frame))
                return failures + 1
            pixels[mode] = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
        for index, name in enumerate(DRAWN_ROWS):
            top = 4 + 40 * index
            node = {m: p[top:top + 38, 0:104] for m, p in pixels.items()}
            drawn = {m: p[top:top + 38, 120:224] for m, p in pixels.items()}
            cpu_off = int(numpy.abs(node["cpu"] - drawn["cpu"]).max())
            gpu_bitmap_off = int(numpy.abs(drawn["gpu"] - drawn["cpu"]).max())
            error = numpy.mean((node["gpu"] - drawn["gpu"]) ** 2.0)
            gpu_psnr = float("inf") if error == 0 else 10 * numpy.log10(255.0 ** 2 / error)
            print("DrawnNodes %s %s: cpu node against bitmap %d, gpu bitmap against cpu %d, gpu node against "
                  "bitmap %.1f dB" % (frame, name, cpu_off, gpu_bitmap_off, gpu_psnr))
            if cpu_off != 0 or gpu_bitmap_off > 1 or gpu_psnr < 30.0:
                print("DrawnNodes %s %s: the bitmap does not show what the node shows" % (frame, name))
                failures += 1
    return failures


# DrawnScaled.ql's rows, each 120 high: the holder the stage shows scaled or
# turned at x 0, the bitmap its twin is drawn into with that matrix at x
# 120, and at x 240 a holder never drawn above the twin (each 60 high).
DRAWN_SCALED = ("glowing, scaled", "glowing, turned", "scrolled, scaled", "scrolled, turned",
                "glowing over a cached one, scaled")


def check_drawn_scaled(work):
    """A draw lays out the surfaces it scales or turns otherwise than the
    stage for itself: in cpu mode each bitmap is, pixel for pixel, the
    holder the stage shows at that scale or turn; in gpu mode the bitmap is
    the cpu mode's and the GPU's holder is held to the frames' PSNR against
    it. The twin keeps showing on the stage what the never drawn holder
    shows (in gpu mode too: their texture quads, 60 pixels apart, land
    alike)."""
    failures = 0
    pixels = {}
    for mode in ("cpu", "gpu"):
        path = os.path.join(work, "DrawnScaled", mode, "frame-0002.png")
        if not os.path.exists(path):
            print("DrawnScaled %s: not written" % mode)
            return 1
        pixels[mode] = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
    for index, name in enumerate(DRAWN_SCALED):
        top = 120 * index
        node = {m: p[top:top + 120, 0:120] for m, p in pixels.items()}
        drawn = {m: p[top:top + 120, 120:240] for m, p in pixels.items()}
        kept = {m: p[top:top + 60, 240:300] for m, p in pixels.items()}
        twin = {m: p[top + 60:top + 120, 240:300] for m, p in pixels.items()}
        cpu_off = int((numpy.abs(node["cpu"] - drawn["cpu"]).max(axis=2) > 0).sum())
        gpu_bitmap_off = int(numpy.abs(drawn["gpu"] - drawn["cpu"]).max())
        error = numpy.mean((node["gpu"] - drawn["gpu"]) ** 2.0)
        gpu_psnr = float("inf") if error == 0 else 10 * numpy.log10(255.0 ** 2 / error)
        twin_off = {m: int(numpy.abs(twin[m] - kept[m]).max()) for m in pixels}
        print("DrawnScaled %s: cpu node against bitmap %d pixels off, gpu bitmap against cpu %d, gpu node against "
              "bitmap %.1f dB, twin against the undrawn holder cpu %d gpu %d" %
              (name, cpu_off, gpu_bitmap_off, gpu_psnr, twin_off["cpu"], twin_off["gpu"]))
        if cpu_off or gpu_bitmap_off > 1 or gpu_psnr < 30.0 or twin_off["cpu"] or twin_off["gpu"] > 1:
            print("DrawnScaled %s: the bitmap does not show what the stage shows at its scale" % name)
            failures += 1
    return failures


# DrawnTurnedCards.ql's bitmaps: (what, x, y), each 120 x 120; and its
# holder of filtered cards at the origin, whose picture the first shows.
DRAWN_3D = (("stage-sized draw", 120, 0), ("own draw of the filtered cards", 240, 0),
            ("draw of the plain cards", 120, 120), ("card drawn alone", 240, 120),
            ("draw of the filtered cards off the stage", 360, 0), ("draw of the plain cards off the stage", 360, 120),
            ("stage-sized draw of the blurred panel", 120, 240),
            ("own draw of the glowing cards of a cached holder", 240, 240),
            ("own draw of the cards of a scrolled cached holder", 120, 360),
            ("own draw of the cards of a glowing cached holder", 360, 360))


def check_drawn_turned_cards(work):
    """The draws of 3D nodes paint in software in both modes: each bitmap
    of the gpu frame is the cpu frame's (within 1), and the filtered cards
    the GPU draws on the stage are held to the frames' PSNR against the
    bitmap that shows them (the blurred panel too)."""
    failures = 0
    pixels = {}
    for mode in ("cpu", "gpu"):
        path = os.path.join(work, "DrawnTurnedCards", mode, "frame-0002.png")
        if not os.path.exists(path):
            print("DrawnTurnedCards %s: not written" % mode)
            return 1
        pixels[mode] = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
    for what, x, y in DRAWN_3D:
        off = int(numpy.abs(pixels["gpu"][y:y + 120, x:x + 120] - pixels["cpu"][y:y + 120, x:x + 120]).max())
        print("DrawnTurnedCards %s: gpu bitmap against cpu %d" % (what, off))
        if off > 1:
            failures += 1
    # DrawnScaledCards.ql's four 240 x 240 bitmaps and PanelDrawnScaled.ql's
    # two.
    for name, x, y in (("DrawnScaledCards", 120, 0), ("DrawnScaledCards", 120, 240), ("DrawnScaledCards", 360, 0),
                       ("DrawnScaledCards", 360, 240), ("PanelDrawnScaled", 0, 0), ("PanelDrawnScaled", 240, 0)):
        path = os.path.join(work, name, "%s", "frame-0002.png")
        if not all(os.path.exists(path % m) for m in ("cpu", "gpu")):
            print("%s: not written" % name)
            return failures + 1
        scaled = {m: numpy.asarray(Image.open(path % m).convert("RGB")).astype(int)[y:y + 240, x:x + 240]
                  for m in ("cpu", "gpu")}
        off = int(numpy.abs(scaled["gpu"] - scaled["cpu"]).max())
        print("%s bitmap at (%d, %d): gpu against cpu %d" % (name, x, y, off))
        if off > 1:
            failures += 1
    for what, y in (("filtered cards", 0), ("blurred panel", 240)):
        error = numpy.mean((pixels["gpu"][y:y + 120, 0:120] - pixels["gpu"][y:y + 120, 120:240]) ** 2.0)
        figure = float("inf") if error == 0 else 10 * numpy.log10(255.0 ** 2 / error)
        print("DrawnTurnedCards: gpu %s against their bitmap %.1f dB" % (what, figure))
        if figure < 30.0:
            failures += 1
    return failures


# RotatedScrolls.ql's points: (x, y, colour, what), the same in every frame
# of both modes. Corners of the turned rectangles' bounds lie outside them.
TURNED_POINTS = (
    (27, 12, (0x33, 0x66, 0x99), "outside the turned scroll rectangle, inside its bounds"),
    (142, 35, (0x33, 0x66, 0x99), "outside the turned backed scroll rectangle, inside its bounds"),
    (148, 15, (0x40, 0xA0, 0x60), "the turned background inside the scroll rectangle"),
    (201, 10, (0x33, 0x66, 0x99), "outside the turned opaque background, inside its bounds"),
)


def check_turned_points(work):
    """A turned cached sprite's texture holds the bounds of its turned
    rectangle: its scroll rectangle clips to the turned rectangle and its
    opaque background fills only that."""
    failures = 0
    for mode in ("cpu", "gpu"):
        for frame in ("frame-0001.png", "frame-0002.png", "frame-0003.png"):
            path = os.path.join(work, "RotatedScrolls", mode, frame)
            if not os.path.exists(path):
                print("RotatedScrolls %s %s: not written" % (mode, frame))
                return failures + 1
            pixels = numpy.asarray(Image.open(path).convert("RGB")).astype(int)
            for x, y, colour, what in TURNED_POINTS:
                shown = pixels[y, x]
                if numpy.abs(shown - numpy.array(colour)).max() > 2:
                    print("RotatedScrolls %s %s (%d, %d) %s: %s, wanted %s" % (mode, frame, x, y, what,
                                                                              list(shown), list(colour)))
                    failures += 1
    return failures


# Static text (the glyph rows of static_text_frames_check.py: two fonts at 12
# and 32 pixels), least PSNR by anti-aliasing. Normal anti-aliasing fills
# each glyph's mesh, built from the outline's points as the software rounds
# them on the device (whole subpixels), with the window's four samples a
# pixel where the software covers two by two subpixels: edges along the
# axes are the same, slanted ones differ by a sample where the software's
# row crossings and the samples part (31.3 dB; 29.3 with the mesh not moved
# towards the software's row tops, 27.3 unrounded). Advanced anti-aliasing
# draws the glyph renderer's images from the GPU's glyph pages, one texel to
# a pixel as the software paints them: held at 40 dB (61.9).
STATIC_TEXT = [("normal", False, 30.0), ("advanced", True, 40.0)]


def check_static_text(qlplay, fixtures, work, cache):
    import static_text_frames_check as text
    import nimbra_peer  # on the path the frame check module set up
    fonts = (nimbra_peer.font_file("DejaVu Sans"), nimbra_peer.font_file("FreeSans"))
    failures = 0
    for name, advanced, least in STATIC_TEXT:
        timeline = os.path.join(work, "StaticText_%s.json" % name)
        with open(timeline, "w") as f:
            json.dump(text.timeline(fonts[0], fonts[1], advanced), f)
        frames = {}
        for mode in ("cpu", "gpu"):
            folder = os.path.join(work, "StaticText_" + name, mode)
            done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "1", "--size",
                                   "%dx%d" % (text.WIDTH, text.HEIGHT), "--timeline", timeline, "--render-mode",
                                   mode, "--png", folder,
                                   os.path.join(fixtures, "static_text_frames", "StaticTextFrame.ql")],
                                  capture_output=True, text=True, timeout=600)
            if done.returncode != 0 or done.stderr.strip():
                print("StaticText %s --render-mode %s: status %d\n%s%s" % (name, mode, done.returncode,
                                                                           done.stdout, done.stderr))
                return failures + 1
            frames[mode] = os.path.join(folder, "frame-0001.png")
        inside, off = compare_inside(frames["cpu"], frames["gpu"])
        figure = psnr(frames["cpu"], frames["gpu"])
        print("StaticText %s: PSNR %s dB, %d of %d inside pixels past the tolerance" % (name, figure, off, inside))
        if figure is None or figure < least or off or inside < text.WIDTH * text.HEIGHT // 2:
            print("StaticText %s: the gpu frame is not the cpu frame (wanted %.1f dB and no inside pixel off)" %
                  (name, least))
            failures += 1
    return failures


def tiff(width, height, bits, photometric, strip, sample_format=1, extra=0):
    """An uncompressed little-endian TIFF of one strip: len(bits) samples a
    pixel of the given bit counts, photometric 1 grey or 2 RGB, extra 2 for
    a straight alpha sample."""
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, bits), (259, 3, [1]), (262, 3, [photometric]),
               (273, 4, [0]), (277, 3, [len(bits)]), (278, 4, [height]), (279, 4, [len(strip)]), (284, 3, [1])]
    if extra:
        entries.append((338, 3, [extra]))
    entries.append((339, 3, [sample_format] * len(bits)))
    blobs_at = 8 + 2 + 12 * len(entries) + 4
    packed = [b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values) for _, kind, values in entries]
    strip_at = blobs_at + sum(len(v) for v in packed if len(v) > 4)
    table, blobs = struct.pack("<H", len(entries)), b""
    for (tag, kind, values), value in zip(entries, packed):
        if tag == 273:
            value = struct.pack("<I", strip_at)
        if len(value) > 4:
            table += struct.pack("<HHII", tag, kind, len(values), blobs_at + len(blobs))
            blobs += value
        else:
            table += struct.pack("<HHI", tag, kind, len(values)) + value.ljust(4, b"\0")
    return b"II*\0" + struct.pack("<I", 8) + table + struct.pack("<I", 0) + blobs + strip


def srgb8(v):
    if v <= 0:
        return 0
    s = 12.92 * v if v <= 0.003130805 else 1.055 * v ** (1 / 2.4) - 0.055
    return max(0, min(255, int(round(s * 255))))


# JxrTextures.ql's images, 16 x 8 each: (what, JxrEncApp's -c format, input
# extension, input bytes, the r, g, b the pixel (x, y) shows, or None where
# it is translucent and only held to the cpu frame).
JXR_W, JXR_H = 16, 8


def jxr_images():
    w, h = JXR_W, JXR_H
    pixels = [(x, y) for y in range(h) for x in range(w)]
    grey = b"".join(struct.pack("<H", x * 4000 + y * 300) for x, y in pixels)
    rgb16 = b"".join(struct.pack("<HHH", x * 4000, y * 8000, 30000) for x, y in pixels)
    rgba16 = b"".join(struct.pack("<HHHH", x * 4000, y * 8000, 30000, 65535 - x * 3000) for x, y in pixels)
    # Halves of 0 to 1 in steps they hold exactly: x / 16, y / 8, 1 / 2.
    halves = b"".join(struct.pack("<eee", x / 16, y / 8, 0.5) for x, y in pixels)
    bilevel = bytes(sum(((x + y) & 1) << (7 - x % 8) for x in range(byte * 8, byte * 8 + 8))
                    for y in range(h) for byte in range(w // 8))
    radiance = ("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (h, w)).encode() + \
        b"".join(bytes([x * 8, y * 16, 128, 128]) for x, y in pixels)
    return [
        ("16-bit grey", 3, "tif", tiff(w, h, [16], 1, grey),
         lambda x, y: ((x * 4000 + y * 300) >> 8,) * 3),
        ("48-bit RGB", 10, "tif", tiff(w, h, [16] * 3, 2, rgb16),
         lambda x, y: ((x * 4000) >> 8, (y * 8000) >> 8, 30000 >> 8)),
        ("10-10-10 RGB", 31, "tif", tiff(w, h, [16] * 3, 2, rgb16),
         lambda x, y: ((x * 4000) >> 8, (y * 8000) >> 8, 30000 >> 8)),
        ("RGBE", 16, "hdr", radiance, lambda x, y: (srgb8(x * 8 / 256), srgb8(y * 16 / 256), srgb8(0.5))),
        ("bilevel", 1, "tif", tiff(w, h, [1], 1, bilevel), lambda x, y: ((255 if (x + y) & 1 else 0),) * 3),
        ("half-float RGB", 12, "tif", tiff(w, h, [16] * 3, 2, halves, 3),
         lambda x, y: (srgb8(x / 16), srgb8(y / 8), srgb8(0.5))),
        ("64-bit RGBA", 23, "tif", tiff(w, h, [16] * 4, 2, rgba16, 1, 2), None),
    ]


def check_jxr_textures(qlplay, fixtures, work, cache):
    """JPEG XR images of the wide formats, encoded by JxrEncApp from pixels
    made here, drawn on the stage in both modes (in gpu mode as textures of
    their decoded pixels): the gpu frame is the cpu frame (a translucent one
    within 1), and each opaque image shows the pixels it was made from."""
    folder = os.path.join(work, "JxrTextures")
    os.makedirs(folder, exist_ok=True)
    data = []
    images = jxr_images()
    for index, (what, pixel_format, extension, source, _) in enumerate(images):
        given, made = os.path.join(folder, "p%d.%s" % (index, extension)), os.path.join(folder, "p%d.jxr" % index)
        with open(given, "wb") as f:
            f.write(source)
        done = subprocess.run(["JxrEncApp", "-i", given, "-o", made, "-c", str(pixel_format)], capture_output=True,
                              text=True, timeout=120)
        if done.returncode != 0 or not os.path.getsize(made):
            print("JxrTextures %s: JxrEncApp made no image\n%s%s" % (what, done.stdout, done.stderr))
            return 1
        data += ["--data", "Jxr%d=%s" % (index, made)]
    frames = {}
    for mode in ("cpu", "gpu"):
        out = os.path.join(folder, mode)
        done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "3", "--size", "148x16",
                               "--timeline", os.path.join(fixtures, "gpu_frames/Background.json"), "--render-mode",
                               mode, "--png", out] + data + [os.path.join(fixtures, "gpu_frames/JxrTextures.ql")],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0 or done.stderr.strip() or done.stdout.strip():
            print("JxrTextures --render-mode %s: status %d\n%s%s" % (mode, done.returncode, done.stdout,
                                                                     done.stderr))
            return 1
        frames[mode] = numpy.asarray(Image.open(os.path.join(out, "frame-0003.png")).convert("RGB")).astype(int)
    failures = 0
    for index, (what, _, _, _, want) in enumerate(images):
        x0 = 4 + 20 * index
        shown = {m: f[4:4 + JXR_H, x0:x0 + JXR_W] for m, f in frames.items()}
        gpu_off = int(numpy.abs(shown["gpu"] - shown["cpu"]).max())
        wrong = 0
        if want:
            expected = numpy.array([[want(x, y) for x in range(JXR_W)] for y in range(JXR_H)])
            wrong = int((numpy.abs(shown["gpu"] - expected).max(axis=2) > 0).sum())
        print("JxrTextures %s: gpu against cpu %d, %d pixels not as made" % (what, gpu_off, wrong))
        # A translucent image is composed over the stage by GL blending on
        # the GPU: within 1.
        if gpu_off > (0 if want else 1) or wrong:
            failures += 1
    return failures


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
    for source, timeline, frames, (width, height), least in CASES:
        # Named by the timeline that holds the shapes, else by the script.
        named = timeline if source.endswith("/Background.ql") else source
        name = os.path.splitext(os.path.basename(named))[0]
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
            cpu_frame, gpu_frame = os.path.join(folders["cpu"], frame), os.path.join(folders["gpu"], frame)
            if least is None:
                if not filecmp.cmp(cpu_frame, gpu_frame, shallow=False):
                    print("%s %s: the gpu frame differs from the cpu frame" % (name, frame))
                    failures += 1
                continue
            inside, off = compare_inside(cpu_frame, gpu_frame)
            figure = psnr(cpu_frame, gpu_frame)
            print("%s %s: PSNR %s dB, %d of %d inside pixels past the tolerance" % (name, frame, figure, off,
                                                                                   inside))
            if source in PSNR_ONLY:
                off = 0
                inside = width * height
            if figure is None or figure < least or off or inside < width * height // 2:
                print("%s %s: the gpu frame is not the cpu frame (wanted %.1f dB and no inside pixel off)" %
                      (name, frame, least))
                failures += 1
    failures += check_drawn_nodes(work)
    failures += check_drawn_turned_cards(work)
    failures += check_drawn_scaled(work)
    failures += check_turned_points(work)
    failures += check_tinted_filter(qlplay, fixtures, work, cache)
    failures += check_static_text(qlplay, fixtures, work, cache)
    failures += check_jxr_textures(qlplay, fixtures, work, cache)
    if failures:
        print("%d failed" % failures)
        return 1
    print("%d frames of %d fixtures: gpu shows what cpu shows" % (compared, len(CASES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
