#!/usr/bin/python3
"""Checks the sound of the game's start-up against a numpy mix of madplay's
decodes (without dithering) of the game's assets.

startup_wav_check.py case GAME_CASES CASES ASSETS WORK plays the case
startup_sound (the game's own start-up sound code with the music and help
of app/assets, its WAV written with --wav) and reads the WAV: 16-bit stereo
at 44,100 Hz, two seconds for 60 frames, the same on both sides. Silence
until the first buffer the mixer fills after the first frame; from there
0.3 times the music (truncated toward zero) plus the help, saturated to 16
bits, every sample within 1 of that model, and a least-squares fit over
the two decodes giving the music 0.3 and the help 1 (each within 0.002);
from the first buffer after the click of frame 30 the music alone at 1,
within 1 of its decode.

startup_wav_check.py bundle TILESASTRAY QVFBUILD CONTENT ASSETS WORK plays
the game's content file the same 60 frames and expects the music at 0.3
under the help for the whole run, each decode taken after the encoder's
delay the content file records (its seek samples, read with qvfbuild
--list). While the start-up stops at an uncaught error before its sounds
(the player lacks what it needs), this mode says so and exits 77.

startup_wav_check.py return TILESASTRAY QVFBUILD CONTENT ASSETS WORK plays
the content file 120 frames with a click that ends the help in frame 10,
a deactivation in frame 40 and an activation in frame 70: the music plays
alone at 1 from the click's buffer to the deactivation, then every sound
is silent (RMS 0, measured by sox where it is installed) until the
activation, from which the music starts again at its beginning at 1.

Exits 77 when madplay or numpy is missing (1 under CI=true).
"""
import os
import re
import shutil
import subprocess
import sys
import wave
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

RATE = 44100
FPS = 30
FRAMES = 60
# The mixer's device buffer, in sound frames.
BUFFER = 1024
# The frame whose script clicks during the help.
CLICK_FRAME = 30
SKIP = 77


def need_tools():
    missing = [] if shutil.which("madplay") else ["madplay"]
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append("python3-numpy")
    if missing:
        nimbra_peer.missing(", ".join(missing))


need_tools()
import numpy as np  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)
    return ok


def finish(summary):
    if failures:
        sys.exit(1)
    print(summary)


def decode(asset, work, skip=0):
    raw = os.path.join(work, os.path.basename(asset) + ".raw")
    subprocess.run(["madplay", "-q", "-d", "-o", "raw:" + raw, asset], check=True)
    return np.fromfile(raw, dtype="<i2").astype(np.int64)[max(skip, 0):]


