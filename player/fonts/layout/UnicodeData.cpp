// The text engine's character data over the generated range tables.
#include "player/fonts/layout/UnicodeData.h"
#include "bytes/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fonts {
namespace {

struct CaseAlternative {
    uint32_t condition;
    uint32_t upperOffset, upperLength, lowerOffset, lowerLength;
};
struct CaseSpecial {
    uint32_t upper, lower;
    CaseAlternative alternatives[2];
};

#include "player/fonts/layout/UnicodeTables.inc"

constexpr uint32_t kMaxCode = 0x10FFFF;

// The property lookups go through a page index of each table: for every
// 32 code points of the first plane and every 256 of the others, the entry
// that holds the page's first one, so that a lookup searches only the
// entries that start inside its page. The answers are rangeLookup's.
constexpr int32_t kBmpShift = 5;
constexpr int32_t kBmpPages = 0x10000 >> kBmpShift;
constexpr int32_t kHighShift = 8;
constexpr int32_t kHighPages = (kMaxCode + 1 - 0x10000) >> kHighShift;

struct PagedTable {
    const RangeTable* table;
    uint16_t bmp[kBmpPages + 1];
    uint16_t high[kHighPages + 1];

    static uint16_t entryAt(const RangeTable& t, uint32_t start) {
        // The last entry starting at or below start.
        int32_t lo = 0, hi = t.count - 1;
        while (lo < hi) {
            int32_t mid = (lo + hi + 1) / 2;
            if ((t.entries[mid] & 0x1FFFFF) <= start)
                lo = mid;
            else
                hi = mid - 1;
        }
        return static_cast<uint16_t>(lo);
    }
    explicit PagedTable(const RangeTable& t) : table(&t) {
        for (int32_t page = 0; page <= kBmpPages; ++page)
            bmp[page] = entryAt(t, static_cast<uint32_t>(page) << kBmpShift);
        for (int32_t page = 0; page <= kHighPages; ++page) {
            high[page] = entryAt(t, 0x10000 + (static_cast<uint32_t>(page) << kHighShift));
        }
    }
    uint32_t lookup(uint32_t c) const {
        if (c > kMaxCode) return 0;
        int32_t lo, hi;
        if (c < 0x10000) {
            lo = bmp[c >> kBmpShift];
            hi = bmp[(c >> kBmpShift) + 1];
        } else {
            uint32_t page = (c - 0x10000) >> kHighShift;
            lo = high[page];
            hi = high[page + 1];
        }
        const uint32_t* entries = table->entries;
        // The last entry in [lo, hi] starting at or below c.
        while (lo < hi) {
            int32_t mid = (lo + hi + 1) / 2;
            if ((entries[mid] & 0x1FFFFF) <= c)
                lo = mid;
            else
                hi = mid - 1;
        }
        return entries[lo];
    }
};

// One paged index for each table, made on first use.
struct PagedTables {
    PagedTable general{kGeneralCategory}, graphemeScript{kGraphemeScript}, lineWord{kLineWord}, bidi{kBidi},
        joining{kJoining}, eastAsian{kEastAsianWidth}, whiteSpace{kWhiteSpace}, control{kControl},
        caseMap{kCase}, group{kCharacterGroup};
};

const PagedTables& paged() {
    static const PagedTables tables;
    return tables;
}

inline uint32_t fields(const PagedTable& table, uint32_t c) {
    return table.lookup(c) >> 21;
}

// Case mapping kinds (bits 29-31 of a case entry).
enum : uint32_t { kCaseNone, kCasePairEven, kCasePairOdd, kCaseDelta, kCaseSpecialKind };

int32_t mapCase(uint32_t c, uint32_t flags, uint32_t out[3], bool upper) {
    out[0] = c;
    if (c > kMaxCode) return 1;
    uint32_t entry = paged().caseMap.lookup(c);
    uint32_t kind = entry >> 29;
    uint32_t param = (entry >> 21) & 0xFF;
    switch (kind) {
    case kCasePairEven:
    case kCasePairOdd: {
        bool isUpper = ((c & 1) == 0) == (kind == kCasePairEven);
        if (upper && !isUpper) out[0] = c - 1;
        if (!upper && isUpper) out[0] = c + 1;
        return 1;
    }
    case kCaseDelta:
        out[0] = static_cast<uint32_t>(static_cast<int32_t>(c) + kCaseDeltas[param][upper ? 0 : 1]);
        return 1;
    case kCaseSpecialKind: {
        const CaseSpecial& special = kCaseSpecials[param];
        for (const CaseAlternative& alt : special.alternatives) {
            if (alt.condition == 0 || (flags & alt.condition) != alt.condition) continue;
            uint32_t offset = upper ? alt.upperOffset : alt.lowerOffset;
            uint32_t length = upper ? alt.upperLength : alt.lowerLength;
            for (uint32_t i = 0; i < length; ++i) out[i] = kCasePool[offset + i];
            return static_cast<int32_t>(length);
        }
        out[0] = upper ? special.upper : special.lower;
        return 1;
    }
    default:
        return 1;
    }
}

// The line-break pair table: rows are the class before, columns the class
// after (OP to CB); 0 no break, 1 break, 2 break only after spaces, 3 break
// only without them. Packed two bits an entry, four to a byte, the first
// entry in the top bits.
constexpr int32_t kPairClasses = 27;
constexpr const char* kPairRows[kPairClasses] = {
    "000000000000000000000000000", // OP
    "102200002211112211020111111", // CL
    "002220002222222222020222222", // QU
    "202220002222222222020222222", // GL
    "102220001111112211020111111", // NS
    "102220001111112211020111111", // EX
    "102220001121112211020111111", // SY
    "102220001122112211020111111", // IS
    "202220001122212211020222221", // PR
    "202220001122112211020111111", // PO
    "102220002222122211020111111", // NU
    "102220001122122211020111111", // AL
    "102220001211122211020111111", // ID
    "102220001111122211020111111", // IN
    "102120001121112211020111111", // HY
    "102120001111112211020111111", // BA
    "202220002222222222020222221", // BB
    "102220001111112210020111111", // B2
    "131113331111111111013111111", // ZW
    "102220001122122211020111111", // CM
    "202220002222222222020222222", // WJ
    "102220001211122211020111221", // H2
    "102220001211122211020111121", // H3
    "102220001211122211020222211", // JL
    "102220001211122211020111221", // JV
    "102220001211122211020111121", // JT
    "102210001111111111020111111", // CB
};
constexpr int32_t kPairRowBytes = (kPairClasses + 3) / 4;

constexpr std::array<uint8_t, kPairClasses * kPairRowBytes> packPairs() {
    std::array<uint8_t, kPairClasses * kPairRowBytes> packed{};
    for (int32_t row = 0; row < kPairClasses; ++row) {
        for (int32_t col = 0; col < kPairClasses; ++col) {
            uint8_t value = static_cast<uint8_t>(kPairRows[row][col] - '0');
            packed[row * kPairRowBytes + col / 4] |= static_cast<uint8_t>(value << (6 - 2 * (col % 4)));
        }
    }
    return packed;
}
constexpr auto kPairTable = packPairs();

inline int32_t pairValue(int32_t before, int32_t after) {
    return (kPairTable[before * kPairRowBytes + after / 4] >> (6 - 2 * (after % 4))) & 3;
}

// Classes the pair table has no row for read as alphabetic letters.
inline int32_t pairClass(int32_t cls) {
    return (cls >= kLbAI || cls < 0) ? kLbAL : cls;
}

inline int32_t lineClassAt(const BreakClassSource& source, int32_t position) {
    return pairClass(source.classAt(source.data, position));
}

// The word-boundary state machine: 18 means a boundary before the position,
// 19 a boundary at the remembered position; 0x80 remembers the position.
constexpr int32_t kWordStart = 13;
constexpr uint8_t R = 0x80;
constexpr uint8_t kWordStates[18][13] = {
    {0, 0, 2, 3, 18, 18, 6, 18, 18, 18, 0, 18, 18},
    {18, 1, 18, 18, 18, 18, 18, 18, 18, 18, 1, 18, 18},
    {0, 2, 2, 18, 18, 18, 18, 18, 18, 18, 2, 18, 18},
    {0, 3, 18, 3, R | 14, 18, 6, 18, 18, 18, 3, R | 15, 18},
    {18, 4, 18, 18, 18, 18, 18, 18, 18, 18, 4, 18, 18},
    {18, 5, 18, 18, 18, 18, 18, 18, 18, 18, 5, 18, 18},
    {0, 6, 18, 3, 18, R | 16, 6, 18, 18, 18, 6, R | 17, 18},
    {18, 7, 18, 18, 18, 18, 18, 18, 18, 18, 7, 18, 18},
    {18, 18, 18, 18, 18, 18, 18, 18, 18, 9, 18, 18, 18},
    {18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18},
    {18, 1, 18, 18, 18, 18, 18, 18, 18, 18, 10, 18, 18},
    {18, 11, 18, 18, 18, 18, 18, 18, 18, 18, 11, 18, 18},
    {18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {19, 14, 19, 3, 19, 19, 19, 19, 19, 19, 14, 19, 19},
    {19, 15, 19, 3, 19, 19, 19, 19, 19, 19, 15, 19, 19},
    {19, 16, 19, 19, 19, 19, 6, 19, 19, 19, 16, 19, 19},
    {19, 17, 19, 19, 19, 19, 6, 19, 19, 19, 17, 19, 19},
};

constexpr uint32_t fontTag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

#define LOCALE(lang, region, flags, tag)                                                                     \
    { lang, region, flags, fontTag(tag) }
constexpr uint8_t RTL = kLocaleRightToLeft;
constexpr uint8_t SC = kLocaleSpecialCasing;
const LocaleRecord kLocales[kLocaleCount] = {
    LOCALE("", "", 0, "dflt"),     LOCALE("af", "", 0, "AFK "),    LOCALE("am", "", 0, "AMH "),
    LOCALE("ar", "", RTL, "ARA "), LOCALE("arn", "", 0, "MAP "),   LOCALE("as", "", 0, "ASM "),
    LOCALE("az", "", SC, "AZE "),  LOCALE("ba", "", 0, "BSH "),    LOCALE("be", "", 0, "BEL "),
    LOCALE("bg", "", 0, "BGR "),   LOCALE("bin", "", 0, "EDO "),   LOCALE("bn", "", 0, "BEN "),
    LOCALE("bo", "", 0, "TIB "),   LOCALE("br", "", 0, "BRE "),    LOCALE("bs", "", 0, "BOS "),
    LOCALE("ca", "", 0, "CAT "),   LOCALE("chr", "", 0, "CHR "),   LOCALE("co", "", 0, "COS "),
    LOCALE("cs", "", 0, "CSY "),   LOCALE("cy", "", 0, "WEL "),    LOCALE("da", "", 0, "DAN "),
    LOCALE("de", "", 0, "DEU "),   LOCALE("dsb", "", 0, "LSB "),   LOCALE("dv", "", RTL, "DIV "),
    LOCALE("dz", "", 0, "DZN "),   LOCALE("el", "", 0, "ELL "),    LOCALE("en", "", 0, "ENG "),
    LOCALE("es", "", 0, "ESP "),   LOCALE("et", "", 0, "ETI "),    LOCALE("eu", "", 0, "EUQ "),
    LOCALE("fa", "", 0, "FAR "),   LOCALE("fi", "", 0, "FIN "),    LOCALE("fil", "", 0, "PIL "),
    LOCALE("fo", "", 0, "FOS "),   LOCALE("fr", "", 0, "FRA "),    LOCALE("fy", "", 0, "FRI "),
    LOCALE("ga", "", 0, "IRI "),   LOCALE("gd", "", 0, "GAE "),    LOCALE("gl", "", 0, "GAL "),
    LOCALE("gn", "", 0, "GUA "),   LOCALE("gu", "", 0, "GUJ "),    LOCALE("ha", "", 0, "HAU "),
    LOCALE("haw", "", 0, "HAW "),  LOCALE("he", "", RTL, "IWR "),  LOCALE("hi", "", 0, "HIN "),
    LOCALE("hr", "", 0, "HRV "),   LOCALE("hsb", "", 0, "USB "),   LOCALE("hu", "", 0, "HUN "),
    LOCALE("hy", "", 0, "HYE "),   LOCALE("id", "", 0, "IND "),    LOCALE("ig", "", 0, "IBO "),
    LOCALE("ii", "", 0, "YIM "),   LOCALE("is", "", 0, "ISL "),    LOCALE("it", "", 0, "ITA "),
    LOCALE("iu", "", 0, "INU "),   LOCALE("iw", "", RTL, "IWR "),  LOCALE("ja", "", 0, "JAN "),
    LOCALE("ji", "", 0, "JII "),   LOCALE("ka", "", 0, "KAT "),    LOCALE("kk", "", 0, "KAZ "),
    LOCALE("kl", "", 0, "GRN "),   LOCALE("km", "", 0, "KHM "),    LOCALE("kn", "", 0, "KAN "),
    LOCALE("ko", "", 0, "KOR "),   LOCALE("kok", "", 0, "KOK "),   LOCALE("kr", "", 0, "KNR "),
    LOCALE("ks", "", 0, "KSH "),   LOCALE("ky", "", 0, "KIR "),    LOCALE("la", "", 0, "LAT "),
    LOCALE("lb", "", 0, "LTZ "),   LOCALE("lo", "", 0, "LAO "),    LOCALE("lt", "", 0, "LTH "),
    LOCALE("lv", "", 0, "LVI "),   LOCALE("mg", "", 0, "MLG "),    LOCALE("mi", "", 0, "MRI "),
    LOCALE("mk", "", 0, "MKD "),   LOCALE("ml", "", 0, "MAL "),    LOCALE("mn", "", 0, "MNG "),
    LOCALE("mni", "", 0, "MNI "),  LOCALE("mo", "", 0, "MOL "),    LOCALE("mr", "", 0, "MAR "),
    LOCALE("ms", "", 0, "MLY "),   LOCALE("mt", "", 0, "MTS "),    LOCALE("my", "", 0, "BRM "),
    LOCALE("ne", "", 0, "NEP "),   LOCALE("nl", "", 0, "NLD "),    LOCALE("no", "", 0, "NOR "),
    LOCALE("nso", "", 0, "NSO "),  LOCALE("oc", "", 0, "OCI "),    LOCALE("om", "", 0, "ORO "),
    LOCALE("or", "", 0, "ORI "),   LOCALE("pa", "", 0, "PAN "),    LOCALE("pap", "", 0, "PAP "),
    LOCALE("pl", "", 0, "PLK "),   LOCALE("ps", "", 0, "PAS "),    LOCALE("pt", "", 0, "PTG "),
    LOCALE("qu", "", 0, "QUZ "),   LOCALE("rm", "", 0, "RMS "),    LOCALE("ro", "", 0, "ROM "),
    LOCALE("ru", "", 0, "RUS "),   LOCALE("rw", "", 0, "RUA "),    LOCALE("sa", "", 0, "SAN "),
    LOCALE("sah", "", 0, "YAK "),  LOCALE("sd", "", 0, "SND "),    LOCALE("se", "", 0, "NSM "),
    LOCALE("si", "", 0, "SNH "),   LOCALE("sk", "", 0, "SKY "),    LOCALE("sl", "", 0, "SLV "),
    LOCALE("sma", "", 0, "SSM "),  LOCALE("smj", "", 0, "LSM "),   LOCALE("smn", "", 0, "ISM "),
    LOCALE("sms", "", 0, "SKS "),  LOCALE("so", "", 0, "SML "),    LOCALE("sq", "", 0, "SQI "),
    LOCALE("sr", "", 0, "SRB "),   LOCALE("st", "", 0, "SOT "),    LOCALE("sv", "", 0, "SVE "),
    LOCALE("sw", "", 0, "SWK "),   LOCALE("syr", "", RTL, "SYR "), LOCALE("ta", "", 0, "TAM "),
    LOCALE("te", "", 0, "TEL "),   LOCALE("tg", "", 0, "TAJ "),    LOCALE("th", "", 0, "THA "),
    LOCALE("ti", "", 0, "TGY "),   LOCALE("tk", "", 0, "TKM "),    LOCALE("tn", "", 0, "TSW "),
    LOCALE("tr", "", SC, "TRK "),  LOCALE("ts", "", 0, "TSG "),    LOCALE("tt", "", 0, "TAT "),
    LOCALE("ug", "", 0, "UYG "),   LOCALE("uk", "", 0, "UKR "),    LOCALE("ur", "", RTL, "URD "),
    LOCALE("uz", "", 0, "UZB "),   LOCALE("ve", "", 0, "VEN "),    LOCALE("vi", "", 0, "VIT "),
    LOCALE("wo", "", 0, "WLF "),   LOCALE("xh", "", 0, "XHS "),    LOCALE("yo", "", 0, "YBA "),
    LOCALE("zh", "", 0, "ZHS "),   LOCALE("zh", "CN", 0, "ZHS "),  LOCALE("zh", "HK", 0, "ZHS "),
    LOCALE("zh", "MO", 0, "ZHS "), LOCALE("zh", "TW", 0, "ZHT "),  LOCALE("zu", "", 0, "ZUL "),
};
#undef LOCALE

bool fieldEquals(const char* field, size_t width, const char* text, int32_t length, bool upper) {
    if (length < 0 || static_cast<size_t>(length) > width) return false;
    for (int32_t i = 0; i < length; ++i) {
        const char ch = upper ? bytes::asciiUpper(text[i]) : bytes::asciiLower(text[i]);
        if (field[i] != ch) return false;
    }
    return static_cast<size_t>(length) == width || field[length] == 0;
}

} // namespace

uint32_t rangeLookup(const uint32_t* table, int32_t split1, int32_t split2, int32_t count, uint32_t c) {
    int32_t lo, hi;
    if (c < 128) {
        lo = 0;
        hi = split1;
    } else if (c < 256) {
        lo = split1 - 1;
        hi = split2;
    } else {
        lo = split2 - 1;
        hi = count;
    }
    if (lo < 0) lo = 0;
    // The last entry of [lo, hi) whose start is at or below c.
    const uint32_t* first = table + lo;
    const uint32_t* last = table + hi;
    const uint32_t* it = std::upper_bound(
        first, last, c, [](uint32_t code, uint32_t entry) { return code < (entry & 0x1FFFFF); });
    if (it == first) return 0;
    return *(it - 1);
}

int32_t generalCategory(uint32_t c) {
    int32_t code = static_cast<int32_t>(paged().general.lookup(c) >> 26);
    // 30 and 31 are alternating runs of upper (1) and lower (2) case letters.
    if (code == 30) return (c & 1) ? 2 : 1;
    if (code == 31) return (c & 1) ? 1 : 2;
    return code;
}

int32_t graphemeBreakClass(uint32_t c) {
    int32_t cls = static_cast<int32_t>(paged().graphemeScript.lookup(c) >> 28);
    if (cls == kGcbLVT) { // a Hangul syllable
        return (c - 0xAC00) % 28 == 0 ? kGcbLV : kGcbLVT;
    }
    return cls;
}

int32_t scriptOf(uint32_t c) {
    if (c > kMaxCode) return kScriptUnknown;
    return static_cast<int32_t>(fields(paged().graphemeScript, c) & 0x7F);
}

int32_t lineBreakClass(uint32_t c) {
    if (c > kMaxCode) return kLbXX;
    int32_t cls = static_cast<int32_t>(paged().lineWord.lookup(c) >> 25);
    if (cls == kLbH2) return (c - 0xAC00) % 28 == 0 ? kLbH2 : kLbH3;
    return cls;
}

int32_t wordBreakClass(uint32_t c) {
    if (c > kMaxCode) return kWbOther;
    return static_cast<int32_t>(fields(paged().lineWord, c) & 0xF);
}

int32_t bidiClass(uint32_t c) {
    if (c > kMaxCode) return kBidiL;
    return static_cast<int32_t>(fields(paged().bidi, c) & 0x7F);
}

int32_t joiningType(uint32_t c) {
    return static_cast<int32_t>(fields(paged().joining, c) & 0x7F);
}

int32_t eastAsianWidth(uint32_t c) {
    if (c > kMaxCode) return kEawN;
    return static_cast<int32_t>(fields(paged().eastAsian, c) & 0xFF);
}

int32_t isWhiteSpace(uint32_t c) {
    return static_cast<int32_t>(fields(paged().whiteSpace, c) & 1);
}

int32_t isFormatControl(uint32_t c) {
    return (fields(paged().control, c) & 3) == 1 ? 1 : 0;
}

int32_t isVariationSelector(uint32_t c) {
    return static_cast<int32_t>((fields(paged().control, c) >> 1) & 1);
}

int32_t characterGroup(uint32_t c) {
    if (c > kMaxCode) return 96;
    return static_cast<int32_t>(fields(paged().group, c) & 0x7F);
}

uint32_t bidiMirror(uint32_t c) {
    const uint32_t* adjacentEnd = kMirrorAdjacent + sizeof(kMirrorAdjacent) / sizeof(kMirrorAdjacent[0]);
    if (std::binary_search(kMirrorAdjacent, adjacentEnd, c)) return c + 1;
    if (c > 0 && std::binary_search(kMirrorAdjacent, adjacentEnd, c - 1)) return c - 1;
    const uint32_t* irregularEnd = kMirrorIrregular + sizeof(kMirrorIrregular) / sizeof(kMirrorIrregular[0]);
    const uint32_t* it =
        std::lower_bound(kMirrorIrregular, irregularEnd, c,
                         [](uint32_t entry, uint32_t code) { return (entry & 0xFFFF) < code; });
    if (it != irregularEnd && (*it & 0xFFFF) == c && c <= 0xFFFF) {
        uint32_t mirror = *it >> 16;
        return mirror == 0xFFFF ? c : mirror;
    }
    return c;
}

int32_t toUpper(uint32_t c, uint32_t flags, uint32_t out[3]) {
    return mapCase(c, flags, out, true);
}

int32_t toLower(uint32_t c, uint32_t flags, uint32_t out[3]) {
    return mapCase(c, flags, out, false);
}

int32_t composeHangul(const uint32_t* codes, int32_t count) {
    if (!codes || count < 2 || count > 3) return -1;
    uint32_t first = codes[0], second = codes[1];
    auto isT = [](uint32_t t) { return t >= 0x11A8 && t <= 0x11C2; };
    if (first >= 0x1100 && first <= 0x1112 && second >= 0x1161 && second <= 0x1175) {
        uint32_t syllable = 0xAC00 + ((first - 0x1100) * 21 + (second - 0x1161)) * 28;
        if (count == 2) return static_cast<int32_t>(syllable);
        if (!isT(codes[2])) return -1;
        return static_cast<int32_t>(syllable + codes[2] - 0x11A7);
    }
    if (count == 2 && first >= 0xAC00 && first <= 0xD7A3 && (first - 0xAC00) % 28 == 0 && isT(second)) {
        return static_cast<int32_t>(first + second - 0x11A7);
    }
    return -1;
}

int32_t composeCanonical(const uint32_t* codes, int32_t count) {
    if (!codes || count < 2) return -1;
    int32_t hangul = composeHangul(codes, count);
    if (hangul >= 0) return hangul;
    constexpr uint32_t kTrieSize = sizeof(kComposeTrie) / sizeof(kComposeTrie[0]);
    // Finds key in the node at index; the value word's index, or 0.
    auto find = [](uint32_t node, uint32_t key) -> uint32_t {
        uint32_t n = kComposeTrie[node];
        uint32_t lo = 0, hi = n;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            uint32_t k = kComposeTrie[node + 1 + mid * 2];
            if (k == key) return node + 2 + mid * 2;
            if (k < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return 0;
    };
    uint32_t node = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] == 0) return -1;
        uint32_t slot = find(node, codes[i]);
        if (slot == 0 || slot >= kTrieSize) return -1;
        node = kComposeTrie[slot];
        if (node & 0x80000000u) return -1;
    }
    uint32_t end = find(node, 0);
    if (end == 0) return -1;
    return static_cast<int32_t>(kComposeTrie[end] & 0x7FFFFFFF);
}

