#!/usr/bin/env python3
"""Video embedded in a timeline, against ffmpeg's decoding.

embedded_video_check.py QLPLAY CASES WORK makes tag-stream files with ffmpeg
from its moving test picture, in screen video, screen video 2 and Spark, at
100 x 70, 320 x 240 and 176 x 144, turns each into a video character of a
timeline (qvfbuild's videoStream "file") placed at the stage's origin and
shown one frame further each frame, and plays it with qlplay --png (screen
video at 100 x 70 with the GPU too, which must draw what software draws;
Spark and VP6 with the GPU through its frame sinks, near software) over
CASES/stage_video_embedded/EmbeddedVideo.ql. Every frame must show
ffmpeg's picture of that frame: screen video exactly, Spark within 2 per
channel (BT.601 at video range, as a display shows it). The 15-bit colours
of screen video 2's hybrid blocks are the five bits times 8 here, where
ffmpeg repeats the top bits below them: such a pixel must be ffmpeg's once
its channels are widened that way, and every other pixel exactly ffmpeg's. A Spark stream
whose pictures go from 320 x 240 to 176 x 144 must show the first small
picture, stretched over the character, in the frame that reaches it. A
Spark picture 16,400 wide, wider than any texture of the GL device, gets no
frame sink and shows with the GPU exactly what software shows. The Video the
timeline placed (CASES/video_embedded_state/EmbeddedVideoState.ql) is told
"renderState" software when its first picture shows, in software again at
the new size. A root timeline sent by script with gotoAndStop back, forward
over a key frame and forward inside a run, stopped, moved while stopped and
played on (CASES/video_embedded_seek/EmbeddedVideoSeek.ql) must show in each
frame the Spark picture of the frame it is at.

VP6 (codec 4) and VP6 with alpha (codec 5) have no encoder here: their
tag-stream files are written below, each frame a header by the format over
seeded pseudo-random coded bytes (any VP6 decoder turns such bytes into a
picture of varied blocks and motion), coded at 176 x 144 and cropped to
175 x 141 by the stream's cropping byte. The timeline's character is that
size, so the codec must show the top-left 175 x 141 of each picture as
ffmpeg does: within 2 per channel and at least 40 dB (the alpha pictures'
colour taken as premultiplied and blended over the white stage), and with
the GPU, through its frame sinks, near what software draws. A VP6 stream coded at 160 x 128 and cropped to
160 x 120, given to a NetStream (CASES/video_stream/VideoStream.ql), must
show each of ffmpeg's pictures within 2 near its time.
"""
import json
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)

np = vs.np
Image = vs.Image

SIZES = ((100, 70), (320, 240), (176, 144))
CODECS = (("screen video", vs.SCREEN_VIDEO, False), ("screen video 2", vs.SCREEN_VIDEO + "2", False),
          ("Spark", vs.SPARK, True))


def play_embedded(qlplay, cases, work, name, source, width, height, frames, mode="cpu", logs=None, stage=None,
                  script=("stage_video_embedded", "EmbeddedVideo.ql"), trace=None):
    timeline = os.path.join(work, name + ".json")
    tags = [{"type": "videoStream", "id": 1, "file": os.path.abspath(source), "width": width, "height": height},
            {"type": "place", "form": 2, "depth": 1, "id": 1, "ratio": 0}, {"type": "showFrame"}]
    for n in range(1, frames):
        tags += [{"type": "place", "form": 2, "depth": 1, "move": True, "ratio": n}, {"type": "showFrame"}]
    with open(timeline, "w") as f:
        json.dump(tags, f)
    folder = os.path.join(work, name + "-" + mode)
    args = [qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size",
            stage or "%dx%d" % (width, height),
            "--fps", "10", "--frames", str(frames), "--timeline", timeline, "--render-mode", mode, "--png", folder]
    env = None
    if logs is not None:
        extra, env, root = vs.gpu_log_run(work, name)
        args += extra
    done = subprocess.run(vs.fresh_outputs(args + [os.path.join(cases, *script)]), capture_output=True, text=True,
                          env=env)
    if done.returncode != 0:
        raise RuntimeError("qlplay ended with %d:\n%s" % (done.returncode, done.stderr[-3000:]))
    if logs is not None:
        logs[:] = vs.gpu_logs(root)
    if trace is not None:
        trace[:] = done.stdout.splitlines()
    return [np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB")).astype(int)
            for n in range(1, frames + 1)]


