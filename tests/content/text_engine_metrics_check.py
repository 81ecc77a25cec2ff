#!/usr/bin/env python3
"""Checks ElementFormat.getFontMetrics against the font files.

text_engine_metrics_check.py QLPLAY FIXTURES WORK plays
FIXTURES/text_engine_metrics/FontMetricsCase.ql for one frame with a
timeline that embeds FreeSans (a CFF font, in the engine's own font tag) and
compares the metrics it traces at 20 pixels, for the device font DejaVu Sans
and the embedded FreeSans, with the formulas over the head, post, OS/2 and
hhea values that fontTools reads from the same files: the em box from the
head box, the strikethrough from OS/2, the underline from post, sub- and
superscripts from OS/2 as fractions of the em, the line gap OS/2's typographic
one (hhea's where OS/2 has no usable typographic metrics). Every value must
agree within 1e-9. The figures are printed.
"""
import json
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

SIZE = 20.0
NAMES = ["x", "y", "width", "height", "strikethroughOffset", "strikethroughThickness", "underlineOffset",
         "underlineThickness", "subscriptOffset", "subscriptScale", "superscriptOffset", "superscriptScale",
         "lineGap"]


def font_file(family, suffix):
    return nimbra_peer.font_file(family, family + ":fontformat=" + suffix)


def expected(ttlib, path):
    f = ttlib.TTFont(path)
    head, post, os2, hhea = f["head"], f["post"], f["OS/2"], f["hhea"]
    u = float(head.unitsPerEm)
    s = SIZE
    if os2.sTypoAscender > os2.sTypoDescender:
        gap = os2.sTypoLineGap
    else:
        gap = hhea.lineGap
    return [head.xMin / u * s, -head.yMax / u * s, (head.xMax - head.xMin) / u * s, (head.yMax - head.yMin) / u * s,
            -os2.yStrikeoutPosition / u * s, os2.yStrikeoutSize / u * s, -post.underlinePosition / u * s,
            post.underlineThickness / u * s, os2.ySubscriptYOffset / u, os2.ySubscriptYSize / u,
            -os2.ySuperscriptYOffset / u, os2.ySuperscriptYSize / u, gap / u * s]


def main():
    qlplay, fixtures, work = sys.argv[1:]
    ttlib = nimbra_peer.require_module("fontTools.ttLib")
    dejavu = font_file("DejaVu Sans", "TrueType")
    freesans = font_file("FreeSans", "CFF")
    os.makedirs(work, exist_ok=True)
    tags = [{"type": "font", "id": 1, "form": 4, "file": freesans, "name": "FreeSans"}, {"type": "showFrame"}]
    timeline = os.path.join(work, "timeline.json")
    with open(timeline, "w") as f:
        json.dump(tags, f)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", "1", "--timeline", timeline,
                           os.path.join(fixtures, "text_engine_metrics", "FontMetricsCase.ql")],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        return 1
    got = {}
    for line in done.stdout.splitlines():
        words = line.split()
        if words and words[0] == "metrics":
            got[words[1]] = [float(w) for w in words[3:]]
    failures = 0
    for key, path in (("DejaVu_Sans", dejavu), ("FreeSans", freesans)):
        if key not in got:
            print("FAIL: no metrics traced for %s\n%s%s" % (key, done.stdout, done.stderr))
            failures += 1
            continue
        want = expected(ttlib, path)
        for name, a, b in zip(NAMES, got[key], want):
            ok = abs(a - b) <= 1e-9
            print("%s %s %s: player %.10g, fontTools %.10g" % ("ok  " if ok else "FAIL", key, name, a, b))
            failures += 0 if ok else 1
    if "compatible FreeSans true" not in done.stdout:
        print("FAIL: the embedded FreeSans is not compatible\n" + done.stdout)
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
