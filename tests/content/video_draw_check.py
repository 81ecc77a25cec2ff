#!/usr/bin/env python3
"""Videos drawn into bitmaps by script, in software and with the GPU.

video_draw_check.py QLPLAY CASES WORK makes a Spark video of ffmpeg's moving
test picture at 160 x 120 and plays it two ways with qlplay --png: embedded
in a timeline (CASES/video_draw/DrawnEmbedded.ql) and appended to a
NetStream shown in a Video (CASES/video_draw/DrawnStream.ql). Each frame
the content draws the video into a BitmapData of its size, shown just
right of the video. With --render-mode cpu and with --render-mode gpu,
each frame's drawn bitmap must be ffmpeg's picture within 2 per channel,
the same picture the video shows in that frame, and all of ffmpeg's
pictures must be drawn in turn. A draw into a bitmap is software's in both
modes, so the GPU run's drawn bitmaps must be the software run's exactly;
the video on the stage keeps going through its GPU frame sink (the GPU log
says so), within 3 of software's, one sink for the whole run though the
video is drawn into a bitmap every frame.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import embedded_video_check as ev  # noqa: E402
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)

np = vs.np
Image = vs.Image
WIDTH, HEIGHT = 160, 120
STAGE = "%dx%d" % (2 * WIDTH, HEIGHT)


def best_picture(picture, refs):
    """(index, largest difference) of the reference nearest the picture."""
    d = [int(np.abs(picture - r).max()) for r in refs]
    k = int(np.argmin(d))
    return k, d[k]


def check_run(c, label, frames, refs, first):
    """Frames from the first one that shows a picture: the drawn half is a
    reference within 2, the one the video half shows, and every reference
    is drawn in order."""
    drawn = []
    for n, f in enumerate(frames[first:], first + 1):
        shown_k, shown_d = best_picture(f[:, :WIDTH], refs)
        drawn_k, drawn_d = best_picture(f[:, WIDTH:], refs)
        drawn.append((n, shown_k, shown_d, drawn_k, drawn_d))
    bad = [d for d in drawn if d[4] > 2 or d[1] != d[3] or d[2] > 3]
    order = [d[3] for d in drawn]
    c.expect(not bad and order == sorted(order) and sorted(set(order)) == list(range(len(refs))),
             "%s: each frame's drawn bitmap is ffmpeg's picture the video shows (%d frames, %d pictures, "
             "largest difference %d; off %s)" % (label, len(drawn), len(set(order)),
                                                 max(d[4] for d in drawn) if drawn else -1, bad[:3]))


def check_modes(c, label, soft, gpu, log, refs, first):
    check_run(c, label + " in software", soft, refs, first)
    check_run(c, label + " with the GPU", gpu, refs, first)
    same = [n for n, (s, g) in enumerate(zip(soft, gpu), 1) if not np.array_equal(s[:, WIDTH:], g[:, WIDTH:])]
    c.expect(len(soft) == len(gpu) and not same,
             "%s: with the GPU the drawn bitmaps are software's exactly (frames differing %s)" % (label, same[:5]))
    worst = max(int(np.abs(s[:, :WIDTH] - g[:, :WIDTH]).max()) for s, g in zip(soft[first:], gpu[first:]))
    made = log.count("GPU video sink %dx%d made" % (WIDTH, HEIGHT))
    sink = made > 0 and "GPU video sink %dx%d: first frame drawn" % (WIDTH, HEIGHT) in log
    c.expect(sink and worst <= 3,
             "%s: with the GPU the video on the stage is drawn through its frame sink (%s), within %d of "
             "software's" % (label, "logged" if sink else "NOT logged: %r" % log[-300:], worst))
    # Drawn into a bitmap every frame, the video keeps its one sink.
    c.expect(made == 1, "%s: one frame sink made for the whole run (%d made)" % (label, made))


def frames_of(folder, count):
    return [np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB")).astype(int)
            for n in range(1, count + 1)]


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()

    embedded = os.path.join(work, "embedded.src")
    vs.make_stream(embedded, "%dx%d" % (WIDTH, HEIGHT), vs.SPARK, None, seconds=1.2)
    refs = vs.decoded_frames(embedded, WIDTH, HEIGHT, True)
    script = ("video_draw", "DrawnEmbedded.ql")
    soft = ev.play_embedded(qlplay, cases, work, "embedded", embedded, WIDTH, HEIGHT, len(refs), stage=STAGE,
                            script=script)
    logs = []
    gpu = ev.play_embedded(qlplay, cases, work, "embedded", embedded, WIDTH, HEIGHT, len(refs), "gpu", logs,
                           STAGE, script)
    check_modes(c, "embedded Spark", soft, gpu, "".join(logs), refs, 0)

    # Two seconds of pictures at 10 a second over 45 frames at 20: the
    # first frame shows nothing yet.
    source, qvd = os.path.join(work, "stream.src"), os.path.join(work, "stream.qvd")
    vs.make_stream(source, "%dx%d" % (WIDTH, HEIGHT), vs.SPARK, None, seconds=2.0)
    vs.as_qvd(source, qvd)
    refs = vs.decoded_frames(source, WIDTH, HEIGHT, True)
    script = ("video_draw", "DrawnStream.ql")
    _, png, _ = vs.play(qlplay, cases, work, "stream-cpu", qvd, 45, STAGE, script=script)
    soft = frames_of(png, 45)
    logs = []
    _, png, _ = vs.play(qlplay, cases, work, "stream-gpu", qvd, 45, STAGE, "gpu", logs, script)
    gpu = frames_of(png, 45)
    check_modes(c, "NetStream Spark", soft, gpu, "".join(logs), refs, 1)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
