#!/usr/bin/python3
"""The camera encoder's RGB to 4:2:0 conversion against a numpy model.

yuv_model.py ORACLE: makes seeded pictures (24- and 32-bit, top-down and
bottom-up, odd and even sizes), has ORACLE (yuv_oracle) convert them with
the player's code, and compares every plane byte with the model:

- nine tables of trunc(c * x + 0.5) (c > 0) or trunc(c * x - 0.5) (c < 0);
- Y = 16 + ((RY[R] + GY[G] + BY[B]) >> 8) per pixel;
- Cb and Cr from the integer means of each 2 x 2 block, an odd last column
  or row counting its pixels twice (so the mean is of the two, or the one);
- planes padded to multiples of 16 by repeating the last column and row.

Exits 77 (skipped) without numpy, 1 under CI=true, where
scripts/install-deps installs it.
"""
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

np = nimbra_peer.require_module("numpy")

COEFFICIENTS = [65.738, 129.057, 25.064, -37.945, -74.494, 112.439, 112.439, -94.154, -18.285]


def tables():
    x = np.arange(256, dtype=np.float64)
    rows = []
    for c in COEFFICIENTS:
        rows.append(np.trunc(c * x + (0.5 if c > 0 else -0.5)).astype(np.int64))
    return rows


def model(pixels, fmt, w, h, bottom_up, stride):
    t = tables()
    bpp = 3 if fmt == 2 else 4
    rows = np.frombuffer(pixels, dtype=np.uint8).reshape(h, stride)
    if bottom_up:
        rows = rows[::-1]
    px = rows[:, : w * bpp].reshape(h, w, bpp).astype(np.int64)
    b, g, r = px[:, :, 0], px[:, :, 1], px[:, :, 2]
    pw, ph = (w + 15) // 16 * 16, (h + 15) // 16 * 16
    y = 16 + ((t[0][r] + t[1][g] + t[2][b]) >> 8)
    y = np.pad(y, ((0, ph - h), (0, pw - w)), mode="edge")
    ew, eh = w + (w & 1), h + (h & 1)
    def mean(c):
        c = np.pad(c, ((0, eh - h), (0, ew - w)), mode="edge")
        return (c[0::2, 0::2] + c[0::2, 1::2] + c[1::2, 0::2] + c[1::2, 1::2]) // 4
    rm, gm, bm = mean(r), mean(g), mean(b)
    cb = (128 + ((t[3][rm] + t[4][gm] + t[5][bm]) >> 8)) & 0xFF
    cr = (128 + ((t[6][rm] + t[7][gm] + t[8][bm]) >> 8)) & 0xFF
    pad = ((0, ph // 2 - eh // 2), (0, pw // 2 - ew // 2))
    cb = np.pad(cb, pad, mode="edge")
    cr = np.pad(cr, pad, mode="edge")
    return np.concatenate([y.ravel(), cb.ravel(), cr.ravel()]).astype(np.uint8).tobytes()


def main():
    rng = np.random.default_rng(230)
    cases = []
    for w, h in [(1, 1), (2, 2), (17, 9), (16, 16), (5, 2), (33, 31), (64, 47)]:
        for fmt in (2, 3):
            for bottom_up in (0, 1):
                bpp = 3 if fmt == 2 else 4
                stride = w * bpp + int(rng.integers(0, 5))
                pixels = rng.integers(0, 256, size=stride * h, dtype=np.uint8).tobytes()
                cases.append((fmt, w, h, bottom_up, stride, pixels))
    request = b"".join(b"%d %d %d %d %d\n" % c[:5] + c[5] for c in cases)
    run = subprocess.run([sys.argv[1]], input=request, capture_output=True)
    if run.returncode != 0:
        print("oracle failed:", run.stderr.decode(errors="replace"))
        return 1
    out = run.stdout
    failures = 0
    for fmt, w, h, bottom_up, stride, pixels in cases:
        want = model(pixels, fmt, w, h, bottom_up, stride)
        got, out = out[: len(want)], out[len(want):]
        if got != want:
            diff = np.flatnonzero(np.frombuffer(got, np.uint8) != np.frombuffer(want, np.uint8))
            print(f"format {fmt} {w}x{h} bottom-up {bottom_up}: {diff.size} bytes differ, first at {diff[:1]}")
            failures += 1
    print(f"{len(cases)} pictures, {failures} differing")
    return 1 if failures or out else 0


if __name__ == "__main__":
    sys.exit(main())
