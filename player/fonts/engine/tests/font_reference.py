#!/usr/bin/python3
"""Dumps what fontTools reads from one font of a file, as the reference the
font engine's tests compare with:

    font_reference.py FILE INDEX

One record a line, its kind first: the head, hhea, vhea, OS/2 and post
values; h and v (glyph, advance, side bearing); b (glyph and its glyf box);
k (left, right, summed horizontal kerning of the used format 0 subtables);
f (a family name as UTF-16BE hex, in the order the face delivers them);
vorg (the default origin) and o (glyph, origin).
"""
import sys

from fontTools.ttLib import TTFont


def main(path, index):
    font = TTFont(path, fontNumber=index, lazy=True)
    out = []
    order = font.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}
    out.append(f"glyphs {len(order)}")
    h = font["head"]
    out.append(f"head {h.flags} {h.unitsPerEm} {h.xMin} {h.yMin} {h.xMax} {h.yMax} {h.macStyle} "
               f"{h.indexToLocFormat}")
    for tag in ("hhea", "vhea"):
        if tag in font:
            t = font[tag]
            if tag == "hhea":
                out.append(f"hhea {t.ascent} {t.descent} {t.lineGap} {t.numberOfHMetrics}")
            else:
                out.append(f"vhea {t.ascent} {t.descent} {t.lineGap} {t.numberOfVMetrics}")
    if "OS/2" in font:
        o = font["OS/2"]
        length = font.reader.tables["OS/2"].length
        xh = o.sxHeight if o.version >= 2 and length >= 96 else 0
        ch = o.sCapHeight if o.version >= 2 and length >= 96 else 0
        out.append(f"os2 {o.sTypoAscender} {o.sTypoDescender} {o.sTypoLineGap} {o.usWeightClass} "
                   f"{o.panose.bContrast} {o.ySubscriptXSize} {o.ySubscriptYSize} {o.ySubscriptXOffset} "
                   f"{o.ySubscriptYOffset} {o.ySuperscriptXSize} {o.ySuperscriptYSize} {o.ySuperscriptXOffset} "
                   f"{o.ySuperscriptYOffset} {o.yStrikeoutSize} {o.yStrikeoutPosition} {xh} {ch}")
    if "post" in font:
        p = font["post"]
        out.append(f"post {p.underlinePosition} {p.underlineThickness}")
    for tag, kind in (("hmtx", "h"), ("vmtx", "v")):
        if tag in font:
            metrics = font[tag].metrics
            for name in order:
                adv, bearing = metrics[name]
                out.append(f"{kind} {gid[name]} {adv} {bearing}")
    if "glyf" in font:
        glyf = font["glyf"]
        for name in order:
            g = glyf[name]
            out.append(f"b {gid[name]} {getattr(g, 'xMin', 0)} {getattr(g, 'yMin', 0)} "
                       f"{getattr(g, 'xMax', 0)} {getattr(g, 'yMax', 0)}")
    if "kern" in font:
        kern = font["kern"]
        pairs = {}
        for sub in kern.kernTables:
            if kern.version == 0 and sub.format == 0 and (sub.coverage & 7) == 1:
                for (left, right), value in sub.kernTable.items():
                    key = (gid[left], gid[right])
                    pairs[key] = pairs.get(key, 0) + value
        for (left, right), value in sorted(pairs.items()):
            out.append(f"k {left} {right} {value}")
    if "name" in font:
        names = font["name"].names
        delivered = []
        first = None
        for enc in (1, 0):
            for r in names:
                if (r.platformID, r.platEncID, r.langID, r.nameID) == (3, enc, 0x409, 1):
                    first = r
                    break
            if first:
                break
        if first:
            delivered.append(first)
        for r in names:
            if r.nameID == 1 and r.platformID == 3 and r.platEncID in (0, 1) and r is not first:
                delivered.append(r)
        if not delivered:
            for r in names:
                if (r.platformID, r.platEncID, r.langID, r.nameID) == (1, 0, 0, 1):
                    delivered.append(r)
                    break
        for r in delivered:
            out.append("f " + r.toUnicode().encode("utf-16-be").hex())
    if "VORG" in font:
        v = font["VORG"]
        out.append(f"vorg {v.defaultVertOriginY}")
        for name, origin in v.VOriginRecords.items():
            out.append(f"o {gid[name]} {origin}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
