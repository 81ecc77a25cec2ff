#!/usr/bin/env python3
"""Checks text lines made by TextBlock against outside references.

text_block_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/text_block_frames/TextBlockFrame.ql for one frame with --png and
checks:

- the line of black 24-pixel DejaVu Sans text (a device font, drawn by the
  line's text device) and the same line in FreeSans embedded in the content
  (a CFF font in the engine's font tag, drawn from the glyph renderer's
  images) against hb-view's rendering of the same text, font file and size
  (black on white, no margin, the baseline at the font's ascent), as the
  normalised root-mean-square difference of the two images in grey blurred
  by a pixel: below LIMIT at the best of the placements a pixel apart around
  the line's top left, and their mean ink within MEAN_LIMIT;
- the paragraph broken into 150-pixel lines below the first: ink on each of
  its three lines, none above or below them;
- the FreeSans line turned a quarter clockwise against hb-view's image
  turned the same way, below LIMIT; the same line turned by its block's
  lineRotation "rotate90" likewise, as wide and high as the line the
  display turns, its first atom's box turned (the line's ascent to the
  right of its origin, the atom below it) and found at a stage point inside
  (on the GPU too, below LIMIT against the turned reference); a word turned
  by its element's textRotation (an embedded run after "Go") against
  hb-view's word turned the same way, below LIMIT at its best place right
  of "Go", and one atom of the line; a Japanese line (Noto Sans CJK JP)
  turned by its block's "rotate90" against hb-view's top-to-bottom layout
  of it (upright characters, their vertical forms), below LIMIT and nearer
  it than the same text turned sideways by VERTICAL_MARGIN (on the GPU
  too, below LIMIT);
- the same line in DejaVu Sans embedded in the content (a TrueType font in
  the engine's font tag, hinted and stem-darkened by the font engine's
  glyph scaler) against hb-view's undarkened rendering: below LIMIT, and
  heavier by the darkening, its mean ink TRUETYPE_INK above the reference's
  (hinting alone makes it 0.009 heavier);
- the embedded DejaVu Sans line at 11 pixels, darkened more, against
  hb-view's rendering grown by the scaler's darkening (SMALL_SIDE each
  side): below LIMIT, nearer it than hb-view's plain rendering by
  DARKEN_MARGIN and its mean ink within MEAN_LIMIT of the grown one's; the
  same text in the device's DejaVu Sans (drawn undarkened) the other way
  round;
- "HHH" in either font with its baseline half a pixel below a row: the
  glyphs stand on a whole pixel row (the lowest inked row as dark as the
  stems above it), as glyph images put them; an outline drawn where the
  baseline falls would leave that row half covered;
- the line in the italic of a device family with none (Noto Sans CJK JP)
  against hb-view's rendering slanted by a fifth (its synthetic slant):
  below LIMIT, and nearer it than hb-view's upright rendering by at least
  SLANT_MARGIN; the same text turned a quarter clockwise (drawn from the
  face's outlines) against hb-view's slanted image turned, below LIMIT and
  nearer it than the upright image turned by SLANT_MARGIN;
- the same frame played with --render-mode gpu (Mesa; a run that falls
  back to software fails): the device-font text (the italic line too),
  drawn through the lines'
  surfaces as bitmaps one pixel to a pixel, within 2 a channel of the
  software's; the turned italic line, drawn from glyph images there, leaning
  as in software; the embedded-font line, drawn from the same glyph images
  through the GPU's glyph pages after the gamma class of black text (which
  lowers mid-tones), with GPU_INK of the software's ink and at least
  GPU_PSNR dB against it;
- the textWidth of each traced one-line text (20 pixels) equals the sum of
  hb-shape's advances for the same text and font within 1/2048 pixel;
- the width and atom count of texts in Noto Sans with a typographic case
  (upper and lower case, small capitals, capitals with small capitals,
  caps) or a digit case and width each equal hb-shape's advances and glyph
  count for the text as changed, with the features that case stands for
  (within half a 1/2048-pixel step a glyph);
- findNextWordBoundary and findPreviousWordBoundary at every index of the
  sample text equal the following and preceding boundaries of ICU's word
  BreakIterator (PyICU);
- the frame played as content of version 10, in software and on the GPU:
  the embedded FreeSans line, drawn through the glyph renderer with advanced
  anti-aliasing, below LIMIT against hb-view and at least CONTEXT_APART from
  the engine's images of the current version; the device-font text (in
  software) unchanged;
- every dump is well-formed for xmllint;
- a device-font line between a red band drawn before it and a blue band
  drawn after it over its right part (its glyphs drawn straight into the
  stage's pixels): its ink over the red, the blue untouched; the same inside
  a sprite blended as a layer (its glyphs drawn through the line's own
  surface) within BAND_OFF a channel of it; the line drawn off the stage
  into a bitmap (its glyphs drawn straight into the bitmap's pixels) against
  hb-view's rendering, below LIMIT.

The figures measured are printed. A file that cannot be written ends the
run with status 2.
"""
import json
import os
import shutil
import subprocess
import sys
import urllib.parse
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)
import hb_text_compare  # noqa: E402

