#!/usr/bin/env python3
"""A content file of 2 MB declaring 16,384 x 16,384 images, played headless.

  huge_image_check.py QLPLAY CASE_DIR WORK_DIR [--sanitized]

Writes the content's files into WORK_DIR (a lossless bitmap tag over 2 MB of
zlib data and a progressive JPEG whose frames declare 16,384 x 16,384
pixels, a small PNG), builds the player of HugeImage.ql with qlplay --emit
at content version 12, plays it, and checks its trace (the huge symbols
refused with the player's error, the small one and the frames as usual) and
its peak resident memory, read from the player's own process: under 256 MB.
The same player started on the same file without playing a frame gives the
baseline (the program, its libraries, the loaded file); the play may add at
most 192 MB to it. With --sanitized (a sanitizer build, whose instrumented
libraries and shadow memory alone pass 256 MB) only that growth is judged.
The elapsed time of the play is printed, not judged.
"""
import io
import json
import os
import struct
import subprocess
import sys
import time
import zlib

from PIL import Image

SIDE = 16384
LIMIT_MB = 256
GROWTH_MB = 192
EXPECTED = [
    "huge: 2015 Error #2015: Invalid BitmapData.",
    "huge jpeg: 2015 Error #2015: Invalid BitmapData.",
    "small: 4 x 3, pixel ff336699",
    "children 2, pixel ff336699",
    "frame 1 at 2 of 3",
    "frame 2 at 3 of 3",
    "frame 3 at 1 of 3",
]


def write_files(work):
    os.makedirs(work, exist_ok=True)
    # Character 10: format 5, the declared size, then 2 MB of zlib data.
    rows = os.urandom(2 * 1024 * 1024)
    body = struct.pack("<HBHH", 10, 5, SIDE, SIDE) + zlib.compress(rows, 1)
    with open(os.path.join(work, "huge.bin"), "wb") as f:
        f.write(body)
    grey = io.BytesIO()
    Image.new("L", (8, 8), 90).save(grey, "JPEG", quality=50, progressive=True)
    jpeg = bytearray(grey.getvalue())
    at = jpeg.find(b"\xff\xc2")
    struct.pack_into(">HH", jpeg, at + 5, SIDE, SIDE)
    with open(os.path.join(work, "huge.jpg"), "wb") as f:
        f.write(jpeg)
    Image.new("RGBA", (4, 3), (0x33, 0x66, 0x99, 0xFF)).save(os.path.join(work, "small.png"))
    square = {"type": "shape", "id": 20, "bounds": [0, 400, 0, 400], "fills": [{"solid": "#20A040"}],
              "records": [{"move": [0, 0], "fill0": 1}, {"line": [400, 0]}, {"line": [0, 400]},
                          {"line": [-400, 0]}, {"line": [0, -400]}]}
    tags = [{"type": "raw", "code": 20, "file": "huge.bin", "longHeader": True},
            {"type": "symbolClass", "symbols": [{"id": 10, "name": "Huge"}]},
            square, {"type": "place", "depth": 5, "id": 20}, {"type": "showFrame"},
            {"type": "place", "depth": 5, "move": True, "matrix": {"tx": 200}}, {"type": "showFrame"},
            {"type": "showFrame"}]
    with open(os.path.join(work, "timeline.json"), "w") as f:
        json.dump(tags, f)


def peak_of(command, out_path, err_path):
    """Runs the command with its output in the two files; the elapsed time,
    its exit status and its own peak resident memory in MB."""
    with open(out_path, "w") as out_file, open(err_path, "w") as err_file:
        started = time.monotonic()
        child = subprocess.Popen(command, stdout=out_file, stderr=err_file)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.monotonic() - started
    return elapsed, os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024


def main():
    qlplay, case_dir, work = sys.argv[1:4]
    sanitized = "--sanitized" in sys.argv[4:]
    write_files(work)
    emitted = os.path.join(work, "emitted")
    build = subprocess.run([qlplay, "--emit", emitted, "--content-version", "12", "--frames", "4",
                            "--timeline", os.path.join(work, "timeline.json"),
                            "--asset", "HugeJpeg=" + os.path.join(work, "huge.jpg"),
                            "--asset", "Small=" + os.path.join(work, "small.png"),
                            os.path.join(case_dir, "HugeImage.ql")], capture_output=True, text=True)
    if build.returncode != 0:
        print(build.stdout + build.stderr)
        return 1
    content = os.path.join(emitted, "HugeImage.qvf")
    command = [os.path.join(emitted, "HugeImage"), "--frames", "4", content]
    size = os.path.getsize(content)
    print(f"content file {content}: {size} bytes")
    if size < 2 * 1024 * 1024:
        print("the content file is smaller than 2 MB")
        return 1
    # The player's own process, waited for here, so that its peak memory is
    # its own (not the compiler's of the build above).
    base_out, base_err = os.path.join(work, "baseline.txt"), os.path.join(work, "baseline-errors.txt")
    _, base_status, baseline_mb = peak_of([command[0], "--frames", "0", content], base_out, base_err)
    if base_status != 0:
        print("the player without frames ended with status %d:\n%s" % (base_status, open(base_err).read()))
        return 1
    out_path, err_path = os.path.join(work, "trace.txt"), os.path.join(work, "errors.txt")
    elapsed, returncode, peak_mb = peak_of(command, out_path, err_path)
    out, err = open(out_path).read(), open(err_path).read()
    print(f"played in {elapsed:.2f} s, status {returncode}, peak resident memory {peak_mb:.1f} MB "
          f"({baseline_mb:.1f} MB without a frame played)")
    lines = out.splitlines()
    failed = 0
    if lines != EXPECTED:
        print("trace differs:\n  expected: %s\n  got:      %s\n%s" % (EXPECTED, lines, err))
        failed = 1
    if returncode != 0:
        print("the player ended with status %d:\n%s" % (returncode, err))
        failed = 1
    if not sanitized and peak_mb >= LIMIT_MB:
        print(f"the player's peak memory {peak_mb:.1f} MB is not under {LIMIT_MB} MB")
        failed = 1
    if peak_mb - baseline_mb >= GROWTH_MB:
        print(f"playing the frames added {peak_mb - baseline_mb:.1f} MB, not under {GROWTH_MB} MB")
        failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
