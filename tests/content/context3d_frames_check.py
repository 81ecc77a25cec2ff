#!/usr/bin/env python3
"""Checks that a 3D context's drawing reaches the frames.

context3d_frames_check.py QLPLAY FIXTURES WORK plays FIXTURES/context3d_triangles.ql
with qlplay --render-mode direct --png: the content draws a quad of four
coloured vertices through a 3D context, reads the back buffer with
drawToBitmapData and shows it as a Bitmap at the stage's origin. Frames 2 to 4
must show, in their top-left 64 x 48 pixels, the colours the quad's two
triangles interpolate at each pixel centre, worked out here from the same
vertices: every channel within 2 of it on all but 0.5 % of the pixels.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 64, 48
# Clip-space x, y and r, g, b of the quad's vertices, as the content gives them.
VERTICES = [(-1, -1, (1, 0, 0)), (1, -1, (0, 1, 0)), (-1, 1, (0, 0, 1)), (1, 1, (1, 1, 1))]


def read_png(path):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, chunk = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
            if depth != 8 or colour != 6:
                raise ValueError("%s: not 8-bit RGBA" % path)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row
    return width, height, rows


def expected(px, py):
    # The pixel's centre in clip space: the image's top row is y = 1.
    x = -1 + (px + 0.5) * 2 / WIDTH
    y = 1 - (py + 0.5) * 2 / HEIGHT
    if x + y <= 0:  # the triangle of vertices 0, 1, 2
        s, t = (x + 1) / 2, (y + 1) / 2
        weights = [(0, 1 - s - t), (1, s), (2, t)]
    else:  # vertices 2, 1, 3
        u, v = (1 - x) / 2, (1 - y) / 2
        weights = [(3, 1 - u - v), (2, u), (1, v)]
    return [round(255 * sum(w * VERTICES[i][2][c] for i, w in weights)) for c in range(3)]


def main():
    if len(sys.argv) != 4:
        print("usage: context3d_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cache = os.path.join(os.path.dirname(work), "qlplay-cache")
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--cache", cache, "--unoptimized", "--frames", "4", "--size", "80x60",
                           "--render-mode", "direct", "--png", folder,
                           os.path.join(fixtures, "context3d_triangles.ql")],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0 or "context3DCreate 1: OpenGL" not in done.stdout:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    failures = 0
    for frame in (2, 3, 4):
        width, height, rows = read_png(os.path.join(folder, "frame-%04d.png" % frame))
        off = 0
        worst = 0
        for py in range(HEIGHT):
            for px in range(WIDTH):
                got = rows[py][px * 4:px * 4 + 3]
                want = expected(px, py)
                d = max(abs(int(g) - w) for g, w in zip(got, want))
                worst = max(worst, d)
                off += d > 2
        limit = WIDTH * HEIGHT * 5 // 1000
        print("frame %d: %d of %d pixels off by more than 2 (limit %d), largest difference %d" %
              (frame, off, WIDTH * HEIGHT, limit, worst))
        failures += off > limit
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
