#!/usr/bin/env python3
"""Checks the sound qlplay writes with --wav, against the asset it plays.

sound_wav_check.py QLPLAY CASES WORK plays sound_channels.ql (its .args,
plus --wav) and reads the WAV with Python's wave module: 16-bit stereo at
44,100 Hz, as many sound frames as the 30 frames' second holds. The
content plays tone440.wav (44.1 kHz mono) once at full volume, then in a
loop at volume 0.3 until it stops it, then once more under the mixer's
transform of 0.5, stopped after two frames. Heard, in that order: the tone sample for sample on both sides
(within 1 of the asset); the loop, longer than the tone, at 0.3 of its RMS
(within 1 %) and each sample within 2 of 0.3 times the tone's; silence
after the stop; the last channel's start at half the tone (the mixer's
transform of 0.5, each sample within 1), shorter than the tone; then
silence to the end. timeline_sound.ql's root timeline starts the tone by
its start-sound tag on its second frame: heard once, sample for sample,
from the mixer block after that frame's time. sprite_sound_transform.ql
plays the same timeline under the document sprite's soundTransform of 0.5:
the tone once, each sample within 1 of half the asset's. simple_button_events.ql's
button plays the tone once, sample for sample, on its roll-over, and
timeline_sound_class.ql's timeline starts it by its class as it would by its id. sound_mp3.ql plays tone441.mp3 once: what is heard
is within one MP3 frame (1,152 samples) as long as sox's decoding of the
file and within 2 % of its RMS; sound_url.ql and sound_file.ql load an
MP3 from a loopback peer (on the real clock, through the platform mixer on
SDL's file-writing driver) and from beside the content, heard the same
way. net_stream_wav.ql plays net_stream_file.m4a (mono AAC), then
net_stream_file_mp3.mov (MP3 in a QuickTime box) by name on streams: heard alike on both sides, each
within 2 of each sample of ffmpeg's decoding of the file. sound_generated.ql writes a sawtooth and
its negation, and a faster sawtooth that ends, from two "sampleData"
listeners: from their start to the WAV's last sample each side holds the
sum of the frames they wrote (each within 1 of the float times 32,768,
the sum within 2), the second only for the 29,672 frames it wrote. A file that cannot be written ends the
run with status 2. Under --shell (the device shell's main) sound_channels.ql
traces the same lines and writes the same WAV, byte for byte.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import wave
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

RATE = 44100
# Sound frames apart that still belong to one stretch of sound (a sine
# crosses zero every 50).
GAP = 200

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def samples(path):
    with wave.open(path) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = w.readframes(w.getnframes())
    return params, struct.unpack("<%dh" % (len(data) // 2), data)


def stretches(values):
    """(first, last) index of each run of sound, joined across short gaps."""
    runs = []
    for i, v in enumerate(values):
        if v == 0:
            continue
        if runs and i - runs[-1][1] <= GAP:
            runs[-1][1] = i
        else:
            runs.append([i, i])
    return runs


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else 0.0


def play(qlplay, cases, work, name):
    """Plays the case NAME with its .args and --wav; the WAV's path."""
    with open(os.path.join(cases, name + ".args")) as f:
        args = f.read().split()
    # Asset files are named relative to the cases' folder.
    args = [a.replace("=", "=" + cases + "/", 1) if "=" in a else a for a in args]
    out = os.path.join(work, name + ".wav")
    # A --timeline file is named from the cases' folder too.
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args, "--wav", out,
                           os.path.join(cases, name + ".ql")], capture_output=True, text=True, cwd=cases)
    check(done.returncode == 0, "%s: status %d\n%s" % (name, done.returncode, done.stderr))
    with open(os.path.join(cases, name + ".out")) as f:
        check(done.stdout == f.read(), "%s: the traced lines differ:\n%s" % (name, done.stdout))
    return out, args


