"""Decodes the streams that the script case BitmapEncodeCases wrote with
outside decoders (pngcheck and PIL for PNG, djpeg for JPEG, JxrDecApp for
JPEG XR) and checks them against the pixels the script set (as a transparent
bitmap stores them) and read back.

Usage: encoded_images.py BitmapEncodeCases.out
"""

import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image


def read_case(path):
    pixels, images = {}, {}
    for line in open(path, encoding="utf-8").read().splitlines():
        parts = line.split(" ")
        if parts[0] in ("pixels", "set"):
            name, w, h, words = parts[1], int(parts[2]), int(parts[3]), parts[4]
            argb = numpy.array([int(words[i:i + 8], 16) for i in range(0, len(words), 8)], dtype=numpy.uint32)
            channels = numpy.stack([(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24], axis=-1)
            pixels[parts[0] + " " + name] = channels.reshape(h, w, 4).astype(numpy.float64)
        elif parts[0] == "image":
            images[" ".join(parts[1:-1])] = bytes.fromhex(parts[-1])
    return pixels, images


def psnr(a, b):
    mse = numpy.mean((a - b) ** 2)
    return float("inf") if mse == 0 else 10 * numpy.log10(255.0 ** 2 / mse)


def premultiplied(rgba):
    """What a transparent bitmap stores for straight colours: each channel
    c becomes (t + ((t + 127) >> 8) + 128) >> 8 with t = c * a."""
    c = rgba.astype(numpy.int64)
    t = c[..., :3] * c[..., 3:4]
    stored = (t + ((t + 127) >> 8) + 128) >> 8
    stored[c[..., 3] == 0] = 0
    return numpy.concatenate([stored, c[..., 3:4]], axis=-1).astype(numpy.float64)


def png_straight(stored):
    """The PNG encoder's straight colour of a stored pixel: c * 256 / a,
    at most 255; alpha 0 and 255 unchanged."""
    c = stored.astype(numpy.int64)
    a = c[..., 3:4]
    straight = numpy.where((a == 0) | (a == 255), c[..., :3], numpy.minimum(c[..., :3] * 256 // numpy.maximum(a, 1), 255))
    return numpy.concatenate([straight, a], axis=-1).astype(numpy.float64)


class Checks:
    def __init__(self, workdir):
        self.workdir = workdir
        self.failures = []

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)

    def file(self, name, data):
        path = os.path.join(self.workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def png(self, name, data, expected):
        path = self.file(name.replace(" ", "_") + ".png", data)
        check = subprocess.run(["pngcheck", path], capture_output=True, text=True)
        self.expect(check.returncode == 0, name + ": pngcheck " + check.stdout.strip().split("\n")[-1])
        image = Image.open(path)
        mode = "RGBA" if image.mode == "RGBA" else "RGB"
        decoded = numpy.asarray(image.convert(mode), dtype=numpy.float64)
        want = expected if mode == "RGBA" else expected[..., :3]
        self.expect(decoded.shape == want.shape and numpy.array_equal(decoded, want),
                    name + ": decoded pixels equal the unpremultiplied ones")

    def jpeg(self, name, data):
        path = self.file(name.replace(" ", "_") + ".jpg", data)
        out = path + ".ppm"
        run = subprocess.run(["djpeg", "-ppm", "-outfile", out, path], capture_output=True)
        self.expect(run.returncode == 0, name + ": djpeg decodes")
        return numpy.asarray(Image.open(out).convert("RGB"), dtype=numpy.float64)

    def jpegxr(self, name, data, alpha):
        path = self.file(name.replace(" ", "_") + ".jxr", data)
        out = path + (".tif" if alpha else ".bmp")
        command = ["JxrDecApp", "-i", path, "-o", out] + (["-c", "22"] if alpha else [])
        run = subprocess.run(command, capture_output=True)
        self.expect(run.returncode == 0, name + ": JxrDecApp decodes")
        return numpy.asarray(Image.open(out).convert("RGBA" if alpha else "RGB"), dtype=numpy.float64)


def main():
    pixels, images = read_case(sys.argv[1])
    with tempfile.TemporaryDirectory() as workdir:
        c = Checks(workdir)
        opaque = pixels["set opaque"]
        stored = premultiplied(pixels["set clear"])
        c.expect(numpy.max(numpy.abs(pixels["pixels part"] - opaque[3:7, 2:7])) == 0, "part: the copied pixels")

        c.png("png opaque", images["png opaque"], opaque)
        c.png("png clear", images["png clear"], png_straight(stored))
        c.png("png part", images["png part"], opaque[3:7, 2:7])

        decoded = c.jpeg("jpeg90 opaque", images["jpeg90 opaque"])
        value = psnr(decoded, opaque[..., :3])
        c.expect(value > 40, "jpeg90 opaque: PSNR %.1f dB above 40" % value)
        decoded = c.jpeg("jpeg90 clear", images["jpeg90 clear"])
        value = psnr(decoded, stored[..., :3])
        c.expect(value > 40, "jpeg90 clear: PSNR %.1f dB against the stored (premultiplied) colours" % value)
        faded = stored[..., 3] < 200
        c.expect(decoded[faded].mean() < pixels["set clear"][..., :3][faded].mean() - 20,
                 "jpeg90 clear: darker where alpha is below 255")

        decoded = c.jpegxr("jxr0 opaque", images["jxr0 opaque"], False)
        c.expect(numpy.array_equal(decoded, opaque[..., :3]), "jxr0 opaque: lossless")
        decoded = c.jpegxr("jxr0 clear", images["jxr0 clear"], True)
        c.expect(numpy.array_equal(decoded, stored), "jxr0 clear: lossless, the stored (premultiplied) colours")
        decoded = c.jpegxr("jxr30 opaque", images["jxr30 opaque"], False)
        value = psnr(decoded, opaque[..., :3])
        c.expect(30 < value < float("inf"), "jxr30 opaque: lossy, PSNR %.1f dB above 30" % value)

    if c.failures:
        sys.exit("%d check(s) failed" % len(c.failures))


if __name__ == "__main__":
    main()
