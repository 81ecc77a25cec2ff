#!/usr/bin/env python3
"""Video frames made from a PNG, and the RGB a renderer must draw of them.

video_frames.py make PNG DIR crops a 101 x 51 piece of the PNG and writes,
for both BT.601 ranges (limited, full), its Y'CbCr planes with numpy: 4:2:0
(the chroma of each 2 x 2 block averaged; the odd last column and row keep
their own) and 4:4:4, as raw bytes, with the 3 x 3 matrix and luma offset
the renderer is given (matrix-RANGE.txt).

video_frames.py check DIR reads what the renderer drew of each (drawn-TYPE-
RANGE.raw, RGB rows top first) and computes, apart from it, what the blit
must show: luma at its texel, chroma interpolated bilinearly between the
half-resolution texels (clamped at the edges, as a texture is; a stage
plane's picture, drawn-plane-RANGE.raw, and a stream's texture shown on
the plane, drawn-texture-RANGE.raw, have each chroma sample over its
2 x 2 pixels, as the software converter does), the offsets
taken off (16/255 of luma in the limited range, 128/255 of chroma) and
the matrix applied, rounded to 8 bits. Every channel must be
within 2 of it; the largest difference is printed.
"""
import os
import sys

WIDTH, HEIGHT = 101, 51
# Y'CbCr from R'G'B' (BT.601) and back, per range: (luma scale, luma offset,
# chroma scale).
RANGES = {"limited": (219.0, 16.0, 224.0), "full": (255.0, 0.0, 255.0)}
KR, KB = 0.299, 0.114


def matrix(range_name):
    ys, yo, cs = RANGES[range_name]
    kg = 1 - KR - KB
    # R = a*Y + c*Cr; G = a*Y + d*Cb + e*Cr; B = a*Y + f*Cb, Y and C in 0..1
    a = 255.0 / ys
    c = 2 * (1 - KR) * 255.0 / cs
    f = 2 * (1 - KB) * 255.0 / cs
    d = -2 * (1 - KB) * KB / kg * 255.0 / cs
    e = -2 * (1 - KR) * KR / kg * 255.0 / cs
    # Rows R, G, B; columns luma, Cb, Cr.
    return [a, 0.0, c, a, d, e, a, f, 0.0], yo


def make(png, folder):
    import numpy as np
    from PIL import Image
    with Image.open(png) as image:
        rgb = np.asarray(image.convert("RGB"), dtype=np.float64)
    top, left = (rgb.shape[0] - HEIGHT) // 2, (rgb.shape[1] - WIDTH) // 2
    rgb = rgb[top:top + HEIGHT, left:left + WIDTH] / 255.0
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = KR * r + (1 - KR - KB) * g + KB * b
    cb = (b - y) / (2 * (1 - KB))
    cr = (r - y) / (2 * (1 - KR))
    os.makedirs(folder, exist_ok=True)
    for name, (ys, yo, cs) in RANGES.items():
        Y = np.clip(np.rint(y * ys + yo), 0, 255)
        Cb = np.clip(np.rint(cb * cs + 128), 0, 255)
        Cr = np.clip(np.rint(cr * cs + 128), 0, 255)

        def half(plane):
            padded = np.pad(plane, ((0, HEIGHT % 2), (0, WIDTH % 2)), mode="edge")
            h, w = padded.shape
            return np.rint(padded.reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3)))

        planes = {"y": Y, "cb444": Cb, "cr444": Cr, "cb420": half(Cb), "cr420": half(Cr)}
        for plane, values in planes.items():
            values.astype(np.uint8).tofile(os.path.join(folder, "%s-%s.raw" % (plane, name)))
        m, offset = matrix(name)
        with open(os.path.join(folder, "matrix-%s.txt" % name), "w") as f:
            f.write(" ".join("%.9g" % v for v in m + [offset]) + "\n")
    return 0