def heard_and_decoded(wav, mp3, work):
    """The stretches of sound of the WAV's left side, and those of sox's
    decoding of the MP3 file."""
    decoded = os.path.join(work, os.path.basename(mp3) + ".decoded.wav")
    nimbra_peer.require_program("sox")
    subprocess.run(["sox", mp3, "-b", "16", "-e", "signed", "-c", "1", decoded], check=True)
    _, mixed = samples(wav)
    left = list(mixed[0::2])
    _, reference = samples(decoded)
    return [left[a:b + 1] for a, b in stretches(left)], [reference[a:b + 1] for a, b in stretches(reference)]


def check_mp3(qlplay, cases, work):
    out, _ = play(qlplay, cases, work, "sound_mp3")
    heard, want = heard_and_decoded(out, os.path.join(cases, "tone441.mp3"), work)
    check(len(heard) == 1 and len(want) == 1, "the MP3 is heard once")
    if len(heard) == 1 and len(want) == 1:
        check(abs(len(heard[0]) - len(want[0])) <= 1152,
              "the MP3 is heard for %d samples, sox decodes %d" % (len(heard[0]), len(want[0])))
        ratio = rms(heard[0]) / rms(want[0])
        check(abs(ratio - 1) <= 0.02, "the MP3 is heard at %.4f of sox's decoding" % ratio)


def check_url(qlplay, cases, work):
    """sound_url.ql loads sound_url.mp3 from a loopback peer (http_peer.py)
    on the real clock and plays it while it arrives: through the platform
    mixer on SDL's file-writing driver, --wav holds what the device was
    given, in which the MP3 is heard as long as sox decodes it (within two
    MP3 frames of sound, a pause of the stream's apart) and within 2 % of
    its RMS."""
    peer = subprocess.Popen([sys.executable, os.path.join(cases, "..", "..", "player", "net", "url", "tests",
                                                          "http_peer.py"), "--root", cases],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = peer.stdout.readline().split()[0]
        with open(os.path.join(cases, "sound_url.args")) as f:
            args = f.read().replace("@PORT@", port).split()
        # qlplay plays every frame: 10 s of them, time enough for the loads.
        args = [a for a in args if a not in ("--end-after", "done")]
        args[args.index("--frames") + 1] = "500"
        out = os.path.join(work, "sound_url.wav")
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(work, "sound_url.raw"))
        done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args, "--wav", out, os.path.join(cases, "sound_url.ql")],
                              capture_output=True, text=True, cwd=cases, env=env)
    finally:
        peer.stdin.close()
        peer.wait()
    check(done.returncode == 0, "sound_url: status %d\n%s" % (done.returncode, done.stderr))
    check("no sound output" not in done.stderr, "sound_url: the disk driver is no output:\n" + done.stderr)
    with open(os.path.join(cases, "sound_url.out")) as f:
        check(done.stdout.replace(port, "@PORT@") == f.read(), "sound_url: the traced lines differ:\n%s" % done.stdout)
    heard, want = heard_and_decoded(out, os.path.join(cases, "sound_url.mp3"), work)
    # The stretches of sound together: a pause of the stream may part them.
    heard = [v for run in heard for v in run]
    want = [v for run in want for v in run]
    check(abs(len(heard) - len(want)) <= 2 * 1152,
          "the loaded MP3 is heard for %d samples, sox decodes %d" % (len(heard), len(want)))
    if heard and want:
        ratio = rms(heard) / rms(want)
        check(abs(ratio - 1) <= 0.02, "the loaded MP3 is heard at %.4f of sox's decoding" % ratio)


