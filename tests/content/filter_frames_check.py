#!/usr/bin/env python3
"""Checks filtered shapes in the frames qlplay writes with --png.

filter_frames_check.py QLPLAY FIXTURES WORK plays
FIXTURES/filter_frames/FilteredShapes.ql on a 120 x 110 stage for one frame
and reads the frame with PIL. Its pixels must equal, exactly, a numpy
reference of the box passes: each pass along a row sums a window of
2h + 1 full-weight pixels and two edge pixels of a fractional weight
(edges repeat the last pixel), divides by the total (a shift when it is a
power of two, else a 24-bit reciprocal) and rounds down to a byte; the
passes run along x, then along y. The white square blurred by
(6, 4, quality 2) is that blur of its alpha; the red square's white drop
shadow (distance 4 at angle 0, blur 4, quality 1) is the blurred alpha
mask moved four pixels right, with the square drawn over it; the other red
square's white glow (blur 6, strength 2) is twice the blurred mask, held
to 255, under the square. Beside
ImageMagick's Gaussian blur of the same squares (the standard deviation of
the boxes, sqrt(quality (r^2 - 1) / 12) per axis) the frame stays above
PSNR_BOUND dB. A file that cannot be written ends the run with status 2.
"""
import math
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

WIDTH, HEIGHT = 120, 110
PSNR_BOUND = 35.0


def exact_shift(v):
    if v < 2 or v & (v - 1):
        return 0
    return v.bit_length() - 1


def box_kernel(n, r):
    r = min(r, 254.0, n * 0.5)
    if not r > 1:
        return None
    shift = 0
    for i in range(1, 8):
        if r < (1 << i):
            shift = 7 - i
            break
    e = 1 << shift
    d = r * 0.5 - 0.5
    h = int(math.trunc(d))
    m = int(math.trunc(d * e - h * e))
    total = e + 2 * e * h + 2 * m
    total_shift = exact_shift(total)
    if exact_shift(m) != exact_shift(e - m):
        total_shift = 0
    return h, e, m, total_shift, 16777216 // total + 1


def box_pass(np, values, axis, radius):
    """One pass along axis of an integer array, as the blur rows run it."""
    a = np.moveaxis(values, axis, -1)
    n = a.shape[-1]
    k = box_kernel(n, radius)
    if k is None:
        return values
    h, e, m, total_shift, recip = k
    pad = np.concatenate([np.repeat(a[..., :1], h + 1, -1), a, np.repeat(a[..., -1:], h + 1, -1)], -1)
    sums = np.concatenate([np.zeros(a.shape[:-1] + (1,), np.int64), np.cumsum(pad, -1)], -1)
    window = sums[..., 2 * h + 2:2 * h + 2 + n] - sums[..., 1:1 + n]
    s = e * window + m * (pad[..., 0:n] + pad[..., 2 * h + 2:2 * h + 2 + n])
    out = s >> total_shift if total_shift else (s * recip) >> 24
    return np.moveaxis(out, -1, axis)


def box_blur(np, values, blur_x, blur_y, quality):
    for _ in range(quality):
        values = box_pass(np, values, 1, max(blur_x, 1.0))
    for _ in range(quality):
        values = box_pass(np, values, 0, max(blur_y, 1.0))
    return values


def square(np, x, y, size=20):
    a = np.zeros((HEIGHT, WIDTH), np.int64)
    a[y:y + size, x:x + size] = 255
    return a


def reference(np):
    picture = np.zeros((HEIGHT, WIDTH, 3), np.int64)
    blurred = box_blur(np, square(np, 20, 20), 6, 4, 2)
    picture += blurred[:, :, None]
    mask = box_blur(np, square(np, 70, 20), 4, 4, 1)
    shadow = np.zeros_like(mask)
    shadow[:, 4:] = mask[:, :-4]
    picture += shadow[:, :, None]
    picture[20:40, 70:90] = (255, 0, 0)
    glow = box_blur(np, square(np, 20, 70), 6, 6, 1)
    picture += np.minimum(255, 2 * glow)[:, :, None]
    picture[70:90, 20:40] = (255, 0, 0)
    return picture