def check_gpu_sinks(c, label, qlplay, cases, work, name, source, width, height, shown, refs, alpha=False):
    """Under --render-mode gpu the frames go to GPU frame sinks: the player's
    GPU log has the sink made at the frame's size and its first frame
    drawn, and each frame, converted by the renderer's program, is near
    software's and ffmpeg's pictures: within 3 per channel and at least
    45 dB (its arithmetic is not the software converter's, so not byte for
    byte)."""
    logs = []
    gpu = play_embedded(qlplay, cases, work, name, source, width, height, len(shown), "gpu", logs)
    log = "".join(logs)
    made = "GPU video sink %dx%d made%s" % (width, height, " with alpha" if alpha else "")
    used = made in log and ("GPU video sink %dx%d: first frame drawn" % (width, height)) in log
    to_soft = [round(psnr(g[:height, :width], f[:height, :width]), 1) for g, f in zip(gpu, shown)]
    to_ref = [round(psnr(g[:height, :width], r), 1) for g, r in zip(gpu, refs)]
    worst = [int(np.abs(g[:height, :width] - f[:height, :width]).max()) for g, f in zip(gpu, shown)]
    c.expect(used and min(to_soft) >= 45 and max(worst) <= 3 and min(to_ref) >= 45,
             "%s %dx%d with the GPU: frames through the GPU sink (%s), PSNR to software %s dB (largest "
             "differences %s), to ffmpeg %s dB" % (label, width, height, "logged" if used else
                                                    "NOT logged: %r" % log[-300:], to_soft, worst, to_ref))


def screen_mismatches(shown, ref):
    """Pixels that are neither ffmpeg's nor a 15-bit colour ffmpeg widened."""
    exact = (shown == ref).all(-1)
    widened = ((shown % 8 == 0).all(-1) & ((shown | (shown >> 5)) == ref).all(-1)) & ~exact
    return int((~exact & ~widened).sum()), int(widened.sum())


VP6_COLUMNS, VP6_ROWS, VP6_CROPPING = 11, 9, 0x13  # 176 x 144 shown as 175 x 141
VP6_FRAMES = 12


def vp6_frame(rnd, key, coded, rows=VP6_ROWS, columns=VP6_COLUMNS):
    """A key frame: quantiser byte (top bit clear), version 8 with profile 3,
    the coded and shown macroblock rows and columns; an inter frame: its
    quantiser byte with the top bit set. Then coded bytes."""
    quantiser = 24 << 1
    if key:
        head = bytes([quantiser, 0x46, rows, columns, rows, columns])
    else:
        head = bytes([0x80 | quantiser])
    return head + bytes(rnd.getrandbits(8) for _ in range(coded))


def vp6_stream(path, codec, seed, rows=VP6_ROWS, columns=VP6_COLUMNS, cropping=VP6_CROPPING):
    """A tag-stream file of VP6_FRAMES video tags of codec 4 or 5, ten a
    second, a key frame every six; codec 5 frames carry the alpha frame
    after a 24-bit offset."""
    rnd = random.Random(seed)
    tag_list = []
    for n in range(VP6_FRAMES):
        key = n % 6 == 0
        frame = vp6_frame(rnd, key, 12000 if key else 6000, rows, columns)
        if codec == 5:
            alpha = vp6_frame(rnd, key, 12000 if key else 6000, rows, columns)
            frame = len(frame).to_bytes(3, "big") + frame + alpha
        tag_list.append((9, n * 100, bytes([(0x10 if key else 0x20) | codec, cropping]) + frame))
    header = vs.MUXER.upper().encode() + bytes([1, 1]) + (9).to_bytes(4, "big")
    with open(path, "wb") as f:
        f.write(vs.write_tags(header, tag_list))


