#!/usr/bin/env python3
"""Checks the game's content file against what the game's code needs of it.

check_content.py QVFBUILD CONTENT DESIGN: reads `qvfbuild --list CONTENT` and
rebuilds the display tree of the first frame from it. Every named object
reachable from the root timeline is listed with its path, its position in its
parent (pixels) and its frame count; the list must equal DESIGN line for line
(QVF_UPDATE=1 rewrites DESIGN instead). Then the rules the code depends on:
every required child is there with its frame count; each board is a grid
whose columns share one x and rows one y, neighbours at most a tile apart and
cells two apart farther; tiles and buttons hold only shapes; no tab index is
written; main_mc stands at the stage's horizontal centre with its origin at
the centre of what it holds; the symbol table binds the document class, the
pattern bitmap and the five sounds.
"""
import os
import re
import subprocess
import sys

TWIPS = 20
FIELD = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\([^)]*\)|\S+)')


def fields(line):
    out = {}
    for key, value in FIELD.findall(line):
        if value.startswith('"'):
            value = value[1:-1]
        elif value.startswith("("):
            value = dict((k, int(v)) for k, v in re.findall(r"(\w+)=(-?\d+)", value))
        out[key] = value
    return out


class Content:
    def __init__(self, listing):
        self.header = {}
        self.sprites = {}   # id -> {"frames": n, "frame1": [placements], "placed": [ids of any frame]}
        self.shapes = {}    # id -> bounds [xmin, xmax, ymin, ymax] in twips
        self.bitmaps = {}   # id -> (width, height)
        self.sounds = {}    # id -> fields
        self.root = []      # placements of the root's first frame
        self.symbols = {}   # id -> class name
        self.tab_indices = 0
        self.bytecode = []
        sprite, frame_done, root_done = None, False, False
        for line in listing.splitlines():
            if line.startswith("signature=") or line.startswith(" frame="):
                self.header.update(fields(line))
                continue
            m = re.match(r"^( *)code=(\d+) ", line)
            if not m:
                continue
            inner, code, f = len(m.group(1)) == 2, int(m.group(2)), fields(line)
            if not inner:
                sprite = None
            if code == 66:
                self.tab_indices += 1
            if inner and sprite is not None:
                if code == 1:
                    frame_done = True
                elif code in (4, 26, 70, 94) and "id" in f:
                    sprite["placed"].append(int(f["id"]))
                    if not frame_done:
                        sprite["frame1"].append(f)
                continue
            if code == 39:
                sprite = {"frames": int(f["frames"]), "frame1": [], "placed": []}
                self.sprites[int(f["id"])] = sprite
                frame_done = False
            elif code in (2, 22, 32, 83):
                self.shapes[int(f["id"])] = [int(v) for v in f["bounds"].strip("[]").split(",")]
            elif code in (20, 36):
                self.bitmaps[int(f["id"])] = (int(f["width"]), int(f["height"]))
            elif code == 14:
                self.sounds[int(f["id"])] = f
            elif code in (4, 26, 70, 94) and not root_done:
                self.root.append(f)
            elif code == 1:
                root_done = True
            elif code == 76:
                for sid, name in re.findall(r'\[(\d+) "([^"]*)"\]', line):
                    self.symbols[int(sid)] = name
            elif code in (72, 82):
                self.bytecode.append(f)

    def bounds(self, cid):
        """Bounds in twips of a character's first frame, in its own space."""
        if cid in self.shapes:
            return self.shapes[cid]
        boxes = []
        for p in self.sprites.get(cid, {}).get("frame1", []):
            b = self.bounds(int(p["id"]))
            if b:
                tx, ty = position(p)
                boxes.append([b[0] + tx, b[1] + tx, b[2] + ty, b[3] + ty])
        if not boxes:
            return None
        return [min(b[0] for b in boxes), max(b[1] for b in boxes),
                min(b[2] for b in boxes), max(b[3] for b in boxes)]


def position(p):
    m = p.get("matrix") or {}
    return m.get("tx", 0), m.get("ty", 0)


