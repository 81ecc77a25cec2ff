#!/usr/bin/env python3
"""Writes the QTF containers and JPEG XR files the content cases load (run
by hand; the files are kept beside it): qtf_cube.qtf, an 8 x 8 cube map of
code 0 whose six faces are JPEG XR images (lossless, by JxrEncApp) of one
colour each; jxr_picture.jxr, a lossless 8 x 4 picture whose pixel (x, y)
is b = 30 x, g = 60 y, r = 200; qtf_tiled.qtf, a 64 x 64 texture of code 0
with two levels whose JPEG XR images are stored in tile columns (4 of 16
pixels, then 2), lossless, pixel (x, y) of level l being b = 4 x << l,
g = 4 y << l, r = (3 x + 5 y + 64 l) & 255.

qtf_fixtures.py FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile

# b, g, r of faces 0 to 5.
FACES = [(0, 0, 255), (0, 255, 0), (255, 0, 0), (0, 255, 255), (255, 0, 255), (255, 255, 0)]


def bmp(width, height, bgr):
    rows = []
    for y in range(height):
        row = b"".join(bytes(bgr(x, y) if callable(bgr) else bgr) for x in range(width))
        rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
    data = b"".join(reversed(rows))
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    return header + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0) + data


def jxr(width, height, bgr, tile_columns=1):
    with tempfile.TemporaryDirectory() as folder:
        source, image = os.path.join(folder, "p.bmp"), os.path.join(folder, "p.jxr")
        with open(source, "wb") as f:
            f.write(bmp(width, height, bgr))
        tiles = ["-U", "1", str(tile_columns)] if tile_columns > 1 else []
        subprocess.run(["JxrEncApp", "-i", source, "-o", image, "-c", "0"] + tiles, check=True,
                       capture_output=True)
        with open(image, "rb") as f:
            return f.read()


def section(data):
    return len(data).to_bytes(3, "big") + data


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    body = bytes([0x80, 3, 3, 1]) + b"".join(section(jxr(8, 8, face)) for face in FACES)
    with open(os.path.join(folder, "qtf_cube.qtf"), "wb") as f:
        f.write(b"QTF" + len(body).to_bytes(3, "big") + body)
    with open(os.path.join(folder, "jxr_picture.jxr"), "wb") as f:
        f.write(jxr(8, 4, lambda x, y: (30 * x, 60 * y, 200)))
    def tiled(level):
        return lambda x, y: ((4 * x << level) & 255, (4 * y << level) & 255, (3 * x + 5 * y + 64 * level) & 255)

    body = bytes([0, 6, 6, 2]) + section(jxr(64, 64, tiled(0), 4)) + section(jxr(32, 32, tiled(1), 2))
    with open(os.path.join(folder, "qtf_tiled.qtf"), "wb") as f:
        f.write(b"QTF" + len(body).to_bytes(3, "big") + body)
    return 0


if __name__ == "__main__":
    sys.exit(main())
