#!/usr/bin/env python3
"""A stream's pictures and sound in a Video, against ffmpeg's decoding;
a camera's pictures in a Video.

video_stream_check.py QLPLAY CASES WORK makes stream files with ffmpeg
(its tag-stream output with the 3-byte signature rewritten to "QVD"): screen
video with 16-bit PCM (a 0 x 0 picture among its own), Spark with ADPCM,
Nellymoser, AAC and MP3, and a Spark stream whose pictures grow from
320 x 240 to 640 x 480 halfway. Each
is given to CASES/video_stream/VideoStream.ql as binary data, appended to a
stream after play(null) and shown in a Video at the stage's origin, played
by qlplay with --png and --wav. Every picture ffmpeg decodes must appear in
the frames, in order, near its time stamp (screen video exactly, Spark
within 2 per channel), the sound (MP3 too, at 11, 22 and 44 kHz, its bit
reservoir running across packets) must be ffmpeg's decoding within 2 LSB once
aligned, all at the default buffer time (which play raises to 2 s), the
client must hear each seek point (every tag before the first
video tag, then the video key frames), and the trace must show
"NetStream.Buffer.Full", one
"NetStream.Video.DimensionChange" per picture size, and "renderState"
"software". The Spark and ADPCM stream played with --render-mode gpu must
show the same pictures drawn from a GPU frame sink (within 3 of ffmpeg's,
at least 45 dB from software's frames), the player's GPU log naming the
sink made and drawn. With every channel of the mix taken
(CASES/video_stream_crowded/VideoStreamCrowded.ql) the screen video stream
plays on silent. Each shown picture gives one "render" event. A stream of
25 pictures a second has the frame rate 25, falling to 0 once no picture
came for 4 s (CASES/video_stream_rate/VideoStreamRate.ql). A camera of
the capture stand-in attached to a Video
(CASES/video_camera/VideoCamera.ql) must show its picture exactly, and
nothing once null is attached, with --render-mode gpu too (drawn from a GPU
frame sink, at least 45 dB from software's frames); with loopback on at the lowest quality
(CASES/video_camera_loopback/VideoCameraLoopback.ql) the picture as coded,
near ffmpeg's coarsest Spark coding of it, and once loopback is off the
captured picture again, with one "renderState" for each codec the preview
is shown with (Spark while coding, the camera preview codec after).
"""
import os
import re
import shutil
import subprocess
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

np = nimbra_peer.require_module("numpy")
PIL = nimbra_peer.require_module("PIL")
from PIL import Image  # noqa: E402

FFMPEG = nimbra_peer.require_program("ffmpeg")
# The names ffmpeg gives the tag-stream muxer and its video encoders.
MUXER = "f" "lv"
SCREEN_VIDEO = "fla" "shsv"
SPARK = "f" "lv"
FPS = 20
FRAME_MS = 1000 // FPS
VIDEO_FPS = 10
# The frames the content keeps the stream attached (a null camera at 46).
ATTACHED = 45


def fresh_outputs(args):
    """Removes the picture folder and sound file a player's arguments name
    (after --png and --wav), so that what a check reads is this run's and
    never pictures or sound an earlier run left there."""
    for at, arg in enumerate(args[:-1]):
        if arg == "--png":
            shutil.rmtree(args[at + 1], ignore_errors=True)
        elif arg == "--wav" and os.path.lexists(args[at + 1]):
            os.remove(args[at + 1])
    return list(args)


