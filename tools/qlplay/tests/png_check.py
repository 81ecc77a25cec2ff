#!/usr/bin/env python3
"""Checks the frames that qlplay and its players write with --png.

png_check.py QLPLAY QVFBUILD FIXTURES WORK: every frame played is a file
that pngcheck accepts, numbered from 1; its pixels equal, by ImageMagick's
compare -metric AE, the picture PIL composes from the background and the
shapes of the content (a frame without change repeats the last picture);
the stage is fitted to a view of another shape; the device shell's frames
of the same files (--shell) are the headless player's files; a bitmap asset drawn
through a shape's bitmap fill shows its pixels, where it stands and where
it moves, and a class bound to it tiles a rectangle drawn by script;
Bitmaps show an opaque image and one with alpha as PIL composes them, and
a BitmapData two Bitmaps show changes in both when a pixel is set; a
Bitmap between pixels is snapped to one unless its snapping is "never"; a
JPEG whose tables the file shares draws as the same JPEG whole; a folder
that cannot be made or a frame that cannot be written ends the run with
status 2 and a message on standard error. Exits 77 when a tool is missing
(1 under CI=true).
"""
import filecmp
import io
import json
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

TOOLS = ["pngcheck", "compare"]


def need_tools():
    missing = [t for t in TOOLS if not shutil.which(t)]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    if missing:
        nimbra_peer.missing(", ".join(missing))


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def run(expect, *args):
    done = subprocess.run(list(args), capture_output=True, text=True)
    check(done.returncode == expect,
          "%s: status %d, expected %d\nstdout:\n%sstderr:\n%s" %
          (" ".join(args), done.returncode, expect, done.stdout, done.stderr))
    return done


def frames_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def names(count):
    return ["frame-%04d.png" % i for i in range(1, count + 1)]


def differing(ours, theirs):
    """compare -metric AE: the count of pixels that differ, as it prints it."""
    done = subprocess.run(["compare", "-metric", "AE", ours, theirs, "null:"], capture_output=True,
                          text=True)
    return done.stderr.strip()


class Picture:
    """What a frame must show: the background over the whole view, and the
    stage's rectangles fitted into it (uniform scale, centred)."""

    def __init__(self, view, stage, background):
        self.view, self.stage, self.background = view, stage, background
        self.scale = min(view[0] / stage[0], view[1] / stage[1])
        self.offset = ((view[0] - stage[0] * self.scale) / 2, (view[1] - stage[1] * self.scale) / 2)
        self.rects = []
        self.images = []
        self.tilings = []

    def rect(self, x, y, w, h, color):
        s, (ox, oy) = self.scale, self.offset
        self.rects.append((round(ox + x * s), round(oy + y * s), round(w * s), round(h * s), color))
        return self

    def bitmap(self, x, y, path):
        """The image at (x, y), its alpha over what lies below (unscaled)."""
        assert self.scale == 1
        self.images.append((x, y, path))
        return self

    def tiled(self, x, y, w, h, path):
        """The rectangle filled with the image repeated from the origin."""
        assert self.scale == 1
        self.tilings.append((x, y, w, h, path))
        return self

    def save(self, path):
        from PIL import Image, ImageChops, ImageDraw
        image = Image.new("RGB", self.view, self.background)
        draw = ImageDraw.Draw(image)
        for x, y, w, h, color in self.rects:
            draw.rectangle([x, y, x + w - 1, y + h - 1], fill=color)
        for x, y, w, h, source in self.tilings:
            with Image.open(source) as tile:
                tile = tile.convert("RGBA")
                layer = Image.new("RGBA", self.view)
                for ty in range(0, self.view[1], tile.size[1]):
                    for tx in range(0, self.view[0], tile.size[0]):
                        layer.paste(tile, (tx, ty))
                mask = Image.new("L", self.view, 0)
                ImageDraw.Draw(mask).rectangle([x, y, x + w - 1, y + h - 1], fill=255)
                alpha = ImageChops.multiply(layer.getchannel("A"), mask)
                image.paste(layer, (0, 0), alpha)
        for x, y, source in self.images:
            with Image.open(source) as tile:
                tile = tile.convert("RGBA")
                image.paste(tile, (x, y), tile)
        image.save(path)
        return path


