// The engine's view of one font, opened once from a FontSource and a font
// index: a TableStream on every table the engine reads, the small tables
// parsed at once (head, hhea, vhea, OS/2, post, BASE), the character map
// chosen and prepared, metrics and kerning, and em-based defaults for all a
// font leaves out. Every size is in font units.
#pragma once

#include <cstdint>

#include "player/fonts/engine/CharacterMap.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/KernTable.h"
#include "player/fonts/engine/MetricsTable.h"

namespace fonts {

// The first range of a format 2 GDEF glyph class definition, which most
// fonts give to the bulk of their base glyphs: the layout lookups answer a
// glyph in it without searching the class definition.
struct GdefClassCache {
    uint32_t start;
    uint32_t end;
    uint32_t glyphClass;
};

// The cache of a GDEF table, or null when its GlyphClassDef is not format 2
// with at least one range (or on an allocation failure, reported in `err`).
GdefClassCache* readGdefClassCache(FontAllocator* allocator, int32_t* err, TableStream* gdef);

// The device font set's request; the face reads only bold and italic.
struct FaceOptions {
    const uint16_t* name;
    uint32_t nameLength;
    int32_t bold;
    int32_t italic;
};

enum FaceTable : int {
    FaceTableCmap,
    FaceTableHmtx,
    FaceTableVmtx,
    FaceTableGsub,
    FaceTableGpos,
    FaceTableGdef,
    FaceTableVorg,
    FaceTableKern,
    FaceTableName,
    FaceTableCff,
    FaceTableLoca,
    FaceTableGlyf,
    FaceTableHdmx,
    FaceTableCvt,
    FaceTablePrep,
    FaceTableFpgm,
    FaceTableMaxp,
    FaceTableCount,
};

// Indexes of the baseline records.
enum FaceBaselineIndex : int {
    BaselineIdeographicTop,
    BaselineIdeographicCentre,
    BaselineIdeographicBottom,
    BaselineRoman,
    BaselineAscent,
    BaselineDescent,
};

struct FontFace {
    FontAllocator* allocator;
    FontSource* source; // not owned
    uint32_t fontIndex;
    int32_t syntheticBold;
    int32_t syntheticItalic;
    void* clientData;
    void (*clientRelease)(void* data);
    CmapDirectory* cmapDirectory;
    CmapSubtable* cmapSubtable;
    VariationSubtable* variationSubtable;
    uint16_t asciiGlyphs[96];
    int32_t isSymbolCmap;
    MetricsTable* horizontalMetrics;
    MetricsTable* verticalMetrics;
    KernTable* kernTable;
    GlyphLocator* glyphLocator;
    GdefClassCache* gdefClassCache;
    TableStream* tables[FaceTableCount];
    uint32_t headFlags;
    int32_t unitsPerEm;
    int32_t xMin, yMin, xMax, yMax;
    uint32_t macStyle;
    uint32_t indexToLocFormat;
    int32_t ascender, descender, lineGap;
    int32_t subscript[4];   // x size, y size, x offset, y offset
    int32_t superscript[4]; // the same
    int32_t underlinePosition, underlineThickness, strikeoutPosition, strikeoutSize, xHeight, capHeight;
    uint32_t highContrast;
    int32_t hheaDescender;
    uint32_t weightClass;
    int32_t quirkState;
    int32_t baselines[2][6]; // horizontal, vertical
};

// The face, or null with the first error in `err`.
FontFace* createFontFace(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex,
                         const FaceOptions* options);
FontFace* openFontFace(FontAllocator* allocator, int32_t* err, FontSource* source, uint32_t fontIndex);
void destroyFontFace(FontFace* face);

void setFaceClientData(FontFace* face, void* data, void (*release)(void*));
void* faceClientData(FontFace* face);
// Lets every table stream and the source give back their bytes; they are
// fetched again when next read.
void purgeFaceTableData(FontFace* face);

inline TableStream* faceCffTable(FontFace* f) {
    return f->tables[FaceTableCff];
}
inline TableStream* faceMaxpTable(FontFace* f) {
    return f->tables[FaceTableMaxp];
}
inline TableStream* faceGlyfTable(FontFace* f) {
    return f->tables[FaceTableGlyf];
}
inline TableStream* faceFpgmTable(FontFace* f) {
    return f->tables[FaceTableFpgm];
}
inline TableStream* facePrepTable(FontFace* f) {
    return f->tables[FaceTablePrep];
}
inline TableStream* faceLocaTable(FontFace* f) {
    return f->tables[FaceTableLoca];
}
inline TableStream* faceCvtTable(FontFace* f) {
    return f->tables[FaceTableCvt];
}
inline TableStream* faceHdmxTable(FontFace* f) {
    return f->tables[FaceTableHdmx];
}
inline TableStream* faceGsubTable(FontFace* f) {
    return f->tables[FaceTableGsub];
}
inline TableStream* faceGposTable(FontFace* f) {
    return f->tables[FaceTableGpos];
}
inline TableStream* faceGdefTable(FontFace* f) {
    return f->tables[FaceTableGdef];
}
inline FontFace* faceTableContext(FontFace* f) {
    return f;
}

int32_t faceSourceId(FontFace* face);
int32_t faceHasCff(FontFace* face);
int32_t faceHasGsub(FontFace* face);
int32_t faceHasGpos(FontFace* face);
int32_t faceHasKern(FontFace* face);
int32_t faceHasVerticalMetrics(FontFace* face);
int32_t faceIsSymbolCmap(FontFace* face);

uint16_t faceGlyphForChar(int32_t* err, FontFace* face, uint32_t code);
uint32_t faceSymbolCharRemap(int32_t* err, FontFace* face, uint32_t code);
uint16_t faceGlyphForVariation(int32_t* err, FontFace* face, uint32_t code, uint32_t selector);
int32_t faceUnitsPerEm(void* ignored, FontFace* face);
int32_t faceAdvanceWidth(int32_t* err, FontFace* face, uint32_t glyph);
int32_t faceLeftSideBearing(int32_t* err, FontFace* face, uint32_t glyph);
int32_t faceTopSideBearing(int32_t* err, FontFace* face, uint32_t glyph);
int32_t faceAdvanceHeight(int32_t* err, FontFace* face, uint32_t glyph);
int32_t faceVerticalOrigin(int32_t* err, FontFace* face, uint32_t glyph);
int32_t faceDeviceAdvance(int32_t* err, FontFace* face, uint32_t glyph, int32_t ppem);
int32_t faceBaseline(int32_t* err, FontFace* face, uint32_t index, bool vertical);
// Vertical and horizontal ideographic bottom, then vertical and horizontal top.
void faceIdeographicEmBox(void* ignored, FontFace* face, int32_t* verticalBottom, int32_t* horizontalBottom,
                          int32_t* verticalTop, int32_t* horizontalTop);
void faceBoundingBox(FontFace* face, int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax);
void faceLineMetrics(FontFace* face, int32_t* ascender, int32_t* descender, int32_t* lineGap);
void faceSubscript(FontFace* face, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset);
void faceSuperscript(FontFace* face, int32_t* xSize, int32_t* ySize, int32_t* xOffset, int32_t* yOffset);
void faceUnderline(FontFace* face, int32_t* position, int32_t* thickness);
void faceStrikeout(FontFace* face, int32_t* position, int32_t* size);
void faceKerning(int32_t* err, FontFace* face, uint32_t left, uint32_t right, int32_t* dx, int32_t* dy);

// The sink of faceEnumerateFamilyNames: answers 0 to stop, 1 to go on.
struct FamilyNameSink {
    int32_t (*deliver)(FamilyNameSink* sink, const uint16_t* name, uint32_t length, int32_t bold,
                       int32_t italic);
};
int32_t faceEnumerateFamilyNames(int32_t* err, FontFace* face, FamilyNameSink* sink);
// 1 for a font whose version string shows one font compiler's quirk
// (cached in quirkState after the first call).
int32_t isFontCompilerQuirkFont(FontFace* face);

uint32_t faceIndexToLocFormat(FontFace* face);
int32_t faceHheaDescender(FontFace* face);
int32_t faceSyntheticBold(FontFace* face);
int32_t faceSyntheticItalic(FontFace* face);
uint32_t faceWeightClass(FontFace* face);
int32_t faceIntegerPpemFlag(FontFace* face);
int32_t faceBoldAdvanceExtra(FontFace* face);
int32_t faceBoldStrokeWidth(FontFace* face);

// unitsPerEm × k / 2048 rounded to the nearest unit, as the defaults are made.
int32_t emFraction(int32_t unitsPerEm, int32_t k);

} // namespace fonts
