#!/usr/bin/env python3
"""Streams played without a buffer time, against ffmpeg's decoding.

video_stream_direct_check.py QLPLAY CASES WORK makes tag-stream files with
ffmpeg (Spark with 16-bit PCM, Nellymoser or MP3, Spark alone) and has
net_peer.py's scripted server send each tag of one at its time stamp on
the stream "tags", which CASES/video_stream_direct/VideoStreamDirect.ql
plays at a buffer time of 0 on the real clock, shown in a Video, with
qlplay's --png and --wav. Every picture ffmpeg decodes must appear in the
frames, in order, within 2 per channel, near its time stamp, and the
sound must be ffmpeg's decoding within 2 LSB once aligned (the stream's
sound player plays it; its MP3 is heard and keeps the time, but is not
yet compared); without sound the newest picture shows at once.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import video_stream_check as vs  # noqa: E402  (numpy, PIL and ffmpeg, or skipped)

np = vs.np
FPS = 20
FRAMES = 100


def play(qlplay, cases, work, name, qvd):
    """qlplay on the real clock against a scripted server sending qvd."""
    env = dict(os.environ, NIMBRA_PEER_TAGS=qvd)
    peer = subprocess.Popen([sys.executable, os.path.join(HERE, "net_peer.py"), "scripted"], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = int(peer.stdout.readline().split()[0])
        png = os.path.join(work, name + "-frames")
        wav = os.path.join(work, name + ".wav")
        trace = vs.run(qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--real-clock", "--size",
                       "160x120", "--fps", str(FPS), "--frames", str(FRAMES), "--url",
                       "http://127.0.0.1:%d/direct.qvf" % port, "--png", png, "--wav", wav,
                       os.path.join(cases, "video_stream_direct", "VideoStreamDirect.ql"))
    finally:
        peer.stdin.close()
        peer.wait(timeout=30)
    return trace, png, wav


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    c = vs.Checker()
    rate = 22050
    for name, audio, compared in (("spark-pcm", "pcm_s16le", True), ("spark-nellymoser", "nellymoser", True),
                                  ("spark-mp3", "libmp3lame", False), ("spark-alone", None, False)):
        source = os.path.join(work, name + ".src")
        vs.make_stream(source, "160x120", vs.SPARK, audio, rate=rate)
        trace, png, wav = play(qlplay, cases, work, name, source)
        lines = trace.splitlines()
        c.expect("status NetStream.Play.Start status at frame" in " ".join(lines),
                 "%s: the server's NetStream.Play.Start" % name)
        with open(source, "rb") as f:
            stamps = [t for k, t, _ in vs.tags(f.read()) if k == 9]
        refs = vs.decoded_frames(source, 160, 120, True)
        vs.check_pictures(c, name, png, FRAMES, refs, vs.times_of(trace), 2, 160, 120, stamps)
        c.expect(any(" video 160x120 " in l for l in lines), "%s: the video's size is the pictures'" % name)
        if compared:
            vs.check_sound(c, name, wav, vs.decoded_sound(source, rate), rate)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
