#!/usr/bin/env python3
"""Checks the sample data script hears from the microphone against the WAV.

microphone_capture_check.py QLPLAY CASES WORK [CASE] plays CASE.ql (by
default microphone_capture) with the microphone capturing
microphone_voice.wav (8 kHz mono, 16-bit): the first 800 floats of its
"sampleData" events (traced to five places on the "data" line) must be the
file's first 800 samples divided by 32,768 (numpy), within the tracing's
rounding. microphone_echo captures with echo suppression on while the
player plays a sound: each sample at half its level (the 16-bit value
halved toward zero).
"""
import os
import subprocess
import sys
import wave
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)


def main():
    qlplay, cases, work = sys.argv[1:4]
    case = sys.argv[4] if len(sys.argv) > 4 else "microphone_capture"
    level = 0.5 if case == "microphone_echo" else 1.0
    np = nimbra_peer.require_module("numpy")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(cases, case + ".args")) as f:
        args = f.read().split()
    args = [os.path.join(cases, a) if a.endswith(".wav") else a for a in args]
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args,
                           os.path.join(cases, case + ".ql")], capture_output=True, text=True)
    if done.returncode != 0:
        print("qlplay ended with %d:\n%s" % (done.returncode, done.stderr))
        return 1
    lines = [l for l in done.stdout.splitlines() if l.startswith("data ")]
    if len(lines) != 1:
        print("FAILED: no data line in:\n" + done.stdout)
        return 1
    heard = np.array([float(v) for v in lines[0].split()[1:]])
    with wave.open(os.path.join(cases, "microphone_voice.wav")) as w:
        raw = w.readframes(w.getnframes())
    samples = np.trunc(np.frombuffer(raw, dtype="<i2").astype(np.float64) * level) / 32768.0
    if len(heard) != 800:
        print("FAILED: %d floats heard, 800 wanted" % len(heard))
        return 1
    worst = float(np.max(np.abs(heard - samples[:800])))
    if worst > 1e-5:
        first = int(np.argmax(np.abs(heard - samples[:800]) > 1e-5))
        print("FAILED: float %d is %f, the file's sample %f (worst difference %g)" %
              (first, heard[first], samples[first], worst))
        return 1
    print("800 floats as the file's samples at %g of their level (worst difference %g)" % (level, worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