int32_t decodeUtf16(const uint16_t* text, int32_t* position, int32_t end) {
    int32_t i = *position;
    if (!text || i >= end) return -1;
    uint32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < end && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        uint32_t low = text[i++];
        *position = i;
        return static_cast<int32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        // An unpaired surrogate, with any low surrogates that follow it.
        while (i < end && text[i] >= 0xDC00 && text[i] <= 0xDFFF) ++i;
        *position = i;
        return -2;
    }
    *position = i;
    return static_cast<int32_t>(unit);
}

namespace {

// The pair rules over the classes that `classAt` answers for positions.
template <class ClassAt>
int32_t nextLineBreakIn(int32_t start, int32_t end, const ClassAt& classAt, int32_t* result) {
    *result = kBreakMandatory;
    if (start >= end) return end;
    int32_t before = classAt(start);
    bool space = false;
    if (before == kLbSP) {
        before = kLbWJ;
        space = true;
    } else if (before == kLbBK || before == kLbLF || before == kLbNL) {
        return start + 1;
    }
    for (int32_t i = start + 1; i < end; ++i) {
        int32_t after = classAt(i);
        if (before == kLbCR) return after == kLbLF ? i + 1 : i;
        if (after == kLbBK || after == kLbLF || after == kLbNL) return i + 1;
        if (after == kLbCR) {
            before = kLbCR;
            continue;
        }
        if (after == kLbSP) {
            space = true;
            continue;
        }
        int32_t value = pairValue(before, after);
        bool breakHere = value == 1 || (value == 2 && space) || (value == 3 && !space);
        if (breakHere) {
            *result = kBreakAllowed;
            return i;
        }
        if (!(after == kLbCM && !space)) before = after;
        space = false;
    }
    return end;
}

} // namespace