def expect_frames(folder, pictures, work, what):
    """The folder holds one valid file per picture, each showing it."""
    found = frames_in(folder)
    check(found == names(len(pictures)), "%s: frames %s, expected %s" % (what, found, names(len(pictures))))
    for name, picture in zip(names(len(pictures)), pictures):
        frame = os.path.join(folder, name)
        if not os.path.isfile(frame):
            continue
        done = subprocess.run(["pngcheck", "-q", frame], capture_output=True, text=True)
        check(done.returncode == 0, "%s: pngcheck refuses %s: %s" % (what, name, done.stdout))
        expected = picture.save(os.path.join(work, "expected.png"))
        count = differing(frame, expected)
        check(count == "0", "%s: %s differs from the composed picture in %s pixels" % (what, name, count))


def moving_rect_manifest(stage, background, color, places):
    """A stage with a background colour and one rectangle, moved to each
    place in turn (a frame each), then a frame without change."""
    w, h = 10, 5
    shape = {"type": "shape", "id": 1, "bounds": [0, w * 20, 0, h * 20], "fills": [{"solid": color}],
             "records": [{"move": [0, 0], "fill0": 1}, {"line": [w * 20, 0]}, {"line": [0, h * 20]},
                         {"line": [-w * 20, 0]}, {"line": [0, -h * 20]}]}
    tags = [{"type": "fileAttributes", "ql3": True}, {"type": "background", "color": background}, shape]
    for i, (x, y) in enumerate(places):
        place = {"type": "place", "depth": 1, "matrix": {"tx": x * 20, "ty": y * 20}}
        if i == 0:
            place["id"] = 1
        else:
            place["move"] = True
        tags += [place, {"type": "showFrame"}]
    tags.append({"type": "showFrame"})
    return {"version": 13, "frameRate": 24, "frameSize": [0, stage[0] * 20, 0, stage[1] * 20], "tags": tags}


def make_tile(path):
    """A 6 x 4 image of distinct opaque colours, one pixel fully transparent."""
    from PIL import Image
    tile = Image.new("RGBA", (6, 4))
    for y in range(4):
        for x in range(6):
            tile.putpixel((x, y), (40 * x + 15, 60 * y + 20, 255 - 30 * x - 20 * y, 255))
    tile.putpixel((2, 1), (0, 0, 0, 0))
    tile.save(path)
    return path


def split_jpeg(data):
    """A JPEG as the file's shared tables (its quantisation and Huffman
    tables between a start and an end of image) and the image without them."""
    assert data[:2] == b"\xff\xd8"
    tables, image, at = bytearray(b"\xff\xd8"), bytearray(b"\xff\xd8"), 2
    while True:
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        segment = data[at:at + 2 + length]
        if marker == 0xDA:  # the scan: the rest as it is
            image += data[at:]
            break
        (tables if marker in (0xDB, 0xC4) else image).extend(segment)
        at += 2 + length
    return bytes(tables + b"\xff\xd9"), bytes(image)


def jpeg_manifest(stage, background, tags):
    """The background and a 6 x 4 shape filled with bitmap 1 at (3, 4)."""
    manifest = moving_bitmap_manifest(stage, background, None, (6, 4), [(3, 4)])
    manifest["tags"][2:3] = tags
    return manifest


def moving_bitmap_manifest(stage, background, tile, size, places):
    """A stage with a background colour, a bitmap asset (a lossless tag with
    alpha, from a PNG) and a shape of the bitmap's size filled with it,
    clipped and unsmoothed, moved to each place in turn, then a frame
    without change."""
    w, h = size
    bitmap = {"type": "bitmap", "code": 36, "id": 1, "png": tile}
    shape = {"type": "shape", "form": 3, "id": 2, "bounds": [0, w * 20, 0, h * 20],
             "fills": [{"bitmap": 1, "matrix": {"a": 20, "d": 20}, "clipped": True, "smooth": False}],
             "records": [{"move": [0, 0], "fill0": 1}, {"line": [w * 20, 0]}, {"line": [0, h * 20]},
                         {"line": [-w * 20, 0]}, {"line": [0, -h * 20]}]}
    tags = [{"type": "fileAttributes", "ql3": True}, {"type": "background", "color": background}, bitmap,
            shape]
    for i, (x, y) in enumerate(places):
        place = {"type": "place", "depth": 1, "matrix": {"tx": x * 20, "ty": y * 20}}
        if i == 0:
            place["id"] = 2
        else:
            place["move"] = True
        tags += [place, {"type": "showFrame"}]
    tags.append({"type": "showFrame"})
    return {"version": 13, "frameRate": 24, "frameSize": [0, stage[0] * 20, 0, stage[1] * 20], "tags": tags}


