#!/usr/bin/python3
"""Writes the font engine's micro CFF tables, each showing one case of the
CFF reader or the charstring interpreter. The tables are laid out byte by
byte; the charstrings come from fontTools' Type 2 charstring compiler.

    make-micro-cff.py OUTDIR

OUTDIR/cff holds the bare CFF tables (also the CFF fuzzer's seeds);
OUTDIR/fonts/cff-boxes.otf is a whole font over one of them, for the glyph
scaler.
"""
import io
import os
import struct
import sys

from fontTools.misc.psCharStrings import T2CharString
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def cs(program):
    c = T2CharString(program=program)
    c.compile()
    return c.bytecode


def index(items, off_size=None):
    if not items:
        return b"\0\0"
    offsets = [1]
    for it in items:
        offsets.append(offsets[-1] + len(it))
    if off_size is None:
        off_size = 1 if offsets[-1] < 0x100 else 2 if offsets[-1] < 0x10000 else 3 if offsets[-1] < 0x1000000 else 4
    out = struct.pack(">HB", len(items), off_size)
    for o in offsets:
        out += o.to_bytes(off_size, "big")
    return out + b"".join(items)


def num(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    if -32768 <= v <= 32767:
        return b"\x1c" + struct.pack(">h", v)
    return b"\x1d" + struct.pack(">i", v)


def num5(v):
    return b"\x1d" + struct.pack(">i", v)


def op(*codes):
    return bytes(codes)


def build_cff(charstrings, private=b"", subrs=None, gsubrs=(), names=(b"Micro",), top=b"",
              string_index=None):
    """A name-keyed font: header, Name, Top DICT, String, Global Subrs,
    CharStrings, Private DICT, local Subrs."""
    strings = string_index if string_index is not None else index([])
    gsubr_index = index(list(gsubrs))
    cs_index = index(charstrings)
    sub_index = index(subrs) if subrs is not None else b""

    def private_dict():
        return private + (num5(len(private) + 6) + op(19) if subrs is not None else b"")

    priv = private_dict()

    def top_dict(cs_off, priv_off):
        return top + num5(cs_off) + op(17) + num5(len(priv)) + num5(priv_off) + op(18)

    head = b"\x01\x00\x04\x04" + index(list(names))
    top_len = len(index([top_dict(0, 0)]))
    cs_off = len(head) + top_len + len(strings) + len(gsubr_index)
    priv_off = cs_off + len(cs_index)
    return head + index([top_dict(cs_off, priv_off)]) + strings + gsubr_index + cs_index + priv + sub_index


def build_cid(charstrings, fd_privates, fdselect, fd_count=None, with_fdarray=True):
    """A CID-keyed font: ROS, FDArray of Font DICTs each with its Private DICT, FDSelect."""
    strings = index([b"Nimbra", b"Identity"])  # the registry and ordering that ROS names
    ros = num(391) + num(392) + num(0) + op(12, 30)
    cs_index = index(charstrings)
    privs = list(fd_privates)
    count = fd_count if fd_count is not None else len(privs)

    def font_dicts(priv_base):
        out, at = [], priv_base
        for i in range(count):
            p = privs[i % len(privs)]
            out.append(num5(len(p)) + num5(at) + op(18))
            at += len(p)
        return out

    def top_dict(cs_off, fda_off, fds_off):
        return (ros + num5(cs_off) + op(17) + (num5(fda_off) + op(12, 36) if with_fdarray else b"") +
                num5(fds_off) + op(12, 37))

    head = b"\x01\x00\x04\x04" + index([b"MicroCID"])
    top_len = len(index([top_dict(0, 0, 0)]))
    cs_off = len(head) + top_len + len(strings) + len(index([]))
    fds_off = cs_off + len(cs_index)
    fda_off = fds_off + len(fdselect)
    fda_len = len(index(font_dicts(0), 4))
    priv_base = fda_off + fda_len
    fda = index(font_dicts(priv_base), 4)
    body = b"".join(privs[i % len(privs)] for i in range(count))
    return (head + index([top_dict(cs_off, fda_off, fds_off)]) + strings + index([]) + cs_index + fdselect +
            fda + body)


def fdselect3(ranges, sentinel):
    out = b"\x03" + struct.pack(">H", len(ranges))
    for first, fd in ranges:
        out += struct.pack(">HB", first, fd)
    return out + struct.pack(">H", sentinel)


def main(out):
    os.makedirs(os.path.join(out, "cff"), exist_ok=True)

    def table(name_, data):
        with open(os.path.join(out, "cff", name_), "wb") as fh:
            fh.write(data)

    widths = num(500) + op(20) + num(600) + op(21)  # defaultWidthX 500, nominalWidthX 600
    box = [100, 0, "rmoveto", 300, "hlineto", 400, "vlineto", -300, "hlineto", "endchar"]

    # Glyph 0 endchar alone; 1 a width then endchar; 2 hstem with three
    # operands; 3 hintmask after 9 + 8 stems; 4 a box after 97 stems;
    # 5 an escape (12 10) between moves; 6 endchar with accent operands;
    # 7 flex, hflex, hflex1, flex1; 8 callsubr 10 deep; 9 11 deep; 10 a
    # subroutine without return; 11 the token budget; 12 a box; 13 a
    # callsubr outside the local Subrs.
    hstems9 = []
    for i in range(9):
        hstems9 += [10 if i == 0 else 5, 20]
    vstems8 = []
    for i in range(8):
        vstems8 += [10 if i == 0 else 5, 20]
    stems97 = []  # 96 hstems in operators of 24 pairs (the stack holds 48), then one vstem pair
    for i in range(4):
        stems97 += [5, 10] * 24 + ["hstem"]
    stems97 += [5, 10]
    flex = [0, 0, "rmoveto",
            100, 0, 100, 20, 100, 0, 100, -20, 100, 0, 100, 0, 50, "flex",
            100, 100, 100, 100, 100, 100, 100, "hflex",
            100, 10, 100, 10, 100, 100, 100, -10, 100, "hflex1",
            -100, 50, -100, 50, -100, 0, -100, -50, -100, -50, -100, "flex1",
            "endchar"]
    # Local subrs: 0..8 each call the next (0 calls 1, ...), 9 draws a line;
    # subr 11 calls 0 (11 deep in all); subr 12 draws without return; subr 13
    # calls subr 14 eleven times; 14 calls 15 eleven times ... 20 returns.
    bias = 107
    subrs = []
    for i in range(9):
        subrs.append(cs([i + 1 - bias, "callsubr", "return"]))
    subrs.append(cs([50, 0, "rlineto", "return"]))  # 9
    subrs.append(cs(["return"]))  # 10
    subrs.append(cs([0 - bias, "callsubr", "return"]))
    subrs.append(cs([0, 70, "rlineto"]))  # 12: no return
    for i in range(13, 20):
        subrs.append(cs([i + 1 - bias, "callsubr"] * 11 + ["return"]))
    subrs.append(cs(["return"]))  # 20
    charstrings = [
        cs(["endchar"]),
        cs([40, "endchar"]),
        cs([25, 10, 20, "hstem", 50, 30, "vstem", 0, 0, "rmoveto", 10, 10, "rlineto", "endchar"]),
        cs(hstems9 + ["hstem"] + vstems8 + ["vstem", "hintmask", b"\xff\xff\x80"] + box),
        cs(stems97 + ["vstem", "hintmask", b"\xff" * 13] + box),
        cs([10, 20, 30, 40, "add", 0, 0, "rmoveto", 10, 0, "rlineto", 0, 10, "rlineto", "endchar"]),
        cs([0, 0, "rmoveto", 10, 0, "rlineto", 0, 10, "rlineto", 1, 2, 3, 4, "endchar"]),
        cs(flex),
        cs([0, 0, "rmoveto", 0 - bias, "callsubr", 0, 50, "rlineto", "endchar"]),
        cs([0, 0, "rmoveto", 11 - bias, "callsubr", 0, 50, "rlineto", "endchar"]),
        cs([0, 0, "rmoveto", 12 - bias, "callsubr", 30, 0, "rlineto", "endchar"]),
        cs([0, 0, "rmoveto", 13 - bias, "callsubr", 10, 10, "rlineto", "endchar"]),
        cs(box),
        cs([0, 0, "rmoveto", 300, "callsubr", "endchar"]),
    ]
    blues = num(-10) + num(10) + num(500) + num(10) + op(6)
    table("glyphs.cff", build_cff(charstrings, widths + blues, subrs=subrs))
    table("two-names.cff", build_cff([cs(["endchar"])], widths, names=(b"A", b"B")))
    # String INDEX with offset size 5.
    table("offset-size-5.cff", build_cff([cs(["endchar"])], widths,
                                         string_index=b"\x00\x01\x05" + b"\x00\x00\x00\x00\x01" * 2))
    # Private DICT: defaultWidthX as 28 FE 0C (-500), 16 BlueValues, BlueScale 0.039625 as a real.
    sixteen = b"".join(num(v) for v in [0, 10] + [20, 10] * 7) + op(6)
    blue_scale = b"\x1e\x0a\x03\x96\x25\xff" + op(12, 9)
    table("private.cff", build_cff([cs(["endchar"])], b"\x1c\xfe\x0c" + op(20) + sixteen + blue_scale))
    # CID-keyed: two Font DICTs of different widths; FDSelect format 3
    # giving glyphs 0-1 FD 0 and 2 FD 1, sentinel 3; a 4th glyph lies past it.
    cid_glyphs = [cs(["endchar"])] * 4
    fd0 = num(300) + op(20) + num(0) + op(21)
    fd1 = num(700) + op(20) + num(0) + op(21)
    table("cid.cff", build_cid(cid_glyphs, [fd0, fd1], fdselect3([(0, 0), (2, 1)], 3)))
    table("cid-257.cff", build_cid(cid_glyphs, [fd0], fdselect3([(0, 0)], 4), fd_count=257))
    table("cid-no-fdarray.cff", build_cid(cid_glyphs, [fd0], fdselect3([(0, 0)], 4), with_fdarray=False))

    # The glyph scaler's font: glyph 0 empty; 1 a 100-unit box wound
    # counter-clockwise (the usual way); 2 the same box wound clockwise; 3 a
    # box with a bottom stem in the baseline zone and a top stem under the
    # x-height zone; 4 a box with 97 stems; 5 a box 466 units wide. StdVW 80.
    ccw = [0, 0, "rmoveto", 100, "hlineto", 100, "vlineto", -100, "hlineto", "endchar"]
    cw = [0, 0, "rmoveto", 100, "vlineto", 100, "hlineto", -100, "vlineto", "endchar"]
    stemmed = [-12, 30, 452, 30, "hstem", 0, -12, "rmoveto", 300, "hlineto", 512, "vlineto", -300, "hlineto",
               "endchar"]
    scaler_glyphs = [cs(["endchar"]), cs(ccw), cs(cw), cs(stemmed), cs(stems97 + ["vstem", "hintmask",
                     b"\xff" * 13] + ccw), cs([-134] + ccw)]
    scaler_private = (num(500) + op(20) + num(600) + op(21) + num(-15) + num(15) + num(485) + num(15) + op(6) +
                      num(80) + op(11) + num(7) + op(12, 10) + num(1) + op(12, 11))
    cff = build_cff(scaler_glyphs, scaler_private)
    os.makedirs(os.path.join(out, "fonts"), exist_ok=True)
    tables = {
        "head": struct.pack(">HHiIIHHqqhhhhHHhhh", 1, 0, 0x10000, 0, 0x5F0F3CF5, 3, 1000, 0, 0, 0, -12, 500,
                            700, 0, 8, 2, 0, 0),
        "hhea": struct.pack(">Ihhh" + "H" + "h" * 11 + "H", 0x00010000, 800, -200, 0, 1000, 0, 0, 0, 1, 0, 0, 0,
                            0, 0, 0, 0, len(scaler_glyphs)),
        "maxp": struct.pack(">IH", 0x00005000, len(scaler_glyphs)),
        "hmtx": b"".join(struct.pack(">Hh", 500, 0) for _ in scaler_glyphs),
        "cmap": struct.pack(">HHHHI", 0, 1, 3, 1, 12) + struct.pack(">HHH", 6, 12, 0) +
                struct.pack(">HHH", 0x41, 1, 1),
        "CFF ": cff,
    }
    font = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    font.sfntVersion = "OTTO"
    for tag, data in tables.items():
        t = DefaultTable(tag)
        t.data = data
        font[tag] = t
    buffer = io.BytesIO()
    font.save(buffer, reorderTables=False)
    with open(os.path.join(out, "fonts", "cff-boxes.otf"), "wb") as fh:
        fh.write(buffer.getvalue())


if __name__ == "__main__":
    main(sys.argv[1])
