#!/usr/bin/env python3
"""Checks the images embedded in text fields in the frame qlplay writes.

text_field_images_check.py QLPLAY FIXTURES WORK plays
FIXTURES/text_field_images.ql for four frames with --png and checks the
last one: every red image drawn where its field placed it (the left image
at (10, 10), 100 x 50; the mid-line one at (6, 136), 40 x 20; the two right
images of the field at x 310, narrowed to 250 pixels, at (522, 10) and
(522, 46), 30 x 20 each; the pictures loaded from the red 6 x 4 file
beside the content: scaled into its 60 x 40 place at (6, 260), and at its
own size at (320, 260); the 40 x 100 image of the field at (600, 0) made
40 pixels high, clipped to rows 10 to 35; the image of the field at
(600, 100) scrolled up by two lines, cut at the field's top) and no red
anywhere else (not below the shorter field, not above the scrolled one); beside the left image
the text starts right of its box (no dark pixels between the image and
x 116), below it the text starts at the margin again; beside the picture
of its own size the text was laid out again right of its box.

The figures measured are printed. A folder that cannot be made ends the run
with status 2.
"""
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

DARK = 128
# Each image: (name, x, y, width, height) in stage pixels.
IMAGES = [("left", 10, 10, 100, 50), ("mid-line", 6, 136, 40, 20), ("first right", 522, 10, 30, 20),
          ("second right", 522, 46, 30, 20), ("sized file", 6, 260, 60, 40), ("natural-size file", 320, 260, 6, 4),
          ("clipped tall", 610, 10, 40, 26), ("scrolled, cut at the top", 610, 101, 40, 35)]


def main():
    if len(sys.argv) != 4:
        print("usage: text_field_images_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    np = nimbra_peer.require_module("numpy")
    nimbra_peer.require_module("PIL")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    folder = os.path.join(work, "frames")
    # The content plays from WORK, its picture file beside it.
    shutil.copy(os.path.join(fixtures, "red6x4.png"), work)
    url = "file://" + os.path.abspath(os.path.join(work, "text_field_images.qvf"))
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "4", "--url", url, "--png", folder,
                           os.path.join(fixtures, "text_field_images.ql")],
                          capture_output=True, text=True)
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    if done.returncode != 0 or not files:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    rgb = np.asarray(Image.open(os.path.join(folder, files[-1])).convert("RGB")).astype(np.int64)
    r, g, b = rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]
    red = (r > 200) & (g < 60) & (b < 60)
    grey = rgb.sum(axis=2) / 3
    failures = []

    def expect(ok, text):
        print(("ok: " if ok else "FAIL: ") + text)
        if not ok:
            failures.append(text)

    covered = np.zeros(red.shape, dtype=bool)
    for name, x, y, w, h in IMAGES:
        inside = int(red[y:y + h, x:x + w].sum())
        expect(inside >= (w - 1) * (h - 1), "the %s image fills (%d, %d) %d x %d (%d red pixels)" % (name, x, y, w, h,
                                                                                                   inside))
        covered[max(y - 1, 0):y + h + 1, max(x - 1, 0):x + w + 1] = True
    stray = int((red & ~covered).sum())
    expect(stray == 0, "no red elsewhere (%d pixels)" % stray)
    beside = int((grey[10:60, 111:116] < DARK).sum())
    text_beside = int((grey[10:60, 118:300] < DARK).sum())
    expect(beside == 0 and text_beside > 100,
           "beside the left image the text starts right of its box (%d dark pixels in x 111 to 115, %d right of it)" %
           (beside, text_beside))
    below = int((grey[74:86, 2:110] < DARK).sum())
    expect(below > 20, "below its box the text starts at the margin (%d dark pixels)" % below)
    # The two lines beside its box; laid out before the picture arrived,
    # they would start at x 312.
    gap = int((grey[256:274, 327:334] < DARK).sum())
    moved = int((grey[256:274, 334:600] < DARK).sum())
    expect(gap == 0 and moved > 100,
           "beside the picture of its own size the text starts right of its box (%d dark pixels in x 327 to 333, "
           "%d right of it)" % (gap, moved))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
