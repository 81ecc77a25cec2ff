// The glyph scaler: one glyph of a face at a transform, as an outline record
// stream (GlyphOutline) or a coverage bitmap (GlyphBitmap) in monochrome (0),
// gray (1) or LCD (2) mode. A scaler is of the face's kind, CFF or
// TrueType, fixed at creation; its settings (render mode, flags, outline
// type) may change between requests. Every request clears the scaler's
// error word and copies its final value to the caller's; a failed request
// leaves a cleared result that carries only the pen (the origin).
#pragma once

#include <cstdint>

#include "player/fonts/engine/CffHintMap.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/OutlineSink.h"
#include "player/fonts/engine/ScanConverter.h"
#include "player/fonts/engine/TrueTypeGlyphs.h"

namespace fonts {

enum ScalerFlag : int32_t {
    ScalerHinting = 1,
    ScalerDarkening = 2,
    ScalerNoLcdFilter = 4,
    ScalerLightLcdFilter = 8,
};

enum ScalerKind : int32_t {
    ScalerKindCff = 0,
    ScalerKindTrueType = 1,
};

// A matrix (a, b, c, d) as scale and shear rows (xScale, 0), (shear, yScale)
// times a rotation; r11 and r21 (what produces x) carry the oversampling.
struct ScalerTransform {
    Fixed xScale, shear, yScale;
    Fixed r11, r12, r21, r22;
    Fixed ppem;
};

struct CffScalerState {
    CffCursor cursor;
    CffFont* font;
    int32_t hinting;
    int32_t darkeningActive;
    int32_t darkeningRequested;
    Frac savedMatrix[6];
    Fixed xStemWidth, yStemWidth;
    Fixed xDarkening, yDarkening;
    int32_t reversed;
    int32_t monoThreshold;
    BlueZones zones;
};

// A table range the TrueType interpreter holds; tag 1 marks a free node.
struct TableLockNode {
    TableLockNode* next;
    TableRange range;
    TableStream* stream;
    uint32_t tag;
};

// The request of the table access callback.
struct TableAccessRequest {
    uint32_t tag;
    int64_t offset;
    int64_t length; // -1: to the table's end; the granted length out
    const uint8_t* pointer;
};

// The TrueType render entry's view of a glyph: what the glue hands in and
// what comes back.
struct TrueTypeRenderResult {
    uint32_t flags;
    F26Dot6 advance[2]; // the caller's y axis points down
    F26Dot6 verticalAdvance[2];
};

struct GlyphScaler;

// An outline sink in front of another: every point is rotated by the
// scaler's rotation and moved onto the origin before it goes on. A hinted
// outline moves by whole pixels along each axis it was fitted on (`snapX`,
// `snapY`), so the fitted edges stay on the grid.
struct PlacingSink {
    OutlineSink sink;
    OutlineSink* target;
    GlyphScaler* owner;
    Fixed originX, originY;
    bool snapX, snapY;
    // Set once a load's placement is known: the origin as it is added
    // (snapped where it is), and whether the points only move by it and
    // flip along either axis (no rotation and no magnification to take
    // back), with the axes that flip.
    int64_t addX, addY;
    bool moveOnly;
    OutlineMove move; // when moveOnly: what it does to a point
};

struct TrueTypeScalerState {
    FontFace* face;
    HintMaxp maxp;
    Fixed defaultStem; // thousandths of the em
    Fixed xDarkening, yBoldStroke, yDarkening;
    Fixed saved[3];
    int32_t darkeningOn, hintingOn, darkeningRequested;
    int32_t monoThreshold;
    int32_t snapshotStale[2]; // normal and double scale
    int32_t doubleScaleRetries;
    int32_t doubleScale;
    TableLockNode* locks;
    // The render entry's record.
    int32_t renderMode;
    uint16_t h, v, c;
    int32_t hintingMode;
    HintModeSettings mode;
    uint32_t resultFlags;
    uint32_t requestFlags;
    int32_t scaleFactor;
    int32_t sizePending;
    uint32_t glyph;
    TrueTypeInstance* instance;
    void* fontBlock; // the instance's work blocks
    void* glyphBlock;
    HintMatrix request; // scale and shear, pixels per em
    Fixed pointSize;
    PlacingSink placer;
};

struct GlyphScaler {
    FontAllocator* allocator;
    FontAllocator* output;
    int32_t err;
    FontFace* face;
    int32_t renderMode;
    int32_t flags;
    int32_t outlineType;
    Fixed matrix[6];
    int32_t oversampling;
    int32_t cacheValid;
    int32_t settingsChanged;
    ScalerTransform transform;
    Fixed boldAdvanceExtra, boldStrokeWidth; // font units
    OutlineSink streamSink;
    ScanConverter converter;
    uint32_t requestFlags;
    int32_t scaleUp;
    int32_t kind;
    CffScalerState cff;
    TrueTypeScalerState tt;
};

GlyphScaler* createGlyphScaler(FontAllocator* allocator, int32_t* err, FontFace* face, FontAllocator* output,
                               int32_t renderMode, int32_t flags);
void destroyGlyphScaler(GlyphScaler* scaler);
void setRenderMode(GlyphScaler* scaler, int32_t* err, int32_t mode);
void setScalerFlags(GlyphScaler* scaler, int32_t* err, int32_t flags);
void setOutlineType(GlyphScaler* scaler, int32_t* err, int32_t type);
uint32_t scalerGlyphCount(GlyphScaler* scaler);
// matrix: a, b, c, d, tx, ty (16.16); tx, ty is the origin in device pixels.
void getGlyphOutline(GlyphScaler* scaler, int32_t* err, uint32_t glyph, const Fixed matrix[6],
                     GlyphOutline* outline);
void getGlyphBitmap(GlyphScaler* scaler, int32_t* err, uint32_t glyph, const Fixed matrix[6],
                    GlyphBitmap* bitmap);

bool validateTransform(const Fixed matrix[6]);
// A face's units per em as a Fixed count (a hostile em past 32767 saturates).
inline Fixed emUnits(int32_t unitsPerEm) {
    return unitsPerEm > 32767 ? INT32_MAX : unitsPerEm < -32768 ? INT32_MIN : unitsPerEm * kFixedOne;
}
ScalerTransform decomposeTransform(Fixed a, Fixed b, Fixed c, Fixed d, int32_t oversampling);

// The CFF half.
int32_t scalerOpenCff(GlyphScaler* scaler);
void scalerCloseCff(GlyphScaler* scaler);
uint32_t cffScalerGlyphCount(GlyphScaler* scaler);
void prepareCffSize(GlyphScaler* scaler, uint32_t glyph, const Fixed matrix[6], int32_t oversampling);
Fixed cffStemDarkening(Fixed scale, Fixed ppem, Fixed width, Fixed* out, Fixed bold, bool enabled);
int32_t cffGlyphOutline(GlyphScaler* scaler, uint32_t glyph, const Fixed matrix[6], GlyphOutline* outline);
int32_t cffGlyphBitmap(GlyphScaler* scaler, uint32_t glyph, const Fixed matrix[6], GlyphBitmap* bitmap);

// Both halves: the scan-converted glyph (the converter holds its outline)
// into the caller's bitmap, with the advance (device, oversampled in LCD
// mode) and the monochrome threshold; `growCode` when the buffer cannot grow.
void finishGlyphBitmap(GlyphScaler* scaler, const Fixed matrix[6], const Fixed advance[2], int32_t threshold,
                       FontErrorCode growCode, GlyphBitmap* bitmap);

// The TrueType half.
int32_t initTrueTypeScaler(GlyphScaler* scaler, FontFace* face);
void prepareTrueTypeRequest(GlyphScaler* scaler, const Fixed matrix[6], int32_t oversampling, uint32_t glyph);
Fixed darkeningAmount(Fixed ppem, Fixed stem);
// The render entry answers 0 or a small negative code (see the glue).
int32_t setupRenderMode(GlyphScaler* scaler);
int32_t renderTrueTypeGlyph(GlyphScaler* scaler, uint32_t glyph, TrueTypeRenderResult* result);
int32_t trueTypeGlyphOutline(GlyphScaler* scaler, uint32_t glyph, const Fixed matrix[6],
                             GlyphOutline* outline);
int32_t trueTypeGlyphBitmap(GlyphScaler* scaler, uint32_t glyph, const Fixed matrix[6], GlyphBitmap* bitmap);
int32_t runTrueTypeGlyph(GlyphScaler* scaler, uint32_t glyph, F26Dot6 advance[2]);
// kind 3 locks a table range (the pointer, or null), kind 4 releases one.
const uint8_t* trueTypeTableAccess(int32_t kind, TableAccessRequest* request, GlyphScaler* scaler);
const uint8_t* readTableCallback(uint32_t tag, int64_t offset, int64_t length, GlyphScaler* scaler,
                                 int64_t* granted);
void releaseTableCallback(const uint8_t* bytes, GlyphScaler* scaler);

// 1 with a new platform font object for a face of a device source (the
// source's createPlatformFont operation), else 0 and null.
int32_t faceCreatePlatformFont(FontFace* face, void** platformFont);

} // namespace fonts
