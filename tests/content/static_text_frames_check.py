#!/usr/bin/env python3
"""Checks static text in the frames qlplay writes with --png.

static_text_frames_check.py QLPLAY FIXTURES WORK writes a timeline of
qvfbuild tags into WORK: DejaVu Sans as a font of the third tag (glyph
shapes on the 20480-unit grid) and FreeFont Sans, a CFF font, as one of the
second tag (its cubics turned into quadratics by qvfbuild), and a static
text of black glyphs on the white stage, each glyph a record of its own at
a known position, at 12 pixels (a height of 240 twips) and 32 pixels. It
plays FIXTURES/static_text_frames/StaticTextFrame.ql with that timeline for
one frame, twice:

- normal anti-aliasing: the glyphs' coverage (255 - red) must match
  FreeType's unhinted grey rendering of the same fonts at the same
  positions within the tolerance of the player's four samples a pixel: no
  pixel of a glyph differs by more than MAX_DIFF, at most MAX_SHARE of its
  pixels by more than one sample, its ink box lies within a pixel of
  FreeType's and its summed coverage within SUM_SMALL at 12 pixels and
  SUM_LARGE at 32;
- advanced anti-aliasing (a text-settings tag): each glyph's ink box lies
  within one pixel of FreeType's and, at 32 pixels, its summed coverage
  within 10 % (smaller glyphs are drawn bolder by the renderer's cutoffs;
  their figure is printed).

The figures measured are printed. A file that cannot be written ends the
run with status 2.
"""
import json
import math
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

WIDTH, HEIGHT = 620, 160
# The player paints shapes with four samples a pixel: a pixel may differ
# from the exact area by a sample (64) where an edge crosses it, by up to
# three on thin curved strokes.
SAMPLE = 64
MAX_DIFF = 192
MAX_SHARE = 0.05
SUM_SMALL = 0.25
SUM_LARGE = 0.06
INK = 32
CHARS = "Hamburgefonts"
# (font id, height in twips, baseline y in twips)
LINES = [(1, 240, 500), (1, 640, 1400), (2, 240, 2000), (2, 640, 2900)]
STEP = 900  # twips between glyphs
# The heights whose advanced glyphs must keep FreeType's coverage.
LARGE = 640


def timeline(dejavu, freesans, advanced):
    tags = [
        {"type": "font", "id": 1, "form": 3, "file": dejavu, "chars": CHARS, "name": "DejaVu Sans"},
        {"type": "font", "id": 2, "form": 2, "file": freesans, "chars": CHARS, "name": "FreeSans"},
    ]
    records = []
    for font, height, y in LINES:
        for i, c in enumerate(CHARS):
            r = {"x": 200 + i * STEP, "y": y, "text": c}
            if i == 0:
                r.update({"font": font, "height": height, "color": "#000000"})
            records.append(r)
    tags.append({"type": "text", "id": 3, "records": records})
    if advanced:
        tags.append({"type": "textSettings", "id": 3, "antiAlias": "advanced", "gridFit": "none"})
    tags.append({"type": "place", "depth": 1, "id": 3})
    tags.append({"type": "showFrame"})
    return tags


def play(qlplay, fixtures, work, name, tags, document=os.path.join("static_text_frames", "StaticTextFrame.ql"),
         size=(WIDTH, HEIGHT)):
    """Plays FIXTURES/DOCUMENT for one frame of SIZE with the timeline TAGS
    (written into WORK/NAME.json); the frame's PNG, or None when qlplay
    fails or writes none."""
    path = os.path.join(work, name + ".json")
    with open(path, "w") as f:
        json.dump(tags, f)
    folder = os.path.join(work, name)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "%dx%d" % size, "--png", folder, "--timeline", path,
                           os.path.join(fixtures, document)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay %s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
        return None
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    return os.path.join(folder, files[-1]) if files else None


def reference(np, freetype, paths):
    """FreeType's unhinted grey glyphs at the records' positions: one
    coverage array of the whole stage, and one per glyph."""
    stage = np.zeros((HEIGHT, WIDTH), np.int64)
    glyphs = []
    for font, height, y in LINES:
        face = freetype.Face(paths[font])
        size = height / 20.0
        face.set_char_size(int(round(size * 64)), int(round(size * 64)), 72, 72)
        for i, c in enumerate(CHARS):
            px, py = (200 + i * STEP) / 20.0, y / 20.0
            ix, iy = math.floor(px), math.floor(py)
            delta = freetype.Vector(int(round((px - ix) * 64)), int(round(-(py - iy) * 64)))
            face.set_transform(freetype.Matrix(0x10000, 0, 0, 0x10000), delta)
            face.load_char(c, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP | freetype.FT_LOAD_RENDER)
            g = face.glyph
            b = g.bitmap
            a = np.array(b.buffer, np.int64).reshape(b.rows, b.pitch)[:, :b.width] if b.rows else np.zeros((0, 0))
            mine = np.zeros((HEIGHT, WIDTH), np.int64)
            x0, y0 = ix + g.bitmap_left, iy - g.bitmap_top
            for r in range(a.shape[0]):
                if 0 <= y0 + r < HEIGHT:
                    for k in range(a.shape[1]):
                        if 0 <= x0 + k < WIDTH:
                            mine[y0 + r, x0 + k] = a[r, k]
            glyphs.append(((font, height, c), mine))
            stage = np.minimum(255, stage + mine)
    return stage, glyphs


