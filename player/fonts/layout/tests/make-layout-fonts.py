#!/usr/bin/env python3
"""Writes the layout tests' micro fonts: one small TrueType font per lookup
type and format, its features compiled by fontTools' feature compiler, and
cases.tsv, the texts each font is shaped with (font, GSUB features, GPOS
features, direction, text as hex code points). Every font shares one glyph
set and one GDEF; fonts without positioning get a GPOS lookup that never
matches, so that no shaper positions their marks on its own. The script
checks that each font holds the subtable formats its case is named for.

Also writes the fonts of the engine's own cases, the hostile fonts
(self-referencing and mutually recursive context lookups, a rule with more
nested records than a pass may apply) and the fuzz seeds (seeds/).

Usage: make-layout-fonts.py OUTPUT_DIR
"""
import io
import os
import struct
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

GLYPHS = [".notdef", "a", "b", "c", "d", "e", "f", "i", "x", "y", "z", "q", "f_f_i", "f_i",
          "acute", "grave", "dotbelow"]
CMAP = {ord(g): g for g in "abcdefixyzq"}
CMAP.update({0x0301: "acute", 0x0300: "grave", 0x0323: "dotbelow"})
# Hebrew letters for the right-to-left cases (a shaper reverses Latin text set right to left).
CMAP.update({0x05D0: "a", 0x05D1: "b", 0x05D2: "c"})
ADVANCES = {".notdef": 500, "a": 500, "b": 520, "c": 540, "d": 560, "e": 580, "f": 300, "i": 250,
            "x": 600, "y": 610, "z": 620, "q": 500, "f_f_i": 850, "f_i": 550,
            "acute": 0, "grave": 0, "dotbelow": 0}
GDEF = """
table GDEF {
  GlyphClassDef [a b c d e f i x y z q], [f_f_i f_i], [acute grave dotbelow], ;
} GDEF;
"""
NEVER = "feature kern { pos q q 1; } kern;\n"
QUIRK_VERSION = "OTF 1.000;PS 1.000;Core 1.0.29"

