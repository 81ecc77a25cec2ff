#!/usr/bin/env python3
"""Streams whose decoders cannot be set up, played to the end of the run.

stream_setup_failed_check.py QLPLAY CASES WORK makes stream files with
ffmpeg (the tag-stream muxer's output, its signature rewritten to "QVD") and
plays each by its URL in a plain Video (CASES/stream_setup_failed/
StreamSetupFailed.ql, copied beside the file) with qlplay --frames: lossless
High 4:4:4 AVC, which no decoder of a plain Video takes, and AAC whose
configuration names no sampling rate, which the converter refuses (the
stream, timed by its sound, stood still for good), must end in
"NetStream.Play.Failed" then "NetStream.Play.Stop" (the buffer's statuses
alone before them); VP6 whose first picture
is no picture, screen video whose header gives no block size and MP3 whose
first packet is no frame must play on without them. Every run must end with
status 0 and no uncaught error, at the last frame and at frames during the
failure.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import video_stream_check as vs  # noqa: E402  (its peer checks: failed under CI=true, skipped elsewhere)

VIDEO, AUDIO = 9, 8
FAILED = ["status NetStream.Play.Start status", "status NetStream.Play.Failed status",
          "status NetStream.Play.Stop status"]
BUFFER = ("status NetStream.Buffer.Full status", "status NetStream.Buffer.Flush status")


def make(path, video, audio, extra=()):
    args = [vs.FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=64x48:rate=10"]
    if audio:
        args += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050"]
    args += ["-t", "1"] + (["-c:v", video] if video else ["-vn"]) + list(extra)
    if audio:
        args += ["-c:a", audio, "-ar", "22050", "-ac", "1"]
    vs.run(*args, "-f", vs.MUXER, path)


def spoil(source, target, kind, change):
    """The file with the payload of its first tag of the kind changed."""
    with open(source, "rb") as f:
        data = f.read()
    out, done = [], False
    for k, time, payload in vs.tags(data):
        if k == kind and not done:
            payload, done = change(payload), True
        out.append((k, time, payload))
    written = bytearray(vs.write_tags(data, out))
    written[0:3] = b"QVD"
    with open(target, "wb") as f:
        f.write(written)


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    src = lambda name: os.path.join(work, name + ".src")  # noqa: E731
    make(src("avc"), "libx264", "aac", ["-qp", "0", "-pix_fmt", "yuv444p", "-g", "5"])
    make(src("spark"), vs.SPARK, None)
    make(src("screen"), vs.SCREEN_VIDEO, None)
    make(src("aac"), None, "aac")
    make(src("mp3"), None, "libmp3lame")
    streams = [
        ("avc444", src("avc"), None, None, FAILED),
        # The Spark stream's pictures named VP6, the first one all ones.
        ("vp6", src("spark"), VIDEO, lambda p: bytes([(p[0] & 0xF0) | 4, 0]) + b"\xff" * (len(p) - 2), None),
        ("screen", src("screen"), VIDEO, lambda p: p[:1] + b"\xff\xff\xff\xff" + p[5:], None),
        ("aac", src("aac"), AUDIO, lambda p: p[:2] + b"\xff\xff", FAILED),
        ("mp3", src("mp3"), AUDIO, lambda p: p[:1] + b"\xff\xff\xff\xff" * 8, None),
    ]
    for name, source, kind, change, statuses in streams:
        folder = os.path.join(work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        target = os.path.join(folder, "stream.qvd")
        if change:
            spoil(source, target, kind, change)
        else:
            vs.as_qvd(source, target)
        shutil.copy(os.path.join(cases, "stream_setup_failed", "StreamSetupFailed.ql"), folder)
        for frames in (2, 40):
            done = subprocess.run([os.path.abspath(qlplay), "--cache", os.path.abspath(os.path.join(work, "cache")), "--unoptimized", "--real-clock", "--fps", "20", "--size", "64x48",
                                   "--frames", str(frames), "StreamSetupFailed.ql"],
                                  capture_output=True, text=True, timeout=300, cwd=folder)
            lines = [l for l in done.stdout.splitlines() if l.startswith("status ")]
            c.expect(done.returncode == 0 and "Error #" not in done.stderr,
                     "%s, %d frames: the run ends with status 0 and no uncaught error (status %d, %s)" %
                     (name, frames, done.returncode, done.stderr.strip().splitlines()[-3:]))
            if statuses and frames == 40:
                # The buffer may fill before the sound decoder meets the
                # configuration it refuses; nothing else comes between.
                between = [l for l in lines[1:-2] if l not in BUFFER]
                c.expect(lines[:1] + lines[-2:] == statuses and not between,
                         "%s: the statuses %s" % (name, lines))
    print("%d failures" % c.failures)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