def check_file_sound(qlplay, cases, work):
    """sound_file.ql loads sound_url.mp3 from beside the content on the
    virtual clock: the WAV holds it as long as sox decodes it (within an MP3
    frame) and within 2 % of its RMS, once."""
    out = os.path.join(work, "sound_file.wav")
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--frames", "130",
                           "--url", "file://" + os.path.join(cases, "sound_file.qvf"), "--wav", out,
                           os.path.join(cases, "sound_file.ql")], capture_output=True, text=True, cwd=cases)
    check(done.returncode == 0, "sound_file: status %d\n%s" % (done.returncode, done.stderr))
    with open(os.path.join(cases, "sound_file.out")) as f:
        check(done.stdout == f.read(), "sound_file: the traced lines differ:\n%s" % done.stdout)
    heard, want = heard_and_decoded(out, os.path.join(cases, "sound_url.mp3"), work)
    check(len(heard) == 1 and len(want) == 1, "the MP3 beside the content is heard once")
    if len(heard) == 1 and len(want) == 1:
        check(abs(len(heard[0]) - len(want[0])) <= 1152,
              "the MP3 beside the content is heard for %d samples, sox decodes %d" % (len(heard[0]), len(want[0])))
        ratio = rms(heard[0]) / rms(want[0])
        check(abs(ratio - 1) <= 0.02, "the MP3 beside the content is heard at %.4f of sox's decoding" % ratio)