def gaussian_reference(np, Image, work):
    """The same picture with ImageMagick's Gaussian in place of the boxes."""
    def blurred(x, y, blur_x, blur_y, quality):
        name = os.path.join(work, "square-%d.png" % x)
        Image.fromarray(square(np, x, y).astype(np.uint8)).save(name)
        out = name + ".blurred.png"
        sigma = lambda r: math.sqrt(quality * (r * r - 1) / 12.0)
        subprocess.run(["convert", name, "-morphology", "Convolve", "Blur:0x%g" % sigma(blur_x),
                        "-morphology", "Convolve", "Blur:0x%g,90" % sigma(blur_y), out], check=True)
        return np.asarray(Image.open(out).convert("L")).astype(np.int64)
    picture = np.zeros((HEIGHT, WIDTH, 3), np.int64)
    picture += blurred(20, 20, 6, 4, 2)[:, :, None]
    mask = blurred(70, 20, 4, 4, 1)
    picture[:, 4:] += mask[:, :-4, None]
    picture[20:40, 70:90] = (255, 0, 0)
    mask = blurred(20, 70, 6, 6, 1)
    picture += np.minimum(255, 2 * mask)[:, :, None]
    picture[70:90, 20:40] = (255, 0, 0)
    return picture


def psnr(np, a, b):
    mse = float(((a - b) ** 2).mean())
    return float("inf") if mse == 0 else 10 * math.log10(255.0 * 255.0 / mse)


def prepared(argv, script):
    """What a frame check starts with: its arguments QLPLAY FIXTURES WORK,
    numpy and PIL, and WORK made anew. (qlplay, fixtures, work, np, PIL) or
    the status to end with: 2 for bad arguments or a folder that cannot be
    made; without numpy or PIL the end nimbra_peer gives (77, 1 under CI)."""
    if len(argv) != 4:
        print("usage: %s QLPLAY FIXTURES WORK" % script)
        return 2
    qlplay, fixtures, work = argv[1:]
    np = nimbra_peer.require_module("numpy")
    PIL = nimbra_peer.require_module("PIL")
    import PIL.Image
    import PIL.ImageDraw
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    return qlplay, fixtures, work, np, PIL


def main():
    ready = prepared(sys.argv, "filter_frames_check.py")
    if isinstance(ready, int):
        return ready
    qlplay, fixtures, work, np, PIL = ready
    Image = PIL.Image
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized", "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder,
                           os.path.join(fixtures, "filter_frames", "FilteredShapes.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    shown = np.asarray(Image.open(os.path.join(folder, "frame-0001.png")).convert("RGB")).astype(np.int64)
    expected = reference(np)
    wrong = np.argwhere(np.any(shown != expected, axis=2))
    if len(wrong):
        print("%d pixels differ from the box passes; first at (x, y):" % len(wrong))
        for y, x in wrong[:10]:
            print("  (%d, %d) shown %s, expected %s" % (x, y, list(shown[y, x]), list(expected[y, x])))
        return 1
    # The reference is not trivially the frame: both effects spread past
    # their squares.
    if expected[30, 17, 0] == 0 or expected[30, 92, 0] == 0 or expected[80, 17, 0] == 0:
        print("the reference shows no blur")
        return 1
    print("frame equals the box passes of the blur, the drop shadow and the glow")
    nimbra_peer.require_program("convert")
    ratio = psnr(np, shown, gaussian_reference(np, Image, work))
    print("PSNR beside ImageMagick's Gaussian: %.1f dB" % ratio)
    if ratio < PSNR_BOUND:
        print("FAILED: below %.1f dB" % PSNR_BOUND)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
