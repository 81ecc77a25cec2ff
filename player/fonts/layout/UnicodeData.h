// The character data of the text engine: the Unicode properties it reads
// (as range tables generated from the Unicode Character Database by
// make-unicode-tables.py), case mapping, canonical composition, the UTF-16
// decoder, the line-break and word-break algorithms over those classes,
// and the locale table that maps a locale to an OpenType language tag.
// Everything here is read-only data and stateless functions.
#pragma once

#include <cstdint>

namespace fonts {

// A sorted array of words: bits 0-20 the first code point of a range, bits
// 21-31 the fields of every code point up to the next word's start. Two
// split indices cut it into three windows (below 128, up to 255, above).
struct RangeTable {
    const uint32_t* entries;
    int32_t split1;
    int32_t split2;
    int32_t count;
};

// The entry whose range holds c in the window of c, or 0.
uint32_t rangeLookup(const uint32_t* table, int32_t split1, int32_t split2, int32_t count, uint32_t c);
inline uint32_t rangeLookup(const RangeTable& table, uint32_t c) {
    return rangeLookup(table.entries, table.split1, table.split2, table.count, c);
}

// General categories: the codes callers test.
constexpr int32_t kOtherLetter = 5;
constexpr int32_t kNonspacingMark = 27;

enum GraphemeClass : int32_t {
    kGcbOther = 0,
    kGcbCR = 1,
    kGcbLF = 2,
    kGcbControl = 3,
    kGcbExtend = 4,
    kGcbL = 5,
    kGcbV = 6,
    kGcbT = 7,
    kGcbLV = 8,
    kGcbLVT = 9,
    kGcbPrepend = 10,
    kGcbSpacingMark = 11,
    kGcbSpacingVirama = 12,
    kGcbVirama = 13,
    kGcbLinkingConsonant = 14,
};

// Script codes with a meaning of their own.
enum ScriptCode : int32_t {
    kScriptArabic = 1,
    kScriptDevanagari = 14,
    kScriptHangul = 23,
    kScriptHan = 24,
    kScriptHebrew = 26,
    kScriptHiragana = 27,
    kScriptKatakana = 28,
    kScriptKana = 30,
    kScriptLatin = 35,
    kScriptOther = 124,
    kScriptInherited = 125,
    kScriptCommon = 126,
    kScriptUnknown = 127,
};

enum LineBreakClass : int32_t {
    kLbOP,
    kLbCL,
    kLbQU,
    kLbGL,
    kLbNS,
    kLbEX,
    kLbSY,
    kLbIS,
    kLbPR,
    kLbPO,
    kLbNU,
    kLbAL,
    kLbID,
    kLbIN,
    kLbHY,
    kLbBA,
    kLbBB,
    kLbB2,
    kLbZW,
    kLbCM,
    kLbWJ,
    kLbH2,
    kLbH3,
    kLbJL,
    kLbJV,
    kLbJT,
    kLbCB,
    kLbBK,
    kLbCR,
    kLbLF,
    kLbNL,
    kLbSP,
    kLbAI,
    kLbSA,
    kLbSG,
    kLbXX,
};

enum WordBreakClass : int32_t {
    kWbExtendNumLet,
    kWbFormat,
    kWbKatakana,
    kWbALetter,
    kWbMidLetter,
    kWbMidNum,
    kWbNumeric,
    kWbOther,
    kWbCR,
    kWbLF,
    kWbExtend,
    kWbMidNumLet,
    kWbNewline,
};

enum BidiClass : int32_t {
    kBidiAL,
    kBidiAN,
    kBidiB,
    kBidiBN,
    kBidiCS,
    kBidiEN,
    kBidiES,
    kBidiET,
    kBidiL,
    kBidiLRE,
    kBidiLRO,
    kBidiNSM,
    kBidiON,
    kBidiPDF,
    kBidiR,
    kBidiRLE,
    kBidiRLO,
    kBidiS,
    kBidiWS,
};

enum JoiningType : int32_t { kJoinU, kJoinC, kJoinT, kJoinD, kJoinL, kJoinR };
enum EastAsianWidth : int32_t { kEawA, kEawF, kEawH, kEawNa, kEawN, kEawW };

int32_t generalCategory(uint32_t c);
inline bool isNonspacingMark(uint32_t c) {
    return generalCategory(c) == kNonspacingMark;
}
int32_t graphemeBreakClass(uint32_t c);
int32_t scriptOf(uint32_t c);
int32_t lineBreakClass(uint32_t c);
int32_t wordBreakClass(uint32_t c);
int32_t bidiClass(uint32_t c);
int32_t joiningType(uint32_t c);
int32_t eastAsianWidth(uint32_t c);
int32_t isWhiteSpace(uint32_t c);
// 1 for a format control (general category Cf), else 0.
int32_t isFormatControl(uint32_t c);
int32_t isVariationSelector(uint32_t c);
// The character group of the font fallback registry (0-96).
int32_t characterGroup(uint32_t c);

uint32_t bidiMirror(uint32_t c);

// Case-mapping flags: kCaseFull takes the full (special) mappings, kCaseTurkic
// the Turkic and Azeri ones.
constexpr uint32_t kCaseTurkic = 1;
constexpr uint32_t kCaseFull = 4;
// Writes 1 to 3 characters; returns how many.
int32_t toUpper(uint32_t c, uint32_t flags, uint32_t out[3]);
int32_t toLower(uint32_t c, uint32_t flags, uint32_t out[3]);

// The canonical composite of the sequence, or -1.
int32_t composeCanonical(const uint32_t* codes, int32_t count);
// L V, L V T or LV T as one Hangul syllable, or -1.
int32_t composeHangul(const uint32_t* codes, int32_t count);

// The code point at *position (advanced past it); -2 for an unpaired
// surrogate, -1 at or past end.
int32_t decodeUtf16(const uint16_t* text, int32_t* position, int32_t end);

// The class of the character at a position, as the break functions read it.
struct BreakClassSource {
    int32_t (*classAt)(const void* data, int32_t position);
    const void* data;
};

constexpr int32_t kBreakMandatory = 1;
constexpr int32_t kBreakAllowed = 2;

// The next line break after start (line break classes from the source);
// *result is kBreakMandatory or kBreakAllowed.
int32_t nextLineBreak(int32_t start, int32_t end, const BreakClassSource& source, int32_t* result);
// The same over classes laid out in an array: the class of position i is
// classes[i - base] (a negative class reads as an alphabetic letter).
int32_t nextLineBreak(int32_t start, int32_t end, const int8_t* classes, int32_t base, int32_t* result);
// The next word boundary after start (word break classes from the source).
int32_t nextWordBoundary(int32_t start, int32_t end, const BreakClassSource& source);

// One row of the locale table: 12 bytes.
struct LocaleRecord {
    char language[4];
    char region[3];
    uint8_t flags;
    uint32_t tag; // OpenType language-system tag, 'A' in the low byte
};
constexpr uint8_t kLocaleRightToLeft = 0x1;
constexpr uint8_t kLocaleSpecialCasing = 0x2;
constexpr int32_t kLocaleCount = 144;

// Record i of the table (0 is the default record).
const LocaleRecord* localeRecord(int32_t index);
const LocaleRecord* defaultLocale();
// The record for a locale string such as "zh-Hant-TW" or "pt_BR".
const LocaleRecord* parseLocale(const char* text, int32_t length);
// The record with the language and region, else the language-only record,
// else the default.
const LocaleRecord* lookupLocale(const char* language, int32_t languageLength, const char* region,
                                 int32_t regionLength);
// The language-only record of a record with a region, the default record
// for a language-only record, null for the default record or null.
const LocaleRecord* parentLocale(const LocaleRecord* record);
// The case-mapping flags for text in the locale.
inline uint32_t caseFlags(const LocaleRecord* record) {
    return kCaseFull | ((record && (record->flags & kLocaleSpecialCasing)) ? kCaseTurkic : 0);
}

} // namespace fonts