int32_t nextLineBreak(int32_t start, int32_t end, const BreakClassSource& source, int32_t* result) {
    return nextLineBreakIn(
        start, end, [&source](int32_t i) { return lineClassAt(source, i); }, result);
}

int32_t nextLineBreak(int32_t start, int32_t end, const int8_t* classes, int32_t base, int32_t* result) {
    return nextLineBreakIn(
        start, end, [classes, base](int32_t i) { return pairClass(classes[i - base]); }, result);
}

int32_t nextWordBoundary(int32_t start, int32_t end, const BreakClassSource& source) {
    int32_t state = kWordStart;
    int32_t remembered = start;
    for (int32_t i = start; i < end; ++i) {
        int32_t cls = source.classAt(source.data, i);
        if (cls < 0 || cls > kWbNewline) cls = kWbOther;
        uint8_t next = kWordStates[state][cls];
        if (next == 18) return i;
        if (next == 19) return remembered;
        if (next & R) {
            remembered = i;
            next &= 0x7F;
        }
        state = next;
    }
    return state > kWordStart ? remembered : end;
}

const LocaleRecord* localeRecord(int32_t index) {
    return (index >= 0 && index < kLocaleCount) ? &kLocales[index] : nullptr;
}

const LocaleRecord* defaultLocale() {
    return &kLocales[0];
}

