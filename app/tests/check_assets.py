#!/usr/bin/env python3
"""Checks the game's committed assets with outside tools.

check_assets.py ASSETS [--rerun]: pngcheck accepts every picture and PIL reads
the designed sizes; the tiles are the picture cut into 3 x 2 and 4 x 4 cells,
each telling itself apart from the others of its level; soxi reports every
sound as a mono 44,100 Hz MP3 of the designed length; the whole stays within
budget. With --rerun, make-assets.sh runs again in a scratch folder and must
give files of the same sizes and durations. Exits 77 when a tool is missing
(1 under CI=true: nimbra_peer).
"""
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

BUDGET = 400 * 1024
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"  # the one make-assets.sh draws with
# Designed lengths in seconds; an MP3 is longer by the encoder's delay and
# its last frame's padding, at most about 0.1 s.
SOUNDS = {"muza": 8.0, "pomocS": 7.0, "sukcesS": 1.5, "wyborS": 0.1, "zamianaS": 0.4}
BUTTONS = ["muzyka", "pomoc", "wyjscie", "podglad", "start", "poziom1", "poziom2"]


def pictures():
    """File name -> designed (width, height)."""
    out = {"picture.png": (480, 480), "pattern.png": (28, 28)}
    out.update({"t1_%d.png" % k: (160, 240) for k in range(1, 7)})
    out.update({"t2_%d.png" % k: (120, 120) for k in range(1, 17)})
    out.update({"digit_%d.png" % n: (40, 60) for n in range(10)})
    for b in BUTTONS:
        out["b_%s_up.png" % b] = out["b_%s_down.png" % b] = (200, 56)
    return out


def need(tools):
    missing = [t for t in tools if not shutil.which(t)]
    if "convert" in tools and not os.path.isfile(FONT):
        missing.append("fonts-dejavu-core")
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    if not missing and "soxi" in tools:
        # soxi reads MP3 only with sox's MP3 format handler.
        r = subprocess.run(["sox", "-h"], capture_output=True, text=True)
        if " mp3" not in r.stdout:
            missing.append("libsox-fmt-mp3")
    if missing:
        nimbra_peer.missing(", ".join(missing))


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def soxi(path, flag):
    return subprocess.run(["soxi", flag, path], check=True, capture_output=True, text=True).stdout.strip()


def check_pictures(folder):
    from PIL import Image
    names = pictures()
    r = subprocess.run(["pngcheck", "-q"] + [os.path.join(folder, n) for n in sorted(names)],
                       capture_output=True, text=True)
    check(r.returncode == 0, "pngcheck refuses: " + (r.stdout + r.stderr).strip())
    images = {}
    for name, size in sorted(names.items()):
        with Image.open(os.path.join(folder, name)) as im:
            check(im.size == size, "%s is %s, not %s" % (name, im.size, size))
            images[name] = im.convert("RGB")
    picture = images["picture.png"]
    for level, (cols, w, h, count) in ((1, (3, 160, 240, 6)), (2, (4, 120, 120, 16))):
        corners = set()
        for k in range(1, count + 1):
            x, y = (k - 1) % cols * w, (k - 1) // cols * h
            tile = images["t%d_%d.png" % (level, k)]
            check(tile.tobytes() == picture.crop((x, y, x + w, y + h)).tobytes(),
                  "t%d_%d.png is not the picture's cell at %d, %d" % (level, k, x, y))
            corners.add(tile.getpixel((0, 0)))
        check(len(corners) == count, "level %d: tiles share a colour" % level)
    check(len(set(images["digit_%d.png" % n].tobytes() for n in range(10))) == 10, "two digits look alike")
    for b in BUTTONS:
        check(images["b_%s_up.png" % b].tobytes() != images["b_%s_down.png" % b].tobytes(),
              "button %s looks the same pressed" % b)


def sound_facts(folder):
    out = {}
    for name in SOUNDS:
        path = os.path.join(folder, name + ".mp3")
        out[name] = (soxi(path, "-t"), soxi(path, "-r"), soxi(path, "-c"), float(soxi(path, "-D")))
    return out


def check_sounds(folder):
    for name, (kind, rate, channels, seconds) in sound_facts(folder).items():
        check(kind == "mp3" and rate == "44100" and channels == "1",
              "%s.mp3: %s at %s Hz, %s channels" % (name, kind, rate, channels))
        want = SOUNDS[name]
        check(want <= seconds <= want + 0.1, "%s.mp3 lasts %.3f s, designed %.1f s" % (name, seconds, want))


def sizes(folder):
    return {n: os.path.getsize(os.path.join(folder, n)) for n in sorted(os.listdir(folder))
            if n.endswith(".png") or n.endswith(".mp3")}


def main():
    folder = sys.argv[1]
    rerun = "--rerun" in sys.argv[2:]
    need(["pngcheck", "soxi", "sox"] + (["convert", "espeak-ng", "lame"] if rerun else []))
    if rerun:
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(os.path.join(folder, "make-assets.sh"), tmp)
            subprocess.run([os.path.join(tmp, "make-assets.sh")], check=True, stdout=subprocess.DEVNULL)
            check(sizes(tmp) == sizes(folder), "a rerun gives other files or sizes: %s" %
                  sorted(set(sizes(tmp).items()) ^ set(sizes(folder).items())))
            check(sound_facts(tmp) == sound_facts(folder), "a rerun gives sounds of other lengths")
    else:
        check_pictures(folder)
        check_sounds(folder)
        total = sum(sizes(folder).values())
        check(total <= BUDGET, "the assets take %d bytes, over the budget of %d" % (total, BUDGET))
        check(set(sizes(folder)) == set(pictures()) | {n + ".mp3" for n in SOUNDS},
              "files the design does not name: %s" % sorted(set(sizes(folder)) - set(pictures())))
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("assets: as designed" + (" (rerun)" if rerun else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
