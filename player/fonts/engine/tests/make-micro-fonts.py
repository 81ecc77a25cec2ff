#!/usr/bin/python3
"""Writes the font engine's micro fonts: small sfnt files and tables, each
showing one case (every cmap format, a collection, the quirk version
strings, missing and short tables). Tables are packed byte by byte, so that
each case is exactly what it says; fontTools assembles the files.

    make-micro-fonts.py OUTDIR

OUTDIR/fonts holds the fonts, OUTDIR/cmap the cmap tables and
OUTDIR/tables one table each, behind a byte naming its kind (the input of
the table fuzzer).
"""
import io
import os
import struct
import sys

from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def head(upem=1000, mac_style=0, flags=3, bbox=(0, 0, 500, 700), loc_format=0, major=1):
    return struct.pack(">HHiIIHHqqhhhhHHhhh", major, 0, 0x10000, 0, 0x5F0F3CF5, flags, upem, 0, 0, *bbox,
                       mac_style, 8, 2, loc_format, 0)


def hhea(asc, desc, gap, metrics, version=0x00010000):
    return struct.pack(">Ihhh" + "H" + "h" * 11 + "H", version, asc, desc, gap, 1000, 0, 0, 0, 1, 0, 0, 0,
                       0, 0, 0, 0, metrics)


def os2(typo=(800, -200, 90), version=4, weight=400, contrast=0, x_height=500, cap_height=700):
    panose = bytes([2, 0, 5, 0, contrast, 0, 0, 0, 0, 0])
    head_part = struct.pack(">HhHHH" + "h" * 11, version, 500, weight, 5, 0, 650, 600, 0, 75, 650, 600, 0,
                            350, 50, 259, 0)
    tail = struct.pack(">4I4sHHHhhhHHII", 0, 0, 0, 0, b"NIMB", 0x40, 0x20, 0xFFFF, *typo, 900, 300, 1, 0)
    tail += struct.pack(">hhHHH", x_height, cap_height, 0, 0x20, 0)
    data = head_part + panose + tail
    assert len(data) == 96, len(data)
    return data


def post(position=-120, thickness=60):
    return struct.pack(">IiHhI4I", 0x00030000, 0, position & 0xFFFF, thickness, 0, 0, 0, 0, 0)[:32]


def hmtx(metrics, lsbs=()):
    return b"".join(struct.pack(">Hh", a, l) for a, l in metrics) + b"".join(struct.pack(">h", l) for l in lsbs)


# Character map subtables.

def cmap0(mapping):
    glyphs = bytes(mapping.get(c, 0) for c in range(256))
    return struct.pack(">HHH", 0, 262, 0) + glyphs


def cmap2():
    """Single bytes 0x20 to 0x22 (glyphs 10 to 12) and the lead byte 0x81
    with trail bytes 0x40 and 0x41 (glyphs 1, 2 plus idDelta 100)."""
    keys = [0] * 256
    keys[0x81] = 8
    sub_count = 2
    glyph_start = 518 + 8 * sub_count
    arrays = [[10, 11, 12], [1, 2]]
    subs = b""
    pos = glyph_start
    for j, (first, count, delta) in enumerate([(0x20, 3, 0), (0x40, 2, 100)]):
        subs += struct.pack(">HHhH", first, count, delta, pos - (524 + 8 * j))
        pos += 2 * len(arrays[j])
    body = struct.pack(">256H", *keys) + subs + b"".join(struct.pack(">%dH" % len(a), *a) for a in arrays)
    return struct.pack(">HHH", 2, 6 + len(body), 0) + body


def cmap4(segments):
    """segments: (start, end, delta) or (start, end, delta, glyphs) with the
    glyphs reached through idRangeOffset; the 0xFFFF segment is added."""
    segments = list(segments) + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    ends = [s[1] for s in segments]
    starts = [s[0] for s in segments]
    deltas = [s[2] & 0xFFFF for s in segments]
    offsets = []
    glyph_array = []
    for i, s in enumerate(segments):
        if len(s) > 3:
            # From idRangeOffset[i] to the segment's first glyph.
            offsets.append(2 * (n - i) + 2 * len(glyph_array))
            glyph_array += s[3]
        else:
            offsets.append(0)
    body = struct.pack(">HHHH", 2 * n, 0, 0, 0)
    body += struct.pack(">%dH" % n, *ends) + b"\0\0" + struct.pack(">%dH" % n, *starts)
    body += struct.pack(">%dH" % n, *deltas) + struct.pack(">%dH" % n, *offsets)
    body += struct.pack(">%dH" % len(glyph_array), *glyph_array)
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def cmap6(first, glyphs):
    body = struct.pack(">HH%dH" % len(glyphs), first, len(glyphs), *glyphs)
    return struct.pack(">HHH", 6, 6 + len(body), 0) + body


