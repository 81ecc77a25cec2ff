"""The value each opcode draw of the shader tests should give, with numpy.

Arguments: a JSON job and the output file. The job holds the matrix rows of
the fragment constants 2-5 (16 floats), the value t0 is prefilled with, the
2 x 2 texture (RGBA bytes, bottom row first) and the draws: each a token
("op t0.mask, v0, v1" in the test assembler's form) with its inputs a and
b. The opcode is applied lane-wise over the destination mask on top of the
prefill, the result mapped from [-1, 1] to [0, 1] and written as four bytes
per draw; a kill that fires leaves the cleared (zero) pixel.
"""
import json
import re
import sys

import numpy as np

LANES = "xyzw"


def unary(name, a):
    return {
        "mov": lambda: a,
        "rcp": lambda: np.float32(1.0) / a,
        "frc": lambda: a - np.floor(a),
        "sqt": lambda: np.sqrt(np.abs(a)),
        "rsq": lambda: np.float32(1.0) / np.sqrt(np.abs(a)),
        "log": lambda: np.log2(np.abs(a)),
        "exp": lambda: np.exp2(a),
        "sin": lambda: np.sin(a),
        "cos": lambda: np.cos(a),
        "abs": lambda: np.abs(a),
        "neg": lambda: -a,
        "sat": lambda: np.clip(a, 0, 1),
    }[name]()


def binary(name, a, b):
    return {
        "add": lambda: a + b,
        "sub": lambda: a - b,
        "mul": lambda: a * b,
        "div": lambda: a / b,
        "min": lambda: np.minimum(a, b),
        "max": lambda: np.maximum(a, b),
        "pow": lambda: np.power(np.abs(a), b),
        "sge": lambda: (a >= b).astype(np.float32),
        "slt": lambda: (a < b).astype(np.float32),
        "seq": lambda: (a == b).astype(np.float32),
        "sne": lambda: (a != b).astype(np.float32),
    }[name]()


def value(draw, job):
    token = draw["token"]
    a = np.array(draw["a"], dtype=np.float32)
    b = np.array(draw["b"], dtype=np.float32)
    m = np.array(job["matrix"], dtype=np.float32).reshape(4, 4)
    op = token.split()[0]
    r = np.array(job["prefill"], dtype=np.float32)
    if op == "kil":
        lane = LANES.index(re.search(r"v0\.(\w)", token).group(1))
        return None if a[lane] < 0 else np.floor(np.clip(b * 0.5 + 0.5, 0, 1) * 255 + 0.5).astype(np.uint8)
    dest = re.match(r"\w+ t0(?:\.(\w+))?", token).group(1) or "xyzw"
    mask = [c in dest for c in LANES]
    if op in ("nrm", "crs", "dp3", "dp4", "m33", "m44", "m43", "tex"):
        if op == "nrm":
            v = np.append(a[:3] / np.sqrt(np.dot(a[:3], a[:3])), 0)
        elif op == "crs":
            v = np.append(np.cross(a[:3], b[:3]), 0)
        elif op == "dp3":
            v = np.full(4, np.dot(a[:3], b[:3]), dtype=np.float32)
        elif op == "dp4":
            v = np.full(4, np.dot(a, b), dtype=np.float32)
        elif op == "m33":
            v = np.append(m[:3, :3] @ a[:3], 0)
        elif op == "m44":
            v = m @ a
        elif op == "m43":
            v = np.append(m[:3] @ a, 0)
        else:
            texels = np.array(job["texels"], dtype=np.float32).reshape(2, 2, 4) / 255.0
            x = min(int(np.floor(a[0] * 2)), 1)
            y = min(int(np.floor(a[1] * 2)), 1)
            v = texels[y, x]
    elif op in ("mov", "rcp", "frc", "sqt", "rsq", "log", "exp", "sin", "cos", "abs", "neg", "sat"):
        v = unary(op, a)
    else:
        v = binary(op, a, b)
    v = np.asarray(v, dtype=np.float32)
    r = np.where(mask, v, r).astype(np.float32)
    return np.floor(np.clip(r * 0.5 + 0.5, 0, 1) * 255 + 0.5).astype(np.uint8)


def main():
    with open(sys.argv[1]) as fh:
        job = json.load(fh)
    out = bytearray()
    for draw in job["draws"]:
        v = value(draw, job)
        out += bytes(4) if v is None else bytes(v.tolist())
    with open(sys.argv[2], "wb") as fh:
        fh.write(out)


if __name__ == "__main__":
    main()