# name: (feature code, GSUB features, GPOS features, direction, texts, formats wanted)
# A wanted format is (table, lookup type, subtable format) found somewhere in the font.
CASES = {
    "gsub-single-1": ("feature ccmp { sub e by d; } ccmp;", "ccmp", "", "ltr", ["eae"], [("GSUB", 1, 1)]),
    "gsub-single-2": ("feature ccmp { sub [a b c] by [c a x]; } ccmp;", "ccmp", "", "ltr", ["abcd"],
                      [("GSUB", 1, 2)]),
    "gsub-multiple": ("feature ccmp { sub a by x y z; } ccmp;", "ccmp", "", "ltr", ["bab", "aa"],
                      [("GSUB", 2, 1)]),
    "gsub-alternate": ("feature salt { sub a from [y z]; } salt;", "salt", "", "ltr", ["ab"], [("GSUB", 3, 1)]),
    "gsub-ligature": ("feature liga { lookupflag IgnoreMarks; sub f f i by f_f_i; sub f i by f_i; } liga;",
                      "liga", "", "ltr", ["ff\u0301i", "f\u0301fi", "ffi", "fi\u0301", "ffffi"],
                      [("GSUB", 4, 1)]),
    "gsub-context": ("lookup S1 { sub [a b] by [x y]; } S1;\n"
                     "feature calt { sub a' lookup S1 b' lookup S1 c'; } calt;",
                     "calt", "", "ltr", ["abc", "abd", "cabc"], [("GSUB", 5, None)]),
    "gsub-chain-1": ("lookup S1 { sub [b c] by [x y]; } S1;\n"
                     "feature calt { sub a b' lookup S1 c; sub a b' lookup S1 d; sub a b' lookup S1 e;"
                     " sub a b' lookup S1 f; sub d c' lookup S1 a; } calt;",
                     "calt", "", "ltr", ["abc", "abd", "abi", "dca", "ab"], [("GSUB", 6, 1)]),
    "gsub-chain-2": ("@L = [a b]; @M = [c d]; @R = [e f];\n"
                     "lookup S2 { sub [c d] by [x y]; } S2;\n"
                     "feature calt { sub @L @M' lookup S2 @R; sub @R @M' lookup S2 @L;"
                     " sub @M @M' lookup S2 @M; } calt;",
                     "calt", "", "ltr", ["ace", "bdf", "ecb", "ccc", "acd"], [("GSUB", 6, 2)]),
    "gsub-chain-3": ("lookup S3 { sub [c d] by [x y]; } S3;\n"
                     "feature calt { sub [a b] [c d]' lookup S3 [e f]; } calt;",
                     "calt", "", "ltr", ["acf", "bde", "acc", "cce"], [("GSUB", 6, 3)]),
    "gsub-chain-ligature": ("lookup L1 { sub f i by f_i; } L1;\n"
                            "feature calt { sub [a b] [f e]' lookup L1 [i c]' [a b]; } calt;",
                            "calt", "", "ltr", ["afia", "fia", "bfib"], [("GSUB", 6, None)]),
    # Every lookup of this font is moved into extension subtables afterwards.
    "gsub-extension": ("lookup E1 { sub a by z; } E1;\nfeature ccmp { lookup E1; } ccmp;\n"
                       "lookup K1 { pos b c -40; } K1;\nfeature kern { lookup K1; } kern;",
                       "ccmp", "kern", "ltr", ["abc", "bca"], [("GSUB", 7, 1), ("GPOS", 9, 1)]),
    "gsub-mark-set": ("feature liga { lookupflag UseMarkFilteringSet [acute]; sub f i by f_i; } liga;",
                      "liga", "", "ltr", ["f\u0300i", "f\u0301i", "fi"], [("GSUB", 4, 1)]),
    "gsub-attach-class": ("@TOPM = [acute grave];\n"
                          "feature liga { lookupflag MarkAttachmentType @TOPM; sub f i by f_i; } liga;",
                          "liga", "", "ltr", ["f\u0323i", "f\u0301i", "f\u0300i"], [("GSUB", 4, 1)]),
    "gpos-single": ("feature kern { pos [a b] <10 20 30 0>; } kern;\n"
                    "feature dist { pos c <5 0 7 0>; pos d <1 2 3 0>; pos e <-4 0 9 0>; } dist;",
                    "", "kern,dist", "ltr", ["abcde"], [("GPOS", 1, 1), ("GPOS", 1, 2)]),
    "gpos-pair-1": ("lookup P2 { pos a <0 0 -30 0> c <10 0 5 0>; } P2;\n"
                    "feature kern { pos a b -50; pos b a -20; lookup P2; } kern;",
                    "", "kern", "ltr", ["aba", "acab", "aab", "abab"], [("GPOS", 2, 1)]),
    "gpos-pair-2": ("@L = [a b]; @R = [c d e];\n"
                    "feature kern { pos @L @R -30; pos [c d] [a b] -15; } kern;",
                    "", "kern", "ltr", ["acbd", "ca", "ab", "eca"], [("GPOS", 2, 2)]),
    "gpos-cursive": ("feature curs { pos cursive a <anchor NULL> <anchor 500 100>;"
                     " pos cursive b <anchor 0 -50> <anchor 520 200>;"
                     " pos cursive c <anchor 10 30> <anchor NULL>; } curs;",
                     "", "curs", "ltr", ["abbc", "abc", "cab"], [("GPOS", 3, 1)]),
    # A shaper positions Hebrew only with a GPOS that names the script.
    "gpos-cursive-rtl": ("languagesystem DFLT dflt;\nlanguagesystem hebr dflt;\nfeature curs { lookupflag RightToLeft; pos cursive a <anchor NULL> <anchor 0 100>;"
                         " pos cursive b <anchor 520 -50> <anchor 0 200>;"
                         " pos cursive c <anchor 530 30> <anchor NULL>; } curs;",
                         "", "curs", "rtl", ["\u05d0\u05d1\u05d1\u05d2", "\u05d0\u05d1\u05d2", "\u05d1\u05d0"],
                         [("GPOS", 3, 1)]),
    "gpos-mark-base": ("markClass acute <anchor 100 500> @TOP; markClass dotbelow <anchor 120 -10> @BOT;\n"
                       "feature mark { pos base [a b] <anchor 250 700> mark @TOP"
                       " <anchor 260 -50> mark @BOT; } mark;",
                       "", "mark", "ltr", ["a\u0323\u0301", "b\u0323", "ab\u0301", "a\u0301\u0301"],
                       [("GPOS", 4, 1)]),
    "gpos-mark-ligature": ("feature liga { lookupflag IgnoreMarks; sub f f i by f_f_i; } liga;\n"
                           "markClass acute <anchor 100 500> @TOP;\n"
                           "feature mark { pos ligature f_f_i <anchor 150 700> mark @TOP"
                           " ligComponent <anchor 450 700> mark @TOP"
                           " ligComponent <anchor 750 700> mark @TOP; } mark;",
                           "liga", "mark", "ltr", ["ff\u0301i", "f\u0301fi", "ffi\u0301"], [("GPOS", 5, 1)]),
    "gpos-mark-mark": ("markClass acute <anchor 100 500> @TOP; markClass grave <anchor 90 0> @TOP2;\n"
                       "feature mark { pos base [a b] <anchor 250 700> mark @TOP; } mark;\n"
                       "feature mkmk { pos mark acute <anchor 110 900> mark @TOP2; } mkmk;",
                       "", "mark,mkmk", "ltr", ["a\u0301\u0300", "b\u0301\u0300\u0300"], [("GPOS", 6, 1)]),
    "gpos-chain": ("lookup KX { pos a <0 0 100 0>; } KX;\n"
                   "feature kern { pos a' lookup KX b; pos c d' lookup KX e; } kern;",
                   "", "kern", "ltr", ["ab", "aab", "cde", "ac"], [("GPOS", 8, None)]),
    "gpos-pair-ignore-marks": ("feature kern { lookupflag IgnoreMarks; pos a b -50; } kern;", "", "kern", "ltr",
                               ["a\u0301b", "ab"], [("GPOS", 2, 1)]),
    # The backtrack order of one compiler's fonts: the same table under two names.
    "gsub-backtrack": ("lookup QX { sub c by z; } QX;\n"
                       "feature calt { sub [a d] [b e] c' lookup QX; } calt;",
                       "calt", "", "ltr", ["abc", "bac", "dec"], [("GSUB", 6, 3)]),
}


