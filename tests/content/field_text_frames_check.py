#!/usr/bin/env python3
"""Checks device-font text fields in the frames qlplay writes with --png.

field_text_frames_check.py QLPLAY FIXTURES WORK writes a timeline of
qvfbuild tags into WORK with three fields of the device's DejaVu Sans (a
font tag without glyphs names it) and one of DejaVu Sans embedded on a white
stage, plays
FIXTURES/static_text_frames/StaticTextFrame.ql with it for one frame and
checks:

- a field of black 24-pixel text: its text against hb-view's rendering of
  the same text, font file and size (black on white, no margin, the
  baseline at the font's ascent), as the normalised root-mean-square
  difference of the two images in grey blurred by a pixel (hb-view places
  glyphs on its own sub-pixel grid): below LIMIT at the best of the
  placements a pixel apart around the field's text origin, and their mean
  ink within MEAN_LIMIT;
- the same field turned by 45 degrees: device text is drawn only under an
  upright scale, so nothing of it shows;
- a field with a border and no text: its four sides drawn, its inside left
  white;
- a field of the same font embedded (its outlines) shows its text;
- a field in bold of a device family that has no bold ("Arial Unicode MS",
  DejaVu Sans here): the scaler's synthetic bold, against hb-view's
  rendering grown as the emboldened outline grows (BOLD_SIDE to either
  side, BOLD_UP upwards): below LIMIT, nearer it than hb-view's plain
  rendering by at least BOLD_MARGIN, and heavier than the regular field;
- a field of DejaVu Sans embedded with bold asked of it (qvfbuild takes the
  engine's emboldened outlines of the regular font) against the same field
  of the font's plain outlines: its text wider by the glyphs' advance
  extra (3 % of the em each) within a pixel and its strokes heavier (mean
  ink over the plain's at least EMBEDDED_BOLD_INK times);
- the frame drawn by the GPU renderer (--render-mode gpu) against the
  software's: their PSNR over the frame and over the device text;
- an embedded-font field asking for advanced anti-aliasing: drawn from the
  glyph renderer's images in software and, on the GPU, from the same images
  through the GPU's glyph pages: at least ADVANCED_PSNR dB against the
  software's over its box, its ink within ADVANCED_INK of the software's
  (its outlines drawn as meshes there instead give some 18 dB);
- a multiline device-font field whose first lines lie above the stage (the
  passes skip them) shows the same pixels as the field played lower by
  ABOVE_SHIFT, shifted, the line across the stage's top edge included;
- a device-font field and an embedded-font field, each placed as a mask
  over a red rectangle, in software and on the GPU: what shows of the rectangle is the field's glyphs (the field
  drawn plainly at the same place), not its box nor all of the rectangle;
- the embedded-font field's character edges, traced by
  FIXTURES/field_text_frames/FieldLayoutFrame.ql before each of two frames:
  the same in both frames in software and on the GPU, where the field (of
  normal anti-aliasing) is laid out as advanced text once drawn, so that
  its edges differ from the software's.

The figures measured are printed. A file that cannot be written ends the
run with status 2.
"""
import json
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)
import hb_text_compare  # noqa: E402