def ink_box(np, a):
    ys, xs = np.nonzero(a > INK)
    if len(xs) == 0:
        return None
    return int(xs.min()), int(xs.max()), int(ys.min()), int(ys.max())


def main():
    if len(sys.argv) != 4:
        print("usage: static_text_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_module("PIL")
    freetype = nimbra_peer.require_module("freetype")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    paths = {1: nimbra_peer.font_file("DejaVu Sans"), 2: nimbra_peer.font_file("FreeSans")}
    want, glyphs = reference(np, freetype, paths)
    failed = False

    def coverage(frame):
        rgb = np.asarray(Image.open(frame).convert("RGB")).astype(np.int64)
        return 255 - rgb[:, :, 0]

    normal = play(qlplay, fixtures, work, "normal", timeline(paths[1], paths[2], False))
    if normal is None:
        return 1
    got = coverage(normal)
    worst = {"pixel": 0, "share": 0.0, "box": 0, "small": 0.0, "large": 0.0}
    for (font, height, c), mine in glyphs:
        box = ink_box(np, mine)
        if not box:
            continue
        x0, x1 = max(0, box[0] - 8), min(WIDTH, box[1] + 9)
        y0, y1 = max(0, box[2] - 8), min(HEIGHT, box[3] + 9)
        cell, ref = got[y0:y1, x0:x1], mine[y0:y1, x0:x1]
        found = ink_box(np, cell)
        if not found:
            print("FAIL: no ink for %r of font %d at %d twips" % (c, font, height))
            failed = True
            continue
        diff = np.abs(cell - ref)
        off = max(abs(a - b) for a, b in zip((found[0] + x0, found[1] + x0, found[2] + y0, found[3] + y0), box))
        share = float((diff > SAMPLE).mean())
        ratio = abs(float(cell.sum()) / float(ref.sum()) - 1.0)
        bound = SUM_LARGE if height >= LARGE else SUM_SMALL
        worst["pixel"] = max(worst["pixel"], int(diff.max()))
        worst["share"] = max(worst["share"], share)
        worst["box"] = max(worst["box"], off)
        key = "large" if height >= LARGE else "small"
        worst[key] = max(worst[key], ratio)
        if int(diff.max()) > MAX_DIFF or share > MAX_SHARE or off > 1 or ratio > bound:
            print("FAIL: %r of font %d at %d twips: largest difference %d, %.1f %% of its pixels beyond %d, "
                  "ink box %d pixel(s) off, coverage %+.1f %%"
                  % (c, font, height, int(diff.max()), 100 * share, SAMPLE, off,
                     100 * (float(cell.sum()) / float(ref.sum()) - 1)))
            failed = True
    print("normal anti-aliasing: largest difference %d (bound %d), at most %.1f %% of a glyph's pixels beyond %d "
          "(bound %.0f %%), ink boxes within %d pixel(s), summed coverage within %.1f %% at %d twips and %.1f %% "
          "below" % (worst["pixel"], MAX_DIFF, 100 * worst["share"], SAMPLE, 100 * MAX_SHARE, worst["box"],
                     100 * worst["large"], LARGE, 100 * worst["small"]))

    advanced = play(qlplay, fixtures, work, "advanced", timeline(paths[1], paths[2], True))
    if advanced is None:
        return 1
    got = coverage(advanced)
    worst_box, worst_ratio, small_ratio = 0, 0.0, 0.0
    for (font, height, c), mine in glyphs:
        box = ink_box(np, mine)
        if not box:
            continue
        # The glyph's own cell: the step between glyphs around its box.
        x0, x1 = max(0, box[0] - 8), min(WIDTH, box[1] + 9)
        y0, y1 = max(0, box[2] - 8), min(HEIGHT, box[3] + 9)
        cell = np.zeros_like(got)
        cell[y0:y1, x0:x1] = got[y0:y1, x0:x1]
        mine_box = ink_box(np, cell)
        if not mine_box:
            print("FAIL: no ink for %r of font %d at %d twips" % (c, font, height))
            failed = True
            continue
        off = max(abs(a - b) for a, b in zip(mine_box, box))
        ratio = abs(float(cell.sum()) / float(mine.sum()) - 1.0)
        worst_box = max(worst_box, off)
        # Below LARGE the renderer's cutoffs make text bolder by design:
        # only the ink box binds there.
        if height >= LARGE:
            worst_ratio = max(worst_ratio, ratio)
        else:
            small_ratio = max(small_ratio, ratio)
        if off > 1 or (height >= LARGE and ratio > 0.10):
            print("FAIL: %r of font %d at %d twips: ink box %s against FreeType's %s, coverage %+.1f %%"
                  % (c, font, height, mine_box, box, 100 * (float(cell.sum()) / float(mine.sum()) - 1)))
            failed = True
    print("advanced anti-aliasing: ink boxes within %d pixel(s); summed coverage within %.1f %% at %d twips, "
          "%.1f %% at smaller heights" % (worst_box, 100 * worst_ratio, LARGE, 100 * small_ratio))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