const LocaleRecord* lookupLocale(const char* language, int32_t languageLength, const char* region,
                                 int32_t regionLength) {
    if (!language || languageLength <= 0 || languageLength > 4) return defaultLocale();
    if (!region) regionLength = 0;
    // From the last record to the first: the record with the exact region
    // comes after the language-only one, so it is met first.
    const LocaleRecord* languageOnly = nullptr;
    for (int32_t i = kLocaleCount - 1; i > 0; --i) {
        const LocaleRecord& record = kLocales[i];
        if (!fieldEquals(record.language, sizeof(record.language), language, languageLength, false)) continue;
        if (record.region[0] == 0) {
            if (!languageOnly) languageOnly = &record;
            if (regionLength == 0) return &record;
        } else if (regionLength > 0 &&
                   fieldEquals(record.region, sizeof(record.region), region, regionLength, true)) {
            return &record;
        }
    }
    return languageOnly ? languageOnly : defaultLocale();
}

const LocaleRecord* parseLocale(const char* text, int32_t length) {
    if (!text || length <= 0) return defaultLocale();
    // The subtags up to the end or a zero byte: language, [script], [region].
    int32_t limit = 0;
    while (limit < length && text[limit] != 0) ++limit;
    int32_t starts[3] = {0, 0, 0}, lengths[3] = {0, 0, 0};
    int32_t n = 0, at = 0;
    while (n < 3 && at <= limit) {
        int32_t end = at;
        while (end < limit && text[end] != '-' && text[end] != '_') ++end;
        starts[n] = at;
        lengths[n] = end - at;
        ++n;
        if (end >= limit) break;
        at = end + 1;
    }
    int32_t regionIndex = (n > 1 && lengths[1] == 4) ? 2 : 1;
    const char* region = nullptr;
    int32_t regionLength = 0;
    if (regionIndex < n && (lengths[regionIndex] == 2 || lengths[regionIndex] == 3)) {
        region = text + starts[regionIndex];
        regionLength = lengths[regionIndex];
    }
    return lookupLocale(text, lengths[0], region, regionLength);
}

const LocaleRecord* parentLocale(const LocaleRecord* record) {
    if (!record || record == defaultLocale()) return nullptr;
    if (record->region[0] == 0) return defaultLocale();
    int32_t length = static_cast<int32_t>(strnlen(record->language, sizeof(record->language)));
    return lookupLocale(record->language, length, nullptr, 0);
}

} // namespace fonts