def vp6_references(path, width, height, alpha):
    """ffmpeg's pictures in RGB by BT.601 at video range (as decoded_frames
    turns Spark's), each chroma sample over its 2 x 2 pixels; with alpha,
    the colour is taken as premultiplied (no channel above the alpha) and
    blended over white."""
    fmt = "yuva420p" if alpha else "yuv420p"
    raw = subprocess.run([vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                          "-pix_fmt", fmt, "-vsync", "passthrough", "-"], capture_output=True).stdout
    cw, ch = (width + 1) // 2, (height + 1) // 2
    size = width * height
    frame = size * (2 if alpha else 1) + 2 * cw * ch
    out = []
    for at in range(0, len(raw) - frame + 1, frame):
        p = np.frombuffer(raw[at:at + frame], dtype=np.uint8)
        y = np.clip(p[:size].reshape(height, width).astype(float), 16, 235)
        u = p[size:size + cw * ch].reshape(ch, cw).astype(float)
        v = p[size + cw * ch:size + 2 * cw * ch].reshape(ch, cw).astype(float)
        u = np.clip(u.repeat(2, 0).repeat(2, 1)[:height, :width], 16, 240) - 128
        v = np.clip(v.repeat(2, 0).repeat(2, 1)[:height, :width], 16, 240) - 128
        luma = 255 / 219 * (y - 16)
        chroma = 255 / 224
        kr, kb = 0.299, 0.114
        kg = 1 - kr - kb
        r = luma + chroma * (2 - 2 * kr) * v
        g = luma - chroma * (kb * (2 - 2 * kb) / kg) * u - chroma * (kr * (2 - 2 * kr) / kg) * v
        b = luma + chroma * (2 - 2 * kb) * u
        rgb = np.clip(np.round(np.stack([r, g, b], -1)), 0, 255)
        if alpha:
            a = p[size + 2 * cw * ch:].reshape(height, width, 1).astype(float)
            rgb = np.round(np.minimum(rgb, a) + 255 - a)
        out.append(rgb.astype(int))
    return out


def psnr(shown, ref):
    mse = float(((shown - ref) ** 2).mean())
    return 99.0 if mse == 0 else 10 * np.log10(255 * 255 / mse)


