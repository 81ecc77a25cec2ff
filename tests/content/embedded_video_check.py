#!/usr/bin/env python3
"""Video embedded in a timeline, against ffmpeg's decoding.

embedded_video_check.py QLPLAY CASES WORK makes tag-stream files with ffmpeg
from its moving test picture, in screen video, screen video 2 and Spark, at
100 x 70, 320 x 240 and 176 x 144, turns each into a video character of a
timeline (qvfbuild's videoStream "file") placed at the stage's origin and
shown one frame further each frame, and plays it with qlplay --png (screen
video at 100 x 70 with the GPU too, which must draw what software draws) over
CASES/stage_video_embedded/EmbeddedVideo.ql. Every frame must show
ffmpeg's picture of that frame: screen video exactly, Spark within 2 per
channel (BT.601 at video range, as a display shows it). The 15-bit colours
of screen video 2's hybrid blocks are the five bits times 8 here, where
ffmpeg repeats the top bits below them: such a pixel must be ffmpeg's once
its channels are widened that way, and every other pixel exactly ffmpeg's. A Spark stream
whose pictures go from 320 x 240 to 176 x 144 must show the first small
picture, stretched over the character, in the frame that reaches it.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)

np = vs.np
Image = vs.Image

SIZES = ((100, 70), (320, 240), (176, 144))
CODECS = (("screen video", vs.SCREEN_VIDEO, False), ("screen video 2", vs.SCREEN_VIDEO + "2", False),
          ("Spark", vs.SPARK, True))


def play_embedded(qlplay, cases, work, name, source, width, height, frames, mode="cpu"):
    timeline = os.path.join(work, name + ".json")
    tags = [{"type": "videoStream", "id": 1, "file": os.path.abspath(source), "width": width, "height": height},
            {"type": "place", "form": 2, "depth": 1, "id": 1, "ratio": 0}, {"type": "showFrame"}]
    for n in range(1, frames):
        tags += [{"type": "place", "form": 2, "depth": 1, "move": True, "ratio": n}, {"type": "showFrame"}]
    with open(timeline, "w") as f:
        json.dump(tags, f)
    folder = os.path.join(work, name + "-" + mode)
    vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "%dx%d" % (width, height),
           "--fps", "10", "--frames", str(frames), "--timeline", timeline, "--render-mode", mode, "--png", folder,
           os.path.join(cases, "stage_video_embedded", "EmbeddedVideo.ql"))
    return [np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB")).astype(int)
            for n in range(1, frames + 1)]


def screen_mismatches(shown, ref):
    """Pixels that are neither ffmpeg's nor a 15-bit colour ffmpeg widened."""
    exact = (shown == ref).all(-1)
    widened = ((shown % 8 == 0).all(-1) & ((shown | (shown >> 5)) == ref).all(-1)) & ~exact
    return int((~exact & ~widened).sum()), int(widened.sum())


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    for label, encoder, yuv in CODECS:
        for width, height in SIZES:
            name = "%s-%dx%d" % (encoder, width, height)
            source = os.path.join(work, name + ".src")
            vs.make_stream(source, "%dx%d" % (width, height), encoder, None, seconds=1.2)
            refs = vs.decoded_frames(source, width, height, yuv)
            shown = play_embedded(qlplay, cases, work, name, source, width, height, len(refs))
            if yuv:
                worst = [int(np.abs(f[:height, :width] - ref).max()) for f, ref in zip(shown, refs)]
                ok = all(w <= 2 for w in worst)
                detail = "within 2 (largest differences %s)" % worst
            else:
                counts = [screen_mismatches(f[:height, :width], ref) for f, ref in zip(shown, refs)]
                ok = all(bad == 0 for bad, _ in counts)
                detail = "exactly (pixels off %s, 15-bit pixels %s)" % ([b for b, _ in counts],
                                                                        [w for _, w in counts])
            c.expect(len(refs) >= 10 and len(set(r.tobytes() for r in refs)) >= 2 and ok,
                     "%s %dx%d: every frame is ffmpeg's picture %s" % (label, width, height, detail))
            if not yuv and width == 100:
                # The GL contexts draw the codec's bitmap as software does.
                gpu = play_embedded(qlplay, cases, work, name, source, width, height, len(refs), "gpu")
                c.expect(all(np.array_equal(g, f) for g, f in zip(gpu, shown)),
                         "%s %dx%d: with the GPU the frames are those of software" % (label, width, height))

    # Six pictures at 320 x 240, then six at 176 x 144, in one stream.
    large, small = os.path.join(work, "grow-large.src"), os.path.join(work, "grow-small.src")
    vs.make_stream(large, "320x240", vs.SPARK, None, seconds=0.6)
    vs.make_stream(small, "176x144", vs.SPARK, None, seconds=0.6)
    with open(large, "rb") as f:
        large_data = f.read()
    with open(small, "rb") as f:
        small_data = f.read()
    video = [t for t in vs.tags(large_data) if t[0] == 9]
    first_small = len(video)
    video += [(9, 600 + t[1], t[2]) for t in vs.tags(small_data) if t[0] == 9]
    joined = os.path.join(work, "shrink.src")
    with open(joined, "wb") as f:
        f.write(vs.write_tags(large_data, video))
    large_refs = vs.decoded_frames(large, 320, 240, True)
    small_refs = vs.decoded_frames(small, 176, 144, True)
    shown = play_embedded(qlplay, cases, work, "shrink", joined, 320, 240, first_small + 2)
    before = int(np.abs(shown[first_small - 1][:240, :320] - large_refs[first_small - 1]).max())
    # The small picture's pixels at their centres on the stretched frame.
    ys = ((np.arange(144) + 0.5) * 240 / 144).astype(int)
    xs = ((np.arange(176) + 0.5) * 320 / 176).astype(int)
    after = [int(np.abs(shown[first_small + k][np.ix_(ys, xs)] - small_refs[k]).max()) for k in range(2)]
    c.expect(before <= 2 and all(a <= 2 for a in after),
             "Spark 320x240 to 176x144: the new size's first picture shows in the frame that reaches it "
             "(differences %d before, %s after)" % (before, after))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
