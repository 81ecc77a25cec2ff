#!/usr/bin/env python3
"""Streams the platform's media player plays behind the stage, under the shell.

stage_video_platform_check.py QLPLAY CASES WORK makes a 160 x 120 H.264 MP4
clip (and a second one, an AAC sound without video, a file that is no media)
and an HLS playlist of the clip with ffmpeg, serves the playlist on 127.0.0.1
with python3 -m http.server, and plays CASES/stage_video_platform/
StageVideoPlatform.ql through the device shell (qlplay --emit, then the
player with --shell --bundle --stage-video 1 --png) in a bundle that holds the
files. Its Plan names what to play and what to do on which frame. The stream
is attached to stage.divorEvivis[0] with the viewport (40, 20, 160, 120).

Each played clip must give "renderState accelerated Unknown" (no codec text
for content outside the trusted domain), "NetStream.Play.Start", onMetaData
with ffprobe's duration and the clip's size, one "NetStream.Buffer.Full",
and at its end "NetStream.Play.Stop" and onPlayStatus; bytesTotal is the sum
of the clip's sample bytes as ffprobe lists them. Every frame's viewport must
hold one of ffmpeg's pictures (within 3 a channel), in order, except where
the list's red square covers it, and the stage's white background outside.
At zoom 2 and pan (1, 0) the plane shows the part of the pictures the zoom
and pan choose. Under the GL contexts (a bundle of render mode gpu) the
frames show the same pictures through the plane. The edge cases: a seek to exactly the duration is refused, a seek after the
end plays on; pause holds the time; a second URL stops the first item and
plays the second; a zero-size viewport hides the video; a missing file and a
file that is no media give their statuses, and a later close posts nothing;
a sound without video starts with a size of 0 x 0. Content of a site
that checks policy files plays a playlist of its own host; one of another
loopback host without a policy file gets NetStream.Play.StreamNotFound and
that host is never asked for the playlist.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)
from shell_bundle import make_bundle  # noqa: E402

np = vs.np
Image = vs.Image

WIDTH, HEIGHT = 160, 120
LEFT, TOP = 40, 20
FPS = 15
NAME = "StageVideoPlatform"
TOLERANCE = 3


def play(qlplay, cases, work, name, plan, files, frames, extra=(), render_mode="cpu"):
    """The trace's lines and the folder of the frames' pictures (extra: more
    arguments of the shell's run; render_mode: the bundle's)."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, "plan.txt"), "w") as f:
        f.write("\n".join(plan) + "\n")
    emit = os.path.join(folder, "emit")
    vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "240x160", "--fps", str(FPS),
           "--data", "Plan=" + os.path.join(folder, "plan.txt"), "--emit", emit,
           os.path.join(cases, "stage_video_platform", NAME + ".ql"))
    bundle = os.path.join(folder, NAME + ".app")
    make_bundle(bundle, NAME, os.path.join(emit, NAME + ".qvf"), files, render_mode)
    png = os.path.join(folder, "frames")
    trace = vs.run(os.path.join(emit, NAME), "--shell", "--bundle", bundle, "--frames", str(frames), "--stage-video",
                   "1", "--png", png, *extra, os.path.join(bundle, NAME + ".qvf"))
    return trace.splitlines(), png


def frame_of(line):
    return int(line.rsplit(" ", 1)[1])


def events(lines, prefix):
    return [l for l in lines if l.startswith(prefix)]


