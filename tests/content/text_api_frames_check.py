#!/usr/bin/env python3
"""Checks text API effects in the frames qlplay writes with --png.

text_api_frames_check.py QLPLAY FIXTURES WORK writes a timeline of qvfbuild
tags into WORK (DejaVu Sans as a font of the third tag and a static text of
black glyphs on the white stage, "Hello World" at 24 pixels) and plays the
documents of FIXTURES/text_api_frames with it for one frame:

- SelectFrame: the snapshot selects "Hello" in colour 0x123456; the frame must
  hold that exact colour behind the selected glyphs (and not behind the
  others), where the frame without a selection has none;
- TableFrame under advanced anti-aliasing (a text-settings tag): a table of
  wide cutoffs for the font makes the same text bolder than the built-in
  table does: its summed coverage must be larger by at least MIN_BOLDER;
- TableRefusedFrame: the same table with an element that is no CSMSettings
  is refused and changes nothing: the frame equals the built-in one.

The figures measured are printed. A file that cannot be written ends the
run with status 2.
"""
import os
import sys

from filter_frames_check import prepared
from static_text_frames_check import play

import nimbra_peer  # noqa: E402  (on the path the frame check module set up)

WIDTH, HEIGHT = 400, 80
HIGHLIGHT = (0x12, 0x34, 0x56)
# "Hello" ends before x 90 pixels, "World" starts after 100.
SPLIT_X = 95
MIN_HIGHLIGHT = 200
MIN_BOLDER = 0.05


def timeline(dejavu, advanced):
    tags = [{"type": "font", "id": 1, "form": 3, "file": dejavu, "chars": "Hello World", "name": "DejaVu Sans"},
            {"type": "text", "id": 3, "records": [
                {"font": 1, "height": 480, "color": "#000000", "x": 200, "y": 1000, "text": "Hello World"}]}]
    if advanced:
        tags.append({"type": "textSettings", "id": 3, "antiAlias": "advanced", "gridFit": "none"})
    tags += [{"type": "place", "depth": 1, "id": 3}, {"type": "showFrame"}]
    return tags


def main():
    ready = prepared(sys.argv, "text_api_frames_check.py")
    if isinstance(ready, int):
        return ready
    qlplay, fixtures, work, np, PIL = ready
    Image = PIL.Image
    dejavu = nimbra_peer.font_file("DejaVu Sans")

    def pixels(frame):
        return np.asarray(Image.open(frame).convert("RGB")).astype(np.int64)

    frames = {}
    for name, advanced, document in [("plain", False, "PlainFrame"), ("select", False, "SelectFrame"),
                                     ("advanced", True, "PlainFrame"), ("table", True, "TableFrame"),
                                     ("refused", True, "TableRefusedFrame")]:
        frames[name] = play(qlplay, fixtures, work, name, timeline(dejavu, advanced),
                            os.path.join("text_api_frames", document + ".ql"), (WIDTH, HEIGHT))
        if frames[name] is None:
            return 1
    failed = False

    def highlighted(rgb):
        return np.all(rgb == np.array(HIGHLIGHT), axis=2)

    plain, select = highlighted(pixels(frames["plain"])), highlighted(pixels(frames["select"]))
    left, right = int(select[:, :SPLIT_X].sum()), int(select[:, SPLIT_X:].sum())
    print("highlight 0x123456: %d pixels behind the selected word, %d behind the other, %d without a selection"
          % (left, right, int(plain.sum())))
    if left < MIN_HIGHLIGHT or right != 0 or int(plain.sum()) != 0:
        print("FAIL: the selection is not drawn in red 0x12, green 0x34, blue 0x56 behind the selected glyphs alone")
        failed = True

    built_in = float((255 - pixels(frames["advanced"])[:, :, 0]).sum())
    wide = float((255 - pixels(frames["table"])[:, :, 0]).sum())
    ratio = wide / built_in - 1 if built_in else 0.0
    print("advanced anti-aliasing: summed coverage %+.1f %% with the wide table against the built-in one" % (100 * ratio))
    if not built_in or ratio < MIN_BOLDER:
        print("FAIL: the table of wide cutoffs does not make the text bolder by %.0f %%" % (100 * MIN_BOLDER))
        failed = True
    refused = pixels(frames["refused"])
    changed = int(np.any(refused != pixels(frames["advanced"]), axis=2).sum())
    print("refused table: %d pixels differ from the built-in table's frame" % changed)
    if changed:
        print("FAIL: a refused table changed how the text is drawn")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