def bilinear(np, plane, xs, ys):
    """plane sampled at texel coordinates xs, ys (texel centres at .5) with
    clamping to the edge."""
    h, w = plane.shape
    x = xs - 0.5
    y = ys - 0.5
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = x - x0
    fy = y - y0
    x0i = np.clip(x0.astype(int), 0, w - 1)
    x1i = np.clip(x0.astype(int) + 1, 0, w - 1)
    y0i = np.clip(y0.astype(int), 0, h - 1)
    y1i = np.clip(y0.astype(int) + 1, 0, h - 1)
    top = plane[y0i][:, x0i] * (1 - fx) + plane[y0i][:, x1i] * fx
    bottom = plane[y1i][:, x0i] * (1 - fx) + plane[y1i][:, x1i] * fx
    return top * (1 - fy)[:, None] + bottom * fy[:, None]


def check(folder):
    import numpy as np
    worst = 0
    failed = 0
    for name in RANGES:
        values = [float(v) for v in open(os.path.join(folder, "matrix-%s.txt" % name)).read().split()]
        m, offset = np.array(values[:9]).reshape(3, 3), values[9]
        Y = np.fromfile(os.path.join(folder, "y-%s.raw" % name), np.uint8).reshape(HEIGHT, WIDTH) / 255.0
        for kind in ("8", "11", "12", "plane", "texture"):
            if kind in ("plane", "texture"):
                # Each chroma sample over its 2 x 2 pixels.
                cw, ch = (WIDTH + 1) // 2, (HEIGHT + 1) // 2
                Cb = np.fromfile(os.path.join(folder, "cb420-%s.raw" % name), np.uint8).reshape(ch, cw) / 255.0
                Cr = np.fromfile(os.path.join(folder, "cr420-%s.raw" % name), np.uint8).reshape(ch, cw) / 255.0
                Cb = Cb.repeat(2, 0).repeat(2, 1)[:HEIGHT, :WIDTH]
                Cr = Cr.repeat(2, 0).repeat(2, 1)[:HEIGHT, :WIDTH]
            elif kind == "8":
                cw, ch = (WIDTH + 1) // 2, (HEIGHT + 1) // 2
                Cb = np.fromfile(os.path.join(folder, "cb420-%s.raw" % name), np.uint8).reshape(ch, cw) / 255.0
                Cr = np.fromfile(os.path.join(folder, "cr420-%s.raw" % name), np.uint8).reshape(ch, cw) / 255.0
                # Luma pixel centres in chroma texels: half the position.
                xs = (np.arange(WIDTH) + 0.5) / 2
                ys = (np.arange(HEIGHT) + 0.5) / 2
                Cb = bilinear(np, Cb, xs, ys)
                Cr = bilinear(np, Cr, xs, ys)
            else:
                Cb = np.fromfile(os.path.join(folder, "cb444-%s.raw" % name), np.uint8).reshape(HEIGHT, WIDTH) / 255.0
                Cr = np.fromfile(os.path.join(folder, "cr444-%s.raw" % name), np.uint8).reshape(HEIGHT, WIDTH) / 255.0
            # The standard inverse, apart from the programs' own constants
            # (the luma offset over 256, chroma centred at one half).
            ycc = np.stack([Y - offset / 255.0, Cb - 128 / 255.0, Cr - 128 / 255.0], axis=-1)
            expected = np.clip(np.rint(np.clip(ycc @ m.T, 0, 1) * 255), 0, 255)
            path = os.path.join(folder, "drawn-%s-%s.raw" % (kind, name))
            drawn = np.fromfile(path, np.uint8).reshape(HEIGHT, WIDTH, 3).astype(np.float64)
            difference = np.abs(drawn - expected)
            largest = difference.max()
            worst = max(worst, largest)
            print("type %s, %s range: largest difference %d" % (kind, name, largest))
            if largest > 2:
                y, x, c = np.unravel_index(np.argmax(difference), difference.shape)
                print("  at (%d, %d) channel %d: drawn %d, numpy %d" % (x, y, c, drawn[y, x, c], expected[y, x, c]))
                failed += 1
    return 1 if failed else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        return make(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        return check(sys.argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