def cmap8(groups):
    body = bytes(8192) + struct.pack(">I", len(groups)) + b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHII", 8, 0, 12 + len(body), 0) + body


def cmap10(start, glyphs):
    body = struct.pack(">II%dH" % len(glyphs), start, len(glyphs), *glyphs)
    return struct.pack(">HHII", 10, 0, 12 + len(body), 0) + body


def cmap12(groups):
    body = struct.pack(">I", len(groups)) + b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHII", 12, 0, 12 + len(body), 0) + body


def u24(v):
    return struct.pack(">I", v)[1:]


def cmap14(records):
    """records: (selector, default ranges [(start, additional)], mappings [(code, glyph)])."""
    header = 10 + 11 * len(records)
    blocks = b""
    recs = b""
    for selector, defaults, mappings in records:
        d_off = m_off = 0
        if defaults:
            d_off = header + len(blocks)
            blocks += struct.pack(">I", len(defaults)) + b"".join(u24(s) + bytes([a]) for s, a in defaults)
        if mappings:
            m_off = header + len(blocks)
            blocks += struct.pack(">I", len(mappings)) + b"".join(u24(c) + struct.pack(">H", g)
                                                                  for c, g in mappings)
        recs += u24(selector) + struct.pack(">II", d_off, m_off)
    body = recs + blocks
    return struct.pack(">HII", 14, 10 + len(body), len(records)) + body


def cmap(records):
    """records: (platform, encoding, subtable bytes); equal subtables shared."""
    offsets = {}
    data = b""
    start = 4 + 8 * len(records)
    directory = struct.pack(">HH", 0, len(records))
    for plat, enc, sub in records:
        if sub not in offsets:
            offsets[sub] = start + len(data)
            data += sub
            data += b"\0" * (-len(data) % 4)
        directory += struct.pack(">HHI", plat, enc, offsets[sub])
    return directory + data


# Other tables.

def kern_ms(pairs, coverage=1):
    pairs = sorted(pairs.items())
    body = struct.pack(">HHHH", len(pairs), 0, 0, 0) + b"".join(struct.pack(">HHh", l, r, v)
                                                             for (l, r), v in pairs)
    sub = struct.pack(">HHH", 0, 6 + len(body), coverage) + body
    return struct.pack(">HH", 0, 1) + sub


def kern_apple_format2():
    """Apple form, one format 2 subtable: left glyphs 10 and 11 (classes at
    row offsets), right glyphs 20 and 21; the array holds their values."""
    # Subtable header 8 bytes, format 2 header 8 bytes (row width and three offsets).
    left_table = 16
    right_table = left_table + 4 + 2 * 2
    array = right_table + 4 + 2 * 2
    row_width = 4
    left = struct.pack(">HHHH", 10, 2, array, array + row_width)
    right = struct.pack(">HHHH", 20, 2, 0, 2)
    values = struct.pack(">hhhh", -30, -40, 15, 25)
    body = struct.pack(">HHHH", row_width, left_table, right_table, array) + left + right + values
    sub = struct.pack(">IHH", 8 + len(body), 2, 0) + body
    return struct.pack(">II", 0x00010000, 1) + sub


def name(records, storage_slack=0):
    """records: (platform, encoding, language, name id, bytes)."""
    storage = b""
    recs = b""
    for plat, enc, lang, nid, text in records:
        recs += struct.pack(">HHHHHH", plat, enc, lang, nid, len(text), len(storage))
        storage += text
    offset = 6 + len(recs)
    table = struct.pack(">HHH", 0, len(records), offset) + recs + storage
    return table[:len(table) - storage_slack] if storage_slack else table