WIDTH, HEIGHT = 400, 400
TEXT = "Hamburgefonstiv"
SIZE = 24
# The field's place (pixels) and the 2-pixel gutter before its text.
FIELD_X, FIELD_Y, GUTTER = 10, 10, 2
LIMIT = 0.07
MEAN_LIMIT = 0.01
INK = 128
# The GPU renderer's tolerance: its frame's PSNR against the software's, over
# the whole frame and over the device text alone (the same coverage drawn
# as a texture).
GPU_PSNR = 30
GPU_DEVICE_PSNR = 45
# A multiline device-font field of LINES lines, played on the stage at
# (10, ABOVE_TOP) and again ABOVE_SHIFT pixels higher, so that its first
# lines lie above the stage's top and one crosses it.
LINES = 8
ABOVE_TOP, ABOVE_SHIFT = 10, 75
# Fields as masks (clip depth) over a red rectangle of MASKED_BOX: the red
# left must lie on the same field's text drawn plainly, MASK_ON of it at
# least, and cover MASK_INK of that text's dark pixels (on the GPU, whose
# stencil takes the glyphs' outline meshes at four samples a pixel, of the
# text drawn there; device glyphs go to it as outline drawings).
MASKED_BOX = (0, 0, 300, 60)
MASK_ON = 0.7
MASK_INK = {"cpu": 0.9, "gpu": 0.7}
# The embedded field of advanced anti-aliasing: its place (pixels), its
# box, and its least PSNR and ink range on the GPU against the software's.
ADVANCED_X, ADVANCED_Y = 10, 205
ADVANCED_BOX = (0, 205, 320, 250)
ADVANCED_PSNR = 40
ADVANCED_INK = (0.95, 1.05)
# The bold device field's place, and how the face's synthetic bold grows a
# glyph at SIZE pixels: the advance extra (3 % of the em, at least a pixel)
# split between its two sides, its top raised by the stroke (2 % of the
# em). DejaVu Sans has 2048 units an em.
BOLD_Y = 260
BOLD_SIDE = max(2048 * 3 // 100 / 2048.0 * SIZE, 1.0) / 2
BOLD_UP = 2048 * 2 // 100 / 2048.0 * SIZE
BOLD_MARGIN = 0.02
# hb-view draws the grown references this many times larger.
GROWN_SCALE = 4
# The embedded fields, emboldened and plain: their tops, and how much more
# ink the emboldened one has.
EMBEDDED_BOLD_Y, EMBEDDED_PLAIN_Y = 310, 355
EMBEDDED_BOLD_INK = 1.15


def timeline(dejavu, advanced=True, bold_rows=True):
    text = {"type": "editText", "fontId": 1, "fontHeight": SIZE * 20, "color": "#000000", "initialText": TEXT,
            "bounds": [0, 6000, 0, 800]}
    return [
        {"type": "background", "color": "#FFFFFF"},
        {"type": "font", "id": 1, "form": 2, "name": "DejaVu Sans", "glyphs": []},
        dict(text, id=2),
        {"type": "place", "depth": 1, "id": 2, "matrix": {"tx": FIELD_X * 20, "ty": FIELD_Y * 20}},
        dict(text, id=3),
        {"type": "place", "depth": 2, "id": 3,
         "matrix": {"a": 0.7071, "b": 0.7071, "c": -0.7071, "d": 0.7071, "tx": 2000, "ty": 1200}},
        {"type": "editText", "id": 4, "fontId": 1, "fontHeight": 240, "border": True, "bounds": [0, 1600, 0, 600]},
        {"type": "place", "depth": 3, "id": 4, "matrix": {"tx": 6000, "ty": 2600}},
        {"type": "font", "id": 5, "form": 3, "file": dejavu, "chars": TEXT, "name": "Embedded Sans"},
        {"type": "editText", "id": 6, "fontId": 5, "useOutlines": True, "fontHeight": SIZE * 20, "color": "#000000",
         "initialText": TEXT, "bounds": [0, 6000, 0, 800]},
        {"type": "place", "depth": 4, "id": 6, "matrix": {"tx": 4600, "ty": 1000}},
    ] + ([
        {"type": "editText", "id": 7, "fontId": 5, "useOutlines": True, "fontHeight": SIZE * 20, "color": "#000000",
         "initialText": TEXT, "bounds": [0, 6000, 0, 800]},
        {"type": "textSettings", "id": 7, "antiAlias": "advanced", "gridFit": "pixel"},
        {"type": "place", "depth": 5, "id": 7, "matrix": {"tx": ADVANCED_X * 20, "ty": ADVANCED_Y * 20}},
    ] if advanced else []) + (bold_fields(dejavu, text) if bold_rows else []) + [
        {"type": "showFrame"},
    ]


def bold_fields(dejavu, text):
    """The rows from BOLD_Y down: fields in bold of fonts that have none."""
    return [
        # A family whose device fonts have no bold, asked for in bold.
        {"type": "font", "id": 8, "form": 2, "name": "Arial Unicode MS", "bold": True, "glyphs": []},
        dict(text, id=9, fontId=8),
        {"type": "place", "depth": 6, "id": 9, "matrix": {"tx": FIELD_X * 20, "ty": BOLD_Y * 20}},
        # The regular font embedded with bold asked of it, and the plain
        # embedded field again below it.
        {"type": "font", "id": 10, "form": 3, "file": dejavu, "chars": TEXT, "name": "Embedded Bold", "bold": True},
        {"type": "editText", "id": 11, "fontId": 10, "useOutlines": True, "fontHeight": SIZE * 20, "color": "#000000",
         "initialText": TEXT, "bounds": [0, 7000, 0, 800]},
        {"type": "place", "depth": 7, "id": 11, "matrix": {"tx": FIELD_X * 20, "ty": EMBEDDED_BOLD_Y * 20}},
        {"type": "place", "depth": 8, "id": 6, "matrix": {"tx": FIELD_X * 20, "ty": EMBEDDED_PLAIN_Y * 20}},
    ]


def play(qlplay, fixtures, work, name, tags, mode="cpu"):
    path = os.path.join(work, name + ".json")
    with open(path, "w") as f:
        json.dump(tags, f)
    folder = os.path.join(work, name)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--render-mode", mode, "--png", folder,
                           "--timeline", path,
                           os.path.join(fixtures, "static_text_frames", "StaticTextFrame.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay %s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
        return None
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    return os.path.join(folder, files[-1]) if files else None


def main():
    if len(sys.argv) != 4:
        print("usage: field_text_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_module("PIL")
    nimbra_peer.require_program("hb-view")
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
    frame = play(qlplay, fixtures, work, "fields", timeline(dejavu))
    gpu_frame = play(qlplay, fixtures, work, "fields-gpu", timeline(dejavu), "gpu")
    if frame is None or gpu_frame is None:
        return 1
    ours = np.asarray(Image.open(frame).convert("L")).astype(np.float64)
    theirs = np.asarray(Image.open(theirs_path).convert("L")).astype(np.float64)
    h, w = theirs.shape
    failed = False

    # The text against hb-view's.
    best = hb_text_compare.best_placement(np, ours, theirs, FIELD_X + GUTTER, FIELD_Y + GUTTER)
    if best is None:
        print("FAIL: the frame is too small for hb-view's %d x %d image" % (w, h))
        return 1
    rmse, dx, dy, cut = best
    mean_ours, mean_theirs = 1 - cut.mean() / 255.0, 1 - theirs.mean() / 255.0
    dark = int((cut < INK).sum())
    print("device text against hb-view: RMSE %.4f after a one-pixel blur (limit %.2f) placed (%+d, %+d); "
          "mean ink %.4f against %.4f (limit %.2f); %d dark pixels"
          % (rmse, LIMIT, dx, dy, mean_ours, mean_theirs, MEAN_LIMIT, dark))
    if rmse >= LIMIT or abs(mean_ours - mean_theirs) > MEAN_LIMIT or dark < 100:
        print("FAIL: the field's text does not match hb-view's")
        failed = True

    # The turned field: nothing in its quarter of the stage.
    turned = ours[60:200, 0:200]
    if int((turned < 250).sum()) != 0:
        print("FAIL: a field turned by 45 degrees drew %d pixels of device text" % int((turned < 250).sum()))
        failed = True

    # The border-only field at (300, 130), 80 x 30 pixels.
    sides = [ours[130, 320], ours[160, 320], ours[145, 300], ours[145, 380]]
    inside = ours[133:157, 303:377]
    print("border: sides %s, inside from %d to %d" % ([int(s) for s in sides], int(inside.min()), int(inside.max())))
    if max(sides) >= INK or inside.min() < 255:
        print("FAIL: the border-only field does not show its border around a clear inside")
        failed = True
    # The embedded-font field (outlines of the same font) shows its text.
    embedded = ours[50:90, 230:400]
    if int((embedded < INK).sum()) < 100:
        print("FAIL: the embedded-font field drew %d dark pixels" % int((embedded < INK).sum()))
        failed = True

    # The bold field: synthetic bold against hb-view's rendering grown the
    # same way and against its plain rendering drawn the same way.
    refs = {}
    for name, side, up in (("grown", BOLD_SIDE, BOLD_UP), ("plain", 0, 0)):
        refs[name] = hb_text_compare.hb_view_grown(np, Image, dejavu, SIZE, TEXT,
                                                   os.path.join(work, "hb-view-%s.png" % name), GROWN_SCALE, side, up)
        if refs[name] is None:
            print("FAIL: hb-view drew no %s reference" % name)
            return 1
    # The references have a blank pixel before and above the text.
    placed = {name: hb_text_compare.best_placement(np, ours, image, FIELD_X + GUTTER - 1, BOLD_Y + GUTTER - 1)
              for name, image in refs.items()}
    if None in placed.values():
        print("FAIL: the frame is too small for the bold field's references")
        return 1
    grown_rmse, plain_rmse = placed["grown"][0], placed["plain"][0]
    bold_ink = 1 - placed["grown"][3].mean() / 255.0
    regular_ink = 1 - ours[FIELD_Y + GUTTER - 1:FIELD_Y + GUTTER - 1 + refs["grown"].shape[0],
                           FIELD_X + GUTTER - 1:FIELD_X + GUTTER - 1 + refs["grown"].shape[1]].mean() / 255.0
    print("bold field of a family without bold against hb-view grown by %.3f px a side and %.3f px up: RMSE %.4f "
          "(limit %.2f) placed (%+d, %+d); against the plain rendering %.4f (at least %.2f further); mean ink %.4f, "
          "the regular field's %.4f" % (BOLD_SIDE, BOLD_UP, grown_rmse, LIMIT, placed["grown"][1], placed["grown"][2],
                                        plain_rmse, BOLD_MARGIN, bold_ink, regular_ink))
    if grown_rmse >= LIMIT or plain_rmse - grown_rmse < BOLD_MARGIN or bold_ink <= regular_ink:
        print("FAIL: the bold field is not drawn in the face's synthetic bold")
        failed = True

    # The embedded fields: the emboldened outlines wider by the advance
    # extra of each glyph and heavier than the plain ones.
    def inked(top):
        band = ours[top:top + 40, 0:WIDTH] < INK
        columns = np.nonzero(band.any(axis=0))[0]
        return (int(columns[0]), int(columns[-1]), float(1 - ours[top:top + 40, 0:WIDTH].mean() / 255.0)) \
            if len(columns) else None
    bold_field, plain_field = inked(EMBEDDED_BOLD_Y), inked(EMBEDDED_PLAIN_Y)
    if bold_field is None or plain_field is None:
        print("FAIL: an embedded field drew no text (emboldened %s, plain %s)" % (bold_field, plain_field))
        return 1
    # The extra widens every advance but the last glyph's and the last
    # glyph's ink by half of it.
    extra = 2048 * 3 // 100 / 2048.0 * SIZE
    wanted = extra * (len(TEXT) - 1) + extra / 2
    wider = (bold_field[1] - bold_field[0]) - (plain_field[1] - plain_field[0])
    ratio = bold_field[2] / plain_field[2]
    print("embedded field emboldened by qvfbuild: text %d px wider than the plain outlines' (wanted %.1f within 1), "
          "ink %.4f against %.4f (x %.2f, at least %.2f)" % (wider, wanted, bold_field[2], plain_field[2], ratio,
                                                             EMBEDDED_BOLD_INK))
    if abs(wider - wanted) > 1 or ratio < EMBEDDED_BOLD_INK:
        print("FAIL: the embedded field of bold outlines is not emboldened")
        failed = True

    # The GPU's frame against the software's: device text through the text
    # cache's textures, the border as text rectangles, embedded glyphs as
    # outline meshes (four samples a pixel against the software's sixteen).
    gpu = np.asarray(Image.open(gpu_frame).convert("RGB")).astype(np.float64)
    cpu = np.asarray(Image.open(frame).convert("RGB")).astype(np.float64)
    mse = float(np.mean((gpu[0:BOLD_Y] - cpu[0:BOLD_Y]) ** 2))
    figure = 99.0 if mse == 0 else 10 * np.log10(255.0 * 255.0 / mse)
    device_mse = float(np.mean((gpu[0:50, 0:230] - cpu[0:50, 0:230]) ** 2))
    device_figure = 99.0 if device_mse == 0 else 10 * np.log10(255.0 * 255.0 / device_mse)
    print("gpu against software: PSNR %.2f dB over the frame above the bold fields (limit %.0f), %.2f dB over the device text (limit %.0f)"
          % (figure, GPU_PSNR, device_figure, GPU_DEVICE_PSNR))
    if figure < GPU_PSNR or device_figure < GPU_DEVICE_PSNR:
        print("FAIL: the GPU frame differs from the software frame")
        failed = True

    # The field of advanced anti-aliasing: drawn from the glyph renderer's
    # images in software, and on the GPU from the same images through the
    # GPU's glyph pages (after the gamma class of black text).
    x0, y0, x1, y1 = ADVANCED_BOX
    gpu_advanced, cpu_advanced = gpu[y0:y1, x0:x1], cpu[y0:y1, x0:x1]
    advanced_mse = float(np.mean((gpu_advanced - cpu_advanced) ** 2))
    advanced_figure = 99.0 if advanced_mse == 0 else 10 * np.log10(255.0 * 255.0 / advanced_mse)
    cpu_ink = float(np.sum(255 - cpu_advanced))
    ink_ratio = float(np.sum(255 - gpu_advanced)) / cpu_ink if cpu_ink > 0 else 0.0
    print("advanced field on the gpu against software: PSNR %.2f dB (limit %.0f), ink %.3f of the software's "
          "(range %.2f to %.2f)" % (advanced_figure, ADVANCED_PSNR, ink_ratio, ADVANCED_INK[0], ADVANCED_INK[1]))
    if cpu_ink == 0 or advanced_figure < ADVANCED_PSNR or not ADVANCED_INK[0] <= ink_ratio <= ADVANCED_INK[1]:
        print("FAIL: the advanced field drawn through the GPU differs from its software images")
        failed = True

    # The multiline field above the stage's top against the same field lower.
    frames = []
    for top in (ABOVE_TOP, ABOVE_TOP - ABOVE_SHIFT):
        lines = {"type": "editText", "id": 2, "fontId": 1, "fontHeight": SIZE * 20, "color": "#000000",
                 "multiline": True, "initialText": "\r".join([TEXT] * LINES), "bounds": [0, 6000, 0, 5200]}
        tags = [{"type": "background", "color": "#FFFFFF"},
                {"type": "font", "id": 1, "form": 2, "name": "DejaVu Sans", "glyphs": []}, lines,
                {"type": "place", "depth": 1, "id": 2, "matrix": {"tx": 200, "ty": top * 20}}, {"type": "showFrame"}]
        frames.append(play(qlplay, fixtures, work, "lines-%d" % top, tags))
    if None in frames:
        return 1
    lower, higher = (np.asarray(Image.open(f).convert("L")).astype(np.float64) for f in frames)
    shown = HEIGHT - ABOVE_SHIFT
    off = int(np.abs(higher[0:shown] - lower[ABOVE_SHIFT:HEIGHT]).max())
    crossing = int((higher[0:6] < INK).sum())
    print("device field above the stage: at most %d a channel off the field played %d pixels lower; %d dark "
          "pixels in its top 6 rows" % (off, ABOVE_SHIFT, crossing))
    if off != 0 or crossing == 0 or int((higher < INK).sum()) < 1000:
        print("FAIL: the lines of a field above the stage's top are not drawn as the same field lower")
        failed = True

    # Fields as masks: the red shows through their glyphs only.
    x0, y0, x1, y1 = MASKED_BOX
    for kind, mode in (("device", "cpu"), ("embedded", "cpu"), ("device", "gpu"), ("embedded", "gpu")):
        images = []
        for masking in (True, False):
            font = {"type": "font", "id": 1, "form": 2, "name": "DejaVu Sans", "glyphs": []}
            field = {"type": "editText", "id": 2, "fontId": 1, "fontHeight": SIZE * 20, "color": "#000000",
                     "initialText": TEXT, "bounds": [0, 6000, 0, 800]}
            if kind == "embedded":
                font = {"type": "font", "id": 1, "form": 3, "file": dejavu, "chars": TEXT, "name": "Embedded Sans"}
                field["useOutlines"] = True
            place = {"type": "place", "depth": 1, "id": 2, "matrix": {"tx": FIELD_X * 20, "ty": FIELD_Y * 20}}
            tags = [{"type": "background", "color": "#FFFFFF"}, font, field, place]
            if masking:
                place["clipDepth"] = 2
                w, h = (x1 - x0) * 20, (y1 - y0) * 20
                tags += [{"type": "shape", "form": 1, "id": 3, "bounds": [0, w, 0, h], "fills": [{"solid": "#FF0000"}],
                          "records": [{"move": [0, 0], "fill1": 1}, {"line": [w, 0]}, {"line": [0, h]},
                                      {"line": [-w, 0]}, {"line": [0, -h]}]},
                         {"type": "place", "depth": 2, "id": 3, "matrix": {"tx": x0 * 20, "ty": y0 * 20}}]
            tags.append({"type": "showFrame"})
            images.append(play(qlplay, fixtures, work, "mask-%s-%s-%s" % (kind, mode, masking), tags, mode))
        if None in images:
            return 1
        masked = np.asarray(Image.open(images[0]).convert("RGB")).astype(np.int32)
        plain = np.asarray(Image.open(images[1]).convert("L")).astype(np.int32)
        red = (masked[:, :, 0] > 128) & (masked[:, :, 1] < 128)
        dark = plain < INK
        on = float((red & dark).sum()) / max(1, int(red.sum()))
        covered = float((red & dark).sum()) / max(1, int(dark.sum()))
        print("%s field as a mask (%s): %d red pixels, %.3f of them on its text (least %.2f), covering %.3f of its "
              "%d dark pixels (least %.2f)" % (kind, mode, int(red.sum()), on, MASK_ON, covered, int(dark.sum()),
                                               MASK_INK[mode]))
        if int(dark.sum()) < 500 or on < MASK_ON or covered < MASK_INK[mode]:
            print("FAIL: the %s field does not mask by its glyphs (%s)" % (kind, mode))
            failed = True

    # The embedded-font field's layout, traced before each of two frames: in
    # software it stays; drawn through the GPU (the field asks for normal
    # anti-aliasing) it is laid out as advanced text from its first draw on.
    layouts = {}
    for mode in ("cpu", "gpu"):
        traced = trace_layout(qlplay, fixtures, work, timeline(dejavu, False, False) + [{"type": "showFrame"}],
                              mode)
        if traced is None:
            return 1
        layouts[mode] = traced
    cpu_frames, gpu_frames = layouts["cpu"], layouts["gpu"]
    if len(cpu_frames) != 2 or len(gpu_frames) != 2:
        print("FAIL: %d and %d layouts traced, 2 each wanted" % (len(cpu_frames), len(gpu_frames)))
        return 1
    moved = sum(1 for a, b in zip(cpu_frames[1], gpu_frames[1]) if a != b)
    print("embedded field layout: software the same in both frames %s; on the gpu %d of %d character edges apart "
          "from the software's, the same in both frames %s" % (cpu_frames[0] == cpu_frames[1], moved,
                                                                len(cpu_frames[1]), gpu_frames[0] == gpu_frames[1]))
    if cpu_frames[0] != cpu_frames[1] or gpu_frames[0] != gpu_frames[1] or moved == 0 or \
            len(cpu_frames[1]) != len(TEXT):
        print("FAIL: the field drawn through the gpu is not laid out as advanced text")
        failed = True
    return 1 if failed else 0


def trace_layout(qlplay, fixtures, work, tags, mode):
    """The character edges FieldLayoutFrame.ql traces of the embedded field at each frame."""
    path = os.path.join(work, "layout-%s.json" % mode)
    with open(path, "w") as f:
        json.dump(tags, f)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "3", "--size", "%dx%d" % (WIDTH, HEIGHT), "--render-mode", mode,
                           "--timeline", path, os.path.join(fixtures, "field_text_frames", "FieldLayoutFrame.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0 or done.stderr.strip():
        print("qlplay layout %s: status %d\n%s%s" % (mode, done.returncode, done.stdout, done.stderr))
        return None
    return [line.split()[4:] for line in done.stdout.splitlines() if line.startswith("frame ")]


if __name__ == "__main__":
    sys.exit(main())
