#!/usr/bin/env python3
"""Plays the game end to end through its headless runs and reads what it
shows from the frames it writes.

play_check.py TILESASTRAY ASSETS DESIGN WORK CHECK, CHECK one of
  solve   the level-1 board is read from the frames of a first run (every
          cell against the asset tiles), solved by breadth-first search and
          its clicks written as an events file; a second run with the same
          seed plays them: the whole picture is shown, the move count kept,
          and a new shuffle lies behind the picture;
  moves   a click on a neighbour of the empty slot slides it in 0.4 s and
          counts (the digits read 0, 0, 7 after seven moves); diagonal,
          two-away and during-slide clicks change nothing; two runs with one
          seed write the same frames and the same sound;
  levels  the level buttons lay out 6 or 16 tiles; a release on another
          button or after the pointer left runs nothing; the preview shows
          the picture while held;
  sizes   a 2048 x 1536 view scales the layout by 2 about x = 1024 (the
          first cell measured half way across its smoothed edges; with a
          render mode the frame also against the software's); at 1366 x 768
          it is laid out as at 1024 x 768;
  exit    where the system's name does not begin with "i" (the default
          profile) the exit button shows and a click on it ends the run with
          status 0 at once; under a system named "iOS" it is hidden and a
          click there ends nothing;
  return  a deactivation during the help stops it without its end, so the
          help state stays on: once the help's time has passed, the first
          click on START only ends that state and the second starts the game
          (where the help ended by itself, the first starts it);
  frames  (with a render mode) the start, both level buttons and their
          slides drawn in that mode against the software's frames: every
          pixel farther than 2 from an edge within 2 a channel, 30 dB PSNR.
A seventh argument, a render mode (cpu, gpu or direct), plays every run
with --render-mode MODE. The layout (where the boards, digits and buttons
stand) is read from DESIGN, the pictures from ASSETS. Exits 77 when PIL is missing (1 under
CI=true). A run whose start-up stops at an uncaught error fails, with the error said.
"""
import collections
import filecmp
import os
import shutil
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)

FPS = 30
SLIDE_FRAMES = int(0.4 * FPS)  # a slide lasts 0.4 s
STEP = SLIDE_FRAMES + 2  # frames between two clicks that must each act
SEED = 7
LEVELS = {1: (3, 2, "t1_"), 2: (4, 4, "t2_")}  # columns, rows, tile pictures

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)
    return ok


nimbra_peer.require_module("PIL")
from PIL import Image, ImageChops, ImageStat  # noqa: E402


class Layout:
    """Stage positions of the game's clips at 1024 x 768, from the design
    listing (`PATH x=X y=Y frames=N`, positions relative to the parent)."""

    def __init__(self, design):
        self.at = {}
        with open(design) as f:
            for line in f:
                fields = line.split()
                if not fields:
                    continue
                values = dict(v.split("=") for v in fields[1:])
                path = fields[0]
                parent = path.rsplit(".", 1)[0] if "." in path else None
                px, py = self.at[parent] if parent else (0, 0)
                self.at[path] = (px + int(values["x"]), py + int(values["y"]))

    def board(self, level):
        return self.at["main_mc.gra%d_mc" % level]

    def button(self, name, size=(200, 56)):
        x, y = self.at["main_mc.%s_mc" % name]
        return x + size[0] // 2, y + size[1] // 2

    def digits(self):
        return [self.at["main_mc.ilRuch_mc.%s_mc" % d] for d in ("cs", "cd", "cj")]


class Pictures:
    def __init__(self, assets):
        self.assets = assets
        self.cache = {}

    def get(self, name):
        if name not in self.cache:
            with Image.open(os.path.join(self.assets, name + ".png")) as image:
                self.cache[name] = image.convert("RGB")
        return self.cache[name]


