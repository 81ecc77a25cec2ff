"""The picture a textured quad program should draw, worked out with numpy.

Arguments: a JSON file describing the frame and the output file. The JSON
holds the target's width and height, the texture file (premultiplied RGBA
bytes, bottom row first) with its width and height, the quad's lower left
corner and size in pixels, the colour transform's scale and bias (four
floats each), and the clear colour. Texture coordinates run over the unit
square across the quad and are sampled at pixel centres with nearest
filtering. The output is the frame's RGBA bytes, bottom row first, as GL
reads them back.
"""
import json
import sys

import numpy as np


def main():
    with open(sys.argv[1]) as fh:
        job = json.load(fh)
    width, height = job["width"], job["height"]
    tw, th = job["textureWidth"], job["textureHeight"]
    texture = np.fromfile(job["texture"], dtype=np.uint8).reshape(th, tw, 4).astype(np.float32) / 255.0
    frame = np.tile(np.array(job["clear"], dtype=np.float32), (height, width, 1))

    ox, oy, sx, sy = job["quad"]
    xs = np.arange(width, dtype=np.float32) + 0.5
    ys = np.arange(height, dtype=np.float32) + 0.5
    u = (xs - ox) / sx
    v = (ys - oy) / sy
    inside_x = (u >= 0) & (u < 1)
    inside_y = (v >= 0) & (v < 1)
    tx = np.clip(np.floor(u * tw).astype(int), 0, tw - 1)
    ty = np.clip(np.floor(v * th).astype(int), 0, th - 1)
    sampled = texture[ty[:, None], tx[None, :]]

    # The colour transform on a premultiplied colour: unpremultiply, scale
    # and bias, clamp, premultiply again; a transparent texel stays as it is.
    scale = np.array(job["scale"], dtype=np.float32)
    bias = np.array(job["bias"], dtype=np.float32)
    alpha = sampled[..., 3:4]
    straight = sampled.copy()
    nonzero = alpha[..., 0] != 0
    straight[..., :3] = np.where(alpha != 0, sampled[..., :3] / np.where(alpha != 0, alpha, 1), sampled[..., :3])
    transformed = np.where(nonzero[..., None], np.clip(straight * scale + bias, 0.0, 1.0), straight)
    transformed[..., :3] *= transformed[..., 3:4]

    mask = inside_y[:, None] & inside_x[None, :]
    frame[mask] = transformed[mask]
    out = np.floor(frame * 255.0 + 0.5).clip(0, 255).astype(np.uint8)
    out.tofile(sys.argv[2])


if __name__ == "__main__":
    main()
