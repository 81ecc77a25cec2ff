"""What the text frame checks share: hb-view's rendering of a line, the
one-pixel blur both sides get before they are compared, and the placement
within a pixel of where the text should stand that matches it best."""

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