def difference(a, b):
    """The mean difference of two pictures of one size, over the channels."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


# The player draws its focus rectangle (3 pixel bars) on the bounds of the
# tile or button last clicked; pictures are compared inside that frame.
INSET = 4


def same_picture(a, b):
    if a.size != b.size:
        return False
    w, h = a.size
    box = (INSET, INSET, w - INSET, h - INSET)
    return difference(a.crop(box), b.crop(box)) < 1.0


class Game:
    def __init__(self, binary, assets, design, work, render_mode=None, layout=None, pictures=None):
        self.binary, self.work = binary, work
        self.render_mode = render_mode
        self.layout = layout or Layout(design)
        self.pictures = pictures or Pictures(assets)
        self.runs = 0

    def run(self, events, frames, size=None, seed=SEED, profile=None, played=None, wav=None):
        """Plays frames with the events lines; the frames' folder. With
        played, the run may end early (the frames it wrote go there); with
        wav, the sound goes to that file."""
        self.runs += 1
        folder = os.path.join(self.work, "run%d" % self.runs)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        events_file = folder + ".events"
        with open(events_file, "w") as f:
            f.write("\n".join(events) + "\n")
        args = [self.binary, "--headless", "--frames", str(frames), "--seed", str(seed), "--png", folder,
                "--events", events_file]
        if self.render_mode:
            args += ["--render-mode", self.render_mode]
        if size:
            args += ["--size", "%dx%d" % size]
        if profile:
            args += ["--profile", profile]
        if wav:
            args += ["--wav", wav]
        done = subprocess.run(args, capture_output=True, text=True, timeout=120)
        if played is not None:
            played.append(len([n for n in os.listdir(folder) if n.endswith(".png")]))
        if "Error #" in done.stderr and self.runs == 1:
            print("FAILED: the game's start-up stops at an uncaught error under the runner:\n" + done.stderr)
            sys.exit(1)
        check(done.returncode == 0 and done.stderr == "",
              "%s: status %d\nstderr:\n%s" % (" ".join(args), done.returncode, done.stderr))
        return folder

    @staticmethod
    def frame(folder, n):
        """Frame n (1-based, as written) of a run."""
        with Image.open(os.path.join(folder, "frame-%04d.png" % n)) as image:
            return image.convert("RGB")

    def cells(self, level):
        columns, rows, prefix = LEVELS[level]
        width, height = self.pictures.get(prefix + "1").size
        bx, by = self.layout.board(level)
        return [(bx + c * width, by + r * height, width, height) for r in range(rows) for c in range(columns)]

    def board(self, image, level):
        """The tile number shown in each cell, row by row, 0 where no tile
        stands; None when a cell shows something else or a tile twice."""
        _, _, prefix = LEVELS[level]
        shown = []
        for x, y, w, h in self.cells(level):
            crop = image.crop((x, y, x + w, y + h))
            match = [k for k in range(1, len(self.cells(level)) + 1)
                     if same_picture(crop, self.pictures.get(prefix + str(k)))]
            shown.append(match[0] if match else 0)
        tiles = [k for k in shown if k]
        if shown.count(0) != 1 or len(set(tiles)) != len(tiles):
            return None
        return tuple(shown)

    def shows_picture(self, image, level=1):
        bx, by = self.layout.board(level)
        picture = self.pictures.get("picture")
        return same_picture(image.crop((bx, by, bx + picture.size[0], by + picture.size[1])), picture)

    def count(self, image):
        """The three digits of the move counter, or None for a digit not read."""
        digits = []
        for x, y in self.layout.digits():
            crop = image.crop((x, y, x + 40, y + 60))
            match = [n for n in range(10) if same_picture(crop, self.pictures.get("digit_%d" % n))]
            digits.append(match[0] if match else None)
        return digits

    def center(self, level, cell):
        x, y, w, h = self.cells(level)[cell]
        return x + w // 2, y + h // 2


class Script:
    """Events lines: clicks (a press and a release at one point) and presses
    held, frame by frame; `frame` is where the next line goes."""

    def __init__(self, start=2):
        self.lines = []
        self.frame = start

    def click(self, point, wait=STEP):
        at = self.frame
        self.lines += ["%d mousedown %d %d" % (at, point[0], point[1]), "%d mouseup %d %d" % (at, point[0], point[1])]
        self.frame += wait
        return at

    def line(self, kind, point, wait=0):
        self.lines.append("%d %s %d %d" % (self.frame, kind, point[0], point[1]))
        self.frame += wait

    def after(self, at, frames):
        """The written frame that shows the state frames after the lines of
        frame at were played (the lines of frame N come before the tick that
        draws frame N + 1)."""
        return at + 1 + frames


def start_game(game, script):
    """The first click ends the help (and presses nothing), the next starts
    the game."""
    script.click((600, 700), wait=3)
    return script.click(game.layout.button("start"), wait=3)


def neighbours(cell, level):
    columns, rows, _ = LEVELS[level]
    c, r = cell % columns, cell // columns
    return [nr * columns + nc for nc, nr in ((c - 1, r), (c + 1, r), (c, r - 1), (c, r + 1))
            if 0 <= nc < columns and 0 <= nr < rows]


def slide(board, cell):
    """The board after the tile of cell moved into the empty slot."""
    b = list(board)
    empty = b.index(0)
    b[empty], b[cell] = b[cell], 0
    return tuple(b)


def solve(board, level):
    """The cells to click, shortest first, that bring every tile home."""
    goal = tuple(list(range(1, len(board))) + [0])
    seen = {board: None}
    queue = collections.deque([board])
    while queue:
        b = queue.popleft()
        if b == goal:
            clicks = []
            while seen[b] is not None:
                b, cell = seen[b]
                clicks.append(cell)
            return clicks[::-1]
        for cell in neighbours(b.index(0), level):
            n = slide(b, cell)
            if n not in seen:
                seen[n] = (b, cell)
                queue.append(n)
    return None


def shuffled_board(game, level=1):
    """The board the seed lays out, read once the game is started."""
    script = Script()
    at = start_game(game, script)
    folder = game.run(script.lines, at + 3)
    image = game.frame(folder, at + 2)
    board = game.board(image, level)
    if not check(board is not None, "the started game's board cannot be read from %s" % folder):
        sys.exit(1)
    check(not game.shows_picture(image), "the picture still covers the board once the game started")
    return board


def check_solve(game):
    board = shuffled_board(game)
    clicks = solve(board, 1)
    check(clicks, "the board %s has no solution or is solved already" % (board,))
    if not clicks:
        return
    script = Script()
    start_game(game, script)
    last = None
    for cell in clicks:
        last = script.click(game.center(1, cell))
    done = script.after(last, SLIDE_FRAMES + 1)
    # A new game on the board laid out behind the picture.
    restart = script.click(game.layout.button("start"), wait=3)
    folder = game.run(script.lines, restart + 3)
    solved = game.frame(folder, done)
    check(game.shows_picture(solved), "the whole picture is not shown after the last move (frame %d)" % done)
    expected = [len(clicks) // 100, len(clicks) // 10 % 10, len(clicks) % 10]
    check(game.count(solved) == expected,
          "after %d moves the counter shows %s" % (len(clicks), game.count(solved)))
    behind = game.board(game.frame(folder, restart + 2), 1)
    check(behind is not None and behind != tuple(list(range(1, 6)) + [0]),
          "no new shuffle behind the picture: %s" % (behind,))
    check(game.count(game.frame(folder, restart + 2)) == [0, 0, 0], "a new game does not count from 0")


def far_cells(empty, level):
    """The cells diagonal to the empty slot and those two away in its row."""
    columns, rows, _ = LEVELS[level]
    ec, er = empty % columns, empty // columns
    diagonal = [r * columns + c for c in (ec - 1, ec + 1) for r in (er - 1, er + 1)
                if 0 <= c < columns and 0 <= r < rows]
    return diagonal, [er * columns + c for c in (ec - 2, ec + 2) if 0 <= c < columns]


def check_moves(game):
    board = shuffled_board(game)
    script = Script()
    start_game(game, script)
    # Seven moves, each tile next to the empty slot; before a move, clicks
    # on a diagonal cell and on one two away (once each) that must change
    # nothing.
    boards = [board]
    still = []  # (frame of the click, board then, moves made)
    tried = {"diagonal": False, "two away": False}
    first = last = None
    for move in range(7):
        b = boards[-1]
        diagonal, two_away = far_cells(b.index(0), 1)
        for kind, cells in (("diagonal", diagonal), ("two away", two_away)):
            if cells and not tried[kind]:
                tried[kind] = True
                still.append((script.click(game.center(1, cells[0])), b, move, kind))
        near = neighbours(b.index(0), 1)
        if move == 0:
            # Another neighbour clicked half-way through the slide.
            first = script.click(game.center(1, near[0]), wait=SLIDE_FRAMES // 2)
            script.click(game.center(1, near[-1]), wait=SLIDE_FRAMES)
        else:
            last = script.click(game.center(1, near[0]))
        boards.append(slide(b, near[0]))
    check(all(tried.values()), "the moves never had cells diagonal and two away: %s" % tried)
    end = script.after(last, SLIDE_FRAMES + 1)
    events = script.lines
    sound = os.path.join(game.work, "moves-1.wav")
    folder = game.run(events, end, wav=sound)

    for at, b, moves, kind in still:
        image = game.frame(folder, script.after(at, SLIDE_FRAMES + 1))
        check(game.board(image, 1) == b and game.count(image) == [0, 0, moves],
              "a click on a cell %s from the empty slot (frame %d) moved a tile" % (kind, at))
    # Mid-slide the tile stands between the cells; then in the empty slot.
    middle = game.frame(folder, script.after(first, SLIDE_FRAMES // 2))
    check(game.board(middle, 1) is None, "the tile is not between two cells half-way through its slide")
    check(game.count(middle) == [0, 0, 1], "the move is not counted when the slide starts")
    before_end = game.frame(folder, script.after(first, SLIDE_FRAMES - 2))
    check(game.board(before_end, 1) is None, "the slide ended before 0.4 s")
    moved = game.frame(folder, script.after(first, SLIDE_FRAMES + 1))
    check(game.board(moved, 1) == boards[1],
          "after the slide the board is %s, not %s (the click during the slide acted?)" %
          (game.board(moved, 1), boards[1]))
    final = game.frame(folder, end)
    check(game.board(final, 1) == boards[-1], "after seven moves the board is %s, not %s" %
          (game.board(final, 1), boards[-1]))
    check(game.count(final) == [0, 0, 7], "after seven moves the counter shows %s" % game.count(final))

    sound_again = os.path.join(game.work, "moves-2.wav")
    again = game.run(events, end, wav=sound_again)
    names = ["frame-%04d.png" % n for n in range(1, end + 1)]
    _, differ, missing = filecmp.cmpfiles(folder, again, names, shallow=False)
    differ += missing
    check(not differ, "two runs with seed %d differ in frames %s" % (SEED, differ[:5]))
    check(os.path.getsize(sound) > 44 and filecmp.cmp(sound, sound_again, shallow=False),
          "two runs with seed %d write different sound" % SEED)


def check_levels(game):
    layout = game.layout
    script = Script()
    start_game(game, script)
    two = script.click(layout.button("poziom2"), wait=3)
    one = script.click(layout.button("poziom1"), wait=3)
    # Pressed on level 2, released on level 1: nothing runs.
    script.line("mousedown", layout.button("poziom2"), wait=2)
    held = script.frame
    script.line("mouseup", layout.button("poziom1"), wait=3)
    other = script.frame - 1
    # Pressed on level 2, the pointer leaves, released elsewhere: nothing runs.
    script.line("mousedown", layout.button("poziom2"), wait=2)
    script.line("mousemove", (600, 700), wait=2)
    script.line("mouseup", (600, 700), wait=3)
    out = script.frame - 1
    # The preview while held, gone on release.
    script.line("mousedown", layout.button("podglad"), wait=3)
    preview = script.frame - 1
    script.line("mouseup", layout.button("podglad"), wait=3)
    released = script.frame - 1
    folder = game.run(script.lines, released + 1)

    sixteen = game.board(game.frame(folder, two + 2), 2)
    check(sixteen is not None and len(sixteen) == 16, "level 2 does not lay out 16 cells: %s" % (sixteen,))
    six = game.frame(folder, one + 2)
    check(game.board(six, 1) is not None, "level 1 does not lay out 6 cells")
    pressed = game.frame(folder, held)
    bx, by = layout.at["main_mc.poziom2_mc"]
    check(same_picture(pressed.crop((bx, by, bx + 200, by + 56)), game.pictures.get("b_poziom2_down")),
          "the level-2 button does not show its pressed face while held")
    for at, what in ((other, "a release on another button"), (out, "a release after a mouse-out")):
        image = game.frame(folder, at + 1)
        check(game.board(image, 1) == game.board(six, 1), "%s laid out another board" % what)
        check(same_picture(image.crop((bx, by, bx + 200, by + 56)), game.pictures.get("b_poziom2_up")),
              "%s leaves the level-2 button pressed" % what)
    check(game.shows_picture(game.frame(folder, preview + 1)), "the preview does not show the picture while held")
    check(game.board(game.frame(folder, released + 1), 1) == game.board(six, 1),
          "the board is not shown again once the preview is released")


CELL_COLOUR = (0xC0, 0x39, 0x2B)  # the picture's first cell


def red_cell(image):
    """The box of the picture's first cell in a frame: the pixels of its
    colour (within 2 a channel), each side grown by the pixels that lie
    nearer that colour than the colour beyond them, so that a cell drawn
    scaled and smoothed is measured at half way across its blended edge."""
    image = image.convert("RGB")
    channels = [Image.eval(band, lambda v, c=c: 255 if abs(v - c) <= 2 else 0)
                for band, c in zip(image.split(), CELL_COLOUR)]
    box = ImageChops.multiply(ImageChops.multiply(channels[0], channels[1]), channels[2]).getbbox()
    if box is None:
        return None
    x0, y0, x1, y1 = box
    px = image.load()
    w, h = image.size
    my, mx = (y0 + y1) // 2, (x0 + x1) // 2

    def distance(a, b):
        return sum((p - q) ** 2 for p, q in zip(a, b))

    def grow(at, step, limit, pixel):
        """From the last cell pixel at, the first index past the cell."""
        beyond = max(0, min(limit - 1, at + 4 * step))
        outside = pixel(beyond)
        n = at + step
        while 0 <= n < limit and n != beyond and distance(pixel(n), CELL_COLOUR) < distance(pixel(n), outside):
            n += step
        return n

    left = grow(x0, -1, w, lambda x: px[x, my]) + 1
    right = grow(x1 - 1, 1, w, lambda x: px[x, my])
    top = grow(y0, -1, h, lambda y: px[mx, y]) + 1
    bottom = grow(y1 - 1, 1, h, lambda y: px[mx, y])
    return left, top, right, bottom


def check_sizes(game):
    bx, by = game.layout.board(1)
    plain = red_cell(game.frame(game.run([], 2), 2))
    check(plain == (bx, by, bx + 120, by + 120), "at 1024 x 768 the picture's first cell is at %s" % (plain,))
    wide = red_cell(game.frame(game.run([], 2, size=(1366, 768)), 2))
    check(wide == plain, "at 1366 x 768 the first cell moved to %s from %s" % (wide, plain))
    big_run = game.run([], 2, size=(2048, 1536))
    big = game.frame(big_run, 2)
    check(big.size == (2048, 1536), "the frame of a 2048 x 1536 view is %s" % (big.size,))
    cell = red_cell(big)
    if check(cell is not None, "no picture cell in the 2048 x 1536 frame"):
        # Twice the size, main_mc's origin (x = 512 in the layout) at x = 1024.
        main_x = game.layout.at["main_mc"][0]
        check(cell[2] - cell[0] == 240 and cell[3] - cell[1] == 240,
              "at 2048 x 1536 the first cell is %d x %d" % (cell[2] - cell[0], cell[3] - cell[1]))
        check(cell[0] == 1024 + 2 * (bx - main_x), "at 2048 x 1536 the first cell starts at x = %d" % cell[0])
    if game.render_mode:
        # The scaled frame against the software's of the same view.
        compare_with_software(game, [], 2, size=(2048, 1536), shown=big_run)


def button_face(game, image, name):
    """"up" or "down" when the button NAME shows that face, else None."""
    bx, by = game.layout.at["main_mc.%s_mc" % name]
    crop = image.crop((bx, by, bx + 200, by + 56))
    for face in ("up", "down"):
        if same_picture(crop, game.pictures.get("b_%s_%s" % (name, face))):
            return face
    return None


def check_exit(game):
    exit_button = game.layout.button("wyjscie")
    script = Script()
    script.click((600, 700), wait=3)  # ends the help
    at = script.click(exit_button, wait=3)
    frames = at + 20
    played = []
    folder = game.run(script.lines, frames, played=played)
    check(button_face(game, game.frame(folder, 2), "wyjscie") == "up",
          "the exit button is not shown under the default system")
    check(played[0] == at + 1, "the exit click of frame %d ended the run after %d frames" % (at, played[0]))

    profile = os.path.join(game.work, "ios.plist")
    with open(profile, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                '<key>systemName</key><string>iOS</string>\n</dict>\n</plist>\n')
    played = []
    folder = game.run(script.lines, frames, profile=profile, played=played)
    check(played[0] == frames, "under iOS a click where the exit button stood ended the run (%d frames)" % played[0])
    check(button_face(game, game.frame(folder, 2), "wyjscie") is None, "under iOS the exit button is shown")


def check_return(game):
    """The help lasts 7 s: its own end lies before frame 230. START is
    clicked there: the game starts when the board shows in place of the
    whole picture."""
    start = game.layout.button("start")
    late = 230
    for away in (False, True):
        script = Script()
        if away:
            script.lines += ["2 deactivate", "4 activate"]
        script.frame = late
        first = script.click(start, wait=3)
        second = script.click(start, wait=3)
        folder = game.run(script.lines, second + 3)
        after_first = game.frame(folder, first + 2)
        after_second = game.frame(folder, second + 2)
        if away:
            check(game.shows_picture(after_first),
                  "after a deactivation in the help the first click started the game")
            check(game.board(after_second, 1) is not None,
                  "after a deactivation in the help the second click did not start the game")
        else:
            check(game.board(after_first, 1) is not None, "once the help ended by itself the first click did not act")


def compare_with_software(game, lines, frames, size=None, shown=None):
    """Plays the lines in the game's render mode (unless shown, its run's
    folder, is given) and in software, and checks every frame: each pixel
    farther than 2 from an edge of the software frame within 2 a channel,
    and each frame's PSNR at least 30 dB."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content"))
    import gpu_frames_check  # noqa: E402  (the content cases' comparison)
    if shown is None:
        shown = game.run(lines, frames, size=size)
    software = Game(game.binary, None, None, os.path.join(game.work, "cpu"), None, game.layout, game.pictures)
    drawn = software.run(lines, frames, size=size)
    for n in range(1, frames + 1):
        name = "frame-%04d.png" % n
        cpu, gpu = os.path.join(drawn, name), os.path.join(shown, name)
        inside, off = gpu_frames_check.compare_inside(cpu, gpu)
        figure = gpu_frames_check.psnr(cpu, gpu)
        print("%s: PSNR %s dB, %d of %d inside pixels past the tolerance" % (name, figure, off, inside))
        check(figure is not None and figure >= 30.0 and off == 0,
              "%s of %s is not the software frame (%s dB, %d pixels off)" % (name, game.render_mode, figure, off))


def check_frames(game):
    """The frames of the game's render mode against the software's."""
    script = Script()
    start_game(game, script)
    script.click(game.layout.button("poziom2"), wait=SLIDE_FRAMES)
    script.click(game.layout.button("poziom1"), wait=SLIDE_FRAMES)
    compare_with_software(game, script.lines, script.frame + 2)


def main():
    if len(sys.argv) not in (6, 7):
        print(__doc__)
        return 2
    binary, assets, design, work, which = sys.argv[1:6]
    render_mode = sys.argv[6] if len(sys.argv) == 7 else None
    os.makedirs(work, exist_ok=True)
    checks = {"solve": check_solve, "moves": check_moves, "levels": check_levels, "sizes": check_sizes,
              "exit": check_exit, "return": check_return, "frames": check_frames}
    if which not in checks:
        print("unknown check " + which)
        return 2
    checks[which](Game(binary, assets, design, work, render_mode))
    if failures:
        print("%d failed" % len(failures))
        return 1
    print(which + ": ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