def main():
    need_tools()
    qlplay, qvfbuild, fixtures, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    cache = ["--cache", os.path.join(work, "cache"), "--unoptimized"]
    hello = os.path.join(fixtures, "Hello.ql")

    # qlplay itself: a frame file per frame played, the stage's size, the
    # traces as without --png.
    folder = os.path.join(work, "hello")
    done = run(0, qlplay, *cache, "--frames", "3", "--size", "40x30", "--png", folder, hello)
    check(done.stdout == "hello\nframe 1\nframe 2\n", "the traces with --png: " + repr(done.stdout))
    white = Picture((40, 30), (40, 30), "#FFFFFF")
    expect_frames(folder, [white] * 3, work, "qlplay --png")

    # The player qlplay emits, over a file made by qvfbuild: the background
    # colour and a rectangle that moves once; the third frame repeats the
    # second. Played at the stage's size, in a wider view and in a taller
    # one: the stage is scaled to fit and centred on the background.
    run(0, qlplay, *cache, "--emit", os.path.join(work, "emitted"), hello)
    player = os.path.join(work, "emitted", "Hello")
    stage, background, color = (40, 30), "#204060", "#FFCC00"
    places = [(5, 5), (20, 15)]
    manifest = os.path.join(work, "moving.json")
    with open(manifest, "w") as f:
        json.dump(moving_rect_manifest(stage, background, color, places), f)
    content = os.path.join(work, "moving.qvf")
    run(0, qvfbuild, manifest, "-o", content)
    for size in [None, (64, 36), (40, 60)]:
        view = size or stage
        label = "%dx%d" % view
        folder = os.path.join(work, "moving-" + label)
        options = ["--size", label] if size else []
        run(0, player, "--frames", "3", "--png", folder, *options, content)
        pictures = [Picture(view, stage, background).rect(x, y, 10, 5, color) for x, y in places]
        expect_frames(folder, pictures + pictures[-1:], work, "the moving rectangle in a %s view" % label)

    # A bitmap asset filling a shape: its pixels where it stands and, after
    # a move, where it went, the background where it was.
    tile = make_tile(os.path.join(work, "tile.png"))
    places = [(3, 4), (25, 17)]
    manifest = os.path.join(work, "bitmap.json")
    with open(manifest, "w") as f:
        json.dump(moving_bitmap_manifest(stage, background, tile, (6, 4), places), f)
    bitmap_content = os.path.join(work, "bitmap.qvf")
    run(0, qvfbuild, manifest, "-o", bitmap_content)
    folder = os.path.join(work, "bitmap")
    run(0, player, "--frames", "3", "--png", folder, bitmap_content)
    pictures = [Picture(stage, stage, background).bitmap(x, y, tile) for x, y in places]
    expect_frames(folder, pictures + pictures[-1:], work, "the moving bitmap")

    # The device shell (--shell) plays the same files as the initial content
    # of a bundle made around them, its display link one tick a frame: the
    # frames presented on its memory surface equal the headless player's,
    # pixel for pixel and byte for byte, and as many are written.
    for name, played in [("moving-40x30", content), ("bitmap", bitmap_content)]:
        folder = os.path.join(work, "shell-" + name)
        run(0, player, "--shell", "--frames", "3", "--png", folder, played)
        ours = frames_in(folder)
        check(ours == names(3), "the shell's frames of %s: %s" % (name, ours))
        for frame in ours:
            diff = differing(os.path.join(folder, frame), os.path.join(work, name, frame))
            check(diff == "0", "the shell's %s of %s differs from the headless one in %s pixels" %
                  (frame, name, diff))
            # Written by the same encoder: the same bytes.
            check(filecmp.cmp(os.path.join(folder, frame), os.path.join(work, name, frame), shallow=False),
                  "the shell's %s of %s is not the headless one's file" % (frame, name))

    # The render modes: a stage of its background colour drawn through an
    # OpenGL ES 2 context ("gpu", "direct") gives the frames drawn in
    # software ("cpu"), headless and through the device shell, whose
    # descriptor names the mode.
    manifest = os.path.join(work, "colour.json")
    with open(manifest, "w") as f:
        json.dump({"version": 13, "frameRate": 24, "frameSize": [0, 40 * 20, 0, 30 * 20],
                   "tags": [{"type": "fileAttributes", "ql3": True}, {"type": "background", "color": "#336699"},
                            {"type": "showFrame"}, {"type": "showFrame"}]}, f)
    colour_content = os.path.join(work, "colour.qvf")
    run(0, qvfbuild, manifest, "-o", colour_content)
    cpu = os.path.join(work, "colour-cpu")
    run(0, player, "--frames", "2", "--render-mode", "cpu", "--png", cpu, colour_content)
    expect_frames(cpu, [Picture(stage, stage, "#336699")] * 2, work, "the colour stage in software")
    for shell in [[], ["--shell"]]:
        for mode in ["gpu", "direct"]:
            label = "%s%s" % ("shell-" if shell else "", mode)
            folder = os.path.join(work, "colour-" + label)
            done = run(0, player, *shell, "--frames", "2", "--render-mode", mode, "--png", folder, colour_content)
            check("software" not in done.stderr, "--render-mode %s fell back to software: %s" % (label, done.stderr))
            ours = frames_in(folder)
            check(ours == names(2), "the frames of --render-mode %s: %s" % (label, ours))
            for frame in ours:
                check(filecmp.cmp(os.path.join(folder, frame), os.path.join(cpu, frame), shallow=False),
                      "--render-mode %s: %s is not the software frame" % (label, frame))
    done = run(2, player, "--render-mode", "fast", colour_content)
    check("--render-mode needs cpu, gpu or direct" in done.stderr, "a bad --render-mode: " + done.stderr)

    # A JPEG drawn from its own tables (tag 21) and from the file's shared
    # ones (tag 8, then tag 6): the same picture, not the background.
    from PIL import Image
    photo = io.BytesIO()
    Image.open(tile).convert("RGB").save(photo, "JPEG", quality=90)
    tables, image = split_jpeg(photo.getvalue())
    shown = {}
    for name, tags in [("whole", [{"type": "bitmap", "code": 21, "id": 1, "hex": photo.getvalue().hex()}]),
                       ("shared", [{"type": "jpegTables", "hex": tables.hex()},
                                   {"type": "bitmap", "code": 6, "id": 1, "hex": image.hex()}])]:
        manifest = os.path.join(work, "jpeg-%s.json" % name)
        with open(manifest, "w") as f:
            json.dump(jpeg_manifest(stage, background, tags), f)
        run(0, qvfbuild, manifest, "-o", manifest[:-5] + ".qvf")
        folder = os.path.join(work, "jpeg-" + name)
        run(0, player, "--frames", "1", "--png", folder, manifest[:-5] + ".qvf")
        shown[name] = os.path.join(folder, "frame-0001.png")
    if all(os.path.isfile(f) for f in shown.values()):
        check(differing(shown["whole"], shown["shared"]) == "0", "the JPEG with shared tables differs")
        plain = Picture(stage, stage, background).save(os.path.join(work, "plain.png"))
        check(differing(shown["shared"], plain) == "24", "the JPEG with shared tables is not drawn")

    # The class bound to the same image tiles a rectangle drawn by script.
    folder = os.path.join(work, "tiled")
    run(0, qlplay, *cache, "--frames", "1", "--size", "40x30", "--asset", "Tile=" + tile, "--png", folder,
        os.path.join(fixtures, "TiledBitmap.ql"))
    expect_frames(folder, [Picture((40, 30), (40, 30), "#FFFFFF").tiled(2, 3, 30, 20, tile)], work,
                  "the tiled bitmap")

    # Bitmaps on the display list: an opaque image and one with alpha, each
    # shown by a class bound to it, equal the image composed by PIL; one
    # BitmapData shown by two Bitmaps changes in both after setPixel32 on
    # the second frame, which the third shows.
    opaque = os.path.join(work, "opaque.png")
    Image.open(tile).convert("RGB").save(opaque)
    for name, image in [("opaque", opaque), ("alpha", tile)]:
        changed = os.path.join(work, "changed-%s.png" % name)
        with Image.open(image) as source:
            source = source.convert("RGBA")
            source.putpixel((0, 0), (0, 255, 0, 255))
            source.save(changed)
        folder = os.path.join(work, "shown-" + name)
        run(0, qlplay, *cache, "--frames", "3", "--size", "40x30", "--asset", "Picture=" + image,
            "--asset", "Tile=" + image, "--png", folder, os.path.join(fixtures, "ShownBitmap.ql"))

        def shown(data):
            return Picture((40, 30), (40, 30), "#FFFFFF").bitmap(3, 4, image).bitmap(12, 4, data).bitmap(
                22, 16, data)
        expect_frames(folder, [shown(image), shown(image), shown(changed)], work, "bitmaps shown (%s)" % name)

    # Between pixels: "auto" and "always" draw the image whole at the pixel
    # the translation rounds to (here half a pixel up), "never" blends it
    # between its neighbours.
    folder = os.path.join(work, "snapped")
    run(0, qlplay, *cache, "--frames", "1", "--size", "40x30", "--asset", "Tile=" + opaque, "--png", folder,
        os.path.join(fixtures, "SnappedBitmap.ql"))
    frame = os.path.join(folder, "frame-0001.png")
    if os.path.isfile(frame):
        with Image.open(frame) as shown, Image.open(opaque) as source:
            shown, source = shown.convert("RGB"), source.convert("RGB")

            def at(x, y):
                return shown.crop((x, y, x + 6, y + 4)).tobytes() == source.tobytes()
            check(at(4, 5), "snapping auto: the image is not whole at (4, 5)")
            check(at(23, 5), "snapping always: the image is not whole at (23, 5)")
            check(not at(12, 16) and not at(13, 17), "snapping never: the image is snapped")

    # A folder that cannot be made: nothing is played.
    blocker = os.path.join(work, "blocker")
    open(blocker, "w").close()
    done = run(2, qlplay, *cache, "--frames", "2", "--png", os.path.join(blocker, "frames"), hello)
    check("qlplay: cannot make the folder " + os.path.join(blocker, "frames") in done.stderr,
          "the folder's error: " + done.stderr)
    check(done.stdout == "", "played without a folder: " + repr(done.stdout))
    # A frame that cannot be written: a folder in its place, or a full disk.
    clash = os.path.join(work, "clash")
    os.makedirs(os.path.join(clash, "frame-0002.png"))
    done = run(2, qlplay, *cache, "--frames", "3", "--size", "40x30", "--png", clash, hello)
    check("qlplay: cannot write " + os.path.join(clash, "frame-0002.png") in done.stderr,
          "the second frame's error: " + done.stderr)
    check(differing(os.path.join(clash, "frame-0001.png"), white.save(os.path.join(work, "white.png"))) == "0",
          "the frame before the failure")
    if os.path.exists("/dev/full"):
        full = os.path.join(work, "full")
        os.makedirs(full)
        os.symlink("/dev/full", os.path.join(full, "frame-0001.png"))
        done = run(2, player, "--frames", "2", "--png", full, content)
        # The emitted player calls itself by its own name.
        check(os.path.basename(player) + ": cannot write " + os.path.join(full, "frame-0001.png") in done.stderr,
              "the full disk's error: " + done.stderr)
    # The command line.
    done = run(2, qlplay, *cache, hello, "--png")
    check("--png needs a value" in done.stderr, "--png without a value: " + done.stderr)
    done = run(2, qlplay, *cache, "--png", "", hello)
    check("--png needs a folder" in done.stderr, "--png with an empty name: " + done.stderr)
    done = run(2, player, "--png", "", content)
    check("--png needs a folder" in done.stderr, "the player's --png with an empty name: " + done.stderr)

    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("the frames are as composed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