def base_dflt_only(romn=-120, ideo=-150):
    """A BASE whose horizontal axis lists romn and ideo for the DFLT script only."""
    tag_list = struct.pack(">H4s4s", 2, b"ideo", b"romn")
    # Axis: tag list offset, script list offset.
    axis_header = 4
    script_list_off = axis_header + len(tag_list)
    script_list = struct.pack(">H4sH", 1, b"DFLT", 8)
    # BaseScript at script list + 8: BaseValues offset 6, no min-max, no lang systems.
    base_script = struct.pack(">HHH", 6, 0, 0)
    base_values = struct.pack(">HHHH", 1, 2, 8, 12)
    coords = struct.pack(">Hh", 1, ideo) + struct.pack(">Hh", 1, romn)
    axis = struct.pack(">HH", axis_header, script_list_off) + tag_list + script_list + base_script + base_values \
        + coords
    return struct.pack(">HHHH", 1, 0, 8, 0) + axis


def hdmx(num_glyphs, records):
    size = (2 + num_glyphs + 3) & ~3
    data = struct.pack(">hhi", 0, len(records), size)
    for ppem, widths in records:
        rec = bytes([ppem, max(widths)]) + bytes(widths)
        data += rec + bytes(size - len(rec))
    return data


def vorg(default, entries):
    return struct.pack(">HHhH", 1, 0, default, len(entries)) + b"".join(struct.pack(">Hh", g, o)
                                                                      for g, o in entries)


def build_font(tables, flavor="ttf"):
    font = TTFont(recalcBBoxes=False, recalcTimestamp=False)
    font.sfntVersion = "OTTO" if flavor == "otf" else "\x00\x01\x00\x00"
    for tag, data in tables.items():
        t = DefaultTable(tag)
        t.data = data
        font[tag] = t
    out = io.BytesIO()
    font.save(out, reorderTables=False)
    return out.getvalue()


def basic(cmap_table, **extra):
    tables = {"head": head(), "cmap": cmap_table}
    tables.update({k.replace("_", "/") if k == "OS_2" else k: v for k, v in extra.items()})
    return tables


def with_table_outside(data, tag):
    """Moves the directory record of `tag` past the end of the file."""
    data = bytearray(data)
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == tag.encode():
            struct.pack_into(">I", data, rec + 8, len(data) + 16)
    return bytes(data)


