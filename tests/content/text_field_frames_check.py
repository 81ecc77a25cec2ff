#!/usr/bin/env python3
"""Checks text fields made by script in the frame qlplay writes with --png.

text_field_frames_check.py QLPLAY FIXTURES WORK writes a timeline into WORK
(a white stage and DejaVu Sans embedded as the font "Outlined" for the
characters of "Embedded") and plays FIXTURES/text_field_frames/FieldsFrame.ql
with it for one frame at 400 x 260 pixels, then checks:

- the bordered field at (10, 10), 120 x 40: red sides, a green inside where
  no text is, dark text pixels in it;
- the word-wrapped field at (150, 10), 90 pixels wide: its text in at least
  four bands of lines, none of it right of the field;
- the auto-sized fields of a 100-pixel field at x 10: "left" keeps its left
  side at 10, "center" is centred on 60, "right" keeps its right side at 110
  (their borders found on the row through their middle, within a pixel);
- the field under the style sheet: blue text and nothing black;
- the field of the embedded font shows its text; the field whose embedded
  font the file lacks shows nothing.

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

WIDTH, HEIGHT = 400, 260
DARK = 128


def main():
    if len(sys.argv) != 4:
        print("usage: text_field_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_module("PIL")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
        timeline = os.path.join(work, "fields.json")
        with open(timeline, "w") as f:
            json.dump([{"type": "background", "color": "#FFFFFF"},
                       {"type": "font", "id": 1, "form": 3, "file": nimbra_peer.font_file("DejaVu Sans"), "chars": "Embedded",
                        "name": "Outlined"},
                       {"type": "showFrame"}], f)
    except OSError as e:
        print("cannot write into %s: %s" % (work, e))
        return 2
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder,
                           "--timeline", timeline, os.path.join(fixtures, "text_field_frames", "FieldsFrame.ql")],
                          capture_output=True, text=True)
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    if done.returncode != 0 or not files:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    rgb = np.asarray(Image.open(os.path.join(folder, files[-1])).convert("RGB")).astype(np.int64)
    r, g, b = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    grey = rgb.sum(axis=2) / 3
    failures = []

    def expect(ok, text):
        print(("ok: " if ok else "FAIL: ") + text)
        if not ok:
            failures.append(text)

    # Bordered field on its background.
    red = (r > 200) & (g < 60) & (b < 60)
    green = (g > 200) & (r < 60) & (b < 60)
    # The sides lie on the bounds: rows 10 and 50, columns 10 and 130.
    sides = [red[10, 60], red[50, 60], red[30, 10], red[30, 130]]
    expect(all(sides), "the bordered field's four sides are red (%s)" % sides)
    expect(bool(green[40:48, 100:125].all()), "its inside away from the text is green")
    box_ink = int((grey[12:48, 12:128] < DARK).sum())
    expect(box_ink > 50, "its text shows (%d dark pixels)" % box_ink)

    # Word wrap: bands of text rows, nothing right of the field.
    rows = (grey[10:130, 150:240] < DARK).any(axis=1)
    bands = int(np.count_nonzero(rows[1:] & ~rows[:-1]) + (1 if rows[0] else 0))
    beyond = int((grey[10:130, 241:258] < DARK).sum())
    expect(bands >= 4, "the wrapped field's text lies in %d bands of lines (at least 4)" % bands)
    expect(beyond == 0, "none of it right of the field (%d dark pixels there)" % beyond)

    # The auto sizes: the box's sides on the row through its middle.
    for name, y, rule in [("left", 140, "left"), ("center", 180, "center"), ("right", 220, "right")]:
        row = grey[y + 12, 0:160]
        dark = np.nonzero(row < DARK)[0]
        if len(dark) < 2:
            expect(False, "the %s field's border shows on row %d" % (name, y + 12))
            continue
        left, right = int(dark[0]), int(dark[-1])
        if rule == "left":
            ok, shown = abs(left - 10) <= 1, "left side at %d" % left
        elif rule == "center":
            ok, shown = abs((left + right) / 2 - 60) <= 1, "centred on %.1f" % ((left + right) / 2)
        else:
            ok, shown = abs(right - 110) <= 1, "right side at %d" % right
        expect(ok, "autoSize %s: %s (sides %d to %d)" % (name, shown, left, right))

    # The style sheet's colour.
    area = rgb[10:40, 260:400]
    blue = int(((area[:, :, 2] > 150) & (area[:, :, 0] < 100) & (area[:, :, 1] < 100)).sum())
    black = int((area.sum(axis=2) < 150).sum())
    expect(blue > 30 and black == 0, "the styled field's text is blue (%d blue, %d black pixels)" % (blue, black))

    # Embedded fonts: the file's font draws, a missing one draws nothing.
    shown = int((grey[60:95, 260:400] < DARK).sum())
    missing = int((grey[110:145, 260:400] < 250).sum())
    expect(shown > 50, "the embedded font's field shows its text (%d dark pixels)" % shown)
    expect(missing == 0, "the field of a font the file lacks shows nothing (%d pixels)" % missing)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
