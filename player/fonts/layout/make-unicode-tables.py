#!/usr/bin/env python3
"""Writes UnicodeTables.inc, the character data of the text engine, from the
Unicode Character Database files of Debian's unicode-data package.

usage: make-unicode-tables.py OUTPUT [UCD_DIR]

Every property is a range table: sorted 32-bit words whose low 21 bits are
the first code point of a range and whose upper 11 bits carry the property
fields of every code point up to the next word's start. The codes of each
property are the text engine's (see UnicodeData.h); where the database has
a value the engine has no code for, the mapping below says what it becomes.
The output depends only on the database files, so a rebuild from the same
package gives the same bytes.
"""
import os
import re
import sys

MAX = 0x110000


def read_ranges(path, default=None):
    """{code point: value} over field 1 of a UCD file, with its @missing lines."""
    values = [default] * MAX if default is not None else [None] * MAX
    missing = []
    data = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"#\s*@missing:\s*([0-9A-F]+)\.\.([0-9A-F]+);\s*([^;#\s]+)", line)
            if m:
                missing.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3)))
                continue
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            span = fields[0].split("..")
            lo = int(span[0], 16)
            hi = int(span[-1], 16)
            data.append((lo, hi, fields[1]))
    for lo, hi, v in missing:
        for c in range(lo, hi + 1):
            values[c] = v
    for lo, hi, v in data:
        for c in range(lo, hi + 1):
            values[c] = v
    return values


def unicode_data(ucd):
    rows = {}
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
        first = None
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = c
                continue
            if fields[1].endswith(", Last>"):
                for x in range(first, c + 1):
                    rows[x] = fields
                continue
            rows[c] = fields
    return rows


def compress(values):
    """Range entries (start, value) where value changes."""
    out = []
    prev = object()
    for c in range(MAX):
        v = values[c]
        if v != prev:
            out.append((c, v))
            prev = v
    return out


def table(name, entries):
    words = []
    for start, fields in entries:
        assert 0 <= fields < (1 << 11), (name, start, fields)
        words.append((fields << 21) | start)
    s1 = sum(1 for s, _ in entries if s < 128)
    s2 = sum(1 for s, _ in entries if s < 256)
    lines = ["// %s: %d entries" % (name, len(words))]
    lines.append("const uint32_t k%sEntries[] = {" % name)
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join("0x%08X" % w for w in words[i:i + 8]) + ",")
    lines.append("};")
    lines.append("constexpr RangeTable k%s = {k%sEntries, %d, %d, %d};" % (name, name, s1, s2, len(words)))
    return "\n".join(lines)


def u32_array(name, words, fmt="0x%08X"):
    lines = ["const uint32_t %s[] = {" % name]
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join(fmt % w for w in words[i:i + 8]) + ",")
    if not words:
        lines.append("    0,")
    lines.append("};")
    return "\n".join(lines)


# General category. Code 27 is the nonspacing mark; 30 and 31 stand for
# alternating runs of letters (30: upper case at even code points, 31: at odd).
GENERAL = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Me", "Mc", "Nd", "Nl", "No",
           "Zs", "Zl", "Zp", "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc",
           "Po", "Sm", "Sc", "Sk", "So", "Mn", "Pi", "Pf"]

# Script codes 0-64 are the ones the shaping tables name; the scripts after
# them take 65-123 in the order of this list, and every later one shares 124.
SCRIPTS_NAMED = [
    "Buginese", "Arabic", "Armenian", "Balinese", "Bengali", "Bopomofo", "Braille", "Buhid",
    "Cypriot", "Canadian_Aboriginal", "Cherokee", "Coptic", "Cuneiform", "Cyrillic", "Devanagari",
    "Deseret", "Ethiopic", "Georgian", "Glagolitic", "Gothic", "Greek", "Gujarati", "Gurmukhi",
    "Hangul", "Han", "Hanunoo", "Hebrew", "Hiragana", "Katakana", "Kharoshthi", None,
    "Linear_B", "Khmer", "Kannada", "Lao", "Latin", "Limbu", "New_Tai_Lue", "Malayalam",
    "Mongolian", "Myanmar", "Nko", "Ogham", "Oriya", "Old_Italic", "Old_Persian", "Osmanya",
    "Runic", "Shavian", "Sinhala", "Syloti_Nagri", "Syriac", "Tagalog", "Tagbanwa", "Tai_Le",
    "Tamil", "Telugu", "Tifinagh", "Phags_Pa", "Thaana", "Thai", "Tibetan", "Ugaritic", "Yi",
    "Phoenician",
]
SCRIPT_INHERITED = 125
SCRIPT_COMMON = 126
SCRIPT_UNKNOWN = 127
SCRIPT_OTHER = 124

