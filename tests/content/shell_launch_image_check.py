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

NAME = "LaunchImage"
NAMESPACE = "http://ns.nimbra.dev/application/3.9"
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


def read_png(path):
    """The rows of an 8-bit RGB or RGBA PNG without interlacing, as RGB."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (path, depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def make_bundle(folder, qvf, launch_image):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "META-INF", "NIMBRA"))
    shutil.copy(qvf, folder)
    if launch_image:
        write_png(os.path.join(folder, "Default.png"),
                  [[RED if y < 40 else GREEN] * (WIDTH // 2) for y in range(HEIGHT // 2)])
    ident = "dev.nimbra.content." + NAME
    keys = [("CFBundleExecutable", NAME), ("CFBundleIdentifier", ident), ("CFBundleName", NAME),
            ("CFBundleVersion", "1.0.0"), ("CTInitialWindowContent", NAME + ".qvf"),
            ("CTInitialWindowTitle", NAME), ("CTNamespaceURI", NAMESPACE), ("renderMode", "cpu")]
    with open(os.path.join(folder, "Info.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n')
        for key, value in keys:
            f.write("\t<key>%s</key>\n\t<string>%s</string>\n" % (key, value))
        f.write("</dict>\n</plist>\n")
    with open(os.path.join(folder, "META-INF", "NIMBRA", "application.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<application xmlns="%s">\n  <id>%s</id>\n'
                "  <filename>%s</filename>\n  <name>%s</name>\n  <versionNumber>1.0.0</versionNumber>\n"
                "  <initialWindow>\n    <content>%s.qvf</content>\n    <title>%s</title>\n"
                "    <renderMode>cpu</renderMode>\n  </initialWindow>\n</application>\n" %
                (NAMESPACE, ident, NAME, NAME, NAME, NAME))


def frames_of(emitted, work, name, launch_image):
    folder = os.path.join(work, name)
    bundle = os.path.join(folder, NAME + ".app")
    make_bundle(bundle, emitted + ".qvf", launch_image)
    png = os.path.join(folder, "frames")
    shutil.rmtree(png, ignore_errors=True)
    trace = run(emitted, "--shell", "--bundle", bundle, "--frames", "3", "--png", png,
                os.path.join(bundle, NAME + ".qvf"))
    if trace.strip() != "stage %dx%d" % (WIDTH, HEIGHT):
        raise AssertionError("%s: the content traced %r" % (name, trace))
    names = sorted(os.listdir(png))
    if len(names) != 3:
        raise AssertionError("%s: %d frames written, not 3: %s" % (name, len(names), names))
    return [read_png(os.path.join(png, n)) for n in names]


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