def refs_of(path):
    """ffmpeg's pictures as RGB, converted with the nearest chroma sample
    as the platform player's layer does."""
    raw = subprocess.run([vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-vf", "scale=flags=neighbor",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-vsync", "passthrough", "-"],
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(-1, HEIGHT, WIDTH, 3).astype(int)


def probe(path, what):
    return subprocess.run([shutil.which("ffprobe") or "ffprobe", "-v", "error", *what, "-of", "csv=p=0", path],
                          capture_output=True, text=True).stdout.split()


def shown_pictures(png, frames, refs):
    """For each frame, the index of ffmpeg's picture its viewport holds (None:
    none), whether the list's square covers the plane and the background
    stays white outside it."""
    cover = np.zeros((HEIGHT, WIDTH), bool)
    cover[:20, :20] = True
    shown, covered, outside = [], True, True
    for n in range(1, frames + 1):
        image = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        part = image[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH]
        covered = covered and bool((part[cover] == [255, 0, 0]).all())
        outside = outside and bool((image[:TOP] == 255).all() and (image[:, :LEFT] == 255).all())
        d, k = min((int(np.abs(part[~cover] - ref[~cover]).max()), k) for k, ref in enumerate(refs))
        shown.append(k if d <= TOLERANCE else None)
    return shown, covered, outside


def check_clip(c, name, lines, png, refs, duration, frames, bytes_total=None):
    states = events(lines, "renderState ")
    c.expect(bool(states) and states[0].startswith("renderState accelerated Unknown codec null "),
             name + ": renderState accelerated, Unknown, no codec text outside the trusted domain (%s)" % states[:2])
    starts = events(lines, "status NetStream.Play.Start status")
    c.expect(len(starts) == 1 and lines.index(starts[0]) > lines.index(states[0]),
             name + ": one NetStream.Play.Start, after the render state (%s)" % starts)
    meta = events(lines, "onMetaData ")
    c.expect(bool(meta) and meta[0].startswith("onMetaData duration %.2f width %d height %d " %
                                               (duration, WIDTH, HEIGHT)),
             name + ": onMetaData with the duration %.2f and the size (%s)" % (duration, meta[:1]))
    full = events(lines, "status NetStream.Buffer.Full")
    c.expect(len(full) == 1, name + ": one NetStream.Buffer.Full, for likely to keep up only (%s)" % full)
    stops = events(lines, "status NetStream.Play.Stop status")
    complete = events(lines, "onPlayStatus NetStream.Play.Complete")
    c.expect(len(stops) == 1 and len(complete) == 1 and abs(frame_of(stops[0]) - duration * FPS) <= 2,
             name + ": NetStream.Play.Stop and onPlayStatus at the end (%s %s)" % (stops, complete))
    if bytes_total is not None:
        c.expect(("frame 5 time 0.33 bytes %d size 160x120" % bytes_total) in lines or
                 any(l.startswith("frame 5 ") and l.endswith(" bytes %d size 160x120" % bytes_total) for l in lines),
                 name + ": bytesTotal is the sum of the clip's %d sample bytes" % bytes_total)
    end = int(duration * FPS) - 2
    shown, covered, outside = shown_pictures(png, end, refs)
    played = [k for k in shown[2:] if k is not None]
    c.expect(None not in shown[2:] and played == sorted(played) and len(set(played)) >= end - 6,
             name + ": from frame 3 on every frame shows ffmpeg's next pictures (%s)" % shown[:12])
    c.expect(covered, name + ": the list's square is drawn over the video")
    c.expect(outside, name + ": outside the viewport the stage shows its own background")


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    ffmpeg = [vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-y"]
    clip = os.path.join(work, "clip.mp4")
    vs.run(*ffmpeg, "-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d" % (WIDTH, HEIGHT, FPS), "-t", "2",
           "-c:v", "libx264", "-profile:v", "main", "-pix_fmt", "yuv420p", "-g", "5", "-movflags", "+faststart", clip)
    other = os.path.join(work, "other.mp4")
    vs.run(*ffmpeg, "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d" % (WIDTH, HEIGHT, FPS), "-f", "lavfi", "-i",
           "sine=frequency=440:duration=3", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
           "-shortest", "-movflags", "+faststart", other)
    tone = os.path.join(work, "tone.m4a")
    vs.run(*ffmpeg, "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", tone)
    bad = os.path.join(work, "bad.mp4")
    with open(bad, "wb") as f:
        f.write(b"not a movie, " * 100)
    refs = refs_of(clip)
    other_refs = refs_of(other)
    duration = float(probe(clip, ["-show_entries", "format=duration"])[0])
    sample_bytes = sum(int(s) for s in probe(clip, ["-show_entries", "packet=size"]))
    files = {"CLIP.MP4": clip, "OTHER.MP4": other, "TONE.M4A": tone, "BAD.MP4": bad}

    # A movie file of the bundle, named with capitals and a query.
    lines, png = play(qlplay, cases, work, "mp4", ["play CLIP.MP4?x=1"], files, 40)
    check_clip(c, "mp4", lines, png, refs, duration, 40, sample_bytes)

    # Under the GL contexts the frame leaves the plane transparent and the
    # video view's picture shows through it.
    lines, png = play(qlplay, cases, work, "gpu", ["play CLIP.MP4"], files, 12, render_mode="gpu")
    shown, covered, outside = shown_pictures(png, 12, refs)
    played = [k for k in shown[2:] if k is not None]
    c.expect(bool(events(lines, "renderState accelerated Unknown")) and None not in shown[2:] and
             played == sorted(played) and len(set(played)) >= 8 and covered and outside,
             "gpu: the GL frames show ffmpeg's pictures through the plane, under the list's square (%s)" % shown)

    # At zoom 2 and pan (1, 0) the video view is laid out so that the plane
    # shows video columns 80 to 160 and rows 30 to 90 stretched twice.
    lines, png = play(qlplay, cases, work, "zoom", ["play CLIP.MP4", "at 3 zoom 2 1 0"], files, 24)
    zoomed = [r[30:90, 80:160].repeat(2, 0).repeat(2, 1) for r in refs]
    shown, _, _ = shown_pictures(png, 24, zoomed)
    played = [k for k in shown[4:] if k is not None]
    c.expect(None not in shown[4:] and played == sorted(played) and len(set(played)) >= 14,
             "zoom: the plane shows the zoomed and panned part of ffmpeg's pictures (%s)" % shown[:12])

    # The same pictures as an HLS playlist over loopback HTTP.
    hls = os.path.join(work, "served")
    shutil.rmtree(hls, ignore_errors=True)
    os.makedirs(hls)
    vs.run(*ffmpeg, "-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
           "-hls_playlist_type", "vod", os.path.join(hls, "clip.M3U8"))
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                               hls], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(server.stdout.readline().split(" port ")[1].split()[0])
        lines, png = play(qlplay, cases, work, "hls", ["play http://127.0.0.1:%d/clip.M3U8?x=1" % port], files, 40)
    finally:
        server.kill()
        server.wait()
    hls_duration = float(probe(os.path.join(hls, "clip.M3U8"), ["-f", "hls", "-show_entries", "format=duration"])[0])
    check_clip(c, "hls", lines, png, refs, hls_duration, 40)
    c.expect(any(l.startswith("frame 5 ") and l.endswith(" bytes 0 size 160x120") for l in lines),
             "hls: a playlist's asset has no tracks to count bytes of")

    # Content from a site of its own asks for policy files: a playlist of its
    # own host plays on the platform player without one; a playlist of
    # another host whose policy file cannot be had (the shell's URL loads
    # reach no network on the virtual clock, so none can) is never handed
    # to the platform player and the stream finds no stream. Each host is
    # its own loopback address.
    servers = {}
    try:
        for host in ("127.0.0.1", "127.0.0.3"):
            log = open(os.path.join(work, "site-%s.log" % host), "w")
            server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", host, "--directory",
                                       hls], stdout=subprocess.PIPE, stderr=log, text=True)
            servers[host] = (server, log, int(server.stdout.readline().split(" port ")[1].split()[0]))
        runs = {}
        for host, (_, _, port) in servers.items():
            runs[host] = play(qlplay, cases, work, "policy-" + host,
                              ["policy", "play http://%s:%d/clip.M3U8" % (host, port)], files, 24,
                              ["--url", "http://127.0.0.1:%d/%s.qvf" % (servers["127.0.0.1"][2], NAME)])
    finally:
        for server, log, _ in servers.values():
            server.kill()
            server.wait()
            log.close()
    asked = {}
    for host in servers:
        with open(os.path.join(work, "site-%s.log" % host)) as f:
            asked[host] = [l.split('"GET ')[1].split()[0] for l in f if '"GET ' in l]
    lines, png = runs["127.0.0.1"]
    shown, _, _ = shown_pictures(png, 24, refs)
    played = [k for k in shown[2:] if k is not None]
    c.expect(asked["127.0.0.1"][:1] == ["/clip.M3U8"] and bool(events(lines, "renderState accelerated Unknown")) and
             len(events(lines, "status NetStream.Play.Start status")) == 1 and
             None not in shown[2:] and played == sorted(played) and len(set(played)) >= 16,
             "policy, same site: the playlist plays on the platform player (%s, %s)" %
             (asked["127.0.0.1"][:2], shown[:8]))
    lines, png = runs["127.0.0.3"]
    statuses = events(lines, "status ")
    blank = np.array(Image.open(os.path.join(png, "frame-0010.png")).convert("RGB")).astype(int)
    # Its policy file is asked for (and missing); the playlist never.
    c.expect(asked["127.0.0.3"] == ["/crossdomain.xml"] and not events(lines, "renderState") and
             [l.rsplit(" at ", 1)[0] for l in statuses] == ["status NetStream.Play.StreamNotFound error"] and
             bool((blank[TOP + 20:TOP + HEIGHT, LEFT + 20:LEFT + WIDTH] == 255).all()),
             "policy, another host without a policy file: the playlist is never asked for, no player, "
             "NetStream.Play.StreamNotFound (%s, %s)" % (asked["127.0.0.3"], statuses))

    # Pause holds the time; a seek to exactly the duration is refused, one
    # after the end plays on.
    lines, png = play(qlplay, cases, work, "seek", ["play CLIP.MP4", "at 3 pause", "at 8 resume", "at 10 seek end",
                                                    "at 40 seek 1500"], files, 52)
    times = {int(l.split()[1]): float(l.split()[3]) for l in events(lines, "frame ")}
    c.expect(times[4] == times[7] and times[10] > times[8],
             "seek: the time holds while paused (%s)" % [times[n] for n in range(3, 11)])
    c.expect(any(l.startswith("status NetStream.Pause.Notify status at frame 3") for l in lines) and
             any(l.startswith("status NetStream.Unpause.Notify status at frame 8") for l in lines),
             "seek: NetStream.Pause.Notify and NetStream.Unpause.Notify")
    c.expect("status NetStream.Seek.InvalidTime error at frame 10" in lines,
             "seek: a seek to exactly the duration gives NetStream.Seek.InvalidTime")
    stops = [frame_of(l) for l in events(lines, "status NetStream.Play.Stop status")]
    c.expect("status NetStream.Seek.Notify status at frame 40" in lines and len(stops) == 2 and
             stops[0] < 40 < stops[1] and times[46] > times[41] > 1.5,
             "seek: after the end a seek to 1.5 s plays on to a second end (stops %s, times %s)" %
             (stops, [times[n] for n in (39, 41, 46)]))

    # A second URL stops the first item and plays the second; then a
    # viewport of no size hides the video (the stage shows through).
    lines, png = play(qlplay, cases, work, "second", ["play CLIP.MP4", "at 10 play OTHER.MP4",
                                                      "at 25 viewport 40 20 0 0"], files, 30)
    stops = events(lines, "status NetStream.Play.Stop status")
    starts = [frame_of(l) for l in events(lines, "status NetStream.Play.Start status")]
    meta = events(lines, "onMetaData ")
    c.expect(len(stops) == 1 and frame_of(stops[0]) == 10 and starts == [0, 10] and len(meta) == 2 and
             meta[1].startswith("onMetaData duration 3.00 width 160 height 120"),
             "second: the first item stops, the second plays with its own metadata (%s %s %s)" %
             (stops, starts, meta))
    shown, _, _ = shown_pictures(png, 24, other_refs)
    played = [k for k in shown[12:] if k is not None]
    c.expect(None not in shown[12:] and played == sorted(played) and len(set(played)) >= 8,
             "second: the second clip's pictures from frame 13 (%s)" % shown[10:24])
    last = np.array(Image.open(os.path.join(png, "frame-0030.png")).convert("RGB")).astype(int)
    white = (last == 255).all(axis=2)
    white[TOP:TOP + 20, LEFT:LEFT + 20] = True
    c.expect(bool(white.all()), "second: a viewport of no size hides the video and the host layer is opaque")

    # A missing file and a file that is no media; closing afterwards posts
    # nothing, as no play is under way.
    lines, _ = play(qlplay, cases, work, "missing", ["play app-storage:/missing.mp4", "at 5 close"], files, 8)
    statuses = events(lines, "status ")
    c.expect(statuses == ["status NetStream.Play.StreamNotFound error at frame 0"] and
             not events(lines, "renderState"),
             "missing: NetStream.Play.StreamNotFound only, no player (%s)" % statuses)
    lines, _ = play(qlplay, cases, work, "failed", ["play BAD.MP4", "at 5 close"], files, 8)
    statuses = events(lines, "status ")
    states = events(lines, "renderState ")
    c.expect(states == ["renderState unavailable Unknown codec null at frame 0"] and
             statuses == ["status NetStream.Play.Failed error at frame 0"] and
             lines.index(states[0]) < lines.index(statuses[0]),
             "failed: renderState unavailable, then NetStream.Play.Failed, and nothing at the close (%s %s)" %
             (states, statuses))

    # A sound without video starts on its ready status, 0 x 0.
    lines, _ = play(qlplay, cases, work, "audio", ["play TONE.M4A"], files, 20)
    meta = events(lines, "onMetaData ")
    c.expect(bool(events(lines, "status NetStream.Play.Start status at frame 0")) and bool(meta) and
             meta[0].startswith("onMetaData duration 1.0") and " width 0 height 0 " in meta[0] and
             bool(events(lines, "status NetStream.Play.Stop status")),
             "audio: starts at once with a size of 0 x 0 and plays to its end (%s)" % meta)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
