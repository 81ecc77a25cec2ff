#!/usr/bin/env python3
"""Streams played without a buffer time, against ffmpeg's decoding.

video_stream_direct_check.py QLPLAY CASES WORK makes tag-stream files with
ffmpeg (Spark with 16-bit PCM, Nellymoser, ADPCM, AAC or MP3, Spark
alone) and has
net_peer.py's scripted server send each tag of one at its time stamp on
the stream "tags", which CASES/video_stream_direct/VideoStreamDirect.ql
plays at a buffer time of 0 on the real clock, shown in a Video, with
qlplay's --png and --wav. Every picture ffmpeg decodes must appear in the
frames, in order, within 2 per channel, near its time stamp, and the
sound (16-bit PCM, Nellymoser, ADPCM and AAC) must be ffmpeg's decoding
within 2 LSB once aligned, but for the single samples the stream drops to
catch up when a loaded machine lets more than 300 ms pile up (the stream's
sound player plays it; its MP3 is
heard and keeps the time, but is not yet compared); without sound the
newest picture shows at once.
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


def play(qlplay, cases, work, name, qvd, query=""):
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
                       "http://127.0.0.1:%d/direct.qvf%s" % (port, query), "--png", png, "--wav", wav,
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
                                  ("spark-adpcm", "adpcm_" "s" "wf", True), ("spark-aac", "aac", True),
                                  ("spark-mp3", "libmp3lame", False), ("spark-alone", None, False)):
        source = os.path.join(work, name + ".src")
        vs.make_stream(source, "160x120", vs.SPARK, audio, rate=44100 if audio == "aac" else rate)
        trace, png, wav = play(qlplay, cases, work, name, source)
        lines = trace.splitlines()
        c.expect("status NetStream.Play.Start status at frame" in " ".join(lines),
                 "%s: the server's NetStream.Play.Start" % name)
        with open(source, "rb") as f:
            stamps = [t for k, t, _ in vs.tags(f.read()) if k == 9]
        refs = vs.decoded_frames(source, 160, 120, True)
        # The time is the sound player's clock, which moves a block at a
        # time: ADPCM's blocks hold 4,096 frames (186 ms at 22.05 kHz).
        slack = 4096 * 1000 // rate if audio and audio.startswith("adpcm") else 0
        vs.check_pictures(c, name, png, FRAMES, refs, vs.times_of(trace), 2, 160, 120, stamps, slack)
        c.expect(any(" video 160x120 " in l for l in lines), "%s: the video's size is the pictures'" % name)
        if compared:
            sound_rate = 44100 if audio == "aac" else rate
            vs.check_sound(c, name, wav, vs.decoded_sound(source, sound_rate), sound_rate, catch_up=True,
                           channels=1)
    # Four seconds sent: a buffer of 1 s taken at frame 20 and dropped at
    # frame 50, while the server still sends: what waited moves between the
    # buffer and the direct input, every picture shows.
    source = os.path.join(work, "switched.src")
    vs.make_stream(source, "160x120", vs.SPARK, "pcm_s16le", seconds=4.0, rate=rate)
    trace, png, wav = play(qlplay, cases, work, "switched", source, "?switch")
    lines = trace.splitlines()
    full = [l for l in lines if l.startswith("status NetStream.Buffer.Full")]
    c.expect(len(full) == 1 and int(full[0].split()[-1]) >= 20,
             "switched: Buffer.Full once the buffer is taken %s" % full)
    # The stream plays throughout: its time may stand still at a switch but
    # never goes back (to the moved sound's start, or to the new sound
    # player's 0 before its first block plays).
    traced = vs.times_of(trace)
    times = sorted(traced.items())
    back = [(a, ta, b, tb) for (a, ta), (b, tb) in zip(times, times[1:]) if tb < ta]
    c.expect(all(n in traced for n in range(20, FRAMES)) and not back,
             "switched: the time never goes back (%d frames traced, back at %s)" % (len(times), back[:3]))
    # Each switch moves the stream time (to the buffer's start, then to the
    # moved sound's, whose pictures come late and are passed over), so the
    # pictures are not held to their times here: they come in order, none
    # foreign, through to the last (a stall after a switch shows about 15).
    refs = vs.decoded_frames(source, 160, 120, True)
    shown = []
    for n in range(1, FRAMES + 1):
        picture = np.array(vs.Image.open(os.path.join(png, "frame-%04d.png" % n)).convert("RGB")).astype(int)
        near = [k for k, ref in enumerate(refs) if int(np.abs(picture[:120, :160] - ref).max()) <= 2]
        shown.append(near[0] if near else None)
    first = next((n for n, k in enumerate(shown) if k is not None), len(shown))
    seen = [k for k in shown if k is not None]
    c.expect(seen == sorted(seen) and None not in shown[first:], "switched: pictures in order, none foreign")
    c.expect(bool(seen) and seen[-1] == len(refs) - 1 and len(set(seen)) >= len(refs) * 5 // 8,
             "switched: through to the last picture (%d of %d shown)" % (len(set(seen)), len(refs)))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
