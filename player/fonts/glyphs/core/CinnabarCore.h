// The glyph rasterizer core: plain records and functions that turn one glyph
// outline into an anti-aliased glyph image through a signed distance field.
// It knows nothing of fonts, text or the display list; the glyph rendering
// front hands it outline records and layout requests and keeps its caches.
//
// The records that cross the core's boundary live here: the input outline
// (`CinnabarOutline`), the normalised outline block "IMP1" (`ImpOutline`),
// the glyph image block (`CinnabarImage`) and the layout and render records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cinnabar {

// The core handle: the caller's context, boxed. The core never reads the
// context; it only hands it back.
struct CinnabarCore {
    void* context;
};

enum CinnabarPathTag : int32_t {
    kPathMove = 0,
    kPathLine = 1,
    kPathQuad = 2, // cx, cy the control point, x, y the end point
};

struct CinnabarPathRecord {
    int32_t tag;
    float x, y;
    float cx, cy;
};
static_assert(sizeof(CinnabarPathRecord) == 20);

enum CinnabarOutlineType : int32_t {
    kFilledOutline = 0, // non-zero winding
    kStrokeOutline = 1, // centre lines drawn with a uniform width
};

// Zone flags: bit 0 when zone values 0 and 2 are valid, bit 1 for 1 and 3.
constexpr uint32_t kZoneEdgesValid = 1;
constexpr uint32_t kZoneBaseValid = 2;

// The outline the front builds for one glyph (y grows upward).
struct CinnabarOutline {
    int32_t type;
    float strokeWidth; // type 1, outline units
    float xMin, yMin, xMax, yMax;
    float emSize;
    int32_t charCode;
    int32_t contourCount; // written by the front, not read by the core
    int32_t recordCount;
    CinnabarPathRecord* records;
    // Compact zone values (fractions of the em): 0 the first left edge, 1 the
    // base line, 2 the spacing to the second left edge, 3 the height above
    // the base line.
    uint16_t zoneValues[4];
    uint32_t zoneFlags;
};

constexpr int32_t kImpMagic = 0x494D5031; // "IMP1"

// The normalised outline: this 80-byte header, then `recordCount` path
// records mapped into the unit square (see impRecords). One block.
struct ImpOutline {
    int32_t magic;
    int32_t totalSize; // 80 + 20n
    int32_t recordOffset;
    int32_t recordCount;
    int32_t charCode;
    float scale;  // outline units to normalised units
    float emSize; // em x scale
    int32_t type;
    float strokeWidth; // x scale for type 1, 0 for type 0
    float offsetX, offsetY;
    float xMin, yMin, xMax, yMax;
    float zones[4];
    uint32_t zoneFlags;
};
static_assert(sizeof(ImpOutline) == 80);

inline CinnabarPathRecord* impRecords(ImpOutline* outline) {
    return reinterpret_cast<CinnabarPathRecord*>(reinterpret_cast<char*>(outline) + outline->recordOffset);
}
inline const CinnabarPathRecord* impRecords(const ImpOutline* outline) {
    return reinterpret_cast<const CinnabarPathRecord*>(reinterpret_cast<const char*>(outline) +
                                                       outline->recordOffset);
}

// A glyph image: this header, `extraCount` 32-bit words, then width x height
// pixels row after row (row 0 the lowest y). Pixel kind 0 is a coverage byte;
// any other kind a 32-bit LCD word: blue, green, red, then their largest.
struct CinnabarImage {
    uint16_t pixelKind;
    uint16_t width;
    uint16_t height;
    uint16_t extraCount;
    uint32_t* extra; // null when extraCount is 0
    uint8_t* pixels;
    int32_t refCount; // 0 at creation
};

enum CinnabarRenderMode : int32_t {
    kRenderGray = 0,
    kRenderLcd = 1,       // three samples across each pixel, written as LCD words
    kRenderLcdAcross = 2, // the same grid, no pixels written
    kRenderLcdDown = 3,   // three samples down each pixel, no pixels written
    kRenderLcdDownAlt = 4,
};

enum CinnabarFitType : int32_t {
    kFitNone = 0,
    kFitPixels = 1,
    kFitThirds = 2,
    kFitStems = 3,
};

// The layout request the front builds.
struct CinnabarLayoutParams {
    float penX, penY;
    float size; // pixels per em = size x resolution / 72
    int32_t resolution;
    float scaleX, scaleY;
    float centreX, centreY;
    float angle; // radians
    int32_t renderMode;
    int32_t fitType;
    float firstCutoff, secondCutoff;
    float gamma;
    int32_t lcdFilter;
    float lcdStrength;
};

// What the layout computes and the render reads. (x, y) of the ImpOutline
// maps to (a x + b y + tx, c x + d y + ty) in render pixels, pixel (k, j)
// centred at (k, j).
struct CinnabarRenderSettings {
    float a, b, tx;
    float c, d, ty;
    float reserved[3]; // 0, 0, 1
    int32_t renderMode;
    int32_t fitType;
    float lowCutoff, highCutoff; // pixels, low <= high, both within [-20, 20]
    float gamma;
    float reserved2; // 1
    int32_t lcdFilter;
    float lcdStrength;
    float pixelsPerEm;
};

struct CinnabarPlacement {
    int32_t left;
    int32_t bottom;
    uint16_t width;
    uint16_t height;
    int32_t fitPhase;
};

struct CinnabarGlyphScales {
    float unfittedX, unfittedY; // pixels per outline unit
    float fittedX, fittedY;
    float snapX, snapY; // pixels
};

// Twelve words kept in a cached image's extra words.
struct CinnabarGridInfo {
    uint32_t words[12];
};

CinnabarCore* cinnabarCreate(void* context);
void cinnabarDestroy(CinnabarCore* core);
void* cinnabarContext(const CinnabarCore* core);

// A new ImpOutline owned by the caller (free it with cinnabarFreeOutline),
// or null for a null record, a record count whose block does not fit in 31
// bits, or exhausted memory.
ImpOutline* cinnabarMakeOutline(CinnabarCore* core, const CinnabarOutline* outline);
void cinnabarFreeOutline(CinnabarCore* core, ImpOutline* outline);
// The header fields of an ImpOutline from the scale to the zone flags (the
// normalisation and the decoded zone values), without the records; the
// scale and offsets also in fixed when asked.
void normaliseOutlineHeader(const CinnabarOutline* record, ImpOutline* out, int32_t* fixedScale = nullptr,
                            int32_t* fixedOffsetX = nullptr, int32_t* fixedOffsetY = nullptr);

// A new image (pixels not cleared), or null.
CinnabarImage* cinnabarNewImage(CinnabarCore* core, int32_t pixelKind, int32_t width, int32_t height,
                                int32_t extraCount);
void cinnabarFreeImage(CinnabarCore* core, CinnabarImage* image);
// Bytes of an image's pixels.
size_t cinnabarImagePixelBytes(const CinnabarImage* image);

// Clears the image and renders the glyph into it.
void cinnabarRenderGlyph(CinnabarCore* core, const ImpOutline* outline,
                         const CinnabarRenderSettings* settings, CinnabarImage* image);

// Compact zone values: 0 for a value that cannot be encoded.
uint16_t encodeZoneValue(float value);
float decodeZoneValue(uint16_t value);

} // namespace cinnabar
