#!/usr/bin/env python3
"""A stream's pictures on a stage-video plane, against ffmpeg's decoding.

stage_video_check.py QLPLAY CASES WORK makes a Spark stream file of 160 x 120
pictures with ffmpeg and plays CASES/stage_video_plane/StageVideoPlane.ql with
qlplay --stage-video 1 --png, in software and with --render-mode gpu and
direct (the GL context drawing the plane under the frame; a run that falls
back to software fails; there the decoded frames must reach the plane as
the context's stream textures, as the GPU log tells, and in software not,
and every frame must be within 2 a channel of the software run's):
the stream is attached to stage.divorEvivis[0]
with the viewport (40, 20, 160, 120). Each frame's viewport must hold one of
ffmpeg's pictures (within 2 a channel, as a display shows BT.601 at video
range), in order, except where the list's red square covers it; from frame
30 (zoom 2, pan (1, 0)) the plane shows video columns 80 to 160 and rows 30
to 90 stretched twice. The trace must give "renderState software BT.601",
the plane's size and colour space from the stream, and the plane's node
left out of the stage's children. A camera of the capture stand-in attached
to the plane (CASES/stage_video_camera/StageVideoCamera.ql) must show its
picture exactly, and nothing once null is attached. An H.264 stream (main
profile, so pictures come out reordered) on the plane with --render-mode gpu
must give "renderState accelerated BT.601" and ffmpeg's pictures as above,
and so must the same pictures in an MP4 file played by its URL, and H.264
streams coded at 4:4:4, at 4:2:2, with 10-bit samples and in RGB (the
pictures ffmpeg converts to 4:2:0);
on the plane in software, and on a plain Video
(CASES/stage_video_plain/StagePlainVideo.ql) with the GPU, it must give
"NetStream.Play.Failed". The Spark stream moved from a plain Video to the
plane (the same case with a plane offered) must play on there without a
skipped picture; the H.264 stream moved from the plane to a plain Video
(CASES/stage_video_move/StageVideoMove.ql) gets its decoder rebuilt there
and fails to play on. Before the move, the plain Video's frames with the GPU
must be those of software, and so must a video character's embedded frames
(CASES/stage_video_embedded/EmbeddedVideo.ql with a timeline). With the GPU, a 3D context's picture
(CASES/stage_video_3d/StageVideo3D.ql) goes over the plane's and under the
list: the list's squares over both, the 3D picture where it lies, ffmpeg's
pictures in order around it.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)

np = vs.np
Image = vs.Image

WIDTH, HEIGHT = 160, 120
LEFT, TOP = 40, 20
ZOOM_FRAME = 30
FRAMES = 48


def check_plane(c, qlplay, cases, work, qvd, refs, mode, state="software", name=None, extra=()):
    name = name or mode
    png = os.path.join(work, "plane-frames-" + name)
    # Through GL the stream's frames come to the plane as textures of the
    # context: the GPU log has them made and one shown at the picture's size.
    textured = mode != "cpu"
    logged, env, root = vs.gpu_log_run(work, "plane-" + name)
    done = vs.subprocess.run(vs.fresh_outputs([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized",
                                               "--size", "240x160", "--fps", str(vs.FPS), "--frames", str(FRAMES),
                                               "--stage-video", "1", "--render-mode", mode, *extra, *logged, "--data",
                                               "StreamBytes=" + qvd, "--png", png,
                                               os.path.join(cases, "stage_video_plane", "StageVideoPlane.ql")]),
                             capture_output=True, text=True, env=env)
    log = "".join(vs.gpu_logs(root))
    mode = name
    through = "GPU stream texture made" in log and "GPU plane: first stream texture 160x120 shown" in log
    c.expect(through == textured, mode + ": frames %s the plane as stream textures (log %s)" %
             ("reach" if textured else "do not reach", [l for l in log.splitlines() if "texture" in l][:3]))
    c.expect(done.returncode == 0 and "drawing in software" not in done.stderr,
             "%s: played in that mode (%d %s)" % (mode, done.returncode, done.stderr[-300:]))
    trace = done.stdout
    lines = trace.splitlines()
    c.expect("planes 1 children 1" in lines, mode + ": one plane, its node not among the stage's children")
    c.expect("before 0x0 spaces 0" in lines, mode + ": no size and no colour space before a picture")
    states = [l for l in lines if l.startswith("renderState ")]
    c.expect(bool(states) and states[0].startswith("renderState %s BT.601 " % state),
             mode + ": renderState %s with the picture's colour space (%s)" % (state, states[:2]))
    c.expect(any(l.endswith("plane 160x120 spaces BT.601") for l in lines),
             mode + ": videoWidth, videoHeight and colorSpaces from the stream")
    c.expect("zoom (x=2, y=2) pan (x=1, y=0) viewPort (x=40, y=20, w=160, h=120)" in lines,
             mode + ": the plane keeps its zoom, pan and viewport")

    # The plane's part of each frame against ffmpeg's pictures, the zoomed
    # ones cut and stretched as the plane shows them.
    zoomed = [r[30:90, 80:160].repeat(2, 0).repeat(2, 1) for r in refs]
    cover = np.zeros((HEIGHT, WIDTH), bool)
    cover[:20, :20] = True
    seen = {False: [], True: []}
    missed = []
    covered_red = True
    outside_white = True
    for n in range(1, FRAMES + 1):
        image = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        part = image[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH]
        covered_red = covered_red and bool((part[cover] == [255, 0, 0]).all())
        outside_white = outside_white and bool((image[:TOP] == 255).all() and (image[:, :LEFT] == 255).all())
        # Frame 30's script sets the zoom after that frame is drawn.
        after = n > ZOOM_FRAME
        best = None
        for k, ref in enumerate(zoomed if after else refs):
            d = int(np.abs(part[~cover] - ref[~cover]).max())
            if best is None or d < best[1]:
                best = (k, d)
        if best and best[1] <= 2:
            seen[after].append(best[0])
        elif seen[False]:
            missed.append(n)
    c.expect(covered_red, mode + ": the list's square is drawn over the plane")
    c.expect(outside_white, mode + ": outside the viewport the stage shows its own background")
    c.expect(not missed, mode + ": from the first picture on, every frame shows one of ffmpeg's (not %s)" % missed[:5])
    for after, name in ((False, "at zoom 1"), (True, "at zoom 2, pan (1, 0)")):
        order = seen[after]
        c.expect(len(order) >= 8 and order == sorted(order) and len(set(order)) >= 5,
                 mode + ": %s: ffmpeg's pictures in order within 2 (%d frames, pictures %s)" % (name, len(order),
                                                                                      sorted(set(order))[:12]))


def check_3d_beside_plane(c, qlplay, cases, work, qvd, refs, mode):
    """The plane under a 3D context's picture under the list, through GL."""
    png = os.path.join(work, "plane-3d-frames-" + mode)
    frames = 24
    trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps",
                   str(vs.FPS), "--frames", str(frames), "--stage-video", "1", "--render-mode", mode, "--data",
                   "StreamBytes=" + qvd, "--png", png, os.path.join(cases, "stage_video_3d", "StageVideo3D.ql"))
    lines = trace.splitlines()
    name = "3d " + mode
    c.expect("context3DCreate OpenGL" in lines and any(l.startswith("renderState software BT.601") for l in lines),
             name + ": a GL 3D context and the plane's picture (%s)" % lines[:3])
    # Stage pixels: the 3D picture at (120, 80) 96 x 64, the squares of
    # the list at (40, 20) and (180, 120) 20 x 20.
    third = np.zeros((160, 240), bool)
    third[80:144, 120:216] = True
    red = np.zeros((160, 240), bool)
    red[20:40, 40:60] = True
    blue = np.zeros((160, 240), bool)
    blue[120:140, 180:200] = True
    video = np.zeros((160, 240), bool)
    video[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH] = True
    video_only = video & ~third & ~red
    outside = ~video & ~third
    cleared = np.array([51, 153, 102])
    shown_3d, pictures, wrong = [], [], []
    # Every frame is written: the display's own before the 3D content's
    # first present, the 3D presents after it.
    written = [n for n in range(1, frames + 1) if os.path.exists(os.path.join(png, "frame-%04d.png" % n))]
    c.expect(written == list(range(1, frames + 1)), name + ": all %d frames written (%s)" % (frames, written[:5]))
    if len(written) != frames:
        return
    for n in range(1, frames + 1):
        image = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        squares = bool((image[red] == [255, 0, 0]).all() and (image[blue] == [0, 0, 255]).all())
        white = bool((image[outside] == 255).all())
        if int(np.abs(image[third & ~blue] - cleared).max()) <= 1:
            shown_3d.append(n)
        part = image[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH]
        keep = video_only[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH]
        d, k = min((int(np.abs(part[keep] - ref[keep]).max()), k) for k, ref in enumerate(refs))
        if d <= 2:
            pictures.append((n, k))
        if not (squares and white):
            wrong.append(n)
    c.expect(not wrong, name + ": the list's squares over both and the stage's background outside (not %s)" % wrong[:5])
    c.expect(bool(shown_3d) and shown_3d == list(range(shown_3d[0], frames + 1)) and shown_3d[0] <= 4,
             name + ": from its first present every frame shows the 3D picture over the video (%s)" % shown_3d[:5])
    order = [k for n, k in pictures]
    c.expect(bool(pictures) and [n for n, k in pictures] == list(range(pictures[0][0], frames + 1)) and
             order == sorted(order) and len(set(order)) >= 5,
             name + ": around the 3D picture every frame shows ffmpeg's pictures in order (%s)" % pictures[:8])


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    source = os.path.join(work, "plane.src")
    qvd = os.path.join(work, "plane.qvd")
    vs.make_stream(source, "%dx%d" % (WIDTH, HEIGHT), vs.SPARK, None, seconds=3.0)
    vs.as_qvd(source, qvd)
    refs = vs.decoded_frames(source, WIDTH, HEIGHT, True)
    # In software the headless context composes the plane under the list;
    # with --render-mode gpu the GL context draws it under the frame the
    # list drew into the window, with direct over the background and under
    # the frame it presents.
    for mode in ("cpu", "gpu", "direct"):
        check_plane(c, qlplay, cases, work, qvd, refs, mode)
    # The GL plane's textures show what the software decode shows, frame by
    # frame, within 2 a channel.
    for mode in ("gpu", "direct"):
        differences = []
        for n in range(1, FRAMES + 1):
            frames = [np.array(Image.open(os.path.join(work, "plane-frames-" + m, "frame-%04d.png" % n))
                               .convert("RGB")).astype(int) for m in ("cpu", mode)]
            differences.append(int(np.abs(frames[0] - frames[1]).max()))
        c.expect(max(differences) <= 2, mode + ": every frame within 2 of software's (largest differences %s)" %
                 sorted(set(differences))[-3:])
    # Through GL a 3D context's picture goes over the plane and under the
    # list.
    for mode in ("gpu", "direct"):
        check_3d_beside_plane(c, qlplay, cases, work, qvd, refs, mode)

    # A stream moved from a plain Video to the plane at frame 10 plays on
    # there from the picture it was at, none skipped (its software decoder
    # is kept: only an H.264 stream needs another decoder on the plane).
    png = os.path.join(work, "moved-frames")
    trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps",
                   str(vs.FPS), "--frames", str(FRAMES), "--stage-video", "1", "--render-mode", "gpu", "--data",
                   "StreamBytes=" + qvd, "--png", png, os.path.join(cases, "stage_video_plain", "StagePlainVideo.ql"))
    c.expect("moved to the plane at frame 10" in trace and "plane renderState software BT.601 at frame 10" in trace,
             "moved: the plane shows the stream in software once it moves")
    shown = []
    for n in range(11, FRAMES + 1):
        image = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        part = image[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH]
        d, k = min((int(np.abs(part - ref).max()), k) for k, ref in enumerate(refs))
        shown.append(k if d <= 2 else None)
    steps = [b - a for a, b in zip(shown, shown[1:])] if None not in shown else [None]
    c.expect(None not in shown and shown[0] <= 6 and all(s in (0, 1) for s in steps) and shown[-1] - shown[0] >= 10,
             "moved: ffmpeg's pictures on the plane from where the Video was, none skipped (%s)" % shown[:16])
    # Before the move the plain Video is a node of the list: with the GPU its
    # picture is a bitmap-filled rectangle, the frames those of software.
    cpu_png = os.path.join(work, "moved-frames-cpu")
    vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps",
           str(vs.FPS), "--frames", "9", "--stage-video", "1", "--render-mode", "cpu", "--data", "StreamBytes=" + qvd,
           "--png", cpu_png, os.path.join(cases, "stage_video_plain", "StagePlainVideo.ql"))
    differences = []
    for n in range(2, 10):
        gpu = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        cpu = np.array(Image.open(os.path.join(cpu_png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        differences.append(int(np.abs(gpu - cpu).max()))
    c.expect(max(differences) <= 2, "moved: before the move the GPU draws the Video's pictures as software does "
             "(largest differences %s)" % differences)
    # A video character with the stream's frames embedded, placed at (40,
    # 20) and shown one frame further each frame: with the GPU its frames
    # are those of software too, and they change.
    timeline = os.path.join(work, "embedded.json")
    tags = [{"type": "videoStream", "id": 1, "file": os.path.abspath(source)},
            {"type": "place", "form": 2, "depth": 1, "id": 1, "matrix": {"tx": 800, "ty": 400}, "ratio": 0},
            {"type": "showFrame"}]
    for n in range(1, 9):
        tags += [{"type": "place", "form": 2, "depth": 1, "move": True, "ratio": n}, {"type": "showFrame"}]
    with open(timeline, "w") as f:
        json.dump(tags, f)
    embedded = {}
    for mode in ("cpu", "gpu"):
        folder = os.path.join(work, "embedded-" + mode)
        vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps", "10",
               "--frames", "9", "--timeline", timeline, "--render-mode", mode, "--png", folder,
               os.path.join(cases, "stage_video_embedded", "EmbeddedVideo.ql"))
        embedded[mode] = [np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB")).astype(int)
                          for n in range(1, 10)]
    differences = [int(np.abs(g - s).max()) for g, s in zip(embedded["gpu"], embedded["cpu"])]
    pictures = [min((int(np.abs(f[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH] - ref).max()), k)
                    for k, ref in enumerate(refs)) for f in embedded["cpu"]]
    c.expect(max(differences) <= 2 and all(d <= 2 for d, k in pictures) and len(set(k for d, k in pictures)) >= 5,
             "embedded: a video character's frames with the GPU are those of software, ffmpeg's pictures "
             "(largest differences %s, pictures %s)" % (differences, pictures))

    # An H.264 stream: with --render-mode gpu a plane's stream decodes
    # through the platform's decoder ("accelerated", ffmpeg's pictures);
    # software contexts offer no such decoder and a plain Video decodes
    # only in software, so there the same file fails to play.
    h264_source = os.path.join(work, "h264.src")
    h264 = os.path.join(work, "h264.qvd")
    vs.run(vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
           "testsrc=size=%dx%d:rate=%d" % (WIDTH, HEIGHT, vs.VIDEO_FPS), "-t", "3", "-c:v", "libx264", "-profile:v",
           "main", "-pix_fmt", "yuv420p", "-g", "5", "-f", vs.MUXER, h264_source)
    vs.as_qvd(h264_source, h264)
    h264_refs = vs.decoded_frames(h264_source, WIDTH, HEIGHT, True)
    check_plane(c, qlplay, cases, work, h264, h264_refs, "gpu", "accelerated", "h264-gpu")
    # Coded at 4:4:4, at 4:2:2, with 10-bit samples or in RGB, the
    # platform's decoder hands the plane its pictures converted to 4:2:0,
    # as ffmpeg converts them.
    for layout, coder in (("yuv444p", ("libx264", "-profile:v", "high444")),
                          ("yuv422p", ("libx264", "-profile:v", "high422")),
                          ("yuv420p10le", ("libx264", "-profile:v", "high10")), ("bgr0", ("libx264rgb",))):
        source = os.path.join(work, "h264-%s.src" % layout)
        qvd = os.path.join(work, "h264-%s.qvd" % layout)
        vs.run(vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "testsrc=size=%dx%d:rate=%d" % (WIDTH, HEIGHT, vs.VIDEO_FPS), "-t", "3", "-c:v", *coder,
               "-pix_fmt", layout, "-g", "5", "-f", vs.MUXER, source)
        vs.as_qvd(source, qvd)
        check_plane(c, qlplay, cases, work, qvd, vs.decoded_frames(source, WIDTH, HEIGHT, True), "gpu",
                    "accelerated", "h264-%s-gpu" % layout)
    # The same pictures in an MP4 file named without a stage-video
    # extension, played by its URL.
    mp4 = os.path.join(work, "clip.mp4")
    vs.run(vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-i", h264_source, "-c", "copy", "-movflags",
           "+faststart", mp4)
    url = os.path.join(work, "clip.url")
    with open(url, "w") as f:
        f.write("file://" + os.path.abspath(mp4))
    check_plane(c, qlplay, cases, work, url, h264_refs, "gpu", "accelerated", "mp4-gpu", ("--sandbox", "localTrusted"))
    failing = (("h264 on a plane in software", "cpu", "stage_video_plane/StageVideoPlane.ql", ["--stage-video", "1"]),
               ("h264 on a plain Video with the GPU", "gpu", "stage_video_plain/StagePlainVideo.ql", []))
    for name, mode, case, extra in failing:
        trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160",
                       "--frames", "10", "--render-mode", mode, *extra, "--data", "StreamBytes=" + h264,
                       os.path.join(cases, case))
        lines = trace.splitlines()
        c.expect(any(l.startswith("status NetStream.Play.Failed ") for l in lines) and
                 not any("renderState" in l for l in lines), name + ": Play.Failed and no render state (%s)" %
                 [l for l in lines if l.startswith(("status", "renderState", "video"))][:4])

    # The H.264 stream moved off the plane to a plain Video at frame 10
    # (StageVideoMove.ql): its decoder is rebuilt for the plain display,
    # which has no H.264 decoder, so the play fails there and nothing more
    # is decoded (the platform's decoder of the plane does not go on).
    trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps",
                   str(vs.FPS), "--frames", "20", "--stage-video", "1", "--render-mode", "gpu", "--data",
                   "StreamBytes=" + h264, os.path.join(cases, "stage_video_move", "StageVideoMove.ql"))
    lines = trace.splitlines()
    moved = lines.index("moved to the video at frame 10") if "moved to the video at frame 10" in lines else len(lines)
    before, after = lines[:moved], lines[moved:]
    decoded = [int(l.rsplit(" ", 1)[1]) for l in after if l.startswith("frame ")]
    c.expect(any(l.startswith("plane renderState accelerated BT.601") for l in before) and
             any(l.startswith("frame 9 ") and not l.endswith(" decoded 0") for l in before),
             "h264 move: the plane's platform decoder decodes before the move")
    c.expect(any(l.startswith("status NetStream.Play.Failed ") for l in after) and
             any(l.startswith("plane renderState unavailable") for l in after) and
             not any(l.startswith("video renderState accelerated") for l in after) and
             bool(decoded) and decoded[-1] == 0,
             "h264 move: on the plain Video the rebuilt decoder fails the play, nothing more decoded (%s)" %
             [l for l in after if not l.startswith("frame ")][:4])

    # A camera of the capture stand-in on the plane: its picture fills the
    # viewport while attached, nothing once null is attached (frame 8).
    picture = os.path.join(cases, "camera_rotation.png")
    png = os.path.join(work, "camera-frames")
    trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "160x120", "--frames",
                   "12", "--stage-video", "1", "--sandbox", "application", "--camera", picture, "--png", png,
                   os.path.join(cases, "stage_video_camera", "StageVideoCamera.ql"))
    expected = np.array(Image.open(picture).convert("RGB")).astype(int)
    shown = [n for n in range(1, 9)
             if np.array_equal(np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")), expected)]
    c.expect(bool(shown), "camera: the camera's picture fills the plane while attached (frames %s)" % shown)
    c.expect("frame 7 plane 160x120 spaces RGB" in trace, "camera: the plane's size and colour space are the picture's")
    after = np.array(Image.open(os.path.join(png, "frame-0012.png")).convert("RGB")).astype(int)
    c.expect(not np.array_equal(after, expected) and len(np.unique(after.reshape(-1, 3), axis=0)) == 1,
             "camera: nothing shows once the plane's camera is null")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
