"""What the text frame checks share: hb-view's rendering of a line, the
one-pixel blur both sides get before they are compared, and the placement
within a pixel of where the text should stand that matches it best, and
hb-view's rendering grown as an emboldened outline grows."""

import os
import subprocess


def hb_view(font, size, text, path, options=()):
    """Renders text with hb-view, black on white without a margin, into the
    PNG at path, with hb-view's further options; None when it did, else what
    went wrong."""
    done = subprocess.run(["hb-view", "--font-size=%d" % size, "--margin=0", "--background=FFFFFF",
                           "--foreground=000000", "-O", "png", "-o", path] + list(options) + [font, text],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return "hb-view: status %d\n%s" % (done.returncode, done.stderr)
    return None


def blurred(np, grey):
    """A Gaussian blur of one pixel (radius 3), edges repeated."""
    xs = np.arange(-3, 4)
    kernel = np.exp(-xs * xs / 2.0)
    kernel /= kernel.sum()
    padded = np.pad(grey, 3, mode="edge")
    rows = sum(kernel[i] * padded[:, i:i + grey.shape[1]] for i in range(7))
    return sum(kernel[i] * rows[i:i + grey.shape[0], :] for i in range(7))


def best_placement(np, ours, theirs, x, y):
    """The cut of ours at (x, y), moved by at most a pixel each way, whose
    blurred RMSE (0 to 1) against theirs is least: (rmse, dx, dy, cut), or
    None when ours is too small to hold theirs."""
    h, w = theirs.shape
    best = None
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            cut = ours[y + dy:y + dy + h, x + dx:x + dx + w]
            if cut.shape != theirs.shape:
                continue
            rmse = float(np.sqrt(np.mean((blurred(np, cut) - blurred(np, theirs)) ** 2)) / 255.0)
            if best is None or rmse < best[0]:
                best = (rmse, dx, dy, cut)
    return best


def hb_view_grown(np, image_module, font, size, text, path, scale, side, up):
    """hb-view's rendering of text at size, its ink grown by side pixels to
    the left and to the right and by up pixels upwards (the shape an
    outline emboldened by those amounts fills): drawn at scale times the
    size, grown there by the nearest whole number of those pixels and
    averaged back down over scale x scale blocks. The picture (grey, 0 to
    255) has one blank pixel before the text and above it; None when
    hb-view failed."""
    if hb_view(font, size * scale, text, path) or not os.path.isfile(path):
        return None
    ink = 255.0 - np.asarray(image_module.open(path).convert("L")).astype(np.float64)
    rx, ry = int(round(side * scale)), int(round(up * scale))
    h, w = ink.shape
    rows = -(-(h + scale + ry) // scale) * scale
    cols = -(-(w + 2 * scale + rx) // scale) * scale
    placed = np.zeros((rows, cols))
    placed[scale:scale + h, scale:scale + w] = ink
    grown = placed.copy()
    for dy in range(0, ry + 1):
        for dx in range(-rx, rx + 1):
            moved = np.zeros_like(placed)
            # The ink at (row + dy, column + dx) reaches (row, column).
            src = placed[dy:, max(dx, 0):cols + min(dx, 0)]
            moved[:rows - dy, max(-dx, 0):cols + min(-dx, 0)] = src
            grown = np.maximum(grown, moved)
    small = grown.reshape(rows // scale, scale, cols // scale, scale).mean(axis=(1, 3))
    return 255.0 - small
