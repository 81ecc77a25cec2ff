#!/usr/bin/env python3
"""Checks the content's microphone loopback in the sound qlplay writes.

microphone_loopback_check.py QLPLAY CASES WORK plays microphone_loopback.ql
(its .args, plus --wav) with the microphone capturing microphone_tones.wav
(8 kHz mono: a second of 400 Hz, then a second of 700 Hz, at 0.4 of full
scale) from the 15th frame, under the microphone's sound transform of 0.5,
until the 60th frame empties the loopback slot. The WAV (16-bit stereo,
44,100 Hz, both sides alike) must be silent until the loopback starts,
then hold one stretch of sound that begins within 0.4 s of it and ends by
the loopback's end: in 50 ms windows (numpy) the file's 400 Hz tone for
about a second, then its 700 Hz tone, each window's energy almost all at
its tone and its RMS within 15 % of half the file's (the codec's loss
included), and silence after the stretch to the end.
"""
import os
import subprocess
import sys
import wave
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

RATE = 44100
FPS = 30
WINDOW = RATE // 20

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def main():
    qlplay, cases, work = sys.argv[1:4]
    np = nimbra_peer.require_module("numpy")
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "loopback.wav")
    with open(os.path.join(cases, "microphone_loopback.args")) as f:
        args = f.read().split()
    args = [os.path.join(cases, a) if a.endswith(".wav") else a for a in args]
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args, "--wav", out,
                           os.path.join(cases, "microphone_loopback.ql")], capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay ended with %d:\n%s" % (done.returncode, done.stderr))
        return 1
    with wave.open(os.path.join(cases, "microphone_tones.wav")) as w:
        source = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
        source_rate = w.getframerate()
    half = source_rate
    source_rms = float(np.sqrt(np.mean(source[:half] ** 2)))
    with wave.open(out) as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2).astype(np.float64)
    check(params == (2, 2, RATE), "the WAV is %r, 16-bit stereo at 44,100 Hz wanted" % (params,))
    check(bool(np.all(frames[:, 0] == frames[:, 1])), "the two sides differ")
    left = frames[:, 0]
    loud = np.nonzero(np.abs(left) > 64)[0]
    if len(loud) == 0:
        print("FAILED: the loopback is not heard")
        return 1
    on, off = 14 * RATE // FPS, 60 * RATE // FPS
    first, last = int(loud[0]), int(loud[-1])
    print("heard from %.3f s to %.3f s" % (first / RATE, last / RATE))
    check(first >= on, "sound at %.3f s, before the loopback started" % (first / RATE))
    check(first <= on + int(0.4 * RATE), "the loopback heard only from %.3f s" % (first / RATE))
    check(last <= off + WINDOW, "sound at %.3f s, after the loopback slot was emptied" % (last / RATE))
    check(last >= off - int(0.4 * RATE), "the loopback ended early, at %.3f s" % (last / RATE))
    gaps = np.diff(loud)
    check(int(gaps.max(initial=0)) < WINDOW // 10, "a gap of %d samples in the loopback" % int(gaps.max(initial=0)))

    # Each window: its tone and RMS, or None where the 400 Hz tone turns
    # into the 700 Hz one inside it (one window at most).
    tones = []
    want = 0.5 * source_rms
    for start in range(first + WINDOW, last - WINDOW, WINDOW):
        segment = left[start:start + WINDOW]
        spectrum = np.abs(np.fft.rfft(segment * np.hanning(WINDOW))) ** 2
        hz = float(np.argmax(spectrum)) * RATE / WINDOW
        near = [k for k in range(len(spectrum)) if abs(k * RATE / WINDOW - hz) <= 60]
        share = float(spectrum[near].sum() / spectrum.sum())
        if share <= 0.95:
            tones.append(None)
            continue
        rms = float(np.sqrt(np.mean(segment ** 2)))
        tone = 400 if abs(hz - 400) <= 20 else 700 if abs(hz - 700) <= 20 else None
        check(tone is not None, "the window at %.3f s peaks at %.0f Hz" % (start / RATE, hz))
        check(abs(rms - want) <= 0.15 * want,
              "the window at %.3f s has an RMS of %.0f, %.0f wanted" % (start / RATE, rms, want))
        tones.append(tone)
    low = tones.count(400)
    order = [t for t in tones if t is not None]
    check(tones.count(None) <= 1 and order == [400] * low + [700] * (len(order) - low) and len(order) > low,
          "the tones in order: %s" % " ".join(str(t) for t in tones))
    # A second of 400 Hz, give or take a window or two.
    check(abs(low - 19) <= 2, "%d windows of 400 Hz, about 19 wanted" % low)
    if failures:
        return 1
    print("the loopback: %d windows of the file's tones (%d of 400 Hz) at %.2f of its level" %
          (len(tones), low, float(np.sqrt(np.mean(left[first:last] ** 2))) / source_rms))
    return 0


if __name__ == "__main__":
    sys.exit(main())