def tree(content):
    """(path, placement) of every named object, depth first."""
    out = []

    def walk(placements, prefix):
        for p in placements:
            cid = int(p["id"])
            path = prefix
            if "name" in p:
                path = prefix + p["name"]
                out.append((path, p))
                path += "."
            if cid in content.sprites:
                walk(content.sprites[cid]["frame1"], path)
    walk(content.root, "")
    return out


def listing_lines(content, named):
    lines = []
    for path, p in named:
        tx, ty = position(p)
        cid = int(p["id"])
        frames = content.sprites[cid]["frames"] if cid in content.sprites else 0
        lines.append("%s x=%s y=%s frames=%d" % (path, fmt(tx), fmt(ty), frames))
    return lines


def fmt(twips):
    return str(twips // TWIPS) if twips % TWIPS == 0 else "%.2f" % (twips / TWIPS)


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL: " + what)


def check_grid(content, named, board, count):
    tiles = []
    for k in range(1, count + 1):
        path = "main_mc.%s.g%s_%d_mc" % (board, board[3], k)
        p = named.get(path)
        check(p is not None, path + " is missing")
        if p is None:
            return
        tiles.append(p)
    sizes = set()
    for p in tiles:
        b = content.bounds(int(p["id"]))
        sizes.add((b[1] - b[0], b[3] - b[2]) if b else None)
        tx, ty = position(p)
        check(tx % TWIPS == 0 and ty % TWIPS == 0, "%s: %s is not on whole pixels" % (board, p["name"]))
    check(len(sizes) == 1 and None not in sizes, "%s: tiles of different sizes %s" % (board, sizes))
    w, h = sizes.pop()
    xs = sorted(set(position(p)[0] for p in tiles))
    ys = sorted(set(position(p)[1] for p in tiles))
    check(len(xs) * len(ys) == count, "%s: %d columns by %d rows for %d tiles" % (board, len(xs), len(ys), count))
    cells = set(position(p) for p in tiles)
    check(len(cells) == count, "%s: two tiles share a cell" % board)
    # Neighbouring cells at most a tile apart, cells two apart farther: the
    # test the shuffle and the move make with the tile's width and height.
    for axis, values, size in (("x", xs, w), ("y", ys, h)):
        for i in range(len(values) - 1):
            check(values[i + 1] - values[i] <= size, "%s: neighbouring %s %d, %d more than a tile apart"
                  % (board, axis, values[i], values[i + 1]))
        for i in range(len(values) - 2):
            check(values[i + 2] - values[i] > size, "%s: %s %d, %d two apart within a tile"
                  % (board, axis, values[i], values[i + 2]))


def shapes_only(content, cid, what):
    sprite = content.sprites.get(cid)
    check(sprite is not None, what + " is not a clip")
    if sprite:
        inner = [i for i in sprite["placed"] if i not in content.shapes]
        check(not inner, "%s holds characters %s that are not shapes" % (what, inner))


def main():
    qvfbuild, qvf, design = sys.argv[1:4]
    listing = subprocess.run([qvfbuild, "--list", qvf], check=True, capture_output=True, text=True).stdout
    content = Content(listing)
    named_list = tree(content)
    lines = listing_lines(content, named_list)
    if os.environ.get("QVF_UPDATE") == "1":
        with open(design, "w") as f:
            f.write("\n".join(lines) + "\n")
        print("wrote " + design)
        return 0
    with open(design) as f:
        want = f.read().splitlines()
    if lines != want:
        import difflib
        print("\n".join(difflib.unified_diff(want, lines, "design", "content", lineterm="")))
        check(False, "the named objects differ from the design")

    named = dict(named_list)
    check(len(named) == len(named_list), "a path is named twice")
    frames = {"main_mc": 1, "main_mc.gra1_mc": None, "main_mc.gra2_mc": None, "main_mc.caly_mc": None,
              "main_mc.ilRuch_mc": None}
    for k in range(1, 7):
        frames["main_mc.gra1_mc.g1_%d_mc" % k] = 1
    for k in range(1, 17):
        frames["main_mc.gra2_mc.g2_%d_mc" % k] = 1
    for d in ("cs", "cd", "cj"):
        frames["main_mc.ilRuch_mc.%s_mc" % d] = 10
    buttons = ["muzyka", "pomoc", "wyjscie", "podglad", "start", "poziom1", "poziom2"]
    for b in buttons:
        frames["main_mc.%s_mc" % b] = 2
    for path, count in frames.items():
        p = named.get(path)
        check(p is not None, path + " is missing")
        if p is None:
            continue
        cid = int(p["id"])
        check(cid in content.sprites, path + " is not a clip")
        if count is not None and cid in content.sprites:
            check(content.sprites[cid]["frames"] == count, "%s has %d frames, not %d"
                  % (path, content.sprites[cid]["frames"], count))
    extra = sorted(set(named) - set(frames))
    check(not extra, "names the code does not know: %s" % extra)

    check_grid(content, named, "gra1_mc", 6)
    check_grid(content, named, "gra2_mc", 16)
    for path in frames:
        if re.search(r"\.g[12]_\d+_mc$", path) or any(path == "main_mc.%s_mc" % b for b in buttons):
            if path in named:
                shapes_only(content, int(named[path]["id"]), path)
    # The digits: every frame shows another shape.
    if "main_mc.ilRuch_mc.cj_mc" in named:
        digit = content.sprites[int(named["main_mc.ilRuch_mc.cj_mc"]["id"])]
        check(len(set(digit["placed"])) == 10, "the digit clip does not show ten different shapes")
    check(content.tab_indices == 0, "%d tab index tags: the game sets its own" % content.tab_indices)

    # The stage and main_mc's origin.
    frame = [int(v) for v in content.header.get("frame", "[0,0,0,0]").strip("[]").split(",")]
    check(frame == [0, 1024 * TWIPS, 0, 768 * TWIPS], "the stage is %s, not 1024 x 768" % frame)
    if "main_mc" in named:
        p = named["main_mc"]
        check(position(p)[0] == 512 * TWIPS, "main_mc is not at the stage's horizontal centre")
        b = content.bounds(int(p["id"]))
        check(b is not None and b[0] == -b[1], "main_mc's origin is not at its horizontal centre: %s" % b)
        check(b is not None and b[0] + 512 * TWIPS >= 0 and b[1] <= 512 * TWIPS and b[2] + position(p)[1] >= 0
              and b[3] + position(p)[1] <= 768 * TWIPS, "main_mc does not fit the stage: %s" % b)
    if "main_mc.caly_mc" in named and "main_mc.gra1_mc" in named:
        caly, gra1 = named["main_mc.caly_mc"], named["main_mc.gra1_mc"]
        check(int(caly["depth"]) > int(named["main_mc.gra2_mc"]["depth"]) and
              int(caly["depth"]) > int(gra1["depth"]), "caly_mc is not laid over the boards")
        check(position(caly) == position(gra1) and content.bounds(int(caly["id"])) == content.bounds(int(gra1["id"])),
              "caly_mc does not cover the board")

    # Symbols: the document class, the pattern bitmap and the sounds.
    by_name = {name: sid for sid, name in content.symbols.items()}
    check(content.symbols.get(0) == "Main", "the document class is %s" % content.symbols.get(0))
    check(content.bitmaps.get(by_name.get("pattern")) == (28, 28), "pattern is not a 28 x 28 bitmap")
    for s in ("muza", "pomocS", "sukcesS", "wyborS", "zamianaS"):
        sid = by_name.get(s)
        check(sid in content.sounds, s + " is not bound to a sound")
        if sid in content.sounds:
            # 46: MP3, 44 kHz, 16 bits, mono.
            check(content.sounds[sid].get("format") == "46", "%s has format %s" % (s, content.sounds[sid].get("format")))
    check(len(content.bytecode) == 1 and content.bytecode[0].get("block", "").startswith("24:"),
          "the content carries no 24-byte block reference")
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("content: %d named objects as designed" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