# Grapheme break classes.
GRAPHEME = {"Other": 0, "CR": 1, "LF": 2, "Control": 3, "Extend": 4, "L": 5, "V": 6, "T": 7,
            "LV": 8, "LVT": 9, "SpacingMark": 11,
            # The newer classes the cluster rules do not have: a joiner
            # extends, prepend (outside the Thai and Lao vowels), regional
            # indicators and pictographs are ordinary.
            "ZWJ": 4, "Prepend": 0, "Regional_Indicator": 0}
VIRAMAS = [0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA,
           0x1039, 0x17D2, 0x10A3F]

# Line break classes in the engine's order; the newer classes map to the
# older ones they split from.
LINE = ["OP", "CL", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO", "NU", "AL", "ID", "IN",
        "HY", "BA", "BB", "B2", "ZW", "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "CB", "BK", "CR",
        "LF", "NL", "SP", "AI", "SA", "SG", "XX"]
LINE_NEWER = {"CP": "CL", "CJ": "NS", "HL": "AL", "RI": "ID", "EB": "ID", "EM": "ID",
              "ZWJ": "CM"}

WORD = {"ExtendNumLet": 0, "Format": 1, "Katakana": 2, "ALetter": 3, "MidLetter": 4,
        "MidNum": 5, "Numeric": 6, "Other": 7, "CR": 8, "LF": 9, "Extend": 10,
        "MidNumLet": 11, "Newline": 12,
        "ZWJ": 10, "Hebrew_Letter": 3, "Single_Quote": 11, "Double_Quote": 7,
        "Regional_Indicator": 7, "WSegSpace": 7}

BIDI = {"AL": 0, "AN": 1, "B": 2, "BN": 3, "CS": 4, "EN": 5, "ES": 6, "ET": 7, "L": 8,
        "LRE": 9, "LRO": 10, "NSM": 11, "ON": 12, "PDF": 13, "R": 14, "RLE": 15, "RLO": 16,
        "S": 17, "WS": 18,
        # The isolates are outside the algorithm: invisible controls it skips.
        "LRI": 3, "RLI": 3, "FSI": 3, "PDI": 3}
BIDI_LONG = {"Arabic_Letter": "AL", "Arabic_Number": "AN", "Paragraph_Separator": "B",
             "Boundary_Neutral": "BN", "Common_Separator": "CS", "European_Number": "EN",
             "European_Separator": "ES", "European_Terminator": "ET", "Left_To_Right": "L",
             "Left_To_Right_Embedding": "LRE", "Left_To_Right_Override": "LRO",
             "Nonspacing_Mark": "NSM", "Other_Neutral": "ON", "Pop_Directional_Format": "PDF",
             "Right_To_Left": "R", "Right_To_Left_Embedding": "RLE",
             "Right_To_Left_Override": "RLO", "Segment_Separator": "S", "White_Space": "WS",
             "Left_To_Right_Isolate": "LRI", "Right_To_Left_Isolate": "RLI",
             "First_Strong_Isolate": "FSI", "Pop_Directional_Isolate": "PDI"}

JOINING = {"U": 0, "C": 1, "T": 2, "D": 3, "L": 4, "R": 5}
JOINING_LONG = {"Non_Joining": "U", "Join_Causing": "C", "Transparent": "T",
                "Dual_Joining": "D", "Left_Joining": "L", "Right_Joining": "R"}

EAW = {"A": 0, "F": 1, "H": 2, "Na": 3, "N": 4, "W": 5}
EAW_LONG = {"Ambiguous": "A", "Fullwidth": "F", "Halfwidth": "H", "Narrow": "Na",
            "Neutral": "N", "Wide": "W"}
