#!/usr/bin/env python3
"""Compares what the game's window played on SDL's file-writing audio
driver with the mix the same run gave the device (--wav).

check_window_sound.py DEVICE.raw GIVEN.wav CLICK_BYTES WYBOR.mp3
check_window_sound.py --wait-for-music-again DEVICE.raw SECONDS

DEVICE.raw is the driver's file (16-bit stereo at 44,100 Hz, as the device
was opened), GIVEN.wav the run's --wav. Every second of the mix with sound
is found in the device's file (numpy, a normalized cross-correlation over
lags of up to half a second): its peak is at least 0.9, at an offset of at
most 100 ms. CLICK_BYTES is the size of the device's file when the music
button was clicked: from there, the music is gone within 100 ms (the first
half second of silence after the click, less the button's own sound, as
sox decodes wyborS.mp3, starts at most 100 ms after the click). Before the
click, the deactivation left a stretch of silence of at least 1.2 s (the
game stops every sound on deactivate) and the activation's music followed
it."""
import os
import subprocess
import sys
import time
import wave

import numpy as np

RATE = 44100
MAX_LAG = RATE // 2
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def zero_runs(x, shortest):
    """(start, end) of each run of exact silence at least `shortest` long."""
    silent = np.concatenate(([False], x == 0, [False]))
    edges = np.flatnonzero(silent[1:] != silent[:-1])
    return [(a, b) for a, b in zip(edges[0::2], edges[1::2]) if b - a >= shortest]


def best_lag(segment, around, base):
    """The normalized cross-correlation's peak of segment in `around`
    (which starts MAX_LAG before where segment belongs) and its lag."""
    n = len(segment)
    size = 1 << int(np.ceil(np.log2(len(around) + n)))
    corr = np.fft.irfft(np.fft.rfft(around, size) * np.conj(np.fft.rfft(segment, size)), size)[:len(around) - n + 1]
    energy = np.concatenate(([0.0], np.cumsum(around * around)))
    window = energy[n:] - energy[:-n]
    norm = np.sqrt(np.maximum(window, 1e-9) * float(np.dot(segment, segment)))
    scores = corr / norm
    at = int(np.argmax(scores))
    return float(scores[at]), at - base


def wait_for_music_again(raw_path, seconds):
    """Returns once the device's file shows a stretch of silence of at least
    1.2 s (the deactivation) followed by half a second of sound (the music
    again); 1 when it does not within `seconds`."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        device = np.fromfile(raw_path, dtype="<i2") if os.path.exists(raw_path) else np.zeros(0, np.int16)
        mono = device[: len(device) // 2 * 2].reshape(-1, 2)[:, 0]
        runs = [r for r in zero_runs(mono, int(1.2 * RATE)) if r[0] > 0]
        if runs and len(mono) - runs[-1][1] >= RATE // 2 and np.any(mono[runs[-1][1]:]):
            return 0
        time.sleep(0.1)
    print("FAILED: no silence and music after it in the device's file within %d s" % seconds)
    return 1


def main():
    if sys.argv[1] == "--wait-for-music-again":
        return wait_for_music_again(sys.argv[2], int(sys.argv[3]))
    raw_path, wav_path, click_bytes, wybor = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    device = np.fromfile(raw_path, dtype="<i2")
    device = device[: len(device) // 2 * 2].reshape(-1, 2)
    with wave.open(wav_path) as w:
        check((w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, RATE),
              "the mix given is 16-bit stereo at 44,100 Hz")
        given = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, 2)
    print("device file: %.2f s, mix given: %.2f s" % (len(device) / RATE, len(given) / RATE))
    dev = device.astype(np.float64).sum(axis=1)
    mix = given.astype(np.float64).sum(axis=1)

    # Every second of the mix with sound, found in the device's file.
    peaks, lags, seconds = [], [], 0
    for k in range(len(mix) // RATE):
        segment = mix[k * RATE:(k + 1) * RATE]
        if np.sqrt(np.mean(segment * segment)) < 30:
            continue
        start = max(0, k * RATE - MAX_LAG)
        around = dev[start:(k + 1) * RATE + MAX_LAG]
        if len(around) < RATE:
            check(False, "second %d of the mix is past the end of the device's file" % k)
            continue
        seconds += 1
        peak, lag = best_lag(segment, around, k * RATE - start)
        peaks.append(peak)
        lags.append(lag)
        if peak < 0.9 or abs(lag) > RATE // 10:
            check(False, "second %d: peak %.3f at %.1f ms" % (k, peak, lag * 1000 / RATE))
    check(seconds >= 5, "%d seconds of the mix have sound" % seconds)
    if peaks:
        print("over %d seconds: lowest peak %.3f, largest offset %.1f ms" %
              (seconds, min(peaks), max(abs(v) for v in lags) * 1000 / RATE))

    # The music button: silence within 100 ms of the click, after the
    # button's own sound.
    decoded = subprocess.run(["sox", wybor, "-t", "raw", "-b", "16", "-e", "signed", "-c", "1", "-r", str(RATE), "-"],
                             check=True, capture_output=True).stdout
    tone = np.frombuffer(decoded, dtype="<i2")
    heard = np.flatnonzero(tone)
    sound_length = int(heard[-1] - heard[0] + 1) if len(heard) else 0
    click = click_bytes // 4
    before = dev[max(0, click - RATE // 5):click]
    check(len(before) > 0 and np.sqrt(np.mean(before * before)) > 30, "the music plays when the button is clicked")
    after = [r for r in zero_runs(dev[click:], RATE // 2)]
    if not after:
        check(False, "no half second of silence after the click")
    else:
        stop = click + after[0][0] - sound_length
        latency = (stop - click) * 1000 / RATE
        check(latency <= 100, "the music is gone %.1f ms after the click (the button's sound is %.1f ms)" %
              (latency, sound_length * 1000 / RATE))

    # Deactivation: a stretch of silence, then the music again.
    runs = [r for r in zero_runs(dev[:click], int(1.2 * RATE)) if r[0] > 0 and r[1] < click]
    check(len(runs) >= 1, "deactivated, the device is silent for %s s" %
          (", ".join("%.2f" % ((b - a) / RATE) for a, b in runs) or "no stretch of 1.2"))
    if runs:
        a, b = runs[-1]
        resumed = dev[b:b + RATE // 2]
        check(np.sqrt(np.mean(resumed * resumed)) > 30, "activated, the music plays again")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
