"""The case BitmapOpsDifferential worked out again with numpy from the
integer formulas of the operations on opaque bitmaps: a copy places the
rounded source rectangle at the truncated point, both cut to their bitmaps;
a merge takes (s * m + d * (256 - m)) >> 8 in each colour channel; a colour
transform takes each channel c to (c * trunc(256 * multiplier)) >> 8 plus
the truncated offset, limited to 0..255. Prints what the case traces."""

import math

import numpy

W, H = 16, 12


def source():
    y, x = numpy.mgrid[0:H, 0:W]
    return numpy.stack([(x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * x + y) & 255], axis=-1)


def destination():
    y, x = numpy.mgrid[0:H, 0:W]
    return numpy.stack([(x * 13) & 255, (y * 17) & 255, ((x + y) * 3) & 255], axis=-1)


def dump(name, pixels):
    words = (pixels[..., 0] << 16) | (pixels[..., 1] << 8) | pixels[..., 2]
    print(name + " " + "".join("%06x" % int(v) for v in words.ravel()))


def round_half_even(v):
    return int(round(v))


def label(values):
    def text(v):
        return str(int(v)) if float(v).is_integer() else repr(float(v))
    return ",".join(text(v) for v in values)


def copy(dest, src, rect, point):
    left, top = round_half_even(rect[0]), round_half_even(rect[1])
    right, bottom = round_half_even(rect[0] + rect[2]), round_half_even(rect[1] + rect[3])
    px, py = math.trunc(point[0]), math.trunc(point[1])
    for y in range(top, bottom):
        for x in range(left, right):
            tx, ty = px + x - left, py + y - top
            if 0 <= x < W and 0 <= y < H and 0 <= tx < W and 0 <= ty < H:
                dest[ty, tx] = src[y, x]


def main():
    for c in [[0, 0, 16, 12, 0, 0], [2, 3, 5, 4, 9, 1], [-3, -2, 8, 6, 4, 5], [10, 8, 10, 10, -4, -6],
              [1.5, 2.5, 4.4, 3.6, 7.9, -1.2]]:
        d = destination()
        copy(d, source(), c[0:4], c[4:6])
        dump("copy " + label(c), d)
    for m in [[0, 0, 0, 0], [256, 256, 256, 256], [13, 128, 200, 77], [255, 1, 129, 0]]:
        d, s = destination(), source()
        out = d.copy()
        for y in range(1, 10):
            for x in range(1, 13):
                tx, ty = x + 1, y - 1
                if 0 <= tx < W and 0 <= ty < H:
                    for ch in range(3):
                        out[ty, tx, ch] = ((int(s[y, x, ch]) * m[ch] + int(d[ty, tx, ch]) * (256 - m[ch])) >> 8) & 255
        dump("merge " + label(m), out)
    for t in [[0.3, 1.5, 0.75, 1, -20, 30, 300, 0], [2, 0, 1, 1, 0, 0, -100, 0],
              [1.003, 0.5, 0.25, 1, 0.9, -0.9, 7.7, 0]]:
        s = source()
        out = s.copy()
        muls = [math.trunc(v * 256) for v in t[0:3]]
        adds = [math.trunc(v) for v in t[4:7]]
        for ch in range(3):
            v = ((s[1:10, 2:13, ch] * muls[ch]) >> 8) + adds[ch]
            out[1:10, 2:13, ch] = numpy.clip(v, 0, 255)
        dump("colorTransform " + label(t), out)


if __name__ == "__main__":
    main()
