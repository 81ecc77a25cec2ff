#!/usr/bin/env python3
"""The launch image of a bundle in the shell's first frames.

shell_launch_image_check.py QLPLAY CASES WORK compiles CASES/shell_launch_image/
LaunchImage.ql (qlplay --emit, a stage of 240 x 160 filled with blue), puts
it in a bundle with a launch image Default.png (red above, green below, 120 x
80, half the stage's size) and plays it through the device shell with --png.
The first frame, drawn before the stage is shown, must be the launch image
over the whole frame (each of its pixels twice as wide and tall); the frames
after it the blue stage. A bundle without a launch image shows the stage
from the first frame.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from context3d_frames_check import read_png  # noqa: E402  (8-bit RGBA frames, as --png writes them)
from shell_bundle import make_bundle  # noqa: E402

NAME = "LaunchImage"
WIDTH, HEIGHT = 240, 160
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def run(*args):
    done = subprocess.run(list(args), capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s ended with %d:\n%s" % (args[0], done.returncode, done.stderr[-3000:]))
    return done.stdout


def write_png(path, rows):
    """8-bit RGB rows (lists of (r, g, b)) as a PNG file."""
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
                chunk(b"IEND", b""))


def make_launch_bundle(folder, qvf, launch_image):
    """The bundle, with a launch image when asked."""
    files = {}
    if launch_image:
        os.makedirs(os.path.dirname(folder), exist_ok=True)
        files["Default.png"] = os.path.join(os.path.dirname(folder), "Default.png")
        write_png(files["Default.png"], [[RED if y < 40 else GREEN] * (WIDTH // 2) for y in range(HEIGHT // 2)])
    make_bundle(folder, NAME, qvf, files)


def rgb_rows(path):
    width, height, rows = read_png(path)
    return [[tuple(row[x * 4:x * 4 + 3]) for x in range(width)] for row in rows]


def frames_of(emitted, work, name, launch_image):
    folder = os.path.join(work, name)
    bundle = os.path.join(folder, NAME + ".app")
    make_launch_bundle(bundle, emitted + ".qvf", launch_image)
    png = os.path.join(folder, "frames")
    shutil.rmtree(png, ignore_errors=True)
    trace = run(emitted, "--shell", "--bundle", bundle, "--frames", "3", "--png", png,
                os.path.join(bundle, NAME + ".qvf"))
    if trace.strip() != "stage %dx%d" % (WIDTH, HEIGHT):
        raise AssertionError("%s: the content traced %r" % (name, trace))
    names = sorted(os.listdir(png))
    if len(names) != 3:
        raise AssertionError("%s: %d frames written, not 3: %s" % (name, len(names), names))
    return [rgb_rows(os.path.join(png, n)) for n in names]


def expect(rows, colour_at, what):
    if len(rows) != HEIGHT or len(rows[0]) != WIDTH:
        raise AssertionError("%s: a frame of %dx%d, not %dx%d" % (what, len(rows[0]), len(rows), WIDTH, HEIGHT))
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if pixel != colour_at(x, y):
                raise AssertionError("%s: pixel (%d, %d) is %s, not %s" % (what, x, y, pixel, colour_at(x, y)))


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    emit = os.path.join(work, "emit")
    run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "%dx%d" % (WIDTH, HEIGHT),
        "--emit", emit, os.path.join(cases, "shell_launch_image", NAME + ".ql"))
    emitted = os.path.join(emit, NAME)
    first, *later = frames_of(emitted, work, "with", True)
    expect(first, lambda x, y: RED if y < 80 else GREEN, "the first frame with a launch image")
    for n, rows in enumerate(later, 2):
        expect(rows, lambda x, y: BLUE, "frame %d with a launch image" % n)
    for n, rows in enumerate(frames_of(emitted, work, "without", False), 1):
        expect(rows, lambda x, y: BLUE, "frame %d without a launch image" % n)
    print("launch image frames: ok")


if __name__ == "__main__":
    main()