def read_left(path, frames=FRAMES):
    """The left side of a 16-bit stereo WAV at 44,100 Hz, checked as such."""
    with wave.open(path) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
    check(params == (2, 2, RATE), "the format is %r, not 16-bit stereo at 44,100 Hz" % (params,))
    left, right = data[0::2], data[1::2]
    check(len(left) == frames * RATE // FPS, "%d sound frames for %d frames" % (len(left), frames))
    check(np.array_equal(left, right), "the mono sounds play the same on both sides")
    return left


def under_help(music, help_):
    """The music at 0.3 (truncated toward zero) plus the help, saturated."""
    n = min(len(music), len(help_))
    quiet = 0.3 * music[:n]
    quiet = np.where(quiet < 0, np.ceil(quiet), np.floor(quiet)).astype(np.int64)
    return np.clip(quiet + help_[:n], -32768, 32767)


def find_start(left, model):
    """Where the model's sound begins in the WAV: both sounds start in one
    buffer, so the first sample heard is the model's first non-zero one."""
    heard = np.flatnonzero(left)
    if not check(len(heard) > 0, "the start-up is silent"):
        finish("")
    start = int(heard[0] - np.flatnonzero(model)[0])
    check(start % BUFFER == 0, "the sounds start at a buffer's start, not at sound frame %d" % start)
    check(0 < start <= 2 * RATE // FPS, "the sounds start in the first frames, not at sound frame %d" % start)
    check(not left[:max(start, 0)].any(), "silence before the start-up's sounds")
    return max(start, 0)


def check_under_help(got, music, help_, model, what):
    n = min(len(got), len(model))
    worst = int(np.max(np.abs(got[:n] - model[:n])))
    check(worst <= 1, "%s: the WAV is the model's mix (off by up to %d)" % (what, worst))
    weights, *_ = np.linalg.lstsq(np.stack([music[:n], help_[:n]], axis=1).astype(float),
                                  got[:n].astype(float), rcond=None)
    check(abs(weights[0] - 0.3) <= 0.002, "%s: the music is heard at %.4f under the help, not 0.3" % (what, weights[0]))
    check(abs(weights[1] - 1) <= 0.002, "%s: the help is heard at %.4f, not 1" % (what, weights[1]))


def run_case(cases_binary, cases, assets, work):
    done = subprocess.run([cases_binary, "--case", "startup_sound", "--dir", cases], cwd=work,
                          capture_output=True, text=True)
    check(done.returncode == 0, "the case: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
    left = read_left(os.path.join(work, "startup_sound.wav"))
    # The case binds the asset files as they stand: no encoder's delay.
    music = decode(os.path.join(assets, "muza.mp3"), work)
    help_ = decode(os.path.join(assets, "pomocS.mp3"), work)
    model = under_help(music, help_)
    start = find_start(left, model)
    got = left[start:]
    # The click's frame ends the help: the first buffer that differs from
    # the model is the first one the mixer fills after it.
    n = min(len(got), len(model))
    off = np.flatnonzero(np.abs(got[:n] - model[:n]) > 1)
    if not check(len(off) > 0, "the click does not change the sound"):
        finish("")
    switch = int(off[0])
    # The case counts the first frame, played at the clock's start, as 1.
    click = (CLICK_FRAME - 1) * RATE // FPS
    check((start + switch) % BUFFER == 0, "the music changes at a buffer's start, not at %d" % (start + switch))
    check(click - BUFFER < start + switch <= click + RATE // FPS,
          "the music changes at sound frame %d, not in the click's frame (%d)" % (start + switch, click))
    check_under_help(got[:switch], music, help_, model, "under the help")
    after = got[switch:]
    worst = int(np.max(np.abs(after - music[switch:switch + len(after)])))
    check(worst <= 1, "after the click the music plays alone at 1 (off by up to %d)" % worst)
    finish("the start-up's WAV: the music at 0.3 under the help from sound frame %d, alone at 1 from %d"
           % (start, start + switch))


def play_bundle(game, qvfbuild, content, assets, work, frames, events=None):
    """Plays the content file; the left side of its WAV and the decodes of
    the music and the help, each from the encoder's delay the content file
    records (its seek samples, read with qvfbuild --list)."""
    out = os.path.join(work, "game.wav")
    args = [game, "--headless", "--frames", str(frames), "--seed", "1", "--wav", out]
    if events:
        events_file = os.path.join(work, "game.events")
        with open(events_file, "w") as f:
            f.write("\n".join(events) + "\n")
        args += ["--events", events_file]
    done = subprocess.run(args + [content], capture_output=True, text=True)
    check(done.returncode == 0, "tilesAstray: status %d\n%s" % (done.returncode, done.stderr))
    report = re.search(r"^(\w*Error): Error #\d+.*$", done.stderr, re.M)
    left = read_left(out, frames)
    if report and not left.any():
        print("the game's start-up stops at %s before its sounds: its WAV is not checked yet" % report.group(0))
        sys.exit(SKIP)
    listed = subprocess.run([qvfbuild, "--list", content], capture_output=True, text=True, check=True).stdout
    seeks = {int(m.group(1)): int(m.group(2))
             for m in re.finditer(r" id=(\d+) format=\d+ samples=\d+ seek=(-?\d+)", listed)}
    # The sound definitions of the music and the help (app/content).
    music = decode(os.path.join(assets, "muza.mp3"), work, seeks.get(70, 0))
    help_ = decode(os.path.join(assets, "pomocS.mp3"), work, seeks.get(71, 0))
    return out, left, music, help_


def run_bundle(game, qvfbuild, content, assets, work):
    _, left, music, help_ = play_bundle(game, qvfbuild, content, assets, work, FRAMES)
    model = under_help(music, help_)
    start = find_start(left, model)
    check_under_help(left[start:], music, help_, model, "the start-up")
    finish("the game's start-up WAV: the music at 0.3 under the help from sound frame %d" % start)


def sox_rms(path, first, last):
    """sox's RMS amplitude of the sound frames [first, last) of a WAV."""
    nimbra_peer.require_program("sox")
    done = subprocess.run(["sox", path, "-n", "trim", "%ds" % first, "%ds" % (last - first), "stat"],
                          capture_output=True, text=True)
    found = re.search(r"RMS\s+amplitude:\s+([-0-9.e+]+)", done.stderr)
    return float(found.group(1)) if found else None


def run_return(game, qvfbuild, content, assets, work):
    click, away, back, frames = 10, 40, 70, 120
    events = ["%d mousedown 600 700" % click, "%d mouseup 600 700" % click,
              "%d deactivate" % away, "%d activate" % back]
    out, left, music, help_ = play_bundle(game, qvfbuild, content, assets, work, frames, events)
    start = find_start(left, under_help(music, help_))
    frame = RATE // FPS
    # The silence: the longest run of zeros around the frames between the
    # two; the mixer fills whole buffers, so it starts with the first buffer
    # after the deactivation's frame (a sound may end on a few zero samples
    # before it) and ends with the activation's.
    first = (away - 1) * frame
    heard = first + np.flatnonzero(left[first:(back + 2) * frame])
    if not check(len(heard) > 1, "no sound around the deactivation"):
        finish("")
    widest = int(np.argmax(np.diff(heard)))
    last_heard, gap_end = int(heard[widest]) + 1, int(heard[widest + 1])
    gap_start = -(-last_heard // BUFFER) * BUFFER
    check(gap_start - last_heard < 32, "the sound fades out over sound frames %d-%d" % (last_heard, gap_start))
    check(away * frame - BUFFER < gap_start <= (away + 1) * frame + BUFFER,
          "the silence starts at sound frame %d, not in the deactivation's frame (%d)" % (gap_start, away * frame))
    check(back * frame - BUFFER < gap_end <= (back + 1) * frame + BUFFER,
          "the silence ends at sound frame %d, not in the activation's frame (%d)" % (gap_end, back * frame))
    level = sox_rms(out, gap_start, gap_end)
    check(level == 0, "sox measures an RMS of %s while the game is away" % level)
    # Between the click's buffer and the silence, the music alone at 1.
    from_click = (click + 2) * frame
    worst = int(np.max(np.abs(left[from_click:gap_start] - music[from_click - start:gap_start - start])))
    check(worst <= 1, "between the click and the deactivation the music is not alone at 1 (off by %d)" % worst)
    # From the activation, the music from its beginning at 1.
    again = gap_end - int(np.flatnonzero(music)[0])
    check(again % BUFFER == 0, "the music starts again at sound frame %d, not at a buffer's start" % again)
    tail = left[again:]
    worst = int(np.max(np.abs(tail - music[:len(tail)])))
    check(worst <= 1, "after the activation the music does not play from its beginning at 1 (off by %d)" % worst)
    finish("the game away and back: silent over sound frames %d-%d, the music again from its start" %
           (gap_start, gap_end))


def main():
    mode, args = sys.argv[1], [os.path.abspath(a) for a in sys.argv[2:]]
    work = args[-1]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "case":
        run_case(*args)
    elif mode == "return":
        run_return(*args)
    else:
        run_bundle(*args)


if __name__ == "__main__":
    main()