WIDTH, HEIGHT = 460, 520
TEXT = "Hamburgefonstiv"
SIZE = 24
LINE_X, LINE_Y = 10, 10
# Where the embedded FreeSans line and the two "HHH" blocks stand: (left,
# top, right, bottom) boxes that hold their ink and nothing else.
EMBEDDED_Y = 150
TRUETYPE_Y = 200
TRUETYPE_INK = (0.012, 0.03)
# The lines at 11 pixels: their top, the device line's left, and how much
# nearer the reference each is drawn as must be than the other.
SMALL_SIZE, SMALL_Y, SMALL_DEVICE_X = 11, 472, 115
DARKEN_MARGIN = 0.008


def darkening(ppem, stem):
    """The glyph scaler's stem darkening at ppem of a stem (both in
    thousandths of the em): the amount both sides of a stem together gain."""
    x = stem * ppem
    if x < 500:
        return 300.0 / ppem
    if x < 1000:
        return 350.0 / ppem - 0.1 * stem
    if x < 1667:
        return 250.0 / ppem
    if x < 2333:
        return 875.0 / ppem - 0.375 * stem
    return 0.0


# What the darkening moves each side of a glyph at 11 pixels (DejaVu Sans's
# weight gives the default stem, 75); a glyph its program hinted keeps its
# height.
SMALL_SIDE = darkening(SMALL_SIZE, 75) / 2 * SMALL_SIZE / 1000.0
HALF_PIXEL_BOXES = [("device", (255, 4, 350, 40)), ("embedded", (255, 144, 350, 180))]
# The embedded line turned a quarter clockwise about this origin, its
# ascent (pixels) as the line above stands on it; the columns left of it.
TURNED_X, TURNED_Y, TURNED_ASCENT = 370, 50, 19
LEFT_OF_TURNED = 350
# The same line turned by its block's line rotation ("rotate90") about this
# origin.
ROTATED_X, ROTATED_Y = 430, 50
# The Japanese line turned by its block's line rotation: the x and y
# ranges (pixels) of the top left of its upright column, and how much nearer
# hb-view's vertical layout must be than its line turned sideways.
VERTICAL_TEXT = "\u7E26\u66F8\u304D\u306E\u30C6\u30B9\u30C8\u3001\u30FC\u3002"
VERTICAL_WINDOW = (404, 436, 258, 284)
VERTICAL_MARGIN = 0.03
# "Hamburg" in the embedded FreeSans's small capitals (glyphs no character
# maps to): the top left of its line.
SMALL_CAPS_X, SMALL_CAPS_Y = 10, 440
# Where the word turned as an element of its own (an embedded run) may
# start: x and y ranges (pixels) of the top left of its turned image.
RUN_WINDOW = (220, 262, 320, 380)
# The lowest inked row of a half-pixel block against its stems' rows.
BASELINE_RATIO = 0.9
# On the GPU: the rows of the device-font text and of the embedded line, the
# embedded line's ink against the software's and its least PSNR.
DEVICE_ROWS = (0, 140)
EMBEDDED_ROWS = (144, 180)
GPU_INK = (0.85, 0.98)
GPU_PSNR = 27.0
LIMIT = 0.07
# The italic lines: the upright one's top left, the turned one's origin and
# ascent (pixels), and how much nearer the slanted reference must be than
# the upright one.
ITALIC_X, ITALIC_Y = 10, 262
# Its rows, compared on the GPU with the other device-font text.
ITALIC_ROWS = (ITALIC_Y - 4, ITALIC_Y + 40)
ITALIC_TURNED_X, ITALIC_TURNED_Y, ITALIC_TURNED_ASCENT = 330, 240, 28
SLANT_MARGIN = 0.02
MEAN_LIMIT = 0.01
# How far (mean grey a pixel over the embedded line's rows) the glyph
# renderer's advanced images of version-10 content lie from the engine's.
CONTEXT_APART = 2.0
TEXTS = ["Hamburgefonstiv", "Hello world", "AVATAR Wolf To", "office affluent", "na\u00EFve caf\u00E9",
         "1,234.56 + 7 = ?"]
WIDTH_SIZE = 20
# The typographic and digit cases the content traces, in its order: the
# text as shaped (case changes made), the OpenType features asked for, and
# the element format's settings.
CASES = [("HAMBURG 1960", "case,cpsp", "uppercase"), ("hamburg 1960", "", "lowercase"),
         ("Hamburg 1960", "smcp", "smallCaps"), ("HAMBURG 1960", "c2sc[1:]", "capsAndSmallCaps"),
         ("(Hamburg)", "case,cpsp", "caps"), ("0123456789", "onum", "oldStyle digits"),
         ("0123456789", "lnum,tnum", "lining tabular digits"), ("0123456789", "pnum", "proportional digits"),
         ("Hamburg 1960", "", "default")]
# The paragraph's 16-pixel lines: the top of the first, their height (ascent
# and descent) and how many.
PARAGRAPH_TOP = 80
PARAGRAPH_STEP = 16
PARAGRAPH_LINES = 3
# The two banded device-font lines: the tops of their bands, the band's
# columns, where the blue band starts, the band's height, the least dark
# pixels over the red and how far the two lines may lie apart a channel.
BAND_TOPS = (320, 360)
BAND_X = (10, 170)
BLUE_X = 60
BAND_HEIGHT = 28
BAND_INK = 40
BAND_OFF = 2
# The top left of the bitmap holding the line drawn off the stage.
DRAWN_X, DRAWN_Y = 10, 395


