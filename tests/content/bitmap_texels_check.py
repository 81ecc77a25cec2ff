#!/usr/bin/env python3
"""Checks how bitmaps are sampled on an unscaled stage, in frames qlplay
writes with --png.

bitmap_texels_check.py QLPLAY FIXTURES WORK plays
FIXTURES/bitmap_texels/LowTexels.ql and HighTexels.ql for one frame each.
Both draw the same 300 x 24 bitmap of scattered texels (computed here
apart from the player), asked to smooth: at scale 1 by a fill and by a
Bitmap, at scale 2 by a fill. At scale 1 every pixel must be its texel
exactly at either quality: the stage maps one pixel to one texel, so
there is nothing to smooth. At scale 2 quality "low" draws every texel as
a 2 x 2 block (no smoothing); quality "high" blends neighbours: most of
the inner pixels differ from those blocks and each lies, channel by
channel, between the four texels around its centre.
"""
import os
import subprocess
import sys

from filter_frames_check import prepared

WIDTH, HEIGHT = 640, 120


def texels(np):
    picture = np.zeros((24, 300, 3), np.int64)
    seed = 12345
    for y in range(24):
        for x in range(300):
            seed = (seed * 75 + 74) % 65537
            picture[y, x] = (seed & 0xFF, (seed >> 8) & 0xFF, (seed * 7) & 0xFF)
    return picture


def differences(np, shown, expected, what):
    wrong = np.argwhere(np.any(shown != expected, axis=2))
    if len(wrong):
        print("%s: %d pixels differ; first at (x, y):" % (what, len(wrong)))
        for y, x in wrong[:5]:
            print("  (%d, %d) shown %s, expected %s" % (x, y, list(shown[y, x]), list(expected[y, x])))
    return len(wrong)


def main():
    ready = prepared(sys.argv, "bitmap_texels_check.py")
    if isinstance(ready, int):
        return ready
    qlplay, fixtures, work, np, PIL = ready
    source = texels(np)
    blocks = np.repeat(np.repeat(source, 2, 0), 2, 1)
    failures = 0
    for name in ("LowTexels", "HighTexels"):
        folder = os.path.join(work, name)
        done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"),
                               "--unoptimized", "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png",
                               folder, os.path.join(fixtures, "bitmap_texels", name + ".ql")],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print("qlplay %s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
            return 1
        shown = np.asarray(PIL.Image.open(os.path.join(folder, "frame-0001.png")).convert("RGB")).astype(np.int64)
        failures += differences(np, shown[4:28, 4:304], source, name + " fill at scale 1")
        failures += differences(np, shown[32:56, 4:304], source, name + " Bitmap at scale 1")
        scaled = shown[60:108, 4:604]
        if name == "LowTexels":
            failures += differences(np, scaled, blocks, name + " fill at scale 2")
            continue
        # Pixel centre (x + 0.5) of the scaled fill lies at texel x / 2 + 0.25:
        # between texels x // 2 and x // 2 ± 1.
        inner = scaled[1:-1, 1:-1]
        ys, xs = np.mgrid[1:47, 1:599]
        near_y = np.where(ys % 2 == 0, ys // 2 - 1, ys // 2 + 1)
        near_x = np.where(xs % 2 == 0, xs // 2 - 1, xs // 2 + 1)
        corners = np.stack([source[ys // 2, xs // 2], source[near_y, xs // 2], source[ys // 2, near_x],
                            source[near_y, near_x]])
        outside = (inner < corners.min(0) - 1) | (inner > corners.max(0) + 1)
        if outside.any():
            y, x = np.argwhere(outside.any(2))[0]
            print("%s fill at scale 2: %d pixels outside their texels' range; first (%d, %d) %s among %s" %
                  (name, int(outside.any(2).sum()), x + 1, y + 1, list(inner[y, x]), corners[:, y, x].tolist()))
            failures += 1
        blended = float(np.any(inner != blocks[1:-1, 1:-1], axis=2).mean())
        if blended < 0.5:
            print("%s fill at scale 2: only %.1f %% of the pixels blended" % (name, 100 * blended))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
