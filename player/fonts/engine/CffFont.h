// A CFF table opened for drawing glyphs: its header, the Name, Top DICT,
// String, Global Subrs, CharStrings and (for CID-keyed fonts) FDArray
// INDEXes, the Top DICT's values and the current Font DICT's Private DICT.
// One font per table; glyphs are addressed by glyph id only (charset and
// Encoding are not read). Errors are module 45 and go to the font's error word.
#pragma once

#include <cstdint>

#include "player/fonts/engine/CffOperandStack.h"
#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"
#include "player/fonts/engine/FontArray.h"
#include "player/fonts/engine/TableStream.h"

namespace fonts {

// A byte position in the CFF table's stream; the stream range-tests every read.
struct CffCursor {
    TableStream* stream;
    int32_t* err;
    int64_t position;
};

uint32_t cursorReadU8(CffCursor* c);
uint32_t cursorReadU16(CffCursor* c);
uint32_t cursorReadU32(CffCursor* c);
// An n-byte big-endian offset (n = 1..4).
uint32_t cursorReadOffset(CffCursor* c, uint32_t n);

// Element i occupies [data + offset[i] - 1, data + offset[i + 1] - 1).
struct CffIndex {
    uint32_t count;
    uint32_t offsetSize;
    int64_t offsetArray;
    int64_t data;
};

// Delta-encoded arrays keep their count in element 0.
struct CffPrivateDict {
    CffIndex localSubrs;
    Fixed defaultWidthX, nominalWidthX;
    int32_t fontName;
    int32_t paintType;
    Fixed blueValues[1 + 14];
    Fixed otherBlues[1 + 10];
    Fixed familyBlues[1 + 14];
    Fixed familyOtherBlues[1 + 10];
    Fixed stemSnapH[1 + 12];
    Fixed stemSnapV[1 + 12];
    Fixed blueScale, blueShift, blueFuzz;
    Fixed stdHW, stdVW; // -1 when absent
    int32_t languageGroup;
};

struct CffFont {
    FontAllocator* allocator;
    int32_t* err;
    CffCursor cursor;
    int32_t isCid;
    int32_t version, notice, copyright, fullName, familyName, weight;
    int32_t isFixedPitch;
    Fixed italicAngle, underlinePosition, underlineThickness;
    Frac fontMatrix[6];
    Frac topFontMatrix[6];
    int32_t uniqueId;
    Fixed fontBBox[4];
    Fixed strokeWidth;
    int32_t postScript, baseFontName;
    int32_t registry, ordering;
    int32_t supplement;
    Fixed cidFontVersion;
    int32_t cidFontRevision, cidCount, uidBase;
    uint32_t majorVersion, minorVersion, headerSize, offsetSize;
    CffIndex nameIndex, topDictIndex, stringIndex, globalSubrs, fdArray, charStrings;
    int64_t charStringsOffset, fdSelectOffset, fdArrayOffset;
    int64_t privateOffset, privateSize;
    int64_t localSubrsOffset;
    int32_t currentFontDict;
    CffPrivateDict priv;
    int64_t base;
    // The first glyph that ran out of token budget or nesting poisons the
    // font: later glyphs fail with the same code at once.
    int32_t hostileGlyphCode;
    // Work storage of the charstring runs (operand stack, stems, the hint
    // map's deferred moves), kept from glyph to glyph.
    CffOperandStack* runStack;
    FontArray runHstems, runVstems, runMoves;
    int32_t runStorage;
};

// The cursor stands at the CFF table's first byte.
CffFont* openCffFont(FontAllocator* allocator, int32_t* err, CffCursor* cursor);
void destroyCffFont(CffFont* font);

// Reads an INDEX header at p; answers the position after the whole INDEX.
int64_t readCffIndexHeader(CffFont* font, int64_t p, CffIndex* out);
// The absolute position and length of element i; (0, 0) when i is outside.
void cffIndexEntry(int64_t* offset, int64_t* length, CffFont* font, const CffIndex* index, uint32_t i);
// Parses one Top, Font or Private DICT into the font record.
void parseCffDict(CffFont* font, int64_t p, int64_t length);

// One DICT real from the cursor (the byte after operator 30), pushed as an
// integer, Frac or Fixed.
void readCffReal(CffFont* font, CffOperandStack* stack, int64_t end);
// values[0] = the count (at most max), values[1..] the operands bottom first.
void readDeltaArray(Fixed* values, CffOperandStack* stack, uint32_t max);
void readDeltaArrayAbsolute(Fixed* values, CffOperandStack* stack, uint32_t max);

uint32_t fdSelectLookup(CffFont* font, uint32_t glyph);
// Makes the glyph's Font DICT and Private DICT current: 1 when it switched.
int32_t selectFontDict(CffFont* font, uint32_t glyph);
void loadPrivateDict(CffFont* font);
void resetPrivateDict(CffPrivateDict* priv);

// The font matrix times the 2x2 part of a transform: 16.16 results.
void concatFontMatrix(Fixed* result, const Frac* fontMatrix, const Fixed* transform);

inline uint32_t cffGlyphCount(const CffFont* f) {
    return f->charStrings.count;
}
inline bool cffThinHorizontals(const CffFont* f) {
    return f->priv.stdHW > 0 && int64_t(2) * f->priv.stdHW < f->priv.stdVW;
}

} // namespace fonts
