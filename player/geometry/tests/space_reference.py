"""Writes 3D cases with results from numpy and scipy's Rotation, one a line,
matrices as 16 column-major floats:
  mul A B AB | inv M Minv | decomp M tx ty tz sx sy sz R(16) |
  euler R x y z | quat R x y z w | fromquat x y z w R | slerp q1 q2 t q
"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

rng = np.random.default_rng(68)
lines = []


def f32(a):
    return np.asarray(a, dtype=np.float32)


def flat(m):
    # Column-major elements of a 4 x 4 matrix.
    return " ".join(repr(float(v)) for v in np.asarray(m, dtype=np.float64).T.reshape(-1))


def vec(v):
    return " ".join(repr(float(x)) for x in v)


def affine(rotation, scale, translation):
    m = np.eye(4)
    m[:3, :3] = rotation @ np.diag(scale)
    m[:3, 3] = translation
    return m


for _ in range(400):
    a = f32(rng.uniform(-2, 2, (4, 4)))
    b = f32(rng.uniform(-2, 2, (4, 4)))
    lines.append(f"mul {flat(a)} {flat(b)} {flat(a.astype(np.float64) @ b.astype(np.float64))}")

    r = Rotation.random(random_state=rng)
    s = rng.uniform(0.5, 2.0, 3)
    # Scales within 0.001 of 1 are reported as exactly 1; keep clear of them.
    s = np.where(np.abs(s - 1) < 0.002, 1.5, s)
    m = f32(affine(r.as_matrix(), s, rng.uniform(-100, 100, 3)))
    lines.append(f"inv {flat(m)} {flat(np.linalg.inv(m.astype(np.float64)))}")
    g = f32(rng.uniform(-1, 1, (4, 4)) + 2 * np.eye(4))
    if np.linalg.cond(g.astype(np.float64)) < 20:
        lines.append(f"inv {flat(g)} {flat(np.linalg.inv(g.astype(np.float64)))}")

    sign = -1.0 if rng.random() < 0.3 else 1.0
    scale = np.array([s[0], s[1], sign * s[2]])
    t = rng.uniform(-100, 100, 3)
    m = f32(affine(r.as_matrix(), scale, t))
    rot4 = np.eye(4)
    rot4[:3, :3] = r.as_matrix()
    lines.append(f"decomp {flat(m)} {vec(t)} {vec(scale)} {flat(rot4)}")

    rf = f32(rot4)
    lines.append(f"euler {flat(rf)} {vec(Rotation.from_matrix(rf[:3, :3].astype(np.float64)).as_euler('xyz'))}")
    lines.append(f"quat {flat(rf)} {vec(Rotation.from_matrix(rf[:3, :3].astype(np.float64)).as_quat())}")
    q = f32(r.as_quat())
    m = np.eye(4)
    m[:3, :3] = Rotation.from_quat(q.astype(np.float64)).as_matrix()
    lines.append(f"fromquat {vec(q)} {flat(m)}")

    while True:
        r2 = Rotation.random(random_state=rng)
        q1, q2 = f32(r.as_quat()), f32(r2.as_quat())
        if abs(float(np.dot(q1, q2))) < 0.98:
            break
    tt = float(np.float32(rng.uniform(0, 1)))
    slerp = Slerp([0, 1], Rotation.from_quat(np.vstack([q1, q2]).astype(np.float64)))
    lines.append(f"slerp {vec(q1)} {vec(q2)} {tt!r} {vec(slerp([tt]).as_quat()[0])}")

with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + "\n")