def main(out):
    for sub in ("fonts", "cmap", "tables"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)

    def font(name_, data):
        with open(os.path.join(out, "fonts", name_), "wb") as fh:
            fh.write(data)

    def raw(folder, name_, data):
        with open(os.path.join(out, folder, name_), "wb") as fh:
            fh.write(data)

    unicode_a = cmap4([(0x41, 0x41, 1 - 0x41)])
    # The character maps.
    format4_split = cmap4([(0x20, 0x7E, 0), (0x7F, 0x100, 0), ])
    format4_latin = cmap4([(0x20, 0x7E, 0), (0xA0, 0xFF, 0), (0x2000, 0x2026, 0)])
    format4_range = cmap4([(0x30, 0x32, 7, [5, 0, 6])])
    cmaps = {
        "format0": cmap([(1, 0, cmap0({0x41: 3, 0xFF: 9}))]),
        "format2": cmap([(3, 2, cmap2())]),
        "format4-split": cmap([(3, 1, format4_split)]),
        "format4-latin": cmap([(3, 1, format4_latin)]),
        "format4-range": cmap([(3, 1, format4_range)]),
        "format6": cmap([(3, 1, cmap6(0x100, [7, 8, 9]))]),
        "format8": cmap([(3, 10, cmap8([(0x10000, 0x10002, 40), (0x20000, 0x20000, 50)]))]),
        "format10": cmap([(3, 10, cmap10(0x10400, [60, 61]))]),
        "format12": cmap([(3, 10, cmap12([(0x41, 0x5A, 1), (500, 599, 900), (0x1F600, 0x1F64F, 2000)]))]),
        "format14": cmap([(3, 1, cmap4([(0x4E00, 0x4E01, 100 - 0x4E00)])),
                          (0, 5, cmap14([(0xFE00, [(0x4E00, 0)], []),
                                         (0xFE01, [], [(0x4E00, 300)]),
                                         (0xE0100, [(0x4E01, 0)], [(0x4E00, 301)])]))]),
        "twice": cmap([(3, 1, cmap4([(0x41, 0x41, 10 - 0x41)])), (3, 1, cmap4([(0x41, 0x41, 20 - 0x41)]))]),
        "format13": cmap([(3, 10, struct.pack(">HHIII", 13, 0, 16, 0, 0))]),
    }
    truncated = bytearray(cmap([(3, 1, unicode_a)]))
    struct.pack_into(">H", truncated, 12 + 2, len(truncated) - 12 + 4)
    cmaps["truncated"] = bytes(truncated)
    for key, data in cmaps.items():
        raw("cmap", key + ".bin", data)

    # Faces.
    font("head-cmap.ttf", build_font(basic(cmap([(3, 1, unicode_a)]))))
    font("mac-only.ttf", build_font(basic(cmap([(1, 0, cmap0({0x41: 1}))]))))
    font("unicode-full.ttf", build_font(basic(cmap([(3, 1, unicode_a),
                                                    (3, 10, cmap12([(0x41, 0x41, 2)]))]))))
    font("symbol.ttf", build_font(basic(cmap([(3, 0, cmap4([(0xF041, 0xF041, 5 - 0xF041)]))]))))
    font("truncated-cmap.ttf", build_font({"head": head(), "cmap": cmaps["truncated"]}))
    font("bold.ttf", build_font({"head": head(mac_style=1), "cmap": cmap([(3, 1, unicode_a)])}))
    font("os2-typo.ttf", build_font({"head": head(), "cmap": cmap([(3, 1, unicode_a)]),
                                     "hhea": hhea(750, -200, 50, 1), "hmtx": hmtx([(600, 10)]),
                                     "OS/2": os2(typo=(800, 200, 90))}))
    font("os2-equal.ttf", build_font({"head": head(), "cmap": cmap([(3, 1, unicode_a)]),
                                      "hhea": hhea(750, -250, 40, 1), "hmtx": hmtx([(600, 10)]),
                                      "OS/2": os2(typo=(300, 300, 90), contrast=6)}))
    # Three long metrics and short ones up to glyph 7; glyph 2 is empty in glyf.
    glyf = struct.pack(">hhhhh", 1, 10, -20, 400, 650) + struct.pack(">hhhhh", 1, 0, 0, 0, 0)
    loca = struct.pack(">6H", 0, 5, 10, 10, 10, 10)
    font("metrics.ttf", build_font({
        "head": head(), "cmap": cmap([(3, 1, cmap4([(0x41, 0x47, 1 - 0x41)]))]),
        "hhea": hhea(800, -200, 0, 3), "hmtx": hmtx([(500, 1), (510, 2), (520, 3)], [4, 5, 6, 7, 8]),
        "loca": loca, "glyf": glyf,
        "vhea": hhea(500, -500, 0, 1, version=0x00011000), "vmtx": hmtx([(1000, 50)], [60, 70]),
        "hdmx": hdmx(8, [(12, [6, 6, 7, 7, 7, 7, 7, 7]), (16, [8, 9, 9, 9, 9, 9, 9, 9])]),
        "post": post()}))
    # A TrueType glyph without vertical metrics: glyph 1 reaches yMax 700
    # under ascender 800 and descender -200.
    point = struct.pack(">hhhhhHHB", 1, 0, 0, 500, 700, 0, 0, 0x37) + bytes([0, 0]) + b"\0"
    maxp = struct.pack(">I14H", 0x00010000, 2, 8, 2, 0, 0, 2, 4, 8, 8, 0, 64, 64, 0, 0)
    font("glyf-no-vmtx.ttf", build_font({
        "head": head(), "cmap": cmap([(3, 1, unicode_a)]), "hhea": hhea(800, -200, 0, 2),
        "hmtx": hmtx([(500, 0), (600, 20)]), "OS/2": os2(typo=(800, -200, 0)), "maxp": maxp,
        "loca": struct.pack(">3H", 0, 0, len(point) // 2), "glyf": point}))
    # TrueType shapes: 0 empty, 1 a square of on-curve points, 2 a contour
    # whose first and last points are off the curve, 3 a composite naming
    # itself, 4 three squares (maxComponentElements 0), 5 the square
    # mirrored, 6 the square at half scale, 7 a square 150 units wide whose
    # program rounds point 2 to the grid along x (PUSHB 2, MDAP[1]), 8 that
    # square at half scale, 9 glyph 4 and two squares (one element more than
    # the walk's pool of 6 holds at once), 10 glyph 4 and one square (the
    # pool full).
    def simple(points, box, instructions=b""):
        data = struct.pack(">hhhhhH", 1, *box, len(points) - 1) + struct.pack(">H", len(instructions))
        data += instructions
        data += bytes(1 if on else 0 for _, _, on in points)
        prev = 0
        for x, _, _ in points:
            data += struct.pack(">h", x - prev)
            prev = x
        prev = 0
        for _, y, _ in points:
            data += struct.pack(">h", y - prev)
            prev = y
        return data

    def composite(records):
        data = struct.pack(">hhhhh", -1, 0, 0, 100, 100)
        for i, (glyph, extra_flags, tail) in enumerate(records):
            more = 0x20 if i + 1 < len(records) else 0
            data += struct.pack(">HHhh", 0x0001 | 0x0002 | more | extra_flags, glyph, 0, 0) + tail
        return data

    shapes = [b"", simple([(0, 0, 1), (0, 100, 1), (100, 100, 1), (100, 0, 1)], (0, 0, 100, 100)),
              simple([(0, 0, 0), (0, 100, 1), (100, 100, 1), (100, 0, 0)], (0, 0, 100, 100)),
              composite([(3, 0, b"")]), composite([(1, 0, b"")] * 3),
              composite([(1, 0x80, struct.pack(">hhhh", -0x4000, 0, 0, 0x4000))]),
              composite([(1, 0x08, struct.pack(">h", 0x2000))]),
              simple([(0, 0, 1), (0, 150, 1), (150, 150, 1), (150, 0, 1)], (0, 0, 150, 150), b"\xb0\x02\x2f"),
              composite([(7, 0x08, struct.pack(">h", 0x2000))]),
              composite([(4, 0, b""), (1, 0, b""), (1, 0, b"")]), composite([(4, 0, b""), (1, 0, b"")])]
    glyf, offsets = b"", [0]
    for g in shapes:
        g += b"\0" * (len(g) % 2)
        glyf += g
        offsets.append(len(glyf))
    shapes_maxp = struct.pack(">I14H", 0x00010000, len(shapes), 8, 2, 24, 6, 2, 4, 8, 8, 0, 64, 64, 0, 2)
    shape_tables = {
        "head": head(), "cmap": cmap([(3, 1, unicode_a)]), "hhea": hhea(800, -200, 0, 1),
        "hmtx": hmtx([(500, 0)], [0] * (len(shapes) - 1)), "OS/2": os2(typo=(800, -200, 0)),
        "maxp": shapes_maxp, "loca": struct.pack(">%dH" % len(offsets), *[o // 2 for o in offsets]),
        "glyf": glyf}
    font("glyf-shapes.ttf", build_font(shape_tables))
    # The same with a font program that fails (an SVTCA outside a definition).
    font("glyf-bad-fpgm.ttf", build_font(dict(shape_tables, fpgm=b"\x00", prep=b"\xb0\x00\x21")))
    # Glyph 1's program calls a function no program defined.
    bad_square = simple([(0, 0, 1), (0, 100, 1), (100, 100, 1), (100, 0, 1)], (0, 0, 100, 100), b"\xb0\x05\x2b")
    bad_square += b"\0" * (len(bad_square) % 2)
    bad_glyf = shapes[0] + bad_square
    font("glyf-bad-glyph-program.ttf", build_font(dict(
        shape_tables, maxp=struct.pack(">I14H", 0x00010000, 2, 8, 2, 24, 6, 2, 4, 8, 8, 0, 64, 64, 0, 2),
        loca=struct.pack(">3H", 0, 0, len(bad_glyf) // 2), glyf=bad_glyf,
        hmtx=hmtx([(500, 0)], [0]))))
    font("loca-no-glyf.otf", build_font({"head": head(), "cmap": cmap([(3, 1, unicode_a)]),
                                         "loca": loca, "CFF ": b"\x01\x00\x04\x01"}, "otf"))
    font("base-dflt.otf", build_font({"head": head(), "cmap": cmap([(3, 1, unicode_a)]),
                                      "hhea": hhea(880, -120, 0, 1), "hmtx": hmtx([(1000, 0)]),
                                      "BASE": base_dflt_only(), "VORG": vorg(880, [(1, 800)])}, "otf"))
    font("kern-ms.ttf", build_font(basic(cmap([(3, 1, unicode_a)]),
                                         kern=kern_ms({(1, 2): -50, (1, 3): 20, (4, 1): -7}))))
    font("kern-minimum.ttf", build_font(basic(cmap([(3, 1, unicode_a)]),
                                              kern=kern_ms({(1, 2): -50}, coverage=3))))
    font("kern-apple.ttf", build_font(basic(cmap([(3, 1, unicode_a)]), kern=kern_apple_format2())))
    hostile_kern = struct.pack(">II", 0x00010000, 0x0FFFFFFF) + bytes(32)
    font("kern-hostile.ttf", build_font(basic(cmap([(3, 1, unicode_a)]), kern=hostile_kern)))

    def utf16(s):
        return s.encode("utf-16-be")

    family = name([(1, 0, 0, 1, b"Micro Mac"), (3, 1, 0x409, 1, utf16("Micro")),
                   (3, 1, 0x40C, 1, utf16("Micro Fr")), (3, 10, 0x409, 1, utf16("Not this one"))])
    font("names.ttf", build_font(basic(cmap([(3, 1, unicode_a)]), name=family)))
    font("names-mac.ttf", build_font(basic(cmap([(3, 1, unicode_a)]),
                                           name=name([(1, 0, 0, 1, b"Caf\x8e \xbd")]))))
    font("names-outside.ttf", build_font(basic(cmap([(3, 1, unicode_a)]),
                                               name=name([(3, 1, 0x409, 1, utf16("Cut short"))], 4))))
    for key, text in (("quirk-a", b"OTF 1.006;PS 001.001;Core 1.0.38"),
                      ("quirk-none", b"OTF 1.006;PS 001.001;Core 1.0.40"),
                      ("quirk-b", b"Version 1.0;Core 2.1;typlex.lib 1.2")):
        font(key + ".otf", build_font(basic(cmap([(3, 1, unicode_a)]), name=name([(1, 0, 0, 5, text)])),
                                      "otf"))
    font("table-outside.ttf", with_table_outside(build_font(basic(cmap([(3, 1, unicode_a)]),
                                                                  post=post())), "post"))
    font("short-hhea.ttf", build_font(basic(cmap([(3, 1, unicode_a)]), hhea=hhea(800, -200, 0, 1)[:20])))
    font("bad-head.ttf", build_font({"head": head(major=2), "cmap": cmap([(3, 1, unicode_a)])}))
    font("no-head.ttf", build_font({"cmap": cmap([(3, 1, unicode_a)])}))

    # A collection of two fonts that map 'A' differently.
    coll = TTCollection()
    for glyph, upem in ((1, 1000), (7, 2048)):
        f = TTFont(io.BytesIO(build_font({"head": head(upem=upem),
                                          "cmap": cmap([(3, 1, cmap4([(0x41, 0x41, glyph - 0x41)]))])})))
        coll.fonts.append(f)
    out_coll = io.BytesIO()
    coll.save(out_coll)
    font("collection.ttc", out_coll.getvalue())

    # The table fuzzer's seeds: a kind byte, then the table.
    kinds = {"kern": 0, "name": 1, "BASE": 2, "hdmx": 3, "VORG": 4, "OS2": 5}
    for key, kind, data in (("kern-ms", "kern", kern_ms({(1, 2): -50, (3, 4): 9})),
                            ("kern-apple", "kern", kern_apple_format2()),
                            ("name", "name", family), ("base", "BASE", base_dflt_only()),
                            ("hdmx", "hdmx", hdmx(4, [(12, [6, 6, 7, 7])])),
                            ("vorg", "VORG", vorg(880, [(1, 800), (5, 700)])), ("os2", "OS2", os2())):
        raw("tables", key + ".bin", bytes([kinds[kind]]) + data)


if __name__ == "__main__":
    main(sys.argv[1])
