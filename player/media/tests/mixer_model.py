#!/usr/bin/python3
"""The mixer's arithmetic against a numpy model.

mixer_model.py ORACLE: generates seeded tables of sound transforms and sample
data, has ORACLE (mixer_oracle) compute them with the mixer's code, and
compares every answer with the model below:

- concat: the transform that applies a, then b, each term truncated toward
  zero;
- applySoundXform: stereo weights over 10,000, mono volume over 100, a result
  outside 16 bits saturating by the sign of the product before division
  (-32,768 only when that product is below -9,999, mono -99);
- the mix of n channels on a 16-bit device: each channel's data transformed
  by the player's global transform followed by its own, then the sum
  saturated to 16 bits; on an 8-bit device 128 plus the sum of the offsets
  from 128, saturated to 0..255.

Exits 77 (skipped) without numpy, 1 under CI=true, where
scripts/install-deps installs it.
"""
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

np = nimbra_peer.require_module("numpy")

IDENTITY = np.array([100, 100, 0, 0, 100], dtype=np.int64)


def trunc_div(p, d):
    """p / d truncated toward zero, element-wise on int64 arrays."""
    q = np.abs(p) // d
    return np.where(p < 0, -q, q)


def concat(a, b):
    """Rows of (volume, ll, rl, lr, rr): a then b."""
    a = np.asarray(a, dtype=np.int64)
    b = np.asarray(b, dtype=np.int64)
    vol, ll, rl, lr, rr = (a[..., i] for i in range(5))
    bvol, bll, brl, blr, brr = (b[..., i] for i in range(5))
    return np.stack([
        trunc_div(vol * bvol, 100),
        trunc_div(ll * bll + lr * brl, 100),
        trunc_div(rl * bll + rr * brl, 100),
        trunc_div(lr * brr + ll * blr, 100),
        trunc_div(rr * brr + rl * blr, 100),
    ], axis=-1)


def saturate(product, divisor):
    v = trunc_div(product, divisor)
    out_of_range = (v < -32768) | (v > 32767)
    low = product < -(divisor - 1)
    return np.where(out_of_range, np.where(low, -32768, 32767), v)


def apply_xform(samples, stereo, x):
    """samples: int64 array of interleaved 16-bit data."""
    x = np.asarray(x, dtype=np.int64)
    if np.array_equal(x, IDENTITY):
        return samples.copy()
    vol, ll, rl, lr, rr = (int(v) for v in x)
    if not stereo:
        return saturate(vol * samples, 100)
    left, right = samples[0::2], samples[1::2]
    out = np.empty_like(samples)
    out[0::2] = saturate(vol * (ll * left + rl * right), 10000)
    out[1::2] = saturate(vol * (lr * left + rr * right), 10000)
    return out


def mix(device, global_x, channels):
    """channels: list of (transform or None, int64 samples)."""
    if device & 2:
        total = np.zeros_like(channels[0][1])
        for x, samples in channels:
            effective = global_x if x is None else concat(global_x, x)
            total += apply_xform(samples, True, effective)
        return np.clip(total, -32768, 32767)
    total = np.full_like(channels[0][1], 128)
    for _, samples in channels:
        total += samples - 128
    return np.clip(total, 0, 255)


def words(values):
    return " ".join(str(int(v)) for v in values)


# Transforms that reach every branch: identity, silence, negative weights and
# volumes, boosts that saturate, swaps and mono sums.
FIXED = [
    [100, 100, 0, 0, 100],
    [0, 100, 0, 0, 100],
    [50, 100, 0, 0, 100],
    [300, 100, 0, 0, 100],
    [-100, 100, 0, 0, 100],
    [100, 0, 100, 100, 0],
    [100, 50, 50, 50, 50],
    [100, -33, 7, -7, 33],
    [250, 100, 100, 100, 100],
    [-250, -100, 100, 100, -100],
    [1, 1, 1, 1, 1],
    [999, -999, 999, -999, 999],
]


