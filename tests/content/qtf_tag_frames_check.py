#!/usr/bin/env python3
"""Checks a texture container shown through an image tag in the frames
qlplay writes with --png.

qtf_tag_frames_check.py QLPLAY FIXTURES WORK writes into WORK a 256 x 256
container of raw block families with nine levels, every block of a level
one colour (DXT1 and ETC1 of the level's own colour, PVRTC 5/8 of white over
black), and a timeline whose bitmap tag holds it, drawn by a shape filled
with that bitmap at one pixel a texel. It plays the document of the
static-text frames (a root timeline that stops) with that timeline for one
frame of 768 x 384: the picture is 768 x 384, the DXT family at x 0, PVRTC
at 256 and ETC1 at 512, level 1 at (0, 256), level 2 at (128, 256) and
level 3 at (192, 256), each block's colour worked out by hand from the
formats; the corner no level fills is opaque black.
"""
import json
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

WIDTH, HEIGHT = 768, 384
# DXT1 colours (5:6:5) and ETC1 4-bit colours of levels 0 to 3, again from 4.
DXT = [0xF800, 0x07E0, 0x001F, 0xFFFF]
ETC = [(15, 0, 0), (0, 15, 0), (0, 0, 15), (8, 8, 8)]
# (x, y, expected red, green, blue)
POINTS = [
    (0, 0, 255, 0, 0), (255, 255, 255, 0, 0), (256, 0, 159, 159, 159), (511, 255, 159, 159, 159),
    (512, 0, 255, 2, 2), (767, 255, 255, 2, 2), (0, 256, 0, 255, 0), (127, 383, 0, 255, 0),
    (128, 256, 0, 0, 255), (191, 319, 0, 0, 255), (192, 256, 255, 255, 255), (256, 256, 159, 159, 159),
    (512, 256, 2, 255, 2), (640, 256, 2, 2, 255), (767, 383, 0, 0, 0),
]


def section(data):
    return len(data).to_bytes(3, "big") + data


def container():
    body = bytes([3, 8, 8, 9])
    for level in range(9):
        side = 256 >> level
        blocks = max(1, side // 4) ** 2
        c = DXT[level % 4]
        r, g, b = ETC[level % 4]
        # DXT1: both endpoints the colour, every index 0.
        body += section(bytes([c & 255, c >> 8, c & 255, c >> 8, 0, 0, 0, 0]) * blocks)
        # PVRTC: modulation 2 everywhere, colour A opaque black, B opaque white.
        body += section(bytes([0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x80, 0xFF, 0xFF]) * max(2, side // 4) ** 2)
        # ETC1: individual colours r, g, b (4 bits each, both halves), table
        # 0, every pixel index 0 (adds 2).
        body += section(bytes([r * 17, g * 17, b * 17, 0, 0, 0, 0, 0]) * blocks)
    return b"QTF" + len(body).to_bytes(3, "big") + body


def main():
    if len(sys.argv) != 4:
        print("usage: qtf_tag_frames_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    nimbra_peer.require_module("PIL")
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    image = os.path.join(work, "large.qtf")
    with open(image, "wb") as f:
        f.write(container())
    w, h = WIDTH * 20, HEIGHT * 20
    tags = [
        {"type": "bitmap", "code": 21, "id": 1, "file": os.path.basename(image)},
        {"type": "shape", "form": 1, "id": 2, "bounds": [0, w, 0, h],
         "fills": [{"bitmap": 1, "clipped": True, "smooth": False, "matrix": {"a": 20, "d": 20}}],
         "records": [{"move": [0, 0], "fill1": 1}, {"line": [w, 0]}, {"line": [0, h]}, {"line": [-w, 0]},
                     {"line": [0, -h]}]},
        {"type": "place", "depth": 1, "id": 2},
        {"type": "showFrame"},
    ]
    timeline = os.path.join(work, "large.json")
    with open(timeline, "w") as f:
        json.dump(tags, f)
    folder = os.path.join(work, "frames")
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--size", "%dx%d" % (WIDTH, HEIGHT), "--png", folder, "--timeline",
                           timeline, os.path.join(fixtures, "static_text_frames", "StaticTextFrame.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    frames = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    if not frames:
        print("qlplay wrote no frame")
        return 1
    frame = Image.open(os.path.join(folder, frames[-1])).convert("RGB")
    print("frame %d x %d" % frame.size)
    faults = 0 if frame.size == (WIDTH, HEIGHT) else 1
    for x, y, r, g, b in POINTS:
        got = frame.getpixel((x, y))
        print("(%d, %d) %02x%02x%02x" % (x, y, *got))
        if got != (r, g, b):
            print("  expected %02x%02x%02x" % (r, g, b))
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
