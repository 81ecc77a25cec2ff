#!/usr/bin/env python3
"""Writes the QTF containers and JPEG XR files the content cases load (run
by hand; the files are kept beside it): qtf_cube.qtf, an 8 x 8 cube map of
code 0 whose six faces are JPEG XR images (lossless, by JxrEncApp) of one
colour each; jxr_picture.jxr, a lossless 8 x 4 picture whose pixel (x, y)
is b = 30 x, g = 60 y, r = 200.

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


def jxr(width, height, bgr):
    with tempfile.TemporaryDirectory() as folder:
        source, image = os.path.join(folder, "p.bmp"), os.path.join(folder, "p.jxr")
        with open(source, "wb") as f:
            f.write(bmp(width, height, bgr))
        subprocess.run(["JxrEncApp", "-i", source, "-o", image, "-c", "0"], check=True, capture_output=True)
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
