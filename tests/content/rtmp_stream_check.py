#!/usr/bin/env python3
"""Streams of nginx's RTMP module played by qlplay, against ffmpeg.

rtmp_stream_check.py QLPLAY CASES WORK starts nginx (net_peer.py's helper)
with a live application and a recorded one serving a file ffmpeg made
(Spark video at 10 frames a second, a key frame every 5). Live: qlplay
plays "x" (CASES/rtmp_stream/RtmpStream.ql) and, once nginx answered
"NetStream.Play.Start", ffmpeg -re publishes the file in its tag-stream
container to rtmp://127.0.0.1:PORT/live/x; the trace must show nginx's
codes and the stream's own "NetStream.Buffer.Full" and, after the server's
stream-end event, "NetStream.Buffer.Flush", then plays what the buffer
held, the stream time reaching its last picture's; every frame from the
first picture on must show one of ffmpeg's decoded pictures within 2 per
channel, in order. A second live clip of 0.6 s, shorter than the buffer
time of 1 s, never fills the buffer while it comes: at the stream's end the
buffer is full ("Buffer.Full", then "Buffer.Flush") and plays what it holds,
the stream time reaching its last picture's, the same pictures checked.
Recorded: the seek to 1 s answers
"NetStream.Seek.Notify" and shows the key frame of 1 s next, the pause
and resume at a buffer time of 1 s answer "NetStream.Pause.Notify" and
"NetStream.Unpause.Notify", and after a close a new play starts again.
Publishing: "y" is published (nginx answers "NetStream.Publish.Start"), a
cue point is sent on it and the close unpublishes it. Camera and
microphone: the stand-in camera published with its metadata, and the
stand-in microphone, each played back by a second stream (check_camera,
check_microphone).
Everything waits on what the trace or the server says, with limits far
beyond what an idle machine needs, and each player ends once its trace
holds the last line its check waits for.
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import video_stream_check as vs  # noqa: E402  (numpy, PIL and ffmpeg, or skipped)
import net_peer  # noqa: E402

np = vs.np
Image = vs.Image
FFMPEG = vs.FFMPEG
vs.nimbra_peer.require_program("nginx")
if not os.path.exists(net_peer.RTMP_MODULE):
    vs.nimbra_peer.missing("nginx's RTMP module (libnginx-mod-rtmp)")
FPS = 20
SIZE = (160, 120)
# What Spark at the camera's best quality may lose against the camera's
# picture sampled 4:2:0: the mean and the largest difference per channel.
LOSS_MEAN = 4
LOSS_MAX = 40
# The clip's length, and a live clip shorter than the player's buffer time
# of 1 s.
CLIP = 4
SHORT = 0.6
# The test's own time scale: a loaded two-core machine may be slow.
SCALE = float(os.environ.get("NIMBRA_TIME_SCALE", "1")) or 1
# Each run ends once its trace holds what its check waits for, or a wait
# ran out; the frame count only bounds a run nothing ends (ten minutes).
FRAMES = int(600 * FPS * SCALE)
# What the script does in its frame N (its count starts at its first
# ENTER_FRAME) shows first in the frame file N + 2, drawn after that
# frame's scripts and the stream's step; file N + 1 is the stage as the
# script of frame N found it.
DRAWN_AFTER = 2


def stop_group(pid, sig):
    """Signals the process group a player leads (its session's)."""
    try:
        os.killpg(pid, sig)
    except ProcessLookupError:
        pass


def make_clip(path, seconds):
    vs.run(FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
           "testsrc=size=%dx%d:rate=%d" % (SIZE[0], SIZE[1], vs.VIDEO_FPS), "-t", str(seconds),
           "-c:v", vs.SPARK, "-g", "5", "-q:v", "3", "-f", vs.MUXER, path)


class Player:
    """qlplay on the real clock, its trace read as it comes."""

    def __init__(self, qlplay, cases, work, name, port, mode, script="rtmp_stream/RtmpStream.ql", extra=()):
        self.png = os.path.join(work, name + "-frames")
        shutil.rmtree(self.png, ignore_errors=True)
        url = "http://127.0.0.1:%d/rtmp.qvf?port=%d&mode=%s" % (port, port, mode)
        self.process = subprocess.Popen(
            [qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--real-clock", "--size",
             "%dx%d" % SIZE, "--fps", str(FPS), "--frames", str(FRAMES), "--url", url, "--png", self.png]
            + list(extra) + [os.path.join(cases, script)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.lines = []
        self.queue = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self.lines.append(line)
            self.queue.put(line)
        self.queue.put(None)

    def wait_until(self, reached, limit):
        """True once a trace line satisfies reached; false at the end of
        the run or past the limit."""
        if any(reached(l) for l in self.lines):
            return True
        deadline = time.time() + limit * SCALE
        while time.time() < deadline:
            try:
                line = self.queue.get(timeout=1)
            except queue.Empty:
                continue
            if line is None:
                # The run ended: every later wait ends at once too.
                self.queue.put(None)
                return False
            if reached(line):
                return True
        return False

    def wait_for(self, text, limit):
        """True once a trace line starts with text."""
        return self.wait_until(lambda line: line.startswith(text), limit)

    def wait_for_time(self, seconds, limit):
        """True once a frame's stream time reaches seconds."""
        def reached(line):
            m = re.match(r"frame \d+ time ([0-9.]+)", line)
            return bool(m) and float(m.group(1)) >= seconds
        return self.wait_until(reached, limit)

    def end(self):
        """Ends a run that traced all a check waits for (its remaining
        frames would only repeat the last picture): its status, 0 when it
        was still playing, and its standard error. The frame being written
        as it ends may be cut short and is left out."""
        ended = self.process.poll() is None
        if ended:
            # The player runs under qlplay's script: both go.
            stop_group(self.process.pid, signal.SIGTERM)
        self.process.wait()
        code = self.process.returncode
        if ended and code == -signal.SIGTERM:
            code = 0
            count = self.frame_count()
            if count:
                os.remove(os.path.join(self.png, "frame-%04d.png" % count))
        err = self.process.stderr.read()
        self.reader.join()
        # The trace stays beside the frames for a look after a failure.
        with open(self.png + ".trace", "w") as f:
            f.write("\n".join(self.lines) + "\n")
        return code, err

    def picture(self, n):
        image = Image.open(os.path.join(self.png, "frame-%04d.png" % n)).convert("RGB")
        return np.array(image).astype(int)[:SIZE[1], :SIZE[0]]

    def frame_count(self):
        return len([f for f in os.listdir(self.png) if f.endswith(".png")]) if os.path.isdir(self.png) else 0


def nearest(picture, refs):
    best = None
    for k, ref in enumerate(refs):
        d = int(np.abs(picture - ref).max())
        if best is None or d < best[1]:
            best = (k, d)
    return best


def frame_of(lines, text):
    """The frame at which a trace line starting with text came (its "at
    frame N", or the frame line before it)."""
    frame = 0
    for line in lines:
        m = re.match(r"frame (\d+) ", line)
        if m:
            frame = int(m.group(1))
        if line.startswith(text):
            at = re.search(r"at frame (\d+)", line)
            return int(at.group(1)) if at else frame
    return None


def check_live(c, qlplay, cases, work, port, clip, name="live", seconds=None):
    """The live stream; seconds: a clip that short of the buffer time of
    1 s never fills it while it comes, and plays what the buffer holds
    once the server's stream ends (its last picture's time reached)."""
    p = Player(qlplay, cases, work, name, port, "live")
    started = p.wait_for("status NetStream.Play.Start", 120)
    c.expect(started, "%s: nginx answers the play with NetStream.Play.Start" % name)
    publisher = None
    if started:
        publisher = subprocess.Popen([FFMPEG, "-hide_banner", "-loglevel", "error", "-re", "-i", clip, "-c",
                                      "copy", "-f", vs.MUXER, "rtmp://127.0.0.1:%d/live/x" % port],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not seconds:
            c.expect(p.wait_for("status NetStream.Buffer.Full", 120), "live: NetStream.Buffer.Full")
        try:
            publisher.wait(timeout=120 * SCALE)
        except subprocess.TimeoutExpired:
            publisher.kill()
        c.expect(publisher.returncode == 0,
                 "%s: ffmpeg published the file (%s)" % (name, publisher.stderr.read()[-300:]))
        c.expect(p.wait_for("status NetStream.Buffer.Flush", 60), "%s: NetStream.Buffer.Flush after the end" % name)
        # What the buffer held at the end plays out.
        last = (seconds or CLIP) - 1.0 / vs.VIDEO_FPS
        c.expect(p.wait_for_time(last - 0.01, 60), "%s: the stream time reaches %.1f s" % (name, last))
    code, err = p.end()
    c.expect(code == 0, "%s: qlplay ran (%d) %s" % (name, code, err[-500:]))
    lines = p.lines
    codes = [l.split()[1] for l in lines if l.startswith("status ")]
    c.expect("NetStream.Play.Reset" in codes or "NetStream.Play.Start" in codes,
             "%s: the server's codes traced (%s)" % (name, " ".join(codes)))
    c.expect(codes.index("NetStream.Buffer.Flush") > codes.index("NetStream.Buffer.Full")
             if "NetStream.Buffer.Flush" in codes and "NetStream.Buffer.Full" in codes else False,
             "%s: Buffer.Full, then Buffer.Flush" % name)
    refs = vs.decoded_frames(clip, SIZE[0], SIZE[1], True)
    shown = []
    for n in range(1, p.frame_count() + 1):
        best = nearest(p.picture(n), refs)
        shown.append((n, best))
    matched = [(n, k) for n, (k, d) in shown if d <= 2]
    order = [k for _, k in matched]
    c.expect(bool(matched), "%s: ffmpeg's pictures appear in the frames" % name)
    c.expect(order == sorted(order), "%s: pictures in order" % name)
    first = matched[0][0] if matched else 0
    last = matched[-1][0] if matched else 0
    unmatched = [(n, d) for n, (k, d) in shown if first <= n <= last and d > 2]
    c.expect(not unmatched, "%s: every frame while playing shows one of ffmpeg's pictures within 2 %s"
             % (name, unmatched[:5]))
    seen = sorted(set(order))
    c.expect(len(seen) >= len(refs) // 2,
             "%s: %d of ffmpeg's %d pictures shown (the first %s, the last %s)"
             % (name, len(seen), len(refs), seen[:1], seen[-1:]))


def check_recorded(c, qlplay, cases, work, port, clip):
    p = Player(qlplay, cases, work, "vod", port, "vod")
    for code in ("NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Seek.Notify",
                 "NetStream.Pause.Notify", "NetStream.Unpause.Notify"):
        c.expect(p.wait_for("status " + code, 120), "recorded: %s" % code)
    c.expect(p.wait_for("played again", 120), "recorded: after a close a new play starts")
    code, err = p.end()
    c.expect(code == 0, "recorded: qlplay ran (%d) %s" % (code, err[-500:]))
    lines = p.lines
    # After the seek the first new picture is the key frame at 1 s (the
    # tenth), then on in order, up to the pause; before it the stage may
    # still show the picture it showed when the seek was made.
    refs = vs.decoded_frames(clip, SIZE[0], SIZE[1], True)
    notify = frame_of(lines, "status NetStream.Seek.Notify")
    pause = frame_of(lines, "pause")
    after = []
    if notify and pause:
        for n in range(notify + DRAWN_AFTER, min(pause + DRAWN_AFTER - 1, p.frame_count()) + 1):
            k, d = nearest(p.picture(n), refs)
            if d <= 2:
                after.append(k)
    before_seek = frame_of(lines, "seek 1")
    held = nearest(p.picture(before_seek + DRAWN_AFTER - 1), refs)[0] if before_seek else None
    fresh = [k for k in after if k != held]
    c.expect(bool(fresh) and fresh[0] == vs.VIDEO_FPS and fresh == sorted(fresh),
             "recorded: after the seek playback goes on from the key frame at 1 s (%s)" % fresh[:6])
    times = [float(m.group(1)) for m in (re.match(r"frame \d+ time ([0-9.]+)", l) for l in lines) if m]
    c.expect(any(t >= 1.0 for t in times), "recorded: the stream time passes the seek point")


def check_publish(c, qlplay, cases, work, port):
    """The publish goes to nginx as "publish" and nginx answers; the cue
    point is sent on the published stream (nginx's module relays no data
    message of a publisher to its players but its own metadata, so no
    reader can see it there); the close unpublishes."""
    p = Player(qlplay, cases, work, "publish", port, "publish")
    c.expect(p.wait_for("status NetStream.Publish.Start", 120), "publish: nginx answers NetStream.Publish.Start")
    c.expect(p.wait_for("sent onCuePoint", 60), "publish: a cue point sent on the published stream")
    c.expect(p.wait_for("status NetStream.Unpublish.Success", 60), "publish: the close unpublishes")
    code, err = p.end()
    c.expect(code == 0, "publish: qlplay ran (%d) %s" % (code, err[-500:]))


def check_camera(c, qlplay, cases, work, port):
    """The stand-in camera (CASES/camera_rotation.png) published to a live
    application as "cam", with its metadata sent by the publisher, and
    played back by a second stream of the same player: the reader's client
    hears the metadata, ffprobe and ffmpeg reading
    rtmp://127.0.0.1:PORT/camera/cam find the metadata and Spark video of
    the camera's size and decode it to the camera's picture; the player's
    frames show ffmpeg's decoding of that stream within 2 per channel, and
    so the camera's picture within the codec's loss, while the stream time
    moves on."""
    config = os.path.join(work, "camera.cfg")
    with open(config, "w") as f:
        # The user grants capture to content of the loopback host.
        f.write("CaptureAllowedDomain=127.0.0.1\n")
    png = os.path.join(cases, "camera_rotation.png")
    p = Player(qlplay, cases, work, "camera", port, "camera", "rtmp_camera/RtmpCamera.ql",
               ["--camera", png, "--config", config])
    published = p.wait_for("publisher NetStream.Publish.Start", 120)
    c.expect(published, "camera: nginx answers NetStream.Publish.Start")
    if not published:
        # Nothing to read back: a reader of a name nobody publishes waits
        # for it.
        code, err = p.end()
        c.expect(code == 0, "camera: qlplay ran (%d) %s" % (code, err[-500:]))
        return
    c.expect(p.wait_for("reader NetStream.Play.Start", 120), "camera: the second stream plays the name")
    c.expect(p.wait_for("reader onMetaData camera 160x120", 60),
             "camera: the reader's client hears the metadata the publisher sent")
    url = "rtmp://127.0.0.1:%d/camera/cam" % port
    probe = subprocess.run([vs.nimbra_peer.require_program("ffprobe"), "-v", "error", "-select_streams", "v",
                            "-show_entries", "stream=codec_name,width,height:format_tags=note", "-of",
                            "default=nw=1", url], capture_output=True, text=True, timeout=120 * SCALE)
    found = sorted(probe.stdout.split())
    c.expect(found == ["TAG:note=camera", "codec_name=flv1", "height=120", "width=160"],
             "camera: ffprobe finds Spark video of 160 x 120 and the published metadata (%r %s)"
             % (probe.stdout, probe.stderr[-200:]))
    recorded = os.path.join(work, "camera-read." + vs.MUXER)
    read = subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-i", url, "-t", "2", "-c", "copy",
                           "-f", vs.MUXER, recorded], capture_output=True, text=True, timeout=120 * SCALE)
    c.expect(read.returncode == 0 and os.path.exists(recorded),
             "camera: ffmpeg reads the published stream (%s)" % read.stderr[-300:])
    c.expect(p.wait_until(lambda l: re.match(r"frame \d+ time [0-9.]+ video 160x120", l) is not None, 60),
             "camera: the Video shows the played stream at 160 x 120")
    # Two seconds of playing back before the run ends: the stream time
    # moves on with the frames that come.
    start = len(p.lines)
    c.expect(p.wait_until(lambda l: len(p.lines) >= start + 2 * FPS, 60), "camera: two seconds of the played stream")
    times = [float(m.group(1)) for m in (re.match(r"frame \d+ time ([0-9.]+) video 160x120", l)
                                         for l in p.lines[start:]) if m]
    c.expect(len(times) > FPS and times[-1] - times[0] >= 1.0,
             "camera: the played stream's time moves on (%s to %s)" % (times[:1], times[-1:]))
    code, err = p.end()
    c.expect(code == 0, "camera: qlplay ran (%d) %s" % (code, err[-500:]))
    # The camera's picture as a display shows a 4:2:0 video picture of it
    # (ffmpeg's sampling, uncompressed): what the stream's pictures are held
    # to, within the codec's loss.
    sampled = os.path.join(work, "camera-sampled.nut")
    vs.run(FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-i", png, "-pix_fmt", "yuv420p", "-c:v",
           "rawvideo", "-f", "nut", sampled)
    picture = vs.decoded_frames(sampled, SIZE[0], SIZE[1], True)[0]
    refs = vs.decoded_frames(recorded, SIZE[0], SIZE[1], True) if os.path.exists(recorded) else []
    c.expect(len(refs) > 0, "camera: ffmpeg decodes pictures of the published stream")
    for k, ref in enumerate(refs[:3]):
        error = np.abs(ref - picture)
        c.expect(error.mean() <= LOSS_MEAN and error.max() <= LOSS_MAX,
                 "camera: ffmpeg's picture %d of the stream is the camera's (mean difference %.2f, largest %d)"
                 % (k, error.mean(), error.max()))
    # The metadata names the size before the first picture: the first frame
    # showing one of ffmpeg's pictures starts the check.
    count = p.frame_count()
    matches = [nearest(p.picture(n), refs) if len(refs) else (0, 255) for n in range(1, count + 1)]
    first = next((n + 1 for n, (_, d) in enumerate(matches) if d <= 2), None)
    c.expect(first is not None and count > first + FPS,
             "camera: frames after the first picture (%s of %d)" % (first, count))
    if first is not None:
        far = [(n, d) for n, (_, d) in enumerate(matches, 1) if n >= first and d > 2]
        c.expect(not far, "camera: every frame from the first picture shows one ffmpeg decodes from the stream "
                 "within 2 (%s)" % far[:5])
        mean = max(float(np.abs(p.picture(n) - picture).mean()) for n in range(first, count + 1))
        c.expect(mean <= LOSS_MEAN, "camera: every frame shows the camera's picture (mean difference at most %.2f)"
                 % mean)


def tone_windows(samples, rate, window, tones):
    """Each window of the samples as the tone of tones holding most of its
    energy (None for silence or sound at no tone), with that share."""
    out = []
    for start in range(0, len(samples) - window + 1, window):
        part = samples[start:start + window]
        if np.sqrt(np.mean(part ** 2)) < 200:
            out.append((None, 0.0))
            continue
        spectrum = np.abs(np.fft.rfft(part * np.hanning(window))) ** 2
        freqs = np.fft.rfftfreq(window, 1.0 / rate)
        shares = [spectrum[np.abs(freqs - t) <= 40].sum() / spectrum.sum() for t in tones]
        best = int(np.argmax(shares))
        out.append((tones[best], float(shares[best])))
    return out


def mixed_windows(wav):
    """The tone of each 50 ms window of the left channel of the player's
    mixer output (tone_windows)."""
    with wave.open(wav) as w:
        rate = w.getframerate()
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
    return tone_windows(frames[:, 0].astype(float), rate, rate // 20, (400, 700))


def tones_over(wav):
    """Whether the mixer output written so far holds the 700 Hz tone and a
    second without it after it."""
    try:
        tones = [t for t, _ in mixed_windows(wav)]
    except (OSError, EOFError, ValueError, wave.Error):
        return False
    return 700 in tones and tones[::-1].index(700) >= 20


def check_microphone(c, qlplay, cases, work, port):
    """The stand-in microphone (CASES/microphone_tones.wav: a second of
    400 Hz, then a second of 700 Hz, 8 kHz) published as "cam" once a
    second stream of the same player plays it back: ffprobe finds the stream's
    sound in the microphone's codec, and the player's mixer output (--wav)
    holds the tones in order, each 50 ms window of sound almost all at one
    of them."""
    config = os.path.join(work, "camera.cfg")
    with open(config, "w") as f:
        f.write("CaptureAllowedDomain=127.0.0.1\n")
    wav = os.path.join(work, "microphone.wav")
    p = Player(qlplay, cases, work, "microphone", port, "microphone", "rtmp_camera/RtmpCamera.ql",
               ["--microphone", os.path.join(cases, "microphone_tones.wav"), "--config", config, "--wav", wav])
    published = p.wait_for("publisher NetStream.Publish.Start", 120)
    c.expect(published, "microphone: nginx answers NetStream.Publish.Start")
    if not published:
        code, err = p.end()
        c.expect(code == 0, "microphone: qlplay ran (%d) %s" % (code, err[-500:]))
        return
    c.expect(p.wait_for("reader NetStream.Play.Start", 120), "microphone: the second stream plays the name")
    probe = subprocess.run([vs.nimbra_peer.require_program("ffprobe"), "-v", "error", "-analyzeduration", "500000",
                            "-select_streams", "a",
                            "-show_entries", "stream=codec_name,sample_rate", "-of", "default=nw=1",
                            "rtmp://127.0.0.1:%d/camera/cam" % port],
                           capture_output=True, text=True, timeout=120 * SCALE)
    c.expect("codec_name=nellymoser" in probe.stdout,
             "microphone: ffprobe finds the published sound (%r %s)" % (probe.stdout, probe.stderr[-200:]))
    # The run ends once the mixer's output (written out every frame) holds
    # the 700 Hz tone and a second of no tone after it.
    deadline = time.time() + 120 * SCALE
    while time.time() < deadline and p.process.poll() is None and not tones_over(wav):
        time.sleep(0.5)
    code, err = p.end()
    c.expect(code == 0, "microphone: qlplay ran (%d) %s" % (code, err[-500:]))
    windows = mixed_windows(wav)
    heard = [t for t, share in windows if t is not None and share > 0.9]
    order = [t for n, t in enumerate(heard) if n == 0 or heard[n - 1] != t]
    c.expect(heard.count(400) >= 8 and heard.count(700) >= 8 and order == [400, 700],
             "microphone: the reader plays 400 Hz, then 700 Hz (%d and %d windows, in the order %s)"
             % (heard.count(400), heard.count(700), order))


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    folder = os.path.join(work, "server")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "vod"))
    clip = os.path.join(folder, "vod", "clip." + vs.MUXER)
    make_clip(clip, CLIP)
    short = os.path.join(folder, "short." + vs.MUXER)
    make_clip(short, SHORT)
    port, server = net_peer.nginx_server(
        folder, False, "application live { live on; } application vod { play %s; } "
        # The publisher's own metadata goes to the readers as it was sent.
        "application camera { live on; meta copy; } " % os.path.join(folder, "vod"))
    c = vs.Checker()
    # Each script's player is built once, before any run waits on its
    # trace: on a loaded machine the build takes long.
    for script in ("rtmp_stream/RtmpStream.ql", "rtmp_camera/RtmpCamera.ql"):
        built = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "1",
                                "--url", "http://127.0.0.1:1/rtmp.qvf?port=1&mode=microphone",
                                os.path.join(cases, script)], capture_output=True, text=True, timeout=600 * SCALE)
        c.expect(built.returncode == 0, "%s builds (%s)" % (script, built.stderr[-300:]))
    try:
        only = sys.argv[4:]
        if not only or "live" in only:
            check_live(c, qlplay, cases, work, port, clip)
            check_live(c, qlplay, cases, work, port, short, "live-short", SHORT)
        if not only or "recorded" in only:
            check_recorded(c, qlplay, cases, work, port, clip)
        if not only or "publish" in only:
            check_publish(c, qlplay, cases, work, port)
        if not only or "camera" in only:
            check_camera(c, qlplay, cases, work, port)
        if not only or "microphone" in only:
            check_microphone(c, qlplay, cases, work, port)
    finally:
        server.terminate()
        server.wait()
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
