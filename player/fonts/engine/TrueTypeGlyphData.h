// Reading a TrueType font's glyph data for the scaler: the tables it needs,
// head and maxp, the CVT, glyph locations, headers, simple outlines,
// component records, instructions and metrics, with the checks and repairs
// hostile fonts need. Every reader answers a status (0 = success) and
// releases the bytes it read before it returns.
#pragma once

#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/TrueTypeHinting.h"

namespace fonts {

struct FontFace;

enum GlyfStatus : uint16_t {
    GlyfBadBox = 0x1400,
    GlyfBadPoints = 0x1401,
    GlyfBadContours = 0x1403,
    GlyfBadContourCount = 0x1407,
    GlyfReadFailed = 0x1408,
    GlyfTableMissing = 0x1409,
    GlyfTruncated = 0x140D,
    GlyfBadUnitsPerEm = 0x140E,
};

enum TrueTypeTableIndex : int {
    TtTableLoca,
    TtTableMaxp,
    TtTableCvt,
    TtTablePrep,
    TtTableGlyf,
    TtTableFpgm,
    TtTableHdmx,
    TtTableCount,
};

struct TrueTypeFontTables {
    FontFace* face;
    // The bytes [offset, offset + length) of a table (length -1: to its
    // end; the granted length out), or null; and their release.
    const uint8_t* (*read)(void* context, uint32_t tag, int64_t offset, int64_t length, int64_t* granted);
    void (*release)(void* context, uint32_t tag, const uint8_t* bytes, int64_t length);
    void* context;
    uint32_t locaFormat; // non-zero: 32-bit offsets
    struct {
        uint32_t length; // 0: absent
        uint32_t tag;
    } entries[TtTableCount];
    int32_t ascender, descender, hheaDescender;
    uint32_t glyph;
};

struct GlyphData {
    const uint8_t* bytes; // null when none
    const uint8_t* cursor;
    const uint8_t* end;
    uint32_t tag;
};

struct GlyphBox {
    int16_t xMin, yMin, xMax, yMax;
};

// Row by row: xx, xy, 0; yx, yy, 0; 0, 0, 1.0.
struct ComponentTransform {
    Fixed m[3][3];
};
ComponentTransform identityComponentTransform();

// Read and release over the face's own table streams.
void useFaceTableStreams(TrueTypeFontTables* tables, FontFace* face);

uint32_t readTrueTypeTables(TrueTypeFontTables* tables);
uint32_t readHeadAndMaxp(TrueTypeFontTables* tables, int32_t* unitsPerEm, int32_t* integerPpem,
                         HintMaxp* maxp);
// `values` has room for the cvt length / 2 entries; `count` out.
uint32_t readCvtValues(TrueTypeFontTables* tables, int32_t* values, uint32_t capacity, uint32_t* count);
uint32_t locateGlyph(TrueTypeFontTables* tables, uint32_t glyph, uint32_t* offset, uint32_t* length,
                     int* tableIndex, uint32_t glyphCount);
uint32_t readGlyphHeader(TrueTypeFontTables* tables, uint32_t glyph, GlyphData* data, bool* composite,
                         bool* simple, int32_t* contours, GlyphBox* box, uint32_t glyphCount);

struct SimpleGlyphOut {
    uint8_t* flags; // maxp.maxPoints entries: on-curve bit out
    int32_t* x;     // font units
    int32_t* y;
    uint16_t* contourStarts; // maxp.maxContours entries
    uint16_t* contourEnds;
    uint32_t points;   // out
    uint32_t contours; // out
    uint32_t instructionLength;
    const uint8_t* instructions; // inside the glyph data
};
uint32_t parseSimpleGlyph(GlyphData* data, const HintMaxp& maxp, bool simple, int32_t contours,
                          SimpleGlyphOut* out, uint32_t* pointTotal, uint32_t* contourTotal);

struct ComponentRecord {
    bool argsAreOffsets;
    bool useMyMetrics;
    bool roundOffsets;
    bool scaledOffset; // in: the caller's default
    bool hasInstructions;
    uint16_t glyph;
    int32_t dx, dy;                   // offsets
    uint32_t parentPoint, childPoint; // point matching
    ComponentTransform transform;
    bool hasTransform;
    bool last;
};
uint32_t parseComponent(GlyphData* data, ComponentRecord* out);
uint32_t readGlyphInstructions(GlyphData* data, const uint8_t** instructions, uint32_t* length);
void releaseGlyphData(TrueTypeFontTables* tables, GlyphData* data);

uint32_t readHorizontalMetrics(TrueTypeFontTables* tables, uint32_t glyph, int32_t* advance,
                               int32_t* leftSideBearing);
uint32_t readVerticalMetrics(TrueTypeFontTables* tables, uint32_t glyph, int32_t* advanceHeight,
                             int32_t* topSideBearing, uint32_t glyphCount,
                             const GlyphBox* headerBox = nullptr);

// Zone helpers.
void setSingleContourZone(HintZone* zone, uint32_t points, uint32_t contours);
void clearZone(HintZone* zone, uint32_t points, uint32_t contours);
// Appends the child's contours (stored after the parent's) to the parent.
uint32_t appendContours(HintZone* child, HintZone* parent, const HintMaxp& maxp);

} // namespace fonts
