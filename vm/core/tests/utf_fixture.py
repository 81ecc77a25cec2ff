#!/usr/bin/env python3
"""Writes random valid texts with their UTF-8 bytes and UTF-16 units as Python's
codecs give them: one case per line, "<utf-8 hex> <utf-16 hex>" (units as four
hex digits each). Deterministic: the same seed gives the same file."""
import random
import sys

def random_text(rng):
    pools = [(0x00, 0x7F), (0x80, 0xFF), (0x100, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
    n = rng.choice([0, 1, 2, 3, 5, 8, 16, 40, 100])
    chars = []
    for _ in range(n):
        lo, hi = rng.choice(pools)
        chars.append(chr(rng.randint(lo, hi)))
    return "".join(chars)

def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(20261216)
    with open(out, "w") as f:
        # Boundaries of every encoding length, then random texts.
        edges = [0x7F, 0x80, 0xFE, 0xFF, 0x100, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF]
        texts = [chr(c) for c in edges] + [random_text(rng) for _ in range(count)]
        for t in texts:
            u8 = t.encode("utf-8").hex()
            u16 = t.encode("utf-16-be").hex()
            f.write(f"{u8 or '-'} {u16 or '-'}\n")

if __name__ == "__main__":
    main()