def check_stream_files(qlplay, cases, work):
    """net_stream_wav.ql plays net_stream_file.m4a (mono AAC), then
    net_stream_file_mp3.mov (an MP3 track in a QuickTime box, mono) by name:
    what is heard, on both sides, is ffmpeg's decoding of each file within 2
    of each sample, one after the other, each from where it starts (the
    player plays the AAC encoder's priming frame, which ffmpeg's decoding
    leaves out)."""
    nimbra_peer.require_program("ffmpeg")
    with open(os.path.join(cases, "net_stream_wav.args")) as f:
        words = f.read().split()
    args = []
    for i, word in enumerate(words):
        if word == "--beside" or (i > 0 and words[i - 1] == "--beside"):
            continue
        args.append(word)
    out = os.path.join(work, "net_stream_wav.wav")
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args,
                           "--url", "file://" + os.path.join(cases, "net_stream_wav.qvf"), "--wav", out,
                           os.path.join(cases, "net_stream_wav.ql")], capture_output=True, text=True, cwd=cases)
    check(done.returncode == 0, "net_stream_wav: status %d\n%s" % (done.returncode, done.stderr))
    with open(os.path.join(cases, "net_stream_wav.out")) as f:
        check(done.stdout == f.read(), "net_stream_wav: the traced lines differ:\n%s" % done.stdout)
    _, mixed = samples(out)
    left, right = list(mixed[0::2]), list(mixed[1::2])
    check(left == right, "the mono files are heard alike on both sides")
    cursor = 0
    for name in ("net_stream_file.m4a", "net_stream_file_mp3.mov"):
        decoded = os.path.join(work, name + ".raw")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(cases, name), "-f", "s16le", "-ac", "1",
                        "-ar", "44100", decoded], check=True)
        with open(decoded, "rb") as f:
            raw = f.read()
        reference = struct.unpack("<%dh" % (len(raw) // 2), raw)
        # Where the decoding starts in what is heard: a stretch of it matching within 2.
        window = range(2000, 4000)
        start = None
        for offset in range(cursor, cursor + 40000):
            if offset + window.stop > len(left):
                break
            if all(abs(left[offset + i] - reference[i]) <= 2 for i in window):
                start = offset
                break
        check(start is not None, "ffmpeg's decoding of %s is heard" % name)
        if start is None:
            return
        length = min(len(reference), len(left) - start)
        check(length == len(reference), "the whole of %s is heard (%d of %d samples)" % (name, length,
                                                                                       len(reference)))
        worst = max(abs(left[start + i] - reference[i]) for i in range(length))
        check(worst <= 2, "%s is heard within 2 of ffmpeg's decoding (off by up to %d)" % (name, worst))
        cursor = start + length


def check_generated(qlplay, cases, work):
    out, _ = play(qlplay, cases, work, "sound_generated")
    _, mixed = samples(out)
    left, right = mixed[0::2], mixed[1::2]
    # What the second listener wrote: 14 events of 2,048 frames, then 1,000.
    written = 14 * 2048 + 1000
    heard = [i for i, v in enumerate(left) if v]
    check(len(heard) > 0, "the generated sounds are heard")
    if not heard:
        return
    start = heard[0]
    worst = 0
    for i in range(start, len(left)):
        k = i - start
        a = math.trunc((k % 200 - 100) / 400 * 32768)
        b = math.trunc((k % 100 - 50) / 200 * 32768) if k < written else 0
        worst = max(worst, abs(left[i] - (a + b)), abs(right[i] - (b - a)))
    check(worst <= 2, "the WAV holds the sum of the frames the listeners wrote, up to its last sample "
          "(off by up to %d)" % worst)


def check_tone_once(qlplay, cases, work, name, what, latest):
    """Plays case NAME: tone440.wav heard once, sample for sample, starting
    at 1,470 frames (one frame at 30 a second) or later, by latest, then
    silence."""
    out, _ = play(qlplay, cases, work, name)
    _, mixed = samples(out)
    left = list(mixed[0::2])
    _, tone = samples(os.path.join(cases, "tone440.wav"))
    heard = stretches(left)
    check(len(heard) == 1, "%s is heard once, not %d times" % (what, len(heard)))
    if len(heard) != 1:
        return
    lead = next(i for i, v in enumerate(tone) if v)
    start = heard[0][0] - lead
    check(1470 <= start <= latest, "%s starts at %d" % (what, start))
    check(left[start:start + len(tone)] == list(tone), "%s is the asset sample for sample" % what)
    check(not any(left[start + len(tone):]), "silence after %s" % what)


def check_timeline(qlplay, cases, work):
    """The start-sound tag of the root timeline's second frame: the tone
    once, sample for sample, from the first mixer block (2,048 frames) that
    begins once the frame has come (1,470 frames at 30 a second)."""
    check_tone_once(qlplay, cases, work, "timeline_sound", "the timeline's sound", 1470 + 2048)


def check_timeline_class(qlplay, cases, work):
    """The same start from a tag that names the sound's class instead of
    its id (timeline_sound_class.ql)."""
    check_tone_once(qlplay, cases, work, "timeline_sound_class", "the sound started by its class", 1470 + 2048)


def check_button_sound(qlplay, cases, work):
    """simple_button_events.ql's placed button plays tone440.wav on its one
    roll-over (the events file's second frame) and nothing on its press or
    release: the tone once, sample for sample, from a mixer block after
    that frame's time."""
    check_tone_once(qlplay, cases, work, "simple_button_events", "the button's sound", 2 * 1470 + 2048)


def check_sprite_transform(qlplay, cases, work):
    """The same start-sound tag under the root sprite's soundTransform of
    0.5: heard once, at half the tone."""
    out, _ = play(qlplay, cases, work, "sprite_sound_transform")
    _, mixed = samples(out)
    left, right = list(mixed[0::2]), list(mixed[1::2])
    _, tone = samples(os.path.join(cases, "tone440.wav"))
    heard = stretches(left)
    check(len(heard) == 1, "the sprite's sound is heard once, not %d times" % len(heard))
    check(left == right, "the sprite's sound plays the same on both sides")
    if len(heard) != 1:
        return
    lead = next(i for i, v in enumerate(tone) if v and abs(v) >= 2)
    start = heard[0][0] - lead
    played = left[start:start + len(tone)]
    worst = max(abs(x - 0.5 * y) for x, y in zip(played, tone))
    check(len(played) == len(tone) and worst <= 1,
          "the sprite's sound is the tone at half (off by up to %.1f)" % worst)
    check(not any(left[start + len(tone):]), "silence after the sprite's sound")


def main():
    qlplay, cases, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    out, args = play(qlplay, cases, work, "sound_channels")
    cache = ["--cache", os.path.join(work, "cache"), "--unoptimized"]

    params, mixed = samples(out)
    check(params == (2, 2, RATE), "the format is %r, not 16-bit stereo at 44,100 Hz" % (params,))
    left, right = list(mixed[0::2]), list(mixed[1::2])
    check(len(left) == RATE, "%d sound frames for 30 frames at 30 a second" % len(left))
    check(left == right, "a mono sound plays the same on both sides")
    (_, width, rate), tone = samples(os.path.join(cases, "tone440.wav"))
    check(width == 2 and rate == RATE, "the asset is 16-bit at 44,100 Hz")
    tone = list(tone)

    runs = stretches(left)
    check(len(runs) == 3, "three stretches of sound, found %r" % runs)
    if len(runs) == 3:
        (a0, a1), (b0, b1), (c0, c1) = runs
        # The tone starts with a zero sample: its first heard sample is its
        # second.
        start = a0 - 1
        heard = left[start:start + len(tone)]
        check(max(abs(x - y) for x, y in zip(heard, tone)) <= 1 and len(heard) == len(tone),
              "the tone plays as the asset holds it")
        check(a1 < start + len(tone), "the tone ends with the asset")
        loop = left[b0 - 1:b1 + 1]
        check(len(loop) > 2 * len(tone), "the loop goes on past the tone's end (%d frames)" % len(loop))
        repeated = [tone[i % len(tone)] for i in range(len(loop))]
        ratio = rms(loop) / rms(repeated)
        check(abs(ratio - 0.3) <= 0.003, "the loop is heard at 0.3 of the tone, not %.4f" % ratio)
        worst = max(abs(x - 0.3 * y) for x, y in zip(loop, repeated))
        check(worst <= 2, "the loop's samples are 0.3 of the tone's (off by up to %.1f)" % worst)
        check(not any(left[b1 + 1:c0]), "the stop silences the loop")
        early = left[c0 - 1:c1 + 1]
        check(len(early) < len(tone), "the last channel stops before its end (%d frames)" % len(early))
        worst = max(abs(x - 0.5 * y) for x, y in zip(early, tone))
        check(worst <= 1, "the last channel plays the tone's start at half (off by up to %.1f)" % worst)
        check(not any(left[c1 + 1:]), "silence after the last stop")

    # A file that cannot be made: status 2, said on standard error.
    done = subprocess.run([qlplay, *cache, *args, "--wav", os.path.join(work, "no", "such", "dir", "x.wav"),
                           os.path.join(cases, "sound_channels.ql")], capture_output=True, text=True)
    check(done.returncode == 2 and "cannot be written" in done.stderr,
          "an unwritable WAV: status %d, %s" % (done.returncode, done.stderr))
    # The device shell plays the same sounds through the same mixer.
    shell_out = os.path.join(work, "sound_channels_shell.wav")
    done = subprocess.run([qlplay, *cache, "--shell", *args, "--wav", shell_out,
                           os.path.join(cases, "sound_channels.ql")], capture_output=True, text=True, cwd=cases)
    check(done.returncode == 0, "--shell: status %d\n%s" % (done.returncode, done.stderr))
    with open(os.path.join(cases, "sound_channels.out")) as f:
        check(done.stdout == f.read(), "--shell: the traced lines differ:\n%s" % done.stdout)
    with open(out, "rb") as a, open(shell_out, "rb") as b:
        check(a.read() == b.read(), "--shell writes another WAV than the headless player")
    check_mp3(qlplay, cases, work)
    check_url(qlplay, cases, work)
    check_file_sound(qlplay, cases, work)
    check_stream_files(qlplay, cases, work)
    check_generated(qlplay, cases, work)
    check_timeline(qlplay, cases, work)
    check_sprite_transform(qlplay, cases, work)
    check_button_sound(qlplay, cases, work)
    check_timeline_class(qlplay, cases, work)
    if failures:
        sys.exit(1)
    print("the WAV holds what the content played")


if __name__ == "__main__":
    main()
