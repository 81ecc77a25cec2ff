#!/usr/bin/env python3
"""Checks files written by qvfbuild against outside decoders.

external_check.py QVFBUILD FIXTURES: the compressed forms with Python's zlib
and lzma; the tag-36 pixels against PIL's premultiplied decode of the PNG
(checked by pngcheck) and JPEG bytes kept as given (decoded by djpeg); MP3
sample counts against ffprobe on files made by lame; WAV inputs made by sox.
Exits 77 when a tool is missing (1 under CI=true).
"""
import json
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

TOOLS = ["pngcheck", "djpeg", "sox", "lame", "ffprobe"]


def need_tools():
    missing = [t for t in TOOLS if not shutil.which(t)]
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    if missing:
        nimbra_peer.missing(", ".join(missing))


def build(qvfbuild, tmp, manifest, name):
    path = os.path.join(tmp, name + ".json")
    with open(path, "w") as f:
        json.dump(manifest, f)
    out = os.path.join(tmp, name + ".qvf")
    subprocess.run([qvfbuild, path, "-o", out], check=True)
    with open(out, "rb") as f:
        return f.read()


def tags(u):
    """(code, body) of the top-level tags of an uncompressed file."""
    nbits = u[8] >> 3
    pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
    out = []
    while pos < len(u):
        h = struct.unpack_from("<H", u, pos)[0]
        pos += 2
        code, n = h >> 6, h & 0x3F
        if n == 0x3F:
            n = struct.unpack_from("<I", u, pos)[0]
            pos += 4
        out.append((code, u[pos:pos + n]))
        pos += n
        if code == 0:
            break
    return out


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def main():
    need_tools()
    from PIL import Image
    qvfbuild, fixtures = sys.argv[1], sys.argv[2]
    with open(os.path.join(fixtures, "families.json")) as f:
        families = json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        # zlib and LZMA bodies in one shot.
        files = {}
        for sig in ("UQV", "CQV", "ZQV"):
            m = dict(families, signature=sig)
            files[sig] = build(qvfbuild, tmp, m, "families-" + sig)
        u, c, z = files["UQV"], files["CQV"], files["ZQV"]
        check(zlib.decompress(c[8:]) == u[8:], "CQV body inflates with zlib to the UQV body")
        n = struct.unpack_from("<I", z, 8)[0]
        check(n == len(z) - 17, "ZQV compressed length")
        alone = z[12:17] + b"\xff" * 8 + z[17:]
        check(lzma.decompress(alone, format=lzma.FORMAT_ALONE) == u[8:], "ZQV body decodes with lzma to the UQV body")
        check(c[3:8] == u[3:8] and z[3:8] == u[3:8], "compressed headers keep version and length")

        # PNG pixels, premultiplied as PIL does it; JPEG bytes as given.
        im = Image.new("RGBA", (7, 5))
        im.putdata([(x * 36, y * 60, (x * y * 9) % 256, (x * 40 + y * 13) % 256) for y in range(5) for x in range(7)])
        png = os.path.join(tmp, "a.png")
        im.save(png)
        subprocess.run(["pngcheck", "-q", png], check=True)
        rgb = Image.new("RGB", (16, 8), (200, 40, 10))
        jpg = os.path.join(tmp, "a.jpg")
        rgb.save(jpg, quality=80)
        jpeg_bytes = open(jpg, "rb").read()
        u = build(qvfbuild, tmp, {"tags": [
            {"type": "bitmap", "code": 36, "id": 1, "png": "a.png"},
            {"type": "bitmap", "code": 20, "id": 2, "png": "a.png"},
            {"type": "bitmap", "code": 21, "id": 3, "file": "a.jpg"},
            {"type": "bitmap", "code": 35, "id": 4, "file": "a.jpg", "alphaHex": "ff" * 128},
            {"type": "bitmap", "code": 21, "id": 5, "file": "a.jpg", "streamDeblocking": 640},
        ]}, "bitmaps")
        t = tags(u)
        body36 = t[0][1]
        check(body36[2:7] == bytes([5, 7, 0, 5, 0]), "tag 36 format, width, height")
        argb = zlib.decompress(body36[7:])
        pm = Image.open(png).convert("RGBa").tobytes()
        want = b"".join(bytes([pm[i + 3], pm[i], pm[i + 1], pm[i + 2]]) for i in range(0, len(pm), 4))
        check(argb == want, "tag 36 pixels are PIL's premultiplied ARGB")
        xrgb = zlib.decompress(t[1][1][7:])
        raw = Image.open(png).tobytes()
        check(xrgb == b"".join(bytes([255, raw[i], raw[i + 1], raw[i + 2]]) for i in range(0, len(raw), 4)),
              "tag 20 pixels are the PNG's colours, opaque")
        body21 = t[2][1]
        check(body21[2:] == jpeg_bytes, "tag 21 holds the JPEG bytes as given")
        out = os.path.join(tmp, "out.ppm")
        with open(os.path.join(tmp, "x.jpg"), "wb") as f:
            f.write(body21[2:])
        check(subprocess.run(["djpeg", "-outfile", out, os.path.join(tmp, "x.jpg")]).returncode == 0, "djpeg decodes")
        body35 = t[3][1]
        ilen = struct.unpack_from("<I", body35, 2)[0]
        check(body35[6:6 + ilen] == jpeg_bytes and zlib.decompress(body35[6 + ilen:]) == b"\xff" * 128,
              "tag 35: JPEG bytes, then the zlib alpha plane")
        marked = t[4][1][2:]
        check(marked == jpeg_bytes[:2] + b"\xff\xee\x00\x0bNMDBK\x00\x00\x02\x80" + jpeg_bytes[2:],
              "the deblocking marker follows the start of image")
        with open(os.path.join(tmp, "m.jpg"), "wb") as f:
            f.write(marked)
        check(subprocess.run(["djpeg", "-outfile", out, os.path.join(tmp, "m.jpg")]).returncode == 0,
              "djpeg decodes the marked JPEG")

        # MP3 from lame: sample counts against ffprobe's frames.
        for rate in (11025, 22050, 44100):
            for ch in (1, 2):
                wav = os.path.join(tmp, "t%d_%d.wav" % (rate, ch))
                mp3 = os.path.join(tmp, "t%d_%d.mp3" % (rate, ch))
                subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(ch), "-b", "16", wav,
                                "synth", "0.7", "sine", "440"], check=True)
                subprocess.run(["lame", "--quiet", "-b", "64", "--resample", "%g" % (rate / 1000), wav, mp3], check=True)
                packets = json.loads(subprocess.run(
                    ["ffprobe", "-v", "quiet", "-show_packets", "-select_streams", "a", "-of", "json", mp3],
                    check=True, capture_output=True).stdout)["packets"]
                side = [d for p in packets for d in p.get("side_data_list", []) if d.get("side_data_type") == "Skip Samples"]
                skip = sum(int(d.get("skip_samples", 0)) for d in side)
                padding = sum(int(d.get("discard_padding", 0)) for d in side)
                probe = json.loads(subprocess.run(
                    ["ffprobe", "-v", "quiet", "-show_frames", "-select_streams", "a", "-of", "json", mp3],
                    check=True, capture_output=True).stdout)
                frames = probe["frames"]
                per = 1152 if rate == 44100 else 576
                u = build(qvfbuild, tmp, {"tags": [
                    {"type": "sound", "id": 1, "file": os.path.basename(mp3), "seekSamples": "encoder"}]}, "snd")
                body = tags(u)[0][1]
                fmt, count, seek = body[2], struct.unpack_from("<I", body, 3)[0], struct.unpack_from("<h", body, 7)[0]
                rc = {11025: 1, 22050: 2, 44100: 3}[rate]
                check(fmt == (0x20 | rc << 2 | 2 | (ch == 2)), "MP3 format byte %d Hz %d ch" % (rate, ch))
                # ffprobe's decoded frames leave out the skipped start and the end padding.
                decoded = sum(int(fr["nb_samples"]) for fr in frames)
                check(count == decoded + skip + padding and count == len(packets) * per,
                      "MP3 sample count %d = ffprobe's %d decoded + %d skipped + %d padding (%d Hz, %d ch)"
                      % (count, decoded, skip, padding, rate, ch))
                check(seek == skip, "seek samples %d = ffprobe's skip samples %d" % (seek, skip))
                check(frames and int(frames[0].get("sample_rate", rate)) == rate, "ffprobe rate")

        # WAV inputs of 8 and 16 bits from sox.
        for bits, ch, rate, codec, fmt in ((8, 1, 11025, 3, 0x34), (16, 2, 44100, 3, 0x3F), (16, 1, 22050, 0, 0x0A),
                                           (8, 2, 5512, 0, 0x01)):
            wav = os.path.join(tmp, "w.wav")
            enc = ["-e", "unsigned-integer"] if bits == 8 else ["-e", "signed-integer"]
            subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(ch), "-b", str(bits)] + enc +
                           [wav, "synth", "0.25", "sine", "300"], check=True)
            samples = int(subprocess.run(["soxi", "-s", wav], check=True, capture_output=True).stdout)
            u = build(qvfbuild, tmp, {"tags": [{"type": "sound", "id": 1, "file": "w.wav", "codec": codec}]}, "wav")
            body = tags(u)[0][1]
            check(body[2] == fmt, "WAV %d bits %d ch %d Hz: format 0x%02x (got 0x%02x)" % (bits, ch, rate, fmt, body[2]))
            check(struct.unpack_from("<I", body, 3)[0] == samples, "WAV sample count")
            check(len(body) - 7 == samples * ch * bits // 8, "WAV data length")
        # The game-shaped manifest over lame's MP3s and a PIL PNG: written
        # twice to the same bytes, and listed without a fault.
        game = os.path.join(tmp, "game")
        os.mkdir(game)
        shutil.copy(os.path.join(fixtures, "game.json"), game)
        Image.new("RGBA", (32, 32), (10, 200, 30, 255)).save(os.path.join(game, "tiles.png"))
        with open(os.path.join(game, "Main.ref"), "wb") as f:
            f.write(bytes(4) + bytes(range(20)))
        for i in range(5):
            shutil.copy(os.path.join(tmp, "t44100_%d.mp3" % (1 + i % 2)), os.path.join(game, "s%d.mp3" % i))
        outs = []
        for k in range(2):
            out = os.path.join(game, "g%d.qvf" % k)
            subprocess.run([qvfbuild, os.path.join(game, "game.json"), "-o", out], check=True)
            outs.append(open(out, "rb").read())
        check(outs[0] == outs[1], "the game manifest gives the same bytes twice")
        listing = subprocess.run([qvfbuild, "--list", os.path.join(game, "g0.qvf")], check=True,
                                 capture_output=True, text=True).stdout
        check("error" not in listing and 'name="main_mc"' in listing and "id=21 frames=10" in listing,
              "the game file lists without a fault")
    if failures:
        sys.exit(1)
    print("all external checks passed")


main()
