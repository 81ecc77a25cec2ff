#!/usr/bin/env python3
"""A paused stream stepped one frame on and one back, against ffmpeg's
decoding.

video_stream_step_check.py QLPLAY CASES WORK makes a Spark tag-stream file
with ffmpeg and has net_peer.py's scripted server send each tag at its time
stamp on the stream "tags" of the application "seekable", whose connect
answer allows seeking inside the client's buffer.
CASES/video_stream_step/VideoStreamStep.ql plays it at a buffer time of 2 s
with inBufferSeek on the real clock, shown in a Video, pauses, then calls
step(1) and later step(-1). Each step must be told by
"NetStream.Step.Notify" then "NetStream.Step.Complete"; the picture shown
before the first step must be one of ffmpeg's, the one after it ffmpeg's
next, and the one after the second step that first picture again, each
within 2 per channel; the stream's time follows the pictures. The run
ends once its trace holds 30 frames after the second step.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import video_stream_check as vs  # noqa: E402  (numpy, PIL and ffmpeg, or skipped)

np = vs.np
FPS = 20
# The frames traced after the second step before the run ends; the frame
# count only bounds a run that never gets there (ten minutes).
AFTER = 30
SCALE = float(os.environ.get("NIMBRA_TIME_SCALE", "1")) or 1
LIMIT = int(600 * FPS * SCALE)
TOLERANCE = 2


def shown(png, n, refs):
    """The index of ffmpeg's picture stage frame n shows, and its distance."""
    image = np.array(vs.Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
    picture = image[:120, :160]
    return min(((k, int(np.abs(picture - ref).max())) for k, ref in enumerate(refs)), key=lambda b: b[1])


def play(args, png):
    """qlplay's trace, read as it comes until AFTER frames after the second
    step; then the player (in its own session) is ended, and the frame it
    was writing left out."""
    # Frames of an earlier run would count as this one's.
    shutil.rmtree(png, ignore_errors=True)
    errors = open(png + ".err", "w+")
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=errors, text=True, start_new_session=True)
    lines = []
    until = None
    deadline = time.monotonic() + 600 * SCALE
    for line in p.stdout:
        lines.append(line.rstrip("\n"))
        step = re.match(r"step -1 at frame (\d+)$", line)
        if step:
            until = int(step.group(1)) + AFTER
        frame = re.match(r"frame (\d+) ", line)
        if (until is not None and frame and int(frame.group(1)) >= until) or time.monotonic() > deadline:
            break
    ended = p.poll() is None
    if ended:
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    p.stdout.close()
    p.wait()
    errors.seek(0)
    if p.returncode != 0 and not (ended and p.returncode == -signal.SIGTERM):
        raise RuntimeError("%s ended with %d:\n%s" % (args[0], p.returncode, errors.read()[-3000:]))
    count = len([f for f in os.listdir(png) if f.endswith(".png")]) if os.path.isdir(png) else 0
    if ended and count:
        os.remove(os.path.join(png, "frame-%04d.png" % count))
    return "\n".join(lines) + "\n"


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    source = os.path.join(work, "spark.src")
    vs.make_stream(source, "160x120", vs.SPARK, None, seconds=4.0)
    env = dict(os.environ, NIMBRA_PEER_TAGS=source)
    peer = subprocess.Popen([sys.executable, os.path.join(HERE, "net_peer.py"), "scripted"], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(peer.stdout.readline().split()[0])
        png = os.path.join(work, "frames")
        trace = play([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--real-clock", "--size",
                      "160x120", "--fps", str(FPS), "--frames", str(LIMIT), "--url",
                      "http://127.0.0.1:%d/step.qvf" % port, "--png", png,
                      os.path.join(cases, "video_stream_step", "VideoStreamStep.ql")], png)
    finally:
        peer.stdin.close()
        peer.wait(timeout=30)
    print(trace)
    refs = vs.decoded_frames(source, 160, 120, True)
    frames = len([f for f in os.listdir(png) if f.endswith(".png")]) if os.path.isdir(png) else 0
    with open(source, "rb") as f:
        stamps = [t for k, t, _ in vs.tags(f.read()) if k == 9]
    times = vs.times_of(trace)

    def at(pattern):
        m = re.search(pattern, trace, re.M)
        return int(m.group(1)) if m else None

    first, second = at(r"^step 1 at frame (\d+)$"), at(r"^step -1 at frame (\d+)$")
    c.expect(first is not None and second is not None, "both steps were made")
    if first is None or second is None:
        return 1
    statuses = [(int(m.group(2)), m.group(1)) for m in
                re.finditer(r"^status NetStream\.(Step\.Notify|Step\.Complete|Seek\.\w+) status at frame (\d+)",
                            trace, re.M)]
    c.expect(not any(s.startswith("Seek") for _, s in statuses), "a step tells no seek %s" % statuses)
    done = []
    for start, end in ((first, second), (second, frames + 1)):
        told = [s for n, s in statuses if start <= n < end]
        c.expect(told == ["Step.Notify", "Step.Complete"],
                 "step at frame %d: Step.Notify then Step.Complete (%s)" % (start, told))
        complete = [n for n, s in statuses if start <= n < end and s == "Step.Complete"]
        done.append(complete[0] if complete else None)
    if None in done:
        return 1

    paused = shown(png, first - 1, refs)
    c.expect(paused[1] <= TOLERANCE and 0 < paused[0] < len(refs) - 1,
             "paused on ffmpeg's picture %d of %d (within %d)" % (paused[0], len(refs), paused[1]))
    k = paused[0]
    # The picture shows within two stage frames of its Step.Complete.
    for label, (start, end), want in (("step(1)", (done[0] + 3, second), k + 1),
                                      ("step(-1)", (done[1] + 3, frames + 1), k)):
        seen = [shown(png, n, refs) for n in range(start, end)]
        c.expect(seen and all(s == want and d <= TOLERANCE for s, d in seen),
                 "after %s every frame %d-%d shows ffmpeg's picture %d (%s)" % (label, start, end - 1, want,
                                                                                  sorted(set(seen))[:4]))
        t = times.get(max(n for n in times if n < end))
        c.expect(t is not None and abs(t - stamps[want]) <= 1,
                 "after %s the time is picture %d's %d ms (%s)" % (label, want, stamps[want], t))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