def to_extensions(font):
    for tag, kind, name in (("GSUB", 7, "ExtensionSubst"), ("GPOS", 9, "ExtensionPos")):
        for lookup in font[tag].table.LookupList.Lookup:
            wrapped = []
            for st in lookup.SubTable:
                ext = getattr(otTables, name)()
                ext.Format = 1
                ext.ExtensionLookupType = lookup.LookupType
                ext.ExtSubTable = st
                wrapped.append(ext)
            lookup.SubTable = wrapped
            lookup.LookupType = kind


def box(width):
    pen = TTGlyphPen(None)
    if width > 0:
        pen.moveTo((50, 0))
        pen.lineTo((50, 600))
        pen.lineTo((width - 50, 600))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    else:
        pen.moveTo((-150, 550))
        pen.lineTo((-150, 650))
        pen.lineTo((-50, 650))
        pen.lineTo((-50, 550))
        pen.closePath()
    return pen.glyph()


def make_font(name, features, version="Version 1.000", gdef=GDEF):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf({g: box(ADVANCES[g]) for g in GLYPHS})
    fb.setupHorizontalMetrics({g: (ADVANCES[g], 50 if ADVANCES[g] else -150) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout " + name, "styleName": "Regular", "version": version}, mac=True)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # Language systems come before everything else.
    lines = features.split("\n")
    systems = [line for line in lines if line.startswith("languagesystem")]
    rest = [line for line in lines if not line.startswith("languagesystem")]
    code = "\n".join(systems) + "\n" + gdef + "\n".join(rest) + "\n"
    if "pos " not in features and "lookup K" not in features:
        code += NEVER
    addOpenTypeFeaturesFromString(fb.font, code)
    return fb.font


def formats(font):
    """(table, lookup type, subtable format) of every subtable, read from the compiled bytes."""
    data = io.BytesIO()
    font.save(data)
    data.seek(0)
    font = TTFont(data)
    found = set()
    for tag, extension in (("GSUB", 7), ("GPOS", 9)):
        if tag not in font:
            continue
        raw = font.getTableData(tag)
        u16 = lambda at: struct.unpack_from(">H", raw, at)[0]
        lookups = u16(8)
        for n in range(u16(lookups)):
            lookup = lookups + u16(lookups + 2 + 2 * n)
            kind = u16(lookup)
            for k in range(u16(lookup + 4)):
                sub = lookup + u16(lookup + 6 + 2 * k)
                found.add((tag, kind, u16(sub)))
                if kind == extension:
                    real = sub + struct.unpack_from(">I", raw, sub + 4)[0]
                    found.add((tag, u16(sub + 2), u16(real)))
    return found


def chain_lookup_records(lookup):
    for st in lookup.SubTable:
        for attr in ("SubstLookupRecord", "PosLookupRecord"):
            for r in getattr(st, attr, None) or []:
                yield r
        for sets in ("ChainSubRuleSet", "SubRuleSet", "ChainSubClassSet", "SubClassSet"):
            for rs in getattr(st, sets, None) or []:
                if rs is None:
                    continue
                for rule in (getattr(rs, "ChainSubRule", None) or getattr(rs, "SubRule", None) or
                             getattr(rs, "ChainSubClassRule", None) or getattr(rs, "SubClassRule", None) or []):
                    for r in getattr(rule, "SubstLookupRecord", None) or []:
                        yield r


# Fonts the engine's own tests read and no shaper is compared on.
def unit_fonts(out):
    def save(font, name):
        font.save(os.path.join(out, "fonts", name + ".ttf"))

    # Lookups 0-5 in order; ccmp holds 2, liga 5, calt and clig share 3.
    order = ("lookup L0 { sub x by y; } L0;\nlookup L1 { sub y by z; } L1;\nlookup L2 { sub a by b; } L2;\n"
             "lookup L3 { sub d by e; } L3;\nlookup L4 { sub z by x; } L4;\nlookup L5 { sub b by c; } L5;\n"
             "feature salt { lookup L0; lookup L1; lookup L4; } salt;\nfeature ccmp { lookup L2; } ccmp;\n"
             "feature calt { lookup L3; } calt;\nfeature clig { lookup L3; } clig;\n"
             "feature liga { lookup L5; } liga;")
    save(make_font("order", order), "order")
    langsys = ("languagesystem DFLT dflt;\nlanguagesystem latn dflt;\nlanguagesystem latn TRK;\n"
               "feature ccmp { script DFLT; language dflt; sub a by x;"
               " script latn; language dflt; sub a by y; language TRK exclude_dflt; sub a by z; } ccmp;")
    save(make_font("langsys", langsys), "langsys")
    save(make_font("reverse", "feature calt { rsub a b' c by x; } calt;"), "gsub-reverse")
    # A vrt2 feature in the FeatureList that no LangSys lists.
    font = make_font("vrt2", "feature vrt2 { sub a by x; } vrt2;")
    font["GSUB"].table.ScriptList.ScriptRecord[0].Script.DefaultLangSys.FeatureIndex = []
    save(font, "vrt2-unlisted")
    # A context rule whose second nested record points past its 3-glyph input.
    font = make_font("bad index", CASES["gsub-context"][0])
    gsub = font["GSUB"].table
    context = next(lk for lk in gsub.LookupList.Lookup if lk.LookupType == 5)
    records = list(chain_lookup_records(context))
    assert len(records) == 2, records
    records[1].SequenceIndex = 3
    save(font, "gsub-context-bad-index")
    # Carets on the three-part ligature.
    gdef = GDEF.replace("table GDEF {", "table GDEF {\n  LigatureCaretByPos f_f_i 300 600;")
    save(make_font("carets", CASES["gsub-ligature"][0], gdef=gdef), "carets")


def simple_font(name, glyphs, advances, cmap, features="", kern=None, uvs=None, upem=1000):
    """A font of its own glyph set for the shaping tests."""
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap(cmap, uvs=uvs)
    fb.setupGlyf({g: box(advances[g]) for g in glyphs})
    fb.setupHorizontalMetrics({g: (advances[g], 50 if advances[g] else -150) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Shaping " + name, "styleName": "Regular"}, mac=True)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if features:
        addOpenTypeFeaturesFromString(fb.font, features)
    if kern:
        table = newTable("kern")
        table.version = 0
        sub = KernTable_format_0()
        sub.version, sub.format, sub.coverage = 0, 0, 1
        sub.kernTable = dict(kern)
        table.kernTables = [sub]
        fb.font["kern"] = table
    return fb.font


def shaping_fonts(out):
    def save(font, name):
        font.save(os.path.join(out, "fonts", name + ".ttf"))

    latin = [".notdef", "space", "A", "A.alt", "V", "f", "i", "f_i", "comma", "fwcomma", "zero", "period"]
    advances = {".notdef": 500, "space": 250, "A": 600, "A.alt": 640, "V": 580, "f": 300, "i": 250, "f_i": 520,
                "comma": 200, "fwcomma": 1000, "zero": 550, "period": 180}
    cmap = {0x20: "space", 0x41: "A", 0x56: "V", 0x66: "f", 0x69: "i", 0x2C: "comma", 0xFF0C: "fwcomma",
            0x30: "zero", 0x2E: "period"}
    save(simple_font("latin", latin, advances, cmap, "feature liga { sub f i by f_i; } liga;",
                     kern={("A", "V"): -60}, uvs=[(0x41, 0xFE00, "A.alt")]), "shape-latin")
    save(simple_font("gpos kern", latin, advances, cmap, "feature kern { pos A V -100; } kern;",
                     kern={("A", "V"): -60}), "shape-gpos-kern")
    save(simple_font("no space", [".notdef", "A"], {".notdef": 500, "A": 600}, {0x41: "A"}), "shape-no-space")
    cjk = [".notdef", "uni4E00", "uni4E8C"]
    save(simple_font("cjk", cjk, {".notdef": 1000, "uni4E00": 1000, "uni4E8C": 1000},
                     {0x4E00: "uni4E00", 0x4E8C: "uni4E8C"}, kern={("uni4E00", "uni4E8C"): -100}), "shape-cjk")
    thai = {0x0E01: "ko", 0x0E1B: "po", 0x0E0D: "yo", 0x0E34: "sara_i", 0x0E38: "sara_u", 0x0E48: "mai_ek",
            0xF705: "mai_ek.sl", 0xF701: "sara_i.s", 0xF713: "mai_ek.s", 0xF70F: "yo.short", 0xF70A: "mai_ek.l",
            0x0E9B: "lao_po", 0x0EC8: "lao_tone"}
    glyphs = [".notdef"] + sorted(set(thai.values()))
    advances = {g: (0 if ("sara" in g or "mai" in g or "tone" in g) else 600) for g in glyphs}
    save(simple_font("thai", glyphs, advances, thai), "shape-thai")

    # Devanagari with the new and the old script tag, Bengali with and without GSUB.
    deva = {0x0915: "ka", 0x0937: "ssa", 0x0930: "ra", 0x094D: "virama", 0x093F: "isign"}
    glyphs = [".notdef", "ka", "ssa", "ra", "virama", "isign", "ka.half", "reph", "rakar"]
    advances = {g: (0 if g in ("virama", "reph", "rakar") else 500) for g in glyphs}
    save(simple_font("dev2", glyphs, advances, deva,
                     "languagesystem dev2 dflt;\n"
                     "feature rphf { sub ra virama by reph; } rphf;\n"
                     "feature blwf { sub virama ra by rakar; } blwf;\n"
                     "feature half { sub ka virama by ka.half; } half;"), "indic-dev2")
    save(simple_font("deva", glyphs, advances, deva,
                     "languagesystem deva dflt;\nfeature blwf { sub ra virama by rakar; } blwf;"), "indic-deva")
    beng = {0x0995: "ka", 0x09C7: "esign", 0x09BE: "aasign", 0x09CB: "osign"}
    glyphs = [".notdef", "ka", "esign", "aasign", "osign", "q", "q.alt"]
    advances = {g: 500 for g in glyphs}
    save(simple_font("bng2", glyphs, advances, beng, "languagesystem bng2 dflt;\nfeature nukt { sub q by q.alt; } nukt;"),
         "indic-bng2")
    save(simple_font("bng2 plain", glyphs, advances, beng), "indic-bng2-plain")


def hostile_fonts(out):
    # A context lookup whose nested record names itself, and two that name each other.
    font = make_font("self", "lookup S1 { sub a by b; } S1;\n"
                             "feature calt { sub a' lookup S1 b; sub a' lookup S1 a; } calt;")
    gsub = font["GSUB"].table
    calt = next(i for i, lk in enumerate(gsub.LookupList.Lookup) if lk.LookupType in (5, 6))
    for r in chain_lookup_records(gsub.LookupList.Lookup[calt]):
        r.LookupListIndex = calt
    font.save(os.path.join(out, "fonts", "hostile-self.ttf"))

    font = make_font("mutual", "lookup S1 { sub a by b; } S1;\nlookup S2 { sub b by a; } S2;\n"
                               "lookup C1 { sub a' lookup S1 a; } C1;\nlookup C2 { sub a' lookup S2 a; } C2;\n"
                               "feature calt { lookup C1; lookup C2; } calt;")
    gsub = font["GSUB"].table
    names = [i for i, lk in enumerate(gsub.LookupList.Lookup) if lk.LookupType in (5, 6)]
    first, second = names[0], names[1]
    for r in chain_lookup_records(gsub.LookupList.Lookup[first]):
        r.LookupListIndex = second
    for r in chain_lookup_records(gsub.LookupList.Lookup[second]):
        r.LookupListIndex = first
    font.save(os.path.join(out, "fonts", "hostile-mutual.ttf"))

    # One rule with 1,500 nested records that all apply: more subtables than a short text may spend.
    font = make_font("many", "lookup S1 { sub [a b] by [b a]; } S1;\nfeature calt { sub a' lookup S1 b; } calt;")
    gsub = font["GSUB"].table
    chain = next(lk for lk in gsub.LookupList.Lookup if lk.LookupType in (5, 6))
    for st in chain.SubTable:
        for attr in ("SubstLookupRecord",):
            records = getattr(st, attr, None)
            if records:
                setattr(st, attr, [records[0]] * 1500)
                st.SubstCount = 1500
        for rs in getattr(st, "ChainSubRuleSet", None) or []:
            for rule in rs.ChainSubRule:
                rule.SubstLookupRecord = [rule.SubstLookupRecord[0]] * 1500
                rule.SubstCount = 1500
    font.save(os.path.join(out, "fonts", "hostile-many.ttf"))


# fuzz_shaping's blocks (FuzzShaping.cpp keeps the same list).
SHAPING_BLOCKS = [0x0000, 0x0080, 0x0300, 0x0590, 0x0600, 0x0900, 0x0980, 0x0A00, 0x0B00, 0x0C00, 0x0D00, 0x0D80,
                  0x0E00, 0x0E80, 0x0F00, 0x1780, 0x2000, 0x3000, 0x4E00, 0xFE00, 0xFF00, 0x25CC]
SHAPING_SAMPLES = ["office AVATAR e\u0301", "\u0627\u0644\u0633\u0644\u0627\u0645 \u0644\u0627",
                   "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", "\u0930\u094d\u0915 \u0915\u094d\u0937\u093f",
                   "\u0995\u09cb \u09b0\u09cd\u0995", "\u0e1b\u0e48\u0e32 \u0e19\u0e49\u0e33",
                   "\u0e99\u0ec9\u0eb3", "\u1780\u17d2\u179a\u17be", "\u0f40\u0f74\u0f71\u0f0b"]


def shaping_text(text):
    out = bytearray()
    for ch in text:
        c = ord(ch)
        for n, block in enumerate(SHAPING_BLOCKS):
            if (block == 0x25CC and c == block) or (block != 0x25CC and block <= c < block + 0x80):
                out += bytes([n, c - block])
                break
    return bytes(out)


def shaping_seeds(out):
    folder = os.path.join(out, "seeds-shaping")
    os.makedirs(folder, exist_ok=True)
    for n, text in enumerate(SHAPING_SAMPLES):
        for options in (0x00, 0x27, 0x9A):
            encoded = shaping_text(text)
            with open(os.path.join(folder, "face%d-%02x" % (n, options)), "wb") as f:
                f.write(bytes([n, options, len(encoded) // 2]) + encoded)
    for name in ("hostile-self", "hostile-many", "gsub-ligature", "gpos-mark-ligature", "indic-dev2", "shape-thai"):
        with open(os.path.join(out, "fonts", name + ".ttf"), "rb") as f:
            font = f.read()
        encoded = shaping_text("aab ffi\u0301 \u0930\u094d\u0915 \u0e1b\u0e48")
        with open(os.path.join(folder, "font-" + name), "wb") as f:
            f.write(bytes([0xFF, 0x06, len(encoded) // 2]) + encoded + font)


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "fonts"), exist_ok=True)
    rows = []
    for name, (features, gsub, gpos, direction, texts, wanted) in CASES.items():
        font = make_font(name, features)
        if name == "gsub-extension":
            to_extensions(font)
        have = formats(font)
        for table, kind, fmt in wanted:
            if not any(t == table and k == kind and fmt in (None, f) for t, k, f in have):
                sys.exit("%s: no %s type %d format %s (has %s)" % (name, table, kind, fmt, sorted(have)))
        font.save(os.path.join(out, "fonts", name + ".ttf"))
        for text in texts:
            rows.append("\t".join([name, gsub, gpos, direction, " ".join("%04X" % ord(ch) for ch in text)]))
    # The quirk compiler's name on the backtrack case's table.
    make_font("backtrack quirk", CASES["gsub-backtrack"][0], QUIRK_VERSION).save(
        os.path.join(out, "fonts", "gsub-backtrack-quirk.ttf"))
    unit_fonts(out)
    shaping_fonts(out)
    hostile_fonts(out)
    with open(os.path.join(out, "cases.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")
    shaping_seeds(out)
    # fuzz_font_layout's seeds: two bytes choosing the buffer, then a font.
    os.makedirs(os.path.join(out, "seeds"), exist_ok=True)
    for n, name in enumerate(sorted(os.listdir(os.path.join(out, "fonts")))):
        with open(os.path.join(out, "fonts", name), "rb") as f:
            font = f.read()
        with open(os.path.join(out, "seeds", name[:-4]), "wb") as f:
            f.write(bytes([(n * 37 + 11) & 0xFF, n & 7]) + font)


if __name__ == "__main__":
    main()