def hb_shaped_width(font, upem, text, features):
    """The sum of hb-shape's advances with features in 1/2048 pixel at WIDTH_SIZE pixels, and the glyph count."""
    command = ["hb-shape", "--output-format=json", "--font-size=upem", font, text]
    if features:
        command.insert(3, "--features=" + features)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("hb-shape: %s" % done.stderr)
    glyphs = json.loads(done.stdout)
    return sum(g["ax"] for g in glyphs) * WIDTH_SIZE * 2048.0 / upem, len(glyphs)


def hb_width(font, text):
    """The sum of hb-shape's advances in 1/2048 pixel at WIDTH_SIZE pixels."""
    done = subprocess.run(["hb-shape", "--output-format=json", "--font-size=upem", font, text],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("hb-shape: %s" % done.stderr)
    glyphs = json.loads(done.stdout)
    upem = 2048  # DejaVu Sans
    return sum(g["ax"] for g in glyphs) * WIDTH_SIZE * 2048.0 / upem


def main():
    if len(sys.argv) != 4:
        print("usage: text_block_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_module("PIL")
    icu = nimbra_peer.require_module("icu")
    nimbra_peer.require_program("hb-view")
    nimbra_peer.require_program("hb-shape")
    nimbra_peer.require_program("xmllint")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    dejavu = nimbra_peer.font_file("DejaVu Sans")
    theirs_path = os.path.join(work, "hb-view.png")
    problem = hb_text_compare.hb_view(dejavu, SIZE, TEXT, theirs_path)
    if problem or not os.path.isfile(theirs_path):
        print(problem or "hb-view wrote no picture")
        return 1
    freesans = nimbra_peer.font_file("FreeSans", "FreeSans:fontformat=CFF")
    # The content's own font: FreeSans in the engine's font tag.
    timeline = os.path.join(work, "timeline.json")
    with open(timeline, "w") as f:
        json.dump([{"type": "font", "id": 1, "form": 4, "file": freesans, "name": "FreeSans"},
                   {"type": "font", "id": 2, "form": 4, "file": dejavu, "name": "DejaVu Embedded"},
                   {"type": "showFrame"}], f)
    folder = os.path.join(work, "frames")
    played = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                             "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder, "--timeline", timeline,
                             os.path.join(fixtures, "text_block_frames", "TextBlockFrame.ql")],
                            capture_output=True, text=True)
    if played.returncode != 0:
        print("qlplay: status %d\n%s%s" % (played.returncode, played.stdout, played.stderr))
        return 1
    out = played.stdout.splitlines()
    failed = False

    # The line's pixels against hb-view's.
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    if not files:
        print("FAIL: qlplay wrote no frame")
        return 1
    ours = np.asarray(Image.open(os.path.join(folder, files[-1])).convert("L")).astype(np.float64)
    theirs = np.asarray(Image.open(theirs_path).convert("L")).astype(np.float64)
    h, w = theirs.shape
    best = hb_text_compare.best_placement(np, ours, theirs, LINE_X, LINE_Y)
    if best is None:
        print("FAIL: the frame is too small for hb-view's %d x %d image" % (w, h))
        return 1
    rmse, dx, dy, cut = best
    mean_ours, mean_theirs = 1 - cut.mean() / 255.0, 1 - theirs.mean() / 255.0
    print("text line against hb-view: RMSE %.4f after a one-pixel blur (limit %.2f) placed (%+d, %+d); "
          "mean ink %.4f against %.4f (limit %.2f)" % (rmse, LIMIT, dx, dy, mean_ours, mean_theirs, MEAN_LIMIT))
    if rmse >= LIMIT or abs(mean_ours - mean_theirs) >= MEAN_LIMIT:
        print("FAIL: the text line differs from hb-view's rendering")
        failed = True

    # The line in the embedded font against hb-view's, the same way.
    embedded_path = os.path.join(work, "hb-view-embedded.png")
    problem = hb_text_compare.hb_view(freesans, SIZE, TEXT, embedded_path)
    if problem or not os.path.isfile(embedded_path):
        print(problem or "hb-view wrote no picture")
        return 1
    theirs_embedded = np.asarray(Image.open(embedded_path).convert("L")).astype(np.float64)
    best = hb_text_compare.best_placement(np, ours, theirs_embedded, LINE_X, EMBEDDED_Y)
    if best is None:
        print("FAIL: the frame is too small for hb-view's image of the embedded font")
        return 1
    rmse, dx, dy, cut = best
    mean_ours, mean_theirs = 1 - cut.mean() / 255.0, 1 - theirs_embedded.mean() / 255.0
    print("embedded CFF line against hb-view: RMSE %.4f after a one-pixel blur (limit %.2f) placed (%+d, %+d); "
          "mean ink %.4f against %.4f (limit %.2f)" % (rmse, LIMIT, dx, dy, mean_ours, mean_theirs, MEAN_LIMIT))
    if rmse >= LIMIT or abs(mean_ours - mean_theirs) >= MEAN_LIMIT:
        print("FAIL: the embedded-font line differs from hb-view's rendering")
        failed = True

    # The embedded line turned a quarter: hb-view's image turned the same way.
    turned = np.rot90(theirs_embedded, k=-1)
    best = hb_text_compare.best_placement(np, ours, turned, TURNED_X + TURNED_ASCENT - turned.shape[1], TURNED_Y)
    if best is None:
        print("FAIL: the frame is too small for the turned line")
        return 1
    rmse, dx, dy, cut = best
    print("turned embedded line against hb-view's turned: RMSE %.4f (limit %.2f) placed (%+d, %+d)"
          % (rmse, LIMIT, dx, dy))
    if rmse >= LIMIT:
        print("FAIL: the turned embedded line differs from hb-view's rendering turned")
        failed = True

    # The line turned by its block's line rotation: as the turned line, and
    # its bounds and atoms turned with it.
    best = hb_text_compare.best_placement(np, ours, turned, ROTATED_X + TURNED_ASCENT - turned.shape[1], ROTATED_Y)
    if best is None:
        print("FAIL: the frame is too small for the rotated line")
        return 1
    rotated_trace = next((l for l in out if l.startswith("rotated line: ")), "")
    print("line rotated by its block against hb-view's turned: RMSE %.4f (limit %.2f) placed (%+d, %+d); %s"
          % (best[0], LIMIT, best[1], best[2], rotated_trace))
    sizes = rotated_trace[len("rotated line: "):].split(";")[0].split(" against ")
    if best[0] >= LIMIT or len(sizes) != 2 or sizes[0] != sizes[1] or \
            "(x=-4.7998046875, y=0, w=24, h=17.30419921875)" not in rotated_trace or \
            not rotated_trace.endswith(" 0"):
        print("FAIL: the line rotated by its block is not turned as the display turns it")
        failed = True

    # The Japanese line turned by its block: its characters upright and in
    # their vertical forms, as hb-view lays the text out top to bottom;
    # further from the same text turned sideways with the line.
    cjk_file = nimbra_peer.font_file("Noto Sans CJK JP")
    cjk_index = subprocess.run(["fc-match", "-f", "%{index}", "Noto Sans CJK JP"], capture_output=True,
                               text=True).stdout.strip() or "0"
    vertical_refs = {}
    for name, options in (("top to bottom", ["--direction=ttb"]), ("sideways", [])):
        path = os.path.join(work, "hb-view-vertical-%s.png" % name.split()[0])
        problem = hb_text_compare.hb_view(cjk_file, SIZE, VERTICAL_TEXT, path, options + ["--face-index=" + cjk_index])
        if problem or not os.path.isfile(path):
            print(problem or "hb-view wrote no picture")
            return 1
        image = np.asarray(Image.open(path).convert("L")).astype(np.float64)
        vertical_refs[name] = image if options else np.rot90(image, k=-1)

    def best_in_window(picture, image):
        return min((p for p in (hb_text_compare.best_placement(np, picture, image, x, y)
                                for x in range(VERTICAL_WINDOW[0], VERTICAL_WINDOW[1], 3)
                                for y in range(VERTICAL_WINDOW[2], VERTICAL_WINDOW[3], 3)) if p is not None),
                   key=lambda p: p[0], default=None)
    placed_vertical = {name: best_in_window(ours, image) for name, image in vertical_refs.items()}
    vertical_trace = next((l for l in out if l.startswith("vertical line: ")), "")
    if None in placed_vertical.values():
        print("FAIL: the frame is too small for the vertical line")
        return 1
    upright_v, sideways_v = placed_vertical["top to bottom"][0], placed_vertical["sideways"][0]
    print("vertical Japanese line against hb-view top to bottom: RMSE %.4f (limit %.2f); against its line turned "
          "sideways %.4f (wanted %.2f further); %s" % (upright_v, LIMIT, sideways_v, VERTICAL_MARGIN, vertical_trace))
    if upright_v >= LIMIT or sideways_v - upright_v < VERTICAL_MARGIN or \
            not vertical_trace.startswith("vertical line: 10 atoms; atom 0 rotate270"):
        print("FAIL: the Japanese line turned by its block does not stand its characters upright")
        failed = True

    # The word turned as an element of its own: hb-view's "Hamburg" turned
    # a quarter clockwise, below the line's baseline right of "Go" (found
    # at the best place of a window there); one atom of the line.
    run_path = os.path.join(work, "hb-view-run.png")
    problem = hb_text_compare.hb_view(freesans, SIZE, "Hamburg", run_path)
    if problem or not os.path.isfile(run_path):
        print(problem or "hb-view wrote no picture")
        return 1
    run_ref = np.rot90(np.asarray(Image.open(run_path).convert("L")).astype(np.float64), k=-1)
    placed_run = min((p for p in (hb_text_compare.best_placement(np, ours, run_ref, x, y)
                                  for x in range(RUN_WINDOW[0], RUN_WINDOW[1], 3)
                                  for y in range(RUN_WINDOW[2], RUN_WINDOW[3], 3)) if p is not None),
                     key=lambda p: p[0], default=None)
    run_trace = next((l for l in out if l.startswith("embedded run: ")), "")
    if placed_run is None:
        print("FAIL: the frame is too small for the turned word")
        return 1
    print("word turned as an element against hb-view's turned: RMSE %.4f (limit %.2f); %s"
          % (placed_run[0], LIMIT, run_trace))
    if placed_run[0] >= LIMIT or not run_trace.startswith("embedded run: 3 atoms") or "rotate90" not in run_trace:
        print("FAIL: the word turned as an element is not drawn turned, as one atom")
        failed = True

    # The embedded TrueType line: like hb-view's, heavier by the darkening.
    best = hb_text_compare.best_placement(np, ours, theirs, LINE_X, TRUETYPE_Y)
    if best is None:
        print("FAIL: the frame is too small for hb-view's image")
        return 1
    rmse, dx, dy, cut = best
    excess = (1 - cut.mean() / 255.0) - (1 - theirs.mean() / 255.0)
    print("embedded TrueType line against hb-view: RMSE %.4f (limit %.2f) placed (%+d, %+d); mean ink %.4f above "
          "the undarkened reference (wanted %.3f to %.3f)" % (rmse, LIMIT, dx, dy, excess, TRUETYPE_INK[0],
                                                             TRUETYPE_INK[1]))
    if rmse >= LIMIT or not TRUETYPE_INK[0] <= excess <= TRUETYPE_INK[1]:
        print("FAIL: the embedded TrueType line is not the darkened reference")
        failed = True

    # The lines at 11 pixels: the embedded TrueType one darkened (hb-view's
    # rendering grown by the darkening a side), the device's one not.
    refs = {}
    for name, side in (("darkened", SMALL_SIDE), ("plain", 0)):
        refs[name] = hb_text_compare.hb_view_grown(np, Image, dejavu, SMALL_SIZE, TEXT,
                                                   os.path.join(work, "hb-view-small-%s.png" % name), 8, side, 0)
        if refs[name] is None:
            print("FAIL: hb-view drew no %s reference at %d pixels" % (name, SMALL_SIZE))
            return 1
    for line, x, wanted, other in (("embedded TrueType", LINE_X, "darkened", "plain"),
                                   ("device", SMALL_DEVICE_X, "plain", "darkened")):
        # The references have a blank pixel before and above the text.
        near, far = (hb_text_compare.best_placement(np, ours, refs[n], x - 1, SMALL_Y - 1) for n in (wanted, other))
        if near is None or far is None:
            print("FAIL: the frame is too small for the %d-pixel references" % SMALL_SIZE)
            return 1
        ink, ref_ink = 1 - near[3].mean() / 255.0, 1 - refs[wanted].mean() / 255.0
        print("%d-pixel %s line against hb-view %s: RMSE %.4f (limit %.2f), against %s %.4f (at least %.3f "
              "further); mean ink %.4f against %.4f (limit %.2f)" % (SMALL_SIZE, line, wanted, near[0], LIMIT, other,
                                                                   far[0], DARKEN_MARGIN, ink, ref_ink, MEAN_LIMIT))
        if near[0] >= LIMIT or far[0] - near[0] < DARKEN_MARGIN or abs(ink - ref_ink) >= MEAN_LIMIT:
            print("FAIL: the %d-pixel %s line is not the %s reference" % (SMALL_SIZE, line, wanted))
            failed = True

    # Half a pixel below a row, the glyphs stand on a whole row.
    for name, (left, top, right, bottom) in HALF_PIXEL_BOXES:
        ink = (255.0 - ours[top:bottom, left:right]).sum(axis=1)
        rows = [i for i, v in enumerate(ink) if v > 255.0]
        if not rows:
            print("FAIL: no %s \"HHH\" drawn" % name)
            failed = True
            continue
        lowest = rows[-1]
        stems = float(np.median(ink[rows[len(rows) // 4]:lowest]))
        ratio = ink[lowest] / stems if stems else 0.0
        print("%s \"HHH\" at a half-pixel baseline: lowest row %d holds %.2f of a stem row's ink (limit %.2f)"
              % (name, top + lowest, ratio, BASELINE_RATIO))
        if ratio < BASELINE_RATIO:
            print("FAIL: the %s glyphs straddle a pixel row" % name)
            failed = True

    # The italic of a family without one: slanted as hb-view slants it.
    cjk = nimbra_peer.font_file("Noto Sans CJK JP")
    index = subprocess.run(["fc-match", "-f", "%{index}", "Noto Sans CJK JP"], capture_output=True,
                           text=True).stdout.strip() or "0"
    references = {}
    for name, options in (("slanted", ["--font-slant=0.2"]), ("upright", [])):
        path = os.path.join(work, "hb-view-italic-%s.png" % name)
        problem = hb_text_compare.hb_view(cjk, SIZE, TEXT, path, options + ["--face-index=" + index])
        if problem or not os.path.isfile(path):
            print(problem or "hb-view wrote no picture")
            return 1
        references[name] = np.asarray(Image.open(path).convert("L")).astype(np.float64)
    placed = {name: hb_text_compare.best_placement(np, ours, image, ITALIC_X, ITALIC_Y)
              for name, image in references.items()}
    if None in placed.values():
        print("FAIL: the frame is too small for the italic line")
        return 1
    slanted, upright = placed["slanted"][0], placed["upright"][0]
    print("synthetic italic line against hb-view slanted: RMSE %.4f (limit %.2f) placed (%+d, %+d); against "
          "hb-view upright %.4f (wanted %.2f further)" % (slanted, LIMIT, placed["slanted"][1], placed["slanted"][2],
                                                         upright, SLANT_MARGIN))
    if slanted >= LIMIT or upright - slanted < SLANT_MARGIN:
        print("FAIL: the synthetic italic line does not lean as the reference does")
        failed = True
    turned_refs, turned_rmse = {}, {}
    for name, options in (("slanted", ["--font-slant=0.2"]), ("upright", [])):
        path = os.path.join(work, "hb-view-italic-turned-%s.png" % name)
        problem = hb_text_compare.hb_view(cjk, SIZE, "Hamburg", path, options + ["--face-index=" + index])
        if problem or not os.path.isfile(path):
            print(problem or "hb-view wrote no picture")
            return 1
        turned = turned_refs[name] = np.rot90(np.asarray(Image.open(path).convert("L")).astype(np.float64), k=-1)
        best = hb_text_compare.best_placement(np, ours, turned,
                                              ITALIC_TURNED_X + ITALIC_TURNED_ASCENT - turned.shape[1], ITALIC_TURNED_Y)
        if best is None:
            print("FAIL: the frame is too small for the turned italic line")
            return 1
        turned_rmse[name] = best[0]
    print("turned synthetic italic line against hb-view's slanted turned: RMSE %.4f (limit %.2f); against its upright "
          "turned %.4f (wanted %.2f further)" % (turned_rmse["slanted"], LIMIT, turned_rmse["upright"], SLANT_MARGIN))
    if turned_rmse["slanted"] >= LIMIT or turned_rmse["upright"] - turned_rmse["slanted"] < SLANT_MARGIN:
        print("FAIL: the turned synthetic italic line does not lean as the reference does")
        failed = True

    # The banded lines: drawn in the order of their siblings, straight into
    # the stage as through a layer's surface.
    rgb_frame = np.asarray(Image.open(os.path.join(folder, files[-1])).convert("RGB")).astype(np.int32)
    lefts, notes, banded_ok = [], [], True
    for top in BAND_TOPS:
        left = rgb_frame[top:top + BAND_HEIGHT, BAND_X[0]:BLUE_X]
        right = rgb_frame[top:top + BAND_HEIGHT, BLUE_X:BAND_X[1]]
        dark = int((left[:, :, 0] < 128).sum())
        red = int(((left[:, :, 0] == 255) & (left[:, :, 1] == 0) & (left[:, :, 2] == 0)).sum())
        blue_off = int(np.abs(right - np.array([0, 0, 255])).max())
        notes.append("%d dark and %d red pixels left, blue %d off" % (dark, red, blue_off))
        banded_ok = banded_ok and dark >= BAND_INK and red > left.shape[0] * left.shape[1] // 2 and blue_off == 0
        lefts.append(left)
    band_off = int(np.abs(lefts[0] - lefts[1]).max())
    print("banded device-font lines: straight %s; through a layer %s; %d a channel apart (limit %d)"
          % (notes[0], notes[1], band_off, BAND_OFF))
    if not banded_ok or band_off > BAND_OFF:
        print("FAIL: a device-font line is not drawn between the shapes before and after it")
        failed = True

    drawn_path = os.path.join(work, "hb-view-drawn.png")
    problem = hb_text_compare.hb_view(dejavu, 20, "Hamburg", drawn_path)
    if problem or not os.path.isfile(drawn_path):
        print(problem or "hb-view wrote no picture")
        return 1
    drawn_ref = np.asarray(Image.open(drawn_path).convert("L")).astype(np.float64)
    best = hb_text_compare.best_placement(np, ours, drawn_ref, DRAWN_X, DRAWN_Y)
    if best is None:
        print("FAIL: the frame is too small for the line drawn into a bitmap")
        return 1
    print("device-font line drawn into a bitmap against hb-view: RMSE %.4f (limit %.2f) placed (%+d, %+d); "
          "mean ink %.4f against %.4f" % (best[0], LIMIT, best[1], best[2], 1 - best[3].mean() / 255.0,
                                         1 - drawn_ref.mean() / 255.0))
    if best[0] >= LIMIT or abs(best[3].mean() - drawn_ref.mean()) / 255.0 >= MEAN_LIMIT:
        print("FAIL: the device-font line drawn into a bitmap differs from hb-view's rendering")
        failed = True

    # The same frame on the GPU.
    gpu_folder = os.path.join(work, "frames-gpu")
    played_gpu = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"),
                                 "--unoptimized", "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png",
                                 gpu_folder, "--timeline", timeline, "--render-mode", "gpu",
                                 os.path.join(fixtures, "text_block_frames", "TextBlockFrame.ql")],
                                capture_output=True, text=True)
    gpu_files = sorted(f for f in os.listdir(gpu_folder) if f.endswith(".png")) if os.path.isdir(gpu_folder) else []
    if played_gpu.returncode != 0 or played_gpu.stderr.strip() or not gpu_files:
        print("FAIL: qlplay --render-mode gpu: status %d\n%s" % (played_gpu.returncode, played_gpu.stderr))
        failed = True
    else:
        rgb = np.asarray(Image.open(os.path.join(folder, files[-1])).convert("RGB")).astype(np.float64)
        rgb_gpu = np.asarray(Image.open(os.path.join(gpu_folder, gpu_files[-1])).convert("RGB")).astype(np.float64)
        rgb, rgb_gpu = rgb[:, :LEFT_OF_TURNED], rgb_gpu[:, :LEFT_OF_TURNED]
        # The italic line's rows left of the turned italic line, which the
        # GPU draws from glyph images where software fills its outlines.
        device_off = max(float(np.abs(rgb[top:bottom, :right] - rgb_gpu[top:bottom, :right]).max())
                         for top, bottom, right in (DEVICE_ROWS + (LEFT_OF_TURNED,),
                                                    ITALIC_ROWS + (ITALIC_TURNED_X - 20,)))
        top, bottom = EMBEDDED_ROWS
        cpu_ink = float((255 - rgb[top:bottom]).sum())
        gpu_ink = float((255 - rgb_gpu[top:bottom]).sum())
        ink = gpu_ink / cpu_ink if cpu_ink else 0.0
        mse = float(((rgb[top:bottom] - rgb_gpu[top:bottom]) ** 2).mean())
        psnr = 10 * np.log10(255.0 ** 2 / mse) if mse else float("inf")
        print("gpu: device-font text at most %d a channel off; embedded line ink %.3f of the software's (wanted "
              "%.2f to %.2f), PSNR %.2f dB (limit %.1f)" % (device_off, ink, GPU_INK[0], GPU_INK[1], psnr, GPU_PSNR))
        if device_off > 2 or not GPU_INK[0] <= ink <= GPU_INK[1] or psnr < GPU_PSNR:
            print("FAIL: the gpu frame's text lines are not the software's")
            failed = True
        # The turned italic line, from glyph images on the GPU, leans too.
        grey_gpu = np.asarray(Image.open(os.path.join(gpu_folder, gpu_files[-1])).convert("L")).astype(np.float64)
        on_gpu = {name: hb_text_compare.best_placement(np, grey_gpu, image, ITALIC_TURNED_X + ITALIC_TURNED_ASCENT -
                                                       image.shape[1], ITALIC_TURNED_Y)[0]
                  for name, image in turned_refs.items()}
        embedded_turned = np.rot90(theirs_embedded, k=-1)
        rotated_gpu = hb_text_compare.best_placement(np, grey_gpu, embedded_turned,
                                                     ROTATED_X + TURNED_ASCENT - embedded_turned.shape[1], ROTATED_Y)[0]
        print("gpu: line rotated by its block against hb-view's turned: RMSE %.4f (limit %.2f)" % (rotated_gpu, LIMIT))
        if rotated_gpu >= LIMIT:
            print("FAIL: the line rotated by its block is not turned on the gpu")
            failed = True
        vertical_gpu = best_in_window(grey_gpu, vertical_refs["top to bottom"])[0]
        print("gpu: vertical Japanese line against hb-view top to bottom: RMSE %.4f (limit %.2f)" % (vertical_gpu, LIMIT))
        if vertical_gpu >= LIMIT:
            print("FAIL: the Japanese line turned by its block does not stand upright on the gpu")
            failed = True
        print("gpu: turned synthetic italic line against hb-view's slanted turned: RMSE %.4f (limit %.2f); against "
              "its upright turned %.4f" % (on_gpu["slanted"], LIMIT, on_gpu["upright"]))
        if on_gpu["slanted"] >= LIMIT or on_gpu["upright"] - on_gpu["slanted"] < SLANT_MARGIN:
            print("FAIL: the turned synthetic italic line does not lean on the gpu")
            failed = True

    small_caps_path = os.path.join(work, "hb-view-small-caps.png")
    problem = hb_text_compare.hb_view(freesans, SIZE, "Hamburg", small_caps_path, ["--features=smcp"])
    if problem or not os.path.isfile(small_caps_path):
        print(problem or "hb-view wrote no picture")
        return 1
    small_caps_ref = np.asarray(Image.open(small_caps_path).convert("L")).astype(np.float64)

    # Content of version 10 (whose compatibility record lacks the text-line
    # rendering switch): the embedded-font lines go through the glyph
    # renderer with advanced anti-aliasing, in software and on the GPU. They
    # still match hb-view, yet differ from the engine's images above, and
    # the device-font text stays as it was.
    for mode in ("software", "gpu"):
        old_folder = os.path.join(work, "frames-v10-" + mode)
        command = [qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                   "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", old_folder, "--timeline", timeline,
                   "--content-version", "10"]
        if mode == "gpu":
            command += ["--render-mode", "gpu"]
        played_old = subprocess.run(command + [os.path.join(fixtures, "text_block_frames", "TextBlockFrame.ql")],
                                    capture_output=True, text=True)
        old_files = sorted(f for f in os.listdir(old_folder) if f.endswith(".png")) if os.path.isdir(old_folder) \
            else []
        if played_old.returncode != 0 or played_old.stderr.strip() or not old_files:
            print("FAIL: qlplay --content-version 10 (%s): status %d\n%s" % (mode, played_old.returncode,
                                                                          played_old.stderr))
            failed = True
            continue
        old = np.asarray(Image.open(os.path.join(old_folder, old_files[-1])).convert("L")).astype(np.float64)
        best = hb_text_compare.best_placement(np, old, theirs_embedded, LINE_X, EMBEDDED_Y)
        top, bottom = EMBEDDED_ROWS
        apart = float(np.abs(old[top:bottom, :LEFT_OF_TURNED] - ours[top:bottom, :LEFT_OF_TURNED]).mean())
        device_off = float(np.abs(old[DEVICE_ROWS[0]:DEVICE_ROWS[1], :LEFT_OF_TURNED] -
                                  ours[DEVICE_ROWS[0]:DEVICE_ROWS[1], :LEFT_OF_TURNED]).max())
        print("version 10 (%s): embedded CFF line through the glyph renderer against hb-view: RMSE %.4f (limit %.2f); "
              "%.2f a pixel from the engine's images (wanted at least %.1f); device-font text at most %d off"
              % (mode, best[0], LIMIT, apart, CONTEXT_APART, device_off))
        if best[0] >= LIMIT or apart < CONTEXT_APART or (mode == "software" and device_off > 0):
            print("FAIL: the version-10 lines are not drawn through the glyph renderer")
            failed = True
        # Glyphs no character maps to go through the glyph renderer too.
        caps = hb_text_compare.best_placement(np, old, small_caps_ref, SMALL_CAPS_X, SMALL_CAPS_Y)
        rows = slice(SMALL_CAPS_Y, SMALL_CAPS_Y + small_caps_ref.shape[0])
        columns = slice(SMALL_CAPS_X, SMALL_CAPS_X + small_caps_ref.shape[1])
        caps_apart = float(np.abs(old[rows, columns] - ours[rows, columns]).mean())
        print("version 10 (%s): small capitals against hb-view: RMSE %.4f (limit %.2f); %.2f a pixel from the "
              "engine's images (wanted at least %.1f)" % (mode, caps[0], LIMIT, caps_apart, CONTEXT_APART))
        if caps[0] >= LIMIT or caps_apart < CONTEXT_APART:
            print("FAIL: the version-10 small capitals are not drawn through the glyph renderer")
            failed = True

    # The paragraph's lines: ink in each of their bands, none around them.
    bands = [ours[PARAGRAPH_TOP + k * PARAGRAPH_STEP:PARAGRAPH_TOP + (k + 1) * PARAGRAPH_STEP, :LEFT_OF_TURNED]
             for k in range(PARAGRAPH_LINES)]
    inked = [int((b < 128).sum()) for b in bands]
    above = int((ours[LINE_Y + 34:PARAGRAPH_TOP, :LEFT_OF_TURNED] < 128).sum())
    below = int((ours[PARAGRAPH_TOP + PARAGRAPH_LINES * PARAGRAPH_STEP + 2:EMBEDDED_Y - 2, :LEFT_OF_TURNED] < 128)
                .sum())
    print("paragraph: dark pixels per line %s, %d above and %d below them" % (inked, above, below))
    if min(inked) < 50 or above or below:
        print("FAIL: the paragraph's lines are not drawn one below the other")
        failed = True

    # Widths against hb-shape's advances.
    widths = {int(l.split()[1]): float(l.split()[2]) for l in out if l.startswith("width ")}
    if len(widths) != len(TEXTS):
        print("FAIL: %d widths traced, %d wanted" % (len(widths), len(TEXTS)))
        failed = True
    worst = 0.0
    for i, text in enumerate(TEXTS):
        if i not in widths:
            continue
        expected = hb_width(dejavu, text)
        worst = max(worst, abs(widths[i] - expected))
        if abs(widths[i] - expected) > 1:
            print("FAIL: %r is %.1f/2048 pixel wide, hb-shape's advances %.1f" % (text, widths[i], expected))
            failed = True
    print("textWidth against hb-shape: %d texts, worst difference %.1f/2048 pixel (limit 1)" % (len(TEXTS), worst))

    # Typographic and digit cases against hb-shape with the features (and
    # the case changes) they stand for, in Noto Sans (1000 units an em: a
    # half of a 1/2048-pixel step of rounding a glyph).
    noto = nimbra_peer.font_file("Noto Sans")
    traced_cases = {int(l.split()[1]): (float(l.split()[2]), int(l.split()[3])) for l in out if l.startswith("case ")}
    if len(traced_cases) != len(CASES):
        print("FAIL: %d typographic cases traced, %d wanted" % (len(traced_cases), len(CASES)))
        failed = True
    worst_case = 0.0
    for i, (text, features, name) in enumerate(CASES):
        if i not in traced_cases:
            continue
        width, atoms = traced_cases[i]
        expected, glyphs = hb_shaped_width(noto, 1000, text, features)
        off = abs(width - expected)
        worst_case = max(worst_case, off / glyphs)
        if off > 0.5 * glyphs + 1 or atoms != glyphs:
            print("FAIL: %s is %.1f/2048 pixel wide in %d atoms, hb-shape's %r with %r %.1f in %d glyphs"
                  % (name, width, atoms, text, features, expected, glyphs))
            failed = True
    print("typographic and digit cases against hb-shape: %d texts, worst %.2f/2048 pixel a glyph (limit 0.5)"
          % (len(CASES), worst_case))

    # Word boundaries against ICU's.
    sample = next((urllib.parse.unquote(l[len("sample "):], encoding="latin-1") for l in out
                   if l.startswith("sample ")), None)
    words = [tuple(int(v) for v in l.split()[1:]) for l in out if l.startswith("words ")]
    if sample is None or len(words) != len(sample):
        print("FAIL: the sample text's boundaries were not traced")
        return 1
    it = icu.BreakIterator.createWordInstance(icu.Locale("en"))
    it.setText(sample)
    disagree = 0
    for index, forward, backward in words:
        want_forward = it.following(index)
        want_backward = it.preceding(index) if index > 0 else -1
        if forward != want_forward or backward != want_backward:
            disagree += 1
            print("FAIL: at %d the boundaries are %d and %d, ICU's %d and %d"
                  % (index, forward, backward, want_forward, want_backward))
    print("word boundaries against ICU: %d of %d indices agree" % (len(words) - disagree, len(words)))
    failed = failed or disagree > 0

    # The dumps parse.
    dumps, current = [], None
    for l in out:
        if l == "dump begin":
            current = []
        elif l == "dump end":
            dumps.append("\n".join(current or []))
            current = None
        elif current is not None:
            current.append(l)
    for i, text in enumerate(dumps):
        path = os.path.join(work, "dump-%d.xml" % i)
        with open(path, "w") as f:
            f.write(text)
        checked = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
        if checked.returncode != 0 or "<line" not in text:
            print("FAIL: dump %d is not a well-formed line dump\n%s" % (i, checked.stderr))
            failed = True
    print("dumps: %d well-formed for xmllint" % len(dumps))
    if len(dumps) != 2:
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