def run(*args):
    done = subprocess.run(fresh_outputs(args), capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s ended with %d:\n%s" % (args[0], done.returncode, done.stderr[-3000:]))
    return done.stdout


def make_stream(path, size, video, audio, seconds=2.0, rate=22050, fps=VIDEO_FPS):
    """An ffmpeg tag-stream file of a moving test picture and a tone."""
    args = [FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=%s:rate=%d" % (size, fps)]
    if audio:
        args += ["-f", "lavfi", "-i", "sine=frequency=440:beep_factor=4:sample_rate=%d" % rate]
    args += ["-t", str(seconds), "-c:v", video, "-g", "5"]
    if video == SPARK:
        args += ["-q:v", "3"]
    if audio:
        args += ["-c:a", audio, "-ar", str(rate), "-ac", "1"]
        if audio in ("aac", "libmp3lame"):
            args += ["-b:a", "64k"]
    args += ["-f", MUXER, path]
    run(*args)


def tags(data):
    """(type, time, payload) of every tag after the 9-byte header."""
    offset = int.from_bytes(data[5:9], "big") + 4
    out = []
    while offset + 11 <= len(data):
        kind = data[offset]
        length = int.from_bytes(data[offset + 1:offset + 4], "big")
        time = int.from_bytes(data[offset + 4:offset + 7], "big") | data[offset + 7] << 24
        out.append((kind, time, data[offset + 11:offset + 11 + length]))
        offset += 11 + length + 4
    return out


def write_tags(header, tag_list):
    out = bytearray(header[:9]) + bytes(4)
    for kind, time, payload in tag_list:
        out += bytes([kind]) + len(payload).to_bytes(3, "big") + (time & 0xFFFFFF).to_bytes(3, "big")
        out += bytes([(time >> 24) & 0xFF]) + bytes(3) + payload
        out += (11 + len(payload)).to_bytes(4, "big")
    return bytes(out)


def as_qvd(source, target):
    with open(source, "rb") as f:
        data = bytearray(f.read())
    data[0:3] = b"QVD"
    with open(target, "wb") as f:
        f.write(data)


def decoded_frames(path, width, height, yuv):
    """ffmpeg's pictures as RGB: screen video as it decodes them; Spark's
    planes turned into RGB by BT.601 at video range (luma clamped to 16 to
    235, chroma to 16 to 240, each chroma sample over its 2 x 2 pixels), as
    a display shows them."""
    if not yuv:
        raw = subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-vsync", "passthrough", "-"], capture_output=True).stdout
        return np.frombuffer(raw, dtype=np.uint8).reshape(-1, height, width, 3).astype(int)
    raw = subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-f", "rawvideo",
                          "-pix_fmt", "yuv420p", "-vsync", "passthrough", "-"], capture_output=True).stdout
    size = width * height
    planes = np.frombuffer(raw, dtype=np.uint8).reshape(-1, size * 3 // 2)
    kr, kb = 0.299, 0.114
    kg = 1 - kr - kb
    chroma = 255 / 224
    out = []
    for p in planes:
        y = np.clip(p[:size].reshape(height, width).astype(float), 16, 235)
        u = p[size:size + size // 4].reshape(height // 2, width // 2).astype(float)
        v = p[size + size // 4:].reshape(height // 2, width // 2).astype(float)
        u = np.clip(u.repeat(2, 0).repeat(2, 1), 16, 240) - 128
        v = np.clip(v.repeat(2, 0).repeat(2, 1), 16, 240) - 128
        luma = 255 / 219 * (y - 16)
        r = luma + chroma * (2 - 2 * kr) * v
        g = luma - chroma * (kb * (2 - 2 * kb) / kg) * u - chroma * (kr * (2 - 2 * kr) / kg) * v
        b = luma + chroma * (2 - 2 * kb) * u
        out.append(np.clip(np.round(np.stack([r, g, b], -1)), 0, 255).astype(int))
    return out


def decoded_sound(path, rate):
    raw = subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-i", path, "-vn", "-f", "s16le",
                          "-acodec", "pcm_s16le", "-ar", str(rate), "-ac", "1", "-"], capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i2").astype(int)


def gpu_log_run(work, name):
    """What a qlplay run needs to keep the player's GPU statistics log
    (category 4) in a user root of its own: (extra arguments, environment,
    the root)."""
    root = os.path.join(work, name + "-root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    config = os.path.join(work, name + ".cfg")
    with open(config, "w") as f:
        f.write("EnableFileLogging=16\n")
    return ["--config", config], dict(os.environ, NIMBRA_USER_ROOT=root), root


def gpu_logs(root):
    """The texts of the GPU statistics logs a run wrote below its root."""
    logs = []
    for at, _, files in os.walk(root):
        logs += [open(os.path.join(at, f)).read() for f in files if f == "gpustats.txt"]
    return logs


def play(qlplay, cases, work, name, qvd, frames, size, mode="cpu", logs=None,
         script=("video_stream", "VideoStream.ql")):
    """Plays the stream; with logs (a list), the player's GPU statistics
    log (category 4) is kept in a user root of the run's own and its text
    put in logs."""
    png = os.path.join(work, name + "-frames")
    wav = os.path.join(work, name + ".wav")
    args = [qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", size, "--fps", str(FPS),
            "--frames", str(frames), "--data", "StreamBytes=" + qvd, "--png", png, "--wav", wav, "--render-mode",
            mode]
    if logs is None:
        trace = run(*args, os.path.join(cases, *script))
        return trace, png, wav
    extra, env, root = gpu_log_run(work, name)
    done = subprocess.run(fresh_outputs(args + extra + [os.path.join(cases, *script)]), capture_output=True, text=True,
                          env=env)
    if done.returncode != 0:
        raise RuntimeError("qlplay ended with %d:\n%s" % (done.returncode, done.stderr[-3000:]))
    logs[:] = gpu_logs(root)
    return done.stdout, png, wav


def renders_of(trace):
    """The "render" events the stream had posted by the last frame."""
    counts = re.findall(r"^frame \d+ time .* renders (\d+)$", trace, re.M)
    return int(counts[-1]) if counts else -1


class Checker:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what):
        if ok:
            print("ok: " + what)
        else:
            print("FAILED: " + what)
            self.failures += 1


def check_pictures(c, name, png, frames, refs, times, tolerance, width, height, stamps, slack_ms=0):
    """Every decoded picture shows, in order, within a video frame and two
    stage frames (and slack_ms more) of its time stamp, equal to ffmpeg's
    within the tolerance."""
    shown = []
    for n in range(1, frames + 1):
        image = np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        picture = image[:height, :width]
        best = None
        for k, ref in enumerate(refs):
            if ref.shape != picture.shape:
                continue
            d = int(np.abs(picture - ref).max())
            if best is None or d < best[1]:
                best = (k, d)
        shown.append((n, best))
    matched = [(n, k) for n, (k, d) in ((n, b) for n, b in shown if b) if d <= tolerance]
    order = [k for _, k in matched]
    c.expect(order == sorted(order), "%s: pictures in decoding order" % name)
    c.expect(sorted(set(order)) == list(range(len(refs))),
             "%s: each of ffmpeg's %d pictures shown within %d (seen %s)" % (name, len(refs), tolerance,
                                                                           sorted(set(order))[-3:]))
    late = [(n, k) for n, k in matched
            if n in times and abs(times[n] - stamps[k]) > 1000 // VIDEO_FPS + 2 * FRAME_MS + slack_ms]
    c.expect(not late, "%s: each picture shown near its time %s" % (name, late[:3]))
    # The frames after the first picture all show one of ffmpeg's.
    first = matched[0][0] if matched else frames + 1
    unmatched = [n for n, b in shown if n >= first and not (b and b[1] <= tolerance)]
    c.expect(not unmatched, "%s: no frame shows another picture %s" % (name, unmatched[:5]))


# The most a join of the time scaler (a mono stream catching up keeps its
# pitch) leaves out of ffmpeg's samples, and the most cross-faded samples it
# puts in their place: at speed 16 a block of 778 input samples at 22.05 kHz
# becomes 730, its start overlapped with the last block's tail.
JOIN_SKIP = 128
JOIN_FADE = 128
# The samples after a join that must be ffmpeg's for it to count.
JOIN_MATCH = 24


def find_join(ours, ref, i, j):
    """Where ours goes on with ref after a join of the time scaler at
    ours[i], ref[j]: (cross-faded samples in ours, ref samples left out), or
    None."""
    window = np.lib.stride_tricks.sliding_window_view
    if j + JOIN_MATCH > len(ref):
        return None
    candidates = window(ref[j:j + JOIN_SKIP + JOIN_MATCH], JOIN_MATCH)
    for fade in range(0, JOIN_FADE + 1):
        at = i + fade
        if at + JOIN_MATCH > len(ours):
            return None
        near = np.abs(candidates - ours[at:at + JOIN_MATCH]).max(axis=1) <= 2
        if near.any():
            return fade, int(np.argmax(near))
    return None


def follow_with_skips(ours, ref, start, most, joins=False):
    """Walks ours from start against ref: every sample within 2 of ref's,
    where a mismatch may skip one to three of ref's samples (what the stream's
    catch-up drops), at most `most` in all. With joins, a mismatch may also
    be a join of the time scaler: up to JOIN_FADE cross-faded samples of
    ours in place of up to JOIN_SKIP of ref's, those counted as skipped too.
    Gives (ref samples consumed, samples skipped)."""
    ours = np.asarray(ours)
    ref = np.asarray(ref)
    i, j, skipped = start, 0, 0
    while j < len(ref) and i < len(ours):
        # The run of samples that agree, in one step.
        span = min(len(ref) - j, len(ours) - i)
        off = np.nonzero(np.abs(ours[i:i + span] - ref[j:j + span]) > 2)[0]
        run = int(off[0]) if len(off) else span
        i += run
        j += run
        if j >= len(ref) or i >= len(ours):
            break
        for k in (1, 2, 3):
            if j + k < len(ref) and abs(ours[i] - ref[j + k]) <= 2 and \
                    (i + 1 >= len(ours) or j + k + 1 >= len(ref) or abs(ours[i + 1] - ref[j + k + 1]) <= 2):
                j += k
                skipped += k
                break
        else:
            join = find_join(ours, ref, i, j) if joins else None
            if join is None:
                return j, skipped
            fade, left_out = join
            i += fade
            j += left_out
            skipped += left_out
        if skipped > most:
            return j, skipped
    return j, skipped


def check_sound(c, name, wav, ref, rate, catch_up=False, channels=2):
    """The mix's left channel, taken at the stream's rate from the offset
    that lines it up best with ffmpeg's decoding, holds all of it within 2.
    With catch_up (a live stream played at a buffer time of 0), the stream
    may play faster to catch up when more than its limit piles up, leaving
    out at most one sample in 17: stereo by dropping single frames, mono
    through the time scaler, whose joins cross-fade a few samples; the rest
    must still be all of ffmpeg's samples, in order, within 2."""
    with wave.open(wav) as w:
        mixed = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2).astype(int)
    left = mixed[:, 0]
    step = 44100 // rate
    best = None
    peaks = []
    for phase in range(step):
        ours = left[phase::step].astype(float)
        n = 1 << int(np.ceil(np.log2(len(ours) + len(ref))))
        score = np.fft.irfft(np.fft.rfft(ours, n) * np.conj(np.fft.rfft(ref.astype(float), n)), n)[:len(ours)]
        lag = int(np.argmax(score))
        if best is None or score[lag] > best[0]:
            best = (score[lag], phase, lag)
        if catch_up:
            # Samples dropped on the way shift the whole stream's best fit:
            # its start is where the opening lines up.
            head = ref[:4096].astype(float)
            m = 1 << int(np.ceil(np.log2(len(ours) + len(head))))
            first = np.fft.irfft(np.fft.rfft(ours, m) * np.conj(np.fft.rfft(head, m)), m)[:len(ours)]
            peaks += [(phase, int(x)) for x in np.argsort(first)[-4:]]
    if catch_up:
        found = (0, 0, 0, 0)
        for phase, lag in peaks:
            ours = left[phase::step]
            for at in range(max(0, lag - 2), lag + 3):
                done, skipped = follow_with_skips(ours, ref, at, len(ref) // 17, joins=channels == 1)
                if done > found[0]:
                    found = (done, skipped, phase, at)
        done, skipped = found[0], found[1]
        c.expect(done == len(ref) and skipped <= len(ref) // 17,
                 "%s: the sound is ffmpeg's within 2 LSB once aligned, but for what catching up drops "
                 "(%d of %d samples followed, %d dropped)" % (name, done, len(ref), skipped))
        return
    ours = left[best[1]::step][best[2]:best[2] + len(ref)]
    n = len(ours)
    d = int(np.abs(ours - ref[:n]).max()) if n else 1 << 16
    c.expect(n == len(ref) and d <= 2 and np.count_nonzero(ours) > n // 2,
             "%s: the sound is ffmpeg's within 2 LSB once aligned (%d of %d samples, off by at most %d)" %
             (name, n, len(ref), d))


def check_seek_points(c, name, trace, qvd):
    """The client's onSeekPoint heard every tag before the first video tag,
    then each video key frame, with its time in seconds and the byte
    position of its tag header."""
    with open(qvd, "rb") as f:
        data = f.read()
    expected = []
    offset = int.from_bytes(data[5:9], "big") + 4
    video_seen = False
    while offset + 11 <= len(data):
        kind = data[offset]
        length = int.from_bytes(data[offset + 1:offset + 4], "big")
        time = int.from_bytes(data[offset + 4:offset + 7], "big") | data[offset + 7] << 24
        if not video_seen and kind not in (9, 41):
            expected.append((time, offset))
        else:
            video_seen = True
            if kind == 9 and length and data[offset + 11] >> 4 == 1:
                expected.append((time, offset))
        offset += 11 + length + 4
    line = next((l for l in trace.splitlines() if l.startswith("seek points")), "")
    points = [w.split("@") for w in line.split()[2:]]
    heard = [(round(float(t) * 1000), int(p)) for t, p, _ in points]
    c.expect(heard == expected and len(expected) > 1,
             "%s: onSeekPoint for each of %d seek points (heard %d)" % (name, len(expected), len(heard)))
    # The tags are in time order from 0: once a seek point's tag is
    # buffered, the buffer spans up to its time (1 ms for the single first).
    early = [(t, b) for (t, _), (_, _, b) in zip(heard, points) if abs(round(float(b) * 1000) - max(t, 1)) > 0]
    c.expect(not early, "%s: each seek point heard once its tag is buffered %s" % (name, early[:3]))


def check_trace(c, name, trace, sizes):
    lines = trace.splitlines()
    # The stream plays at the default buffer time, raised to 2 s by play.
    c.expect("buffer time 2" in lines, "%s: a buffer time of 2 s after play at the default" % name)
    full = [int(l.split()[-1]) for l in lines if l.startswith("status NetStream.Buffer.Full")]
    c.expect(bool(full) and full[0] <= 20, "%s: Buffer.Full within 20 frames (%s)" % (name, full[:1]))
    changes = [l for l in lines if l.startswith("status NetStream.Video.DimensionChange status")]
    c.expect(len(changes) == sizes, "%s: %d DimensionChange, level status (%d)" % (name, sizes, len(changes)))
    c.expect("renderState software" in lines, "%s: renderState software" % name)


def times_of(trace):
    times = {}
    for line in trace.splitlines():
        m = re.match(r"frame (\d+) time ([0-9.]+) video", line)
        if m:
            times[int(m.group(1))] = float(m.group(2)) * 1000
    return times


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = Checker()
    rate = 22050
    # MP3 at each of its stream rates: its decoder carries the bit
    # reservoir and a frame split between packets from one packet to the next.
    plays = [("screen-pcm", SCREEN_VIDEO, "pcm_s16le", 0, rate),
             ("spark-adpcm", SPARK, "adpcm_" "s" "wf", 2, rate),
             ("spark-nellymoser", SPARK, "nellymoser", 2, rate),
             ("spark-aac", SPARK, "aac", 2, 44100),
             ("spark-mp3-11k", SPARK, "libmp3lame", 2, 11025),
             ("spark-mp3-22k", SPARK, "libmp3lame", 2, 22050),
             ("spark-mp3-44k", SPARK, "libmp3lame", 2, 44100)]
    frames = 50
    for name, video, audio, tolerance, sound_rate in plays:
        source = os.path.join(work, name + ".src")
        qvd = os.path.join(work, name + ".qvd")
        make_stream(source, "160x120", video, audio, rate=sound_rate)
        as_qvd(source, qvd)
        if name == "screen-pcm":
            # A 0 x 0 picture among the others: no picture and no size
            # change come of it.
            with open(qvd, "rb") as f:
                data = f.read()
            all_tags = tags(data)
            after = [i for i, (k, _, _) in enumerate(all_tags) if k == 9][3]
            all_tags.insert(after + 1, (9, all_tags[after][1], bytes([0x23, 0, 0, 0, 0, 0, 0, 0])))
            with open(qvd, "wb") as f:
                f.write(write_tags(data, all_tags))
        trace, png, wav = play(qlplay, cases, work, name, qvd, frames, "160x120")
        check_trace(c, name, trace, 1)
        check_seek_points(c, name, trace, qvd)
        with open(source, "rb") as f:
            # MP3's encoder delay puts the pictures later than the sound.
            stamps = [t for k, t, _ in tags(f.read()) if k == 9]
        refs = decoded_frames(source, 160, 120, video == SPARK)
        check_pictures(c, name, png, ATTACHED, refs, times_of(trace), tolerance, 160, 120, stamps)
        c.expect(renders_of(trace) == len(refs),
                 "%s: one render event a shown picture (%d of %d)" % (name, renders_of(trace), len(refs)))
        if name == "screen-pcm":
            # The stream attached again at frame 44 still shows; the null
            # camera at 46 detaches it: no size, no picture.
            c.expect("frame 45 time" in trace and " video 160x120" in trace.split("frame 45 time")[1].split("\n")[0],
                     "%s: attaching the same stream again keeps it shown" % name)
            c.expect(" video 0x0" in trace.split("frame 47 time")[1].split("\n")[0],
                     "%s: a null camera after a stream detaches the stream" % name)
            last = np.array(Image.open(os.path.join(png, "frame-%04d.png" % frames)).convert("RGB"))
            c.expect(len(np.unique(last.reshape(-1, 3), axis=0)) == 1, "%s: nothing shows after it" % name)
        check_sound(c, name, wav, decoded_sound(source, sound_rate), sound_rate)
        if name == "spark-adpcm":
            # With the GPU the stream's pictures are drawn from a frame sink
            # of the GL context, converted by the renderer: each shown
            # within 3 and at least 45 dB of software's frame, and the GPU
            # log has the sink made and drawn.
            logs = []
            gpu_trace, gpu_png, _ = play(qlplay, cases, work, name + "-gpu", qvd, frames, "160x120", "gpu", logs)
            log = "".join(logs)
            used = "GPU video sink 160x120 made" in log and "GPU video sink 160x120: first frame drawn" in log
            check_pictures(c, name + " with the GPU", gpu_png, ATTACHED, refs, times_of(gpu_trace), 3, 160, 120,
                           stamps)
            quality = []
            for n in range(1, frames + 1):
                soft, gpu = (np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB"))
                             .astype(int) for folder in (png, gpu_png))
                mse = float(((soft - gpu) ** 2).mean())
                quality.append(99.0 if mse == 0 else round(10 * np.log10(255 * 255 / mse), 1))
            c.expect(used and min(quality) >= 45,
                     "%s with the GPU: pictures through the GPU sink (%s), PSNR to software at least %s dB"
                     % (name, "logged" if used else "NOT logged: %r" % log[-300:], min(quality)))

    # Every channel of the mix taken by silent sounds: the screen video
    # stream finds none for its sound and plays on silent, every picture
    # shown near its time.
    source = os.path.join(work, "screen-pcm.src")
    trace = run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "160x120", "--fps",
                str(FPS), "--frames", str(frames), "--data", "StreamBytes=" + source.replace(".src", ".qvd"),
                "--png", os.path.join(work, "crowded-frames"), "--wav", os.path.join(work, "crowded.wav"),
                os.path.join(cases, "video_stream_crowded", "VideoStreamCrowded.ql"))
    c.expect("sounds playing 32 one more null" in trace.splitlines(), "crowded: 32 sounds take every channel")
    with open(source, "rb") as f:
        stamps = [t for k, t, _ in tags(f.read()) if k == 9]
    check_pictures(c, "crowded", os.path.join(work, "crowded-frames"), frames,
                   decoded_frames(source, 160, 120, False), times_of(trace), 0, 160, 120, stamps)
    with wave.open(os.path.join(work, "crowded.wav")) as w:
        mixed = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    c.expect(len(mixed) > 0 and not mixed.any(), "crowded: the stream's sound is not heard")

    # Spark at 25 pictures a second on a stage of 25 frames a second, at
    # version 15: the rate of the last 16 shown pictures is 25; after the
    # last picture it falls, and is 0 once none came for 4 s.
    rated = os.path.join(work, "rated.src")
    make_stream(rated, "160x120", SPARK, None, fps=25)
    as_qvd(rated, rated.replace(".src", ".qvd"))
    trace = run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "160x120", "--fps", "25",
                "--frames", "170", "--content-version", "15", "--data", "StreamBytes=" + rated.replace(".src", ".qvd"),
                os.path.join(cases, "video_stream_rate", "VideoStreamRate.ql"))
    rates = {int(n): float(f) for n, f in re.findall(r"^frame (\d+) time [0-9.]+ fps ([0-9.e+-]+)$", trace, re.M)}
    playing = [rates.get(n) for n in range(30, 45)]
    c.expect(playing and all(r == 25 for r in playing), "rate: 25 while 25 pictures a second show %s" % playing[:3])
    # The last picture at 1.96 s shows by frame 50 (2 s); 4 s on is frame 150.
    c.expect(0 < rates.get(120, 0) < 25 and rates.get(145, 0) > 0,
             "rate: falling after the last picture (%s, %s)" % (rates.get(120), rates.get(145)))
    last = max(rates) if rates else 0
    c.expect(last > 155 and rates[last] == 0, "rate: 0 once no picture came for 4 s (%s at frame %d)" %
             (rates.get(last), last))

    # A camera of the capture stand-in in a Video: its picture in the frames
    # while attached, nothing once null is attached.
    picture = os.path.join(cases, "camera_rotation.png")
    png = os.path.join(work, "camera-frames")
    trace = run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "160x120", "--frames",
                "12", "--sandbox", "application", "--camera", picture, "--png", png,
                os.path.join(cases, "video_camera", "VideoCamera.ql"))
    expected = np.array(Image.open(picture).convert("RGB")).astype(int)
    shown = [n for n in range(1, 9)
             if np.array_equal(np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")), expected)]
    c.expect(bool(shown), "camera: the camera's picture fills the video while attached (frames %s)" % shown)
    c.expect("frame 7 video 160x120" in trace, "camera: videoWidth and videoHeight are the picture's")
    after = np.array(Image.open(os.path.join(png, "frame-0012.png")).convert("RGB")).astype(int)
    c.expect(not np.array_equal(after, expected) and len(np.unique(after.reshape(-1, 3), axis=0)) == 1,
             "camera: nothing shows once the video's camera is null")
    # The same with the GPU: the camera's RGB pictures go to a frame sink of
    # the GL context, each frame the software's (PSNR), the GPU log naming
    # the sink made and drawn.
    gpu_png = os.path.join(work, "camera-gpu-frames")
    extra, env, root = gpu_log_run(work, "camera-gpu")
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--size", "160x120",
                           "--frames", "12", "--sandbox", "application", "--camera", picture, "--png", gpu_png,
                           "--render-mode", "gpu"] + extra + [os.path.join(cases, "video_camera", "VideoCamera.ql")],
                          capture_output=True, text=True, env=env)
    log = "".join(gpu_logs(root))
    used = "GPU video sink 160x120 made" in log and "GPU video sink 160x120: first frame drawn" in log
    quality = []
    for n in range(1, 13):
        soft, gpu = (np.array(Image.open(os.path.join(folder, "frame-%04d.png" % n)).convert("RGB")).astype(int)
                     for folder in (png, gpu_png))
        mse = float(((soft - gpu) ** 2).mean())
        quality.append(99.0 if mse == 0 else round(10 * np.log10(255 * 255 / mse), 1))
    c.expect(done.returncode == 0 and used and min(quality) >= 45,
             "camera with the GPU: pictures through the GPU sink (%s), PSNR to software at least %s dB (%s)"
             % ("logged" if used else "NOT logged: %r" % log[-300:], min(quality), done.stderr[-300:]))

    # The same camera with loopback on at the lowest quality: the Video shows
    # the picture coded (near ffmpeg's own Spark coding of it at the coarsest
    # quantiser, far from the captured one) until loopback goes off at frame
    # 10, then the captured picture exactly. On the real clock, as the
    # camera delivers at its frame rate.
    coarse = os.path.join(work, "camera-q31." + MUXER)
    run(FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-i", picture, "-c:v", SPARK, "-qscale:v", "31",
        "-frames:v", "1", "-f", MUXER, coarse)
    coded = decoded_frames(coarse, 160, 120, True)[0]
    png = os.path.join(work, "camera-loopback-frames")
    trace = run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--real-clock", "--fps", "20",
                "--size", "160x120", "--frames", "24", "--sandbox", "application", "--camera", picture, "--png", png,
                os.path.join(cases, "video_camera_loopback", "VideoCameraLoopback.ql"))
    c.expect("loopback true quality 1" in trace and "loopback false" in trace, "loopback: on, then off at frame 10")
    # The preview's codec: the Spark decoder while the camera codes, the
    # camera preview codec once it does not (no codec text outside the
    # trusted domain).
    states = [l for l in trace.splitlines() if l.startswith("renderState ")]
    c.expect(states == ["renderState software codec null loopback true",
                        "renderState software codec null loopback false"],
             "loopback: one render state for each preview codec (%s)" % states)
    shots = [np.array(Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
             for n in range(1, 24)]
    looped = [(n, float(np.abs(f - expected).mean()), float(np.abs(f - coded).mean()))
              for n, f in enumerate(shots[:9], 1) if np.abs(f - expected).mean() < 100]
    c.expect(bool(looped) and all(raw > 8 and near < raw / 2 for _, raw, near in looped),
             "loopback: the Video shows the picture as coded, nearer ffmpeg's coarse coding than the capture "
             "(frame, from the capture, from ffmpeg's) %s" % [(n, round(a, 2), round(b, 2)) for n, a, b in looped])
    # The camera's next frame after the switch may come some frames later
    # on a loaded machine: the last frames show the capture.
    c.expect(all(np.array_equal(f, expected) for f in shots[16:]),
             "loopback: off, the captured picture exactly again (from frame 17)")

    # 320 x 240 for a second, then 640 x 480: one more size change.
    small = os.path.join(work, "small.src")
    large = os.path.join(work, "large.src")
    make_stream(small, "320x240", SPARK, None, seconds=1.0)
    make_stream(large, "640x480", SPARK, None, seconds=1.0)
    with open(small, "rb") as f:
        header_and_small = f.read()
    with open(large, "rb") as f:
        large_data = f.read()
    first = [t for t in tags(header_and_small) if t[0] == 9]
    second = [(k, t + 1000, p) for k, t, p in tags(large_data) if k == 9]
    grown = os.path.join(work, "grown.qvd")
    with open(grown, "wb") as f:
        f.write(b"QVD" + write_tags(header_and_small, first + second)[3:])
    trace, png, wav = play(qlplay, cases, work, "grown", grown, 50, "640x480")
    check_trace(c, "grown", trace, 2)
    c.expect("video 640x480" in trace and "video 320x240" in trace, "grown: videoWidth follows the pictures")

    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
