// The TrueType scaler core and glyph processing: one font instance laid out
// once from maxp in two work blocks its caller provides (hinting records,
// zones, the element pool and point buffers of the glyph walk, the snapshot
// the control value program leaves), its size and transform, and the
// outline of a selected glyph, simple or composite, hinted through its glyph
// programs or not, handed to an outline sink as lines and quadratics.
// Operations answer a scaler code (0 = success).
#pragma once

#include <cstdint>

#include "player/fonts/engine/OutlineSink.h"
#include "player/fonts/engine/TrueTypeGlyphData.h"
#include "player/fonts/engine/TrueTypeGridFit.h"
#include "player/fonts/engine/TrueTypeHinting.h"

namespace fonts {

enum TrueTypeScalerCode : int32_t {
    TtScalerNoInstance = 4097,
    TtScalerNoBlocks = 4099,
    TtScalerOutOfOrder = 4101,
    TtScalerNoRead = 4104,
    TtScalerBadGlyph = 4106,
    TtScalerNoRelease = 4109,
    TtScalerTooLarge = 5120,
    TtScalerTooDeep = 5131,
    TtScalerNoElement = 5132,
};

enum TrueTypeStage : uint32_t {
    TtStageOpened = 2,
    TtStageTransformed = 6,
    TtStageSelected = 14,
    TtStageProcessed = 30,
};

struct TrueTypeElement; // one per nesting level

// How the caller wants the outline thickened and checked, set before each
// glyph (all zero: the outline as hinted or scaled).
struct TrueTypeStyle {
    bool darkening; // offsets applied to every segment
    // Pixels, 16.16: the x amount, the y amount for a glyph its own program
    // hinted at normal scale, and the y amount otherwise.
    Fixed x, yBold, y;
    bool normalScale;      // not magnified for a retry
    uint32_t requestFlags; // 0x100: the darkness test, with its threshold in the low byte
    Fixed ppem;            // the request's
};

// What the control value program left at one size: storage, scaled control
// values, the default graphics state and the twilight points, and the
// transform, point size and hinting mode it ran at.
struct TrueTypeSnapshot {
    int32_t* storage;
    F26Dot6* cvt;
    F26Dot6* twilight; // x, y, original x, original y
    HintGraphicsState state;
    HintMatrix request;
    Fixed pointSize;
    int32_t mode, xFactor;
    bool current; // taken at the size last set for this slot
};

struct TrueTypeInstance {
    FontAllocator* allocator;
    TrueTypeFontTables tables;
    HintMaxp maxp;
    int32_t unitsPerEm;
    int32_t integerPpem;
    uint32_t stage;
    uint32_t glyph;
    bool hintingEnabled;
    bool cvtPending;
    uint32_t setupFlags; // result flags of failed set-up programs (0x400: hinting off)
    uint32_t cvtRuns;    // control value program runs (one per size and transform)
    HintInstance* hint;  // hintState, its arrays in the work blocks
    HintInstance hintState;
    bool fontProgramPending;
    // The caller's two work blocks: the font's (kept from size to size) and
    // the glyph's; the sizes they need; and where they were last laid out.
    HintLayout layout;
    size_t fontBlockBytes, glyphBlockBytes;
    uint8_t* fontBlock;
    uint8_t* glyphBlock;
    uint8_t* laidFont;
    uint8_t* laidGlyph;
    const uint8_t* programs[2];
    int64_t programLengths[2];
    int32_t* cvtUnits;
    uint32_t cvtCount;
    // The state the control value program left, restored before each
    // glyph: one for the normal scale, one for the magnified retries, each
    // with the size it was taken at.
    TrueTypeSnapshot snapshots[2];
    uint32_t snapshotSlot; // 0 normal, 1 magnified
    HintMatrix transform;  // what is left of the transform after the axis scales
    HintMatrix request;
    F26Dot6 translation[2];  // of the finished outline
    uint32_t transformFlags; // classifyTransform's
    bool near45;
    Fixed pointSize;
    HintModeSettings mode;
    uint32_t zonePoints; // the glyph zone's capacity, phantoms included
    uint32_t zoneContours;
    // The element pool of the glyph walk: one slot for each level of
    // nesting and one for each component a composite may name, with a free
    // marker per slot.
    uint32_t poolSize;
    TrueTypeElement* elements;
    uint8_t* freeSlots;
    int32_t* pointsX; // the darkening offsets of the outline's points
    int32_t* pointsY;
    TrueTypeStyle style;
    int64_t darkenedArea; // twice the signed area of the segments the last glyph darkened
    // When set, every point of an outline is moved by it as it goes to the
    // sink (its owner's placement, made here instead of by a sink between).
    const OutlineMove* move;
};

// What a processed glyph leaves besides its outline.
struct TrueTypeGlyphResult {
    F26Dot6 advance[2]; // horizontal advance vector, 26.6
    F26Dot6 verticalAdvance[2];
    uint32_t resultFlags;
    int32_t dropoutRule; // the scan type when dropout control applies, else 2
    uint32_t points;     // outline points in the glyph zone
    uint32_t contours;
    bool hadProgram;
};

// Opens the instance over a face (whose table streams it reads, or the
// given read and release functions when there are), or answers a code with
// *out null.
int32_t openTrueTypeFont(FontAllocator* allocator, FontFace* face, TrueTypeInstance** out,
                         const uint8_t* (*read)(void*, uint32_t, int64_t, int64_t, int64_t*) = nullptr,
                         void (*release)(void*, uint32_t, const uint8_t*, int64_t) = nullptr,
                         void* context = nullptr);
// Closes the instance; its work blocks stay the caller's to free.
void closeTrueTypeFont(TrueTypeInstance* instance);
// The sizes of the two work blocks an opened instance needs: the font's,
// which keeps the definitions, storage, control values and snapshots from
// size to size, and the glyph's (zone, element pool, stack, at most
// kTrueTypePerGlyphLimit).
void trueTypeWorkBlockSizes(const TrueTypeInstance* instance, size_t* fontBytes, size_t* glyphBytes);
// Hands the instance its work blocks, at least the sizes above (a smaller
// or null block counts as none: every later operation answers 4099 until
// both are given). A block given again at another address is taken to
// have moved with its contents.
void setTrueTypeWorkBlocks(TrueTypeInstance* instance, void* fontBlock, size_t fontBytes, void* glyphBlock,
                           size_t glyphBytes);
// Both blocks from `allocator` (zeroed), handed to the instance; -4 when
// either cannot be had (then neither is held). The caller frees them.
int32_t allocateTrueTypeWorkBlocks(TrueTypeInstance* instance, FontAllocator* allocator, void** fontBlock,
                                   void** glyphBlock);
// 0 when the instance exists, can read and release its tables and has
// reached every stage in `stages`; else 4097, 4104, 4109 or 4101.
int32_t getInstance(const TrueTypeInstance* instance, uint32_t stages);
// The transform (16.16, in ems: 1.0 is one em per point) at a point size
// (16.16) and resolutions; mode 0 or 7. The translation (26.6 pixels) moves
// the finished outline: changing only it keeps the control value program's
// snapshot.
// Selects the snapshot later transforms and glyphs use: 0 the normal scale,
// 1 the magnified one of the retries. A slot keeps its snapshot while its
// size stays, so going back and forth between the two runs the control
// value program once for each.
void selectTrueTypeSnapshot(TrueTypeInstance* instance, uint32_t slot);
int32_t setTrueTypeTransform(TrueTypeInstance* instance, const HintMatrix& transform, Fixed pointSize,
                             int32_t xResolution, int32_t yResolution, const HintModeSettings& mode,
                             F26Dot6 translateX = 0, F26Dot6 translateY = 0);

// The 2 x 2 part of a transform, as the classification reads it.
bool isUniformScale(const HintMatrix& m);  // xx = yy >= 0, no off-diagonal
bool isPositiveScale(const HintMatrix& m); // no off-diagonal, xx and yy >= 0
bool isRotating(const HintMatrix& m);      // an off-diagonal entry beside a non-zero diagonal one

// The transform flags: the ppem (at most 255) in bits 0-7, and for any
// transform but a uniform non-negative scale 0x1000, 0x2000 unless it is a
// positive scale and 0x400 when it rotates. *near45 says whether either row
// of the 2 x 2 holds two magnitudes within 34/65536 of each other.
enum TrueTypeTransformFlag : uint32_t {
    TtTransformRotated = 0x400,
    TtTransformStretched = 0x1000,
    TtTransformNotPositiveScale = 0x2000,
};
uint32_t classifyTransform(const HintMatrix& m, uint32_t ppem, bool* near45);
int32_t selectTrueTypeGlyph(TrueTypeInstance* instance, uint32_t glyph);
int32_t trueTypeOutlineHinted(TrueTypeInstance* instance, OutlineSink* sink, TrueTypeGlyphResult* result);
int32_t trueTypeOutlineUnhinted(TrueTypeInstance* instance, OutlineSink* sink, TrueTypeGlyphResult* result);

// The oversampled mode's correction of hinted positions u against the
// scaled originals v along the oversampled axis: a least-squares scale s
// (64 = 1.0), its bound m from the hinted range, the scale t used and the
// offset o; every u becomes o + (t * u) >> 6.
struct OversampledFit {
    int64_t s, m, t, o;
};
OversampledFit oversampledAxisCorrection(F26Dot6* u, const F26Dot6* v, uint32_t n);

// The offsets of one segment's end points when it is thickened by x amount
// f and y amount g (pixels, 16.16): a steep segment moves sideways (by 0.7 f
// when diagonal, marked vertical when nearly upright), a flat one up by 2g
// or not at all by its direction. Adds the segment's x0*y1 - x1*y0 to
// *area when given; whole-pixel y offsets when `wholePixelY`.
struct SegmentOffset {
    Fixed dx, dy;
    bool vertical;
};
SegmentOffset emboldenSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed f, Fixed g, bool wholePixelY,
                              int64_t* area);

// The scan-control rule: whether dropout control applies at the transform
// (flags: the ppem in bits 0-7, 0x400 rotated, 0x1000 stretched).
bool dropoutApplies(uint32_t scanControl, uint32_t transformFlags);

// 5120 for a maxp whose point or contour counts no zone can hold, else 0.
uint32_t checkTrueTypeProfile(const HintMaxp& maxp);
// The per-glyph work memory (zone, element records, stack) is at most this.
constexpr uint32_t kTrueTypePerGlyphLimit = 512000;

// Round to grid with compensation e.
F26Dot6 roundToGrid(F26Dot6 d, F26Dot6 e);

} // namespace fonts