def random_xforms(rng, count):
    return [list(map(int, row)) for row in rng.integers(-300, 301, size=(count, 5))]


def random_samples(rng, count, wide):
    """Mostly full scale, so that sums and boosts leave the range."""
    if not wide:
        edge = rng.choice(np.array([0, 255]), size=count)
        return np.where(rng.random(count) < 0.6, edge, rng.integers(0, 256, size=count)).astype(np.int64)
    edge = rng.choice(np.array([-32768, 32767]), size=count)
    middle = rng.integers(-32768, 32768, size=count)
    small = rng.integers(-200, 201, size=count)
    pick = rng.random(count)
    return np.where(pick < 0.5, edge, np.where(pick < 0.9, middle, small)).astype(np.int64)


def main():
    if len(sys.argv) != 2:
        print("usage: mixer_model.py ORACLE", file=sys.stderr)
        return 2
    rng = np.random.default_rng(151)
    requests, expected, labels = [], [], []

    pairs = [(a, b) for a in FIXED for b in FIXED]
    xs = random_xforms(rng, 4000)
    pairs += list(zip(xs[0::2], xs[1::2]))
    models = concat([p[0] for p in pairs], [p[1] for p in pairs])
    for (a, b), want in zip(pairs, models):
        requests.append(f"concat {words(a)} {words(b)}")
        expected.append(want)
        labels.append(f"concat {a} {b}")

    for x in FIXED + random_xforms(rng, 300):
        for fmt in (0xF, 0xE, 0x3, 0x6):  # stereo and mono at two rates
            stereo = bool(fmt & 1)
            frames = 64
            samples = random_samples(rng, frames * (2 if stereo else 1), True)
            requests.append(f"apply {fmt} {frames} {words(x)} {words(samples)}")
            expected.append(apply_xform(samples, stereo, x))
            labels.append(f"apply format {fmt:#x} {x}")

    globals_ = [[100, 100, 0, 0, 100], [80, 100, 0, 0, 100], [100, 0, 100, 100, 0], [200, 70, 30, -20, 90]]
    for device in (0xF, 0xD):
        wide = bool(device & 2)
        for n in (1, 2, 3, 4, 5, 8, 16, 31, 32):
            # A full buffer (2,048 samples: two of the accumulator's blocks)
            # and a short one that ends inside the first block.
            for frames, g in ((1024, globals_[n % 4]), (300, globals_[(n + 1) % 4])):
                channels, parts = [], []
                for k in range(n):
                    x = random_xforms(rng, 1)[0] if k % 2 else None  # ignored on 8 bits
                    samples = random_samples(rng, frames * 2, wide)
                    channels.append((x, samples))
                    parts.append(f"{0 if x is None else 1} {words(x or IDENTITY)} {words(samples)}")
                requests.append(f"mix {device} {n} {frames} {words(g)} " + " ".join(parts))
                expected.append(mix(device, np.array(g, dtype=np.int64), channels))
                labels.append(f"mix device {device:#x}, {n} channels, {frames} frames, global {g}")

    run = subprocess.run([sys.argv[1]], input="\n".join(requests) + "\n", capture_output=True, text=True)
    if run.returncode != 0:
        print(f"oracle failed with status {run.returncode}: {run.stderr}")
        return 1
    lines = run.stdout.splitlines()
    if len(lines) != len(requests):
        print(f"oracle answered {len(lines)} of {len(requests)} requests")
        return 1
    failures = 0
    for line, want, label in zip(lines, expected, labels):
        got = np.array(line.split(), dtype=np.int64) if line != "refused" else None
        if got is None or got.shape != np.shape(want) or not np.array_equal(got, want):
            failures += 1
            if failures <= 10:
                if got is None or got.shape != np.shape(want):
                    print(f"{label}: answered {line[:80]!r}")
                else:
                    i = int(np.flatnonzero(got != want)[0])
                    print(f"{label}: index {i}: mixer {got[i]}, model {want[i]}")
    print(f"{len(requests) - failures} of {len(requests)} requests agree with the model")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