LINE_LONG_MISSING = {"Unknown": "XX", "Prefix_Numeric": "PR", "Ideographic": "ID"}

# Case mapping kinds (bits 29-31 of a case entry; bits 21-28 the parameter).
CASE_NONE, CASE_PAIR_EVEN, CASE_PAIR_ODD, CASE_DELTA, CASE_SPECIAL = 0, 1, 2, 3, 4

# Special-casing condition bits of the callers' flags.
FLAG_TURKIC = 1
FLAG_FULL = 4


def build(ucd):
    rows = unicode_data(ucd)
    out = []

    # General category, with alternating letter runs folded.
    gc = [rows[c][2] if c in rows else "Cn" for c in range(MAX)]
    gcode = [GENERAL.index(g) for g in gc]
    folded = list(gcode)
    c = 0
    while c < MAX - 1:
        # A run of at least four letters alternating Lu, Ll becomes one code.
        if gcode[c] in (1, 2) and gcode[c + 1] in (1, 2) and gcode[c] != gcode[c + 1]:
            e = c
            while e + 1 < MAX and gcode[e + 1] in (1, 2) and gcode[e + 1] != gcode[e]:
                e += 1
            if e - c >= 3:
                upper_even = (gcode[c] == 1) == (c % 2 == 0)
                for x in range(c, e + 1):
                    folded[x] = 30 if upper_even else 31
            c = e + 1
        else:
            c += 1
    out.append(table("GeneralCategory", [(s, v << 5) for s, v in compress(folded)]))

    # Grapheme break class and script.
    gcb = read_ranges(os.path.join(ucd, "auxiliary/GraphemeBreakProperty.txt"), "Other")
    scripts = read_ranges(os.path.join(ucd, "Scripts.txt"), "Unknown")
    insc = read_ranges(os.path.join(ucd, "IndicSyllabicCategory.txt"), "Other")
    all_scripts = sorted(set(scripts) - {"Common", "Inherited", "Unknown"})
    later = [s for s in all_scripts if s not in SCRIPTS_NAMED]
    script_code = {name: i for i, name in enumerate(SCRIPTS_NAMED) if name}
    for i, name in enumerate(later):
        script_code[name] = 65 + i if 65 + i < SCRIPT_OTHER else SCRIPT_OTHER
    script_code.update({"Inherited": SCRIPT_INHERITED, "Common": SCRIPT_COMMON,
                        "Unknown": SCRIPT_UNKNOWN})
    virama_scripts = {scripts[v] for v in VIRAMAS}
    gs = []
    for c in range(MAX):
        g = GRAPHEME[gcb[c]]
        if 0x0E40 <= c <= 0x0E44 or 0x0EC0 <= c <= 0x0EC4:
            g = 10
        elif c == 0x1B44:
            g = 12
        elif c in VIRAMAS:
            g = 13
        elif insc[c] == "Consonant" and scripts[c] in virama_scripts and g == 0:
            g = 14
        elif 0xAC00 <= c <= 0xD7A3:
            g = 9  # the lookup tells LV from LVT by arithmetic
        gs.append((g << 7) | script_code[scripts[c]])
    out.append(table("GraphemeScript", compress(gs)))

    # Line and word break classes.
    lb = read_ranges(os.path.join(ucd, "extracted/DerivedLineBreak.txt"), "XX")
    wb = read_ranges(os.path.join(ucd, "auxiliary/WordBreakProperty.txt"), "Other")
    lw = []
    for c in range(MAX):
        cls = lb[c]
        cls = LINE_LONG_MISSING.get(cls, cls)
        cls = LINE_NEWER.get(cls, cls)
        code = LINE.index(cls)
        if 0xAC00 <= c <= 0xD7A3:
            code = 21  # the lookup tells H2 from H3 by arithmetic
        lw.append((code << 4) | WORD[wb[c]])
    out.append(table("LineWord", compress(lw)))

    bidi = read_ranges(os.path.join(ucd, "extracted/DerivedBidiClass.txt"), "L")
    out.append(table("Bidi", compress([BIDI[BIDI_LONG.get(b, b)] for b in bidi])))

    jt = read_ranges(os.path.join(ucd, "extracted/DerivedJoiningType.txt"), "U")
    out.append(table("Joining", compress([JOINING[JOINING_LONG.get(j, j)] for j in jt])))

    ea = read_ranges(os.path.join(ucd, "extracted/DerivedEastAsianWidth.txt"), "N")
    out.append(table("EastAsianWidth", compress([EAW[EAW_LONG.get(e, e)] for e in ea])))

    props = read_ranges(os.path.join(ucd, "PropList.txt"), "")
    ws = [0] * MAX
    with open(os.path.join(ucd, "PropList.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            span, name = [x.strip() for x in line.split(";")]
            if name != "White_Space":
                continue
            lo, hi = (span.split("..") + [span])[:2]
            for x in range(int(lo, 16), int(hi, 16) + 1):
                ws[x] = 1
    out.append(table("WhiteSpace", compress(ws)))
    del props

    control = []
    for c in range(MAX):
        if 0xFE00 <= c <= 0xFE0F or 0xE0100 <= c <= 0xE01EF:
            control.append(3)
        elif gc[c] == "Cf":
            control.append(1)
        else:
            control.append(0)
    out.append(table("Control", compress(control)))

    out.append(case_tables(ucd, rows))
    out.append(mirror_tables(ucd))
    out.append(composition_trie(ucd, rows))
    out.append(character_groups(ucd))
    return "\n\n".join(out)


def case_tables(ucd, rows):
    upper = [c for c in range(MAX)]
    lower = [c for c in range(MAX)]
    for c, f in rows.items():
        if f[12]:
            upper[c] = int(f[12], 16)
        if f[13]:
            lower[c] = int(f[13], 16)
    # Special casing: unconditional full mappings (taken under the full
    # flag) and the Turkic ones (taken under the Turkic flag).
    special = {}
    with open(os.path.join(ucd, "SpecialCasing.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if " " in fields[0]:
                continue
            c = int(fields[0], 16)
            low = [int(x, 16) for x in fields[1].split()]
            up = [int(x, 16) for x in fields[3].split()]
            cond = fields[4] if len(fields) > 4 else ""
            if cond == "":
                cond_bits = FLAG_FULL
            elif cond in ("tr", "az"):
                cond_bits = FLAG_TURKIC
            elif cond.startswith("tr ") or cond.startswith("az "):
                # After_I and Not_Before_Dot need the context: a character
                # alone is neither after an I nor before a dot.
                if "Not_Before_Dot" in cond:
                    cond_bits = FLAG_TURKIC
                else:
                    continue
            else:
                continue  # lt, Final_Sigma: context-dependent
            alts = special.setdefault(c, [])
            if (cond_bits, low, up) not in alts:
                alts.append((cond_bits, low, up))
    # Per code point: (simple upper, simple lower, specials).
    pool = []
    specials = []  # (index into pool) records: word 0 cond | lens, then pool offsets

    def pool_add(seq):
        for i in range(len(pool) - len(seq) + 1):
            if pool[i:i + len(seq)] == seq:
                return i
        pool.extend(seq)
        return len(pool) - len(seq)

    deltas = []
    entries = []
    for c in range(MAX):
        u, l = upper[c], lower[c]
        if c in special:
            # A special record: the simple mapping, then up to two
            # alternatives, each with its condition bits.
            alts = []
            # The Turkic forms come first: the first alternative whose
            # condition the flags meet is taken.
            for cond_bits, low, up in sorted(special[c], key=lambda a: a[0] != FLAG_TURKIC):
                alts.append((cond_bits, pool_add(up), len(up), pool_add(low), len(low)))
            rec = (u, l, tuple(alts))
            if rec not in specials:
                specials.append(rec)
            entries.append((CASE_SPECIAL, specials.index(rec)))
        elif u == c and l == c:
            entries.append((CASE_NONE, 0))
        else:
            d = (u - c, l - c)
            if d not in deltas:
                deltas.append(d)
            entries.append((CASE_DELTA, deltas.index(d)))
    # Fold alternating upper/lower pairs into one range.
    kinds = list(entries)
    c = 0
    while c < MAX - 1:
        def pair_at(x, even_upper):
            if x + 1 >= MAX:
                return False
            a, b = (x, x + 1)
            if entries[a][0] == CASE_SPECIAL or entries[b][0] == CASE_SPECIAL:
                return False
            return lower[a] == b and upper[a] == a and upper[b] == a and lower[b] == b
        if pair_at(c, True):
            e = c
            while pair_at(e + 2, True):
                e += 2
            if e > c:
                kind = CASE_PAIR_EVEN if c % 2 == 0 else CASE_PAIR_ODD
                for x in range(c, e + 2):
                    kinds[x] = (kind, 0)
            c = e + 2
        else:
            c += 1
    assert len(deltas) <= 256 and len(specials) <= 256, (len(deltas), len(specials))
    words = [(k << 8) | p for k, p in kinds]
    lines = [table("Case", compress(words))]
    lines.append("// Case deltas: {upper - c, lower - c} as two signed words.")
    lines.append("const int32_t kCaseDeltas[][2] = {")
    for u, l in deltas:
        lines.append("    {%d, %d}," % (u, l))
    lines.append("};")
    lines.append("const uint32_t kCasePool[] = {")
    for i in range(0, len(pool), 8):
        lines.append("    " + ", ".join("0x%04X" % w for w in pool[i:i + 8]) + ",")
    lines.append("};")
    lines.append("// Special mappings: simple upper, simple lower, then two alternatives of")
    lines.append("// {condition bits, upper offset, upper length, lower offset, lower length}.")
    lines.append("const CaseSpecial kCaseSpecials[] = {")
    for u, l, alts in specials:
        padded = list(alts) + [(0, 0, 0, 0, 0)] * (2 - len(alts))
        assert len(alts) <= 2
        lines.append("    {0x%04X, 0x%04X, {%s}}," % (u, l, ", ".join(
            "{%d, %d, %d, %d, %d}" % a for a in padded)))
    lines.append("};")
    return "\n".join(lines)


def mirror_tables(ucd):
    pairs = {}
    with open(os.path.join(ucd, "BidiMirroring.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            a, b = [int(x.strip(), 16) for x in line.split(";")]
            pairs[a] = b
    adjacent = sorted(a for a, b in pairs.items() if b == a + 1 and pairs.get(b) == a)
    irregular = sorted((a, b) for a, b in pairs.items()
                       if not (b == a + 1 and pairs.get(b) == a)
                       and not (b == a - 1 and pairs.get(b) == a))
    assert all(a <= 0xFFFF and b <= 0xFFFF for a, b in pairs.items())
    lines = ["// Mirror pairs c <-> c + 1 (c listed), then the irregular ones as"]
    lines.append("// code point | mirror << 16.")
    lines.append(u32_array("kMirrorAdjacent", adjacent, "0x%04X"))
    lines.append(u32_array("kMirrorIrregular", [a | (b << 16) for a, b in irregular]))
    return "\n".join(lines)


def composition_trie(ucd, rows):
    excluded = set()
    with open(os.path.join(ucd, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            if fields[1] != "Full_Composition_Exclusion":
                continue
            span = fields[0].split("..")
            for x in range(int(span[0], 16), int(span[-1], 16) + 1):
                excluded.add(x)
    decomp = {}
    for c, f in rows.items():
        d = f[5]
        if d and not d.startswith("<"):
            decomp[c] = [int(x, 16) for x in d.split()]

    def full(c):
        if c not in decomp:
            return [c]
        out = []
        for x in decomp[c]:
            out.extend(full(x))
        return out

    seqs = {}
    for c, d in decomp.items():
        if c in excluded or len(d) != 2:
            continue
        seqs[tuple(d)] = c
        f = tuple(full(c))
        if f not in seqs:
            seqs[f] = c
    # Trie: node = count, then {code point, value} pairs sorted by code
    # point; a value with the top bit set is a result code point, otherwise
    # a child's index. Code point 0 in a child marks the sequence ending there.
    trie = {}
    for seq, c in seqs.items():
        node = trie
        for x in seq:
            node = node.setdefault(x, {})
        node[0] = c
    words = []

    def emit(node):
        at = len(words)
        keys = sorted(node)
        words.append(len(keys))
        slots = []
        for k in keys:
            words.append(k)
            slots.append(len(words))
            words.append(0)
        for k, slot in zip(keys, slots):
            if k == 0:
                words[slot] = 0x80000000 | node[k]
            else:
                words[slot] = emit(node[k])
        return at

    emit(trie)
    return "// Canonical composition trie (%d sequences)\n" % len(seqs) + u32_array(
        "kComposeTrie", words)


# Character groups of the fallback registry, each a list of block names
# (Blocks.txt); a block not listed falls into the group of symbols (96).
GROUPS = [
    ["Basic Latin", "Latin-1 Supplement", "Latin Extended-A", "Latin Extended-B", "IPA Extensions",
     "Spacing Modifier Letters", "Phonetic Extensions", "Phonetic Extensions Supplement",
     "Latin Extended Additional", "Latin Extended-C", "Latin Extended-D", "Latin Extended-E",
     "Combining Diacritical Marks", "Combining Diacritical Marks Extended",
     "Combining Diacritical Marks Supplement", "Latin Extended-F", "Latin Extended-G"],
    ["Greek and Coptic", "Greek Extended"], ["Cyrillic", "Cyrillic Supplement",
     "Cyrillic Extended-A", "Cyrillic Extended-B", "Cyrillic Extended-C", "Cyrillic Extended-D"],
    ["Armenian"], ["Georgian", "Georgian Supplement", "Georgian Extended"], ["Hebrew"],
    ["Arabic", "Arabic Supplement", "Arabic Extended-A", "Arabic Extended-B", "Arabic Extended-C",
     "Arabic Presentation Forms-A", "Arabic Presentation Forms-B"],
    ["Syriac", "Syriac Supplement"], ["Thaana"], ["NKo"],
    ["Devanagari", "Devanagari Extended", "Devanagari Extended-A", "Vedic Extensions"],
    ["Bengali"], ["Gurmukhi"], ["Gujarati"], ["Oriya"], ["Tamil", "Tamil Supplement"],
    ["Telugu"], ["Kannada"], ["Malayalam"], ["Sinhala", "Sinhala Archaic Numbers"],
    ["Thai"], ["Lao"], ["Tibetan"], ["Myanmar", "Myanmar Extended-A", "Myanmar Extended-B"],
    ["Hangul Jamo", "Hangul Compatibility Jamo", "Hangul Jamo Extended-A",
     "Hangul Jamo Extended-B"],
    ["Ethiopic", "Ethiopic Supplement", "Ethiopic Extended", "Ethiopic Extended-A",
     "Ethiopic Extended-B"],
    ["Cherokee", "Cherokee Supplement"],
    ["Unified Canadian Aboriginal Syllabics", "Unified Canadian Aboriginal Syllabics Extended",
     "Unified Canadian Aboriginal Syllabics Extended-A"],
    ["Ogham"], ["Runic"], ["Tagalog"], ["Hanunoo"], ["Buhid"], ["Tagbanwa"],
    ["Khmer", "Khmer Symbols"], ["Mongolian", "Mongolian Supplement"], ["Limbu"], ["Tai Le"],
    ["New Tai Lue"], ["Buginese"], ["Balinese"], ["Sundanese", "Sundanese Supplement"],
    ["Lepcha"], ["Ol Chiki"],
    ["General Punctuation", "Supplemental Punctuation"],
    ["Superscripts and Subscripts"], ["Currency Symbols"],
    ["Combining Diacritical Marks for Symbols", "Letterlike Symbols", "Number Forms"],
    ["Arrows", "Supplemental Arrows-A", "Supplemental Arrows-B", "Supplemental Arrows-C"],
    ["Mathematical Operators", "Supplemental Mathematical Operators",
     "Miscellaneous Mathematical Symbols-A", "Miscellaneous Mathematical Symbols-B",
     "Mathematical Alphanumeric Symbols"],
    ["Miscellaneous Technical", "Control Pictures", "Optical Character Recognition"],
    ["Enclosed Alphanumerics", "Enclosed Alphanumeric Supplement"],
    ["Box Drawing", "Block Elements", "Geometric Shapes", "Geometric Shapes Extended"],
    ["Miscellaneous Symbols", "Dingbats", "Miscellaneous Symbols and Arrows", "Braille Patterns"],
    ["CJK Radicals Supplement", "Kangxi Radicals", "Ideographic Description Characters"],
    ["CJK Symbols and Punctuation"], ["Hiragana"],
    ["Katakana", "Katakana Phonetic Extensions", "Kana Supplement", "Kana Extended-A",
     "Kana Extended-B", "Small Kana Extension"],
    ["Bopomofo", "Bopomofo Extended"], ["Kanbun"], ["CJK Strokes"],
    ["Enclosed CJK Letters and Months", "CJK Compatibility", "Enclosed Ideographic Supplement"],
    ["CJK Unified Ideographs Extension A"], ["Yijing Hexagram Symbols"],
    ["CJK Unified Ideographs"], ["Yi Syllables", "Yi Radicals"], ["Lisu", "Lisu Supplement"],
    ["Vai"], ["Bamum", "Bamum Supplement"], ["Hangul Syllables"],
    ["High Surrogates", "High Private Use Surrogates", "Low Surrogates"],
    ["Private Use Area", "Supplementary Private Use Area-A", "Supplementary Private Use Area-B"],
    ["CJK Compatibility Ideographs", "CJK Compatibility Ideographs Supplement"],
    ["Alphabetic Presentation Forms"], ["Variation Selectors", "Variation Selectors Supplement"],
    ["Vertical Forms", "CJK Compatibility Forms", "Small Form Variants"],
    ["Halfwidth and Fullwidth Forms"], ["Specials"],
    ["Linear B Syllabary", "Linear B Ideograms", "Aegean Numbers"],
    ["Old Italic"], ["Gothic"], ["Deseret"], ["Shavian"], ["Osmanya"], ["Cypriot Syllabary"],
    ["Phoenician"], ["Kharoshthi"], ["Cuneiform", "Cuneiform Numbers and Punctuation",
     "Early Dynastic Cuneiform"],
    ["Egyptian Hieroglyphs", "Egyptian Hieroglyph Format Controls"],
    ["Musical Symbols", "Byzantine Musical Symbols", "Ancient Greek Musical Notation"],
    ["Tai Xuan Jing Symbols", "Counting Rod Numerals"],
    ["Mahjong Tiles", "Domino Tiles", "Playing Cards"],
    ["Miscellaneous Symbols and Pictographs", "Emoticons", "Transport and Map Symbols",
     "Supplemental Symbols and Pictographs", "Symbols and Pictographs Extended-A",
     "Chess Symbols"],
    ["CJK Unified Ideographs Extension B", "CJK Unified Ideographs Extension C",
     "CJK Unified Ideographs Extension D", "CJK Unified Ideographs Extension E",
     "CJK Unified Ideographs Extension F", "CJK Unified Ideographs Extension G",
     "CJK Unified Ideographs Extension H"],
]
GROUP_OTHER = 96


def character_groups(ucd):
    assert len(GROUPS) <= GROUP_OTHER, len(GROUPS)
    names = {}
    for i, blocks in enumerate(GROUPS):
        for b in blocks:
            names[b] = i
    group = [GROUP_OTHER] * MAX
    seen = set()
    with open(os.path.join(ucd, "Blocks.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            span, name = [x.strip() for x in line.split(";")]
            lo, hi = [int(x, 16) for x in span.split("..")]
            if name in names:
                seen.add(name)
                for x in range(lo, hi + 1):
                    group[x] = names[name]
    unknown = set(names) - seen
    assert not unknown, unknown
    return table("CharacterGroup", compress(group))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ucd = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/unicode"
    with open(os.path.join(ucd, "ReadMe.txt"), encoding="utf-8") as f:
        version = re.search(r"Version (\d+\.\d+\.\d+)", f.read())
    body = build(ucd)
    header = ("// Generated by make-unicode-tables.py from the Unicode Character Database %s\n"
              "// (Debian's unicode-data). Do not edit; run the script again.\n\n" %
              (version.group(1) if version else "?"))
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(header + body + "\n")


if __name__ == "__main__":
    main()
