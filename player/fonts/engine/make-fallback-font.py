#!/usr/bin/python3
"""Writes the built-in fallback font (FallbackFontData.inc): a 724-byte
CFF-flavoured OpenType font with one glyph, the .notdef box, that every
character falls to. Run again only to change the font:
    player/fonts/engine/make-fallback-font.py > player/fonts/engine/FallbackFontData.inc
"""
import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.O_S_2f_2 import Panose
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

NOTICE = "The built-in fallback font of the Nimbra engine: one box"


def box():
    pen = T2CharStringPen(500, None)
    pen.moveTo((500, 0))
    pen.lineTo((500, 700))
    pen.lineTo((0, 700))
    pen.lineTo((0, 0))
    pen.closePath()
    for tri in (((420, 650), (250, 395), (80, 650)), ((450, 95), (280, 350), (450, 605)),
                ((80, 50), (250, 305), (420, 50)), ((50, 605), (220, 350), (50, 95))):
        pen.moveTo(tri[0])
        pen.lineTo(tri[1])
        pen.lineTo(tri[2])
        pen.closePath()
    return pen.getCharString()


def build():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef"])
    fb.setupCharacterMap({})
    sub = CmapSubtable.newSubtable(4)
    sub.platformID, sub.platEncID, sub.language, sub.cmap = 3, 1, 0, {}
    fb.font["cmap"].tables = [sub]
    fb.setupCFF("NotDef", {"version": "1.000", "Notice": NOTICE, "FullName": "NotDef",
                           "FamilyName": "NotDef", "Weight": "Normal", "FontBBox": [0, 0, 500, 700]},
                {".notdef": box()}, {"BlueValues": [0, 0], "defaultWidthX": 500, "nominalWidthX": 500})
    fb.setupHorizontalMetrics({".notdef": (500, 0)})
    fb.setupHorizontalHeader(ascent=678, descent=-322, lineGap=200, advanceWidthMax=500,
                             caretSlopeRise=1, caretSlopeRun=0)
    fb.setupOS2(version=3, panose=Panose(), xAvgCharWidth=500, usWeightClass=400, usWidthClass=5, fsType=8,
                ySubscriptXSize=650, ySubscriptYSize=600, ySubscriptXOffset=0, ySubscriptYOffset=75,
                ySuperscriptXSize=650, ySuperscriptYSize=600, ySuperscriptXOffset=0,
                ySuperscriptYOffset=350, yStrikeoutSize=50, yStrikeoutPosition=237,
                achVendID="CRVN", fsSelection=0x0040, usFirstCharIndex=0xFFFF, usLastCharIndex=0xFFFF,
                sTypoAscender=678, sTypoDescender=-322, sTypoLineGap=200, usWinAscent=1000,
                usWinDescent=0, ulCodePageRange1=1, ulCodePageRange2=0, sxHeight=395, sCapHeight=615,
                usDefaultChar=0, usBreakChar=0x20, usMaxContext=0)
    os2 = fb.font["OS/2"]
    for f in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast", "bStrokeVariation",
              "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(os2.panose, f, 5 if f == "bWeight" else 0)
    os2.ulUnicodeRange1 = os2.ulUnicodeRange2 = os2.ulUnicodeRange3 = os2.ulUnicodeRange4 = 0
    fb.setupPost(formatType=3.0, italicAngle=0, underlinePosition=-75, underlineThickness=50,
                 isFixedPitch=0)
    fb.setupMaxp()
    head = fb.font["head"]
    head.fontRevision = 1.001
    head.flags = 3
    head.xMin, head.yMin, head.xMax, head.yMax = 0, 0, 500, 700
    head.macStyle = 0
    head.lowestRecPPEM = 3
    head.fontDirectionHint = 2
    head.indexToLocFormat = 0
    head.created = head.modified = 0
    fb.setupVerticalMetrics({".notdef": (700, 0)})
    fb.setupVerticalHeader(ascent=500, descent=-500, lineGap=1000, advanceHeightMax=700)
    fb.font["vhea"].tableVersion = 0x00011000
    vorg = newTable("VORG")
    vorg.majorVersion, vorg.minorVersion = 1, 0
    vorg.defaultVertOriginY = 700
    vorg.VOriginRecords = {}
    vorg.numVertOriginYMetrics = 0
    fb.font["VORG"] = vorg
    # The font has no name table: the CFF names it.
    if "name" in fb.font:
        del fb.font["name"]
    out = io.BytesIO()
    fb.font.save(out, reorderTables=True)
    data = out.getvalue()
    font = TTFont(io.BytesIO(data))
    sizes = {t: font.reader.tables[t].length for t in font.reader.keys()}
    return data, sizes


def main():
    data, sizes = build()
    want = {"CFF ": 217, "OS/2": 96, "VORG": 8, "cmap": 36, "head": 54, "hhea": 36, "hmtx": 4, "maxp": 6,
            "post": 32, "vhea": 36, "vmtx": 4}
    if sizes != want or len(data) != 724:
        sys.exit(f"unexpected layout: {len(data)} bytes, {sizes}")
    print("// The built-in fallback font, written by make-fallback-font.py; do not edit.")
    for i in range(0, len(data), 16):
        print(" ".join(f"0x{b:02X}," for b in data[i:i + 16]))


if __name__ == "__main__":
    main()