def clean_vp6_stream(path, codec, first_seed, **shape):
    """Some byte runs end a frame's coefficients early (the decoder then
    reports an error): the first of ten seeds whose every frame ffmpeg
    decodes cleanly."""
    for seed in range(first_seed, first_seed + 10):
        vp6_stream(path, codec, seed, **shape)
        done = subprocess.run([vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-f", "null", "-"],
                              capture_output=True, text=True)
        if done.returncode == 0 and not done.stderr:
            return


def check_vp6(c, qlplay, cases, work):
    width, height = VP6_COLUMNS * 16 - (VP6_CROPPING >> 4), VP6_ROWS * 16 - (VP6_CROPPING & 15)
    for codec, label, tolerance in ((4, "VP6", 2), (5, "VP6 with alpha", 2)):
        name = "vp6-%d" % codec
        source = os.path.join(work, name + ".src")
        clean_vp6_stream(source, codec, 230)
        refs = vp6_references(source, width, height, codec == 5)
        shown = play_embedded(qlplay, cases, work, name, source, width, height, VP6_FRAMES)
        worst = [int(np.abs(f[:height, :width] - ref).max()) for f, ref in zip(shown, refs)]
        quality = [round(psnr(f[:height, :width], ref), 1) for f, ref in zip(shown, refs)]
        c.expect(len(refs) == VP6_FRAMES and len(set(r.tobytes() for r in refs)) == VP6_FRAMES and
                 all(w <= tolerance for w in worst) and min(quality) >= 40,
                 "%s %dx%d of %dx%d: every frame is ffmpeg's picture within %d (largest differences %s, "
                 "PSNR %s dB)" % (label, width, height, VP6_COLUMNS * 16, VP6_ROWS * 16, tolerance, worst,
                                  quality))
        check_gpu_sinks(c, label, qlplay, cases, work, name, source, width, height, shown, refs, codec == 5)

    # The same kind of stream played by a NetStream (the stream's own VP6
    # decoder), coded at 160 x 128 and cropped to the Video's 160 x 120.
    source = os.path.join(work, "vp6-stream.src")
    qvd = os.path.join(work, "vp6-stream.qvd")
    clean_vp6_stream(source, 4, 250, rows=8, columns=10, cropping=0x08)
    vs.as_qvd(source, qvd)
    trace, png, _ = vs.play(qlplay, cases, work, "vp6-stream", qvd, 50, "160x120")
    refs = vp6_references(source, 160, 120, False)
    with open(source, "rb") as f:
        stamps = [t for k, t, _ in vs.tags(f.read()) if k == 9]
    c.expect(len(refs) == VP6_FRAMES, "VP6 stream: ffmpeg decodes all %d pictures (%d)" % (VP6_FRAMES, len(refs)))
    vs.check_pictures(c, "VP6 stream", png, vs.ATTACHED, refs, vs.times_of(trace), 2, 160, 120, stamps)


def check_seeks(c, qlplay, cases, work):
    """Each render of the seek case shows ffmpeg's picture of the frame its
    trace names (within 2 per channel): the root's gotoAndStop and stop stop
    the video, so every seek's walk to its frame runs on a stopped decoder."""
    width, height = 176, 144
    source = os.path.join(work, "seek.src")
    vs.make_stream(source, "%dx%d" % (width, height), vs.SPARK, None, seconds=1.2)
    refs = vs.decoded_frames(source, width, height, True)
    trace = []
    shown = play_embedded(qlplay, cases, work, "seek", source, width, height, 12,
                          script=("video_embedded_seek", "EmbeddedVideoSeek.ql"), trace=trace)
    at = [int(l.split()[1]) for l in trace if l.startswith("shows ")]
    # The first render comes before the first frame's script.
    wanted = [1] + at[:len(shown) - 1]
    worst = [int(np.abs(f[:height, :width] - refs[n - 1]).max()) for f, n in zip(shown, wanted)]
    c.expect(len(refs) == 12 and wanted[:10] == [1, 5, 2, 9, 11, 11, 4, 4, 5, 6] and all(w <= 2 for w in worst),
             "Spark sent about by gotoAndStop, stop and play: each frame shows its picture (frames %s, largest "
             "differences %s)" % (wanted, worst))


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    check_seeks(c, qlplay, cases, work)
    check_vp6(c, qlplay, cases, work)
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
            if yuv:
                check_gpu_sinks(c, label, qlplay, cases, work, name, source, width, height, shown, refs)
            elif width == 100:
                # The GL contexts draw the codec's bitmap as software does.
                gpu = play_embedded(qlplay, cases, work, name, source, width, height, len(refs), "gpu")
                c.expect(all(np.array_equal(g, f) for g, f in zip(gpu, shown)),
                         "%s %dx%d: with the GPU the frames are those of software" % (label, width, height))

    # A picture wider than any texture of the GL device: the context makes
    # no sink for it (the GPU log says so), and the frames take the bitmap
    # road, drawn as software draws them (the stage shows the first 400
    # columns).
    wide = os.path.join(work, "wide.src")
    vs.make_stream(wide, "16400x16", vs.SPARK, None, seconds=0.3)
    wide_refs = vs.decoded_frames(wide, 16400, 16, True)
    soft = play_embedded(qlplay, cases, work, "wide", wide, 16400, 16, len(wide_refs), stage="400x16")
    logs = []
    gpu = play_embedded(qlplay, cases, work, "wide", wide, 16400, 16, len(wide_refs), "gpu", logs, "400x16")
    log = "".join(logs)
    worst = [int(np.abs(f - r[:, :400]).max()) for f, r in zip(soft, wide_refs)]
    c.expect(len(wide_refs) >= 2 and "GPU video sink 16400x16 refused" in log and "made" not in log and
             all(w <= 2 for w in worst) and all(np.array_equal(g, f) for g, f in zip(gpu, soft)),
             "Spark 16400x16 with the GPU: no sink can hold it (%s), the bitmap road shows software's frames "
             "(within %s of ffmpeg's)" % ("refused" if "refused" in log else "log %r" % log[-200:], worst))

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

    # The Video the timeline placed is told its render state: software (no
    # hardware decoder takes Spark), with no codec information for content
    # outside the trusted domain; again when the new size makes its surface
    # anew in software, once with the GPU (its frame sink is made at each
    # size without a new surface of the node).
    for mode, told in (("cpu", 2), ("gpu", 1)):
        trace = []
        play_embedded(qlplay, cases, work, "states", joined, 320, 240, first_small + 3, mode,
                      script=("video_embedded_state", "EmbeddedVideoState.ql"), trace=trace)
        states = [l for l in trace if l.startswith("renderState ")]
        at = [int(l.rsplit(" ", 1)[1]) for l in states]
        c.expect("watching the Video at frame 0" in trace and len(states) == told and
                 all(l.startswith("renderState software codec null at frame ") for l in states) and
                 at[0] <= 1 and (told == 1 or at[1] >= first_small),
                 "Spark in %s: the placed Video's renderState events (%s)" % (mode, states or trace[-4:]))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
