#include "player/fonts/glyphs/core/CinnabarCore.h"

#include <cstdlib>
#include <cstring>

#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {
namespace {

uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// x * s + o in fixed, the product taken only when s is not exactly 1.0.
Fixed normalisedCoordinate(float v, Fixed s, Fixed o) {
    Fixed f = floatToFixed(v);
    return Fixed(uint32_t(s == kFixedOne ? f : fixedMul(f, s)) + uint32_t(o));
}

} // namespace

CinnabarCore* cinnabarCreate(void* context) {
    auto* core = static_cast<CinnabarCore*>(std::malloc(sizeof(CinnabarCore)));
    if (core) core->context = context;
    return core;
}

void cinnabarDestroy(CinnabarCore* core) {
    std::free(core);
}

void* cinnabarContext(const CinnabarCore* core) {
    return core ? core->context : nullptr;
}

uint16_t encodeZoneValue(float value) {
    uint32_t bits = floatBits(value);
    uint32_t exponent = (bits >> 23) & 0xFF;
    if (exponent < 110 || exponent > 141) return 0;
    return uint16_t((bits >> 31) << 15 | (exponent - 110) << 10 | 1u << 9 | (bits & 0x7FFFFF) >> 14);
}

float decodeZoneValue(uint16_t value) {
    if ((value & 0x3FF) == 0) return 0.0f;
    uint32_t exponent = ((value >> 10) & 0x1F) + 110;
    return bitsFloat(uint32_t(value >> 15) << 31 | exponent << 23 | uint32_t(value & 0x1FF) << 14);
}

void normaliseOutlineHeader(const CinnabarOutline* record, ImpOutline* out, Fixed* fixedScale,
                            Fixed* fixedOffsetX, Fixed* fixedOffsetY) {
    out->charCode = record->charCode;
    // The box, grown by half the stroke for strokes, centred in a square
    // 1.4 times its larger side, which becomes the unit square.
    Fixed xMin = floatToFixed(record->xMin), yMin = floatToFixed(record->yMin);
    Fixed xMax = floatToFixed(record->xMax), yMax = floatToFixed(record->yMax);
    Fixed stroke = record->type == kStrokeOutline ? floatToFixed(record->strokeWidth) : 0;
    if (record->type == kStrokeOutline) {
        Fixed half = stroke >> 1;
        xMin = fixedSub(xMin, half), yMin = fixedSub(yMin, half);
        xMax = fixedAdd(xMax, half), yMax = fixedAdd(yMax, half);
    }
    Fixed w = fixedSub(xMax, xMin), h = fixedSub(yMax, yMin);
    Fixed m = w > h ? w : h;
    if (m == 0) m = kFixedOne;
    Fixed t = fixedMul(m, 0x16666);
    Fixed s = fixedDivStatus(kFixedOne, t, nullptr);
    Fixed ox = fixedMul(fixedSub(fixedSub(t, w) >> 1, xMin), s);
    Fixed oy = fixedMul(fixedSub(fixedSub(t, h) >> 1, yMin), s);
    if (fixedScale) *fixedScale = s, *fixedOffsetX = ox, *fixedOffsetY = oy;
    out->scale = fixedToFloat(s);
    out->emSize = fixedToFloat(fixedMul(floatToFixed(record->emSize), s));
    out->offsetX = fixedToFloat(ox);
    out->offsetY = fixedToFloat(oy);
    out->type = record->type;
    out->strokeWidth = record->type == kStrokeOutline ? fixedToFloat(fixedMul(stroke, s)) : 0.0f;

    // The normalised box from the record's own box, moved outward by half
    // the scaled stroke.
    Fixed halfStroke = record->type == kStrokeOutline ? floatToFixed(out->strokeWidth) >> 1 : 0;
    out->xMin = fixedToFloat(fixedSub(normalisedCoordinate(record->xMin, s, ox), halfStroke));
    out->yMin = fixedToFloat(fixedSub(normalisedCoordinate(record->yMin, s, oy), halfStroke));
    out->xMax = fixedToFloat(fixedAdd(normalisedCoordinate(record->xMax, s, ox), halfStroke));
    out->yMax = fixedToFloat(fixedAdd(normalisedCoordinate(record->yMax, s, oy), halfStroke));

    uint32_t flags = record->zoneFlags;
    bool edges = flags & kZoneEdgesValid, base = flags & kZoneBaseValid;
    out->zones[0] = edges ? decodeZoneValue(record->zoneValues[0]) : 0.0f;
    out->zones[1] = base ? decodeZoneValue(record->zoneValues[1]) : 0.0f;
    out->zones[2] = edges ? decodeZoneValue(record->zoneValues[2]) : 0.0f;
    out->zones[3] = base ? decodeZoneValue(record->zoneValues[3]) : 0.0f;
    out->zoneFlags = flags;
}

ImpOutline* cinnabarMakeOutline(CinnabarCore*, const CinnabarOutline* record) {
    if (!record) return nullptr;
    int64_t n = record->recordCount < 0 ? 0 : record->recordCount;
    int64_t size = int64_t(sizeof(ImpOutline)) + 20 * n;
    if (size > 0x7FFFFFFF || (n > 0 && !record->records)) return nullptr;
    auto* out = static_cast<ImpOutline*>(std::malloc(size_t(size)));
    if (!out) return nullptr;
    out->magic = kImpMagic;
    out->totalSize = int32_t(size);
    out->recordOffset = int32_t(sizeof(ImpOutline));
    out->recordCount = int32_t(n);
    Fixed s = 0, ox = 0, oy = 0;
    normaliseOutlineHeader(record, out, &s, &ox, &oy);
    CinnabarPathRecord* to = impRecords(out);
    for (int64_t i = 0; i < n; ++i) {
        const CinnabarPathRecord& from = record->records[i];
        to[i].tag = from.tag;
        to[i].x = fixedToFloat(normalisedCoordinate(from.x, s, ox));
        to[i].y = fixedToFloat(normalisedCoordinate(from.y, s, oy));
        if (from.tag == kPathQuad) {
            to[i].cx = fixedToFloat(normalisedCoordinate(from.cx, s, ox));
            to[i].cy = fixedToFloat(normalisedCoordinate(from.cy, s, oy));
        } else {
            to[i].cx = to[i].cy = 0.0f;
        }
    }
    return out;
}

void cinnabarFreeOutline(CinnabarCore*, ImpOutline* outline) {
    std::free(outline);
}

CinnabarImage* cinnabarNewImage(CinnabarCore*, int32_t pixelKind, int32_t width, int32_t height,
                                int32_t extraCount) {
    if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF || extraCount < 0 ||
        extraCount > 0xFFFF || pixelKind < 0 || pixelKind > 0xFFFF)
        return nullptr;
    size_t pixelBytes = size_t(width) * size_t(height) * (pixelKind ? 4 : 1);
    size_t header = sizeof(CinnabarImage);
    auto* image = static_cast<CinnabarImage*>(std::malloc(header + 4 * size_t(extraCount) + pixelBytes));
    if (!image) return nullptr;
    image->pixelKind = uint16_t(pixelKind);
    image->width = uint16_t(width);
    image->height = uint16_t(height);
    image->extraCount = uint16_t(extraCount);
    char* after = reinterpret_cast<char*>(image) + header;
    image->extra = extraCount ? reinterpret_cast<uint32_t*>(after) : nullptr;
    image->pixels = reinterpret_cast<uint8_t*>(after + 4 * size_t(extraCount));
    image->refCount = 0;
    return image;
}

void cinnabarFreeImage(CinnabarCore*, CinnabarImage* image) {
    std::free(image);
}

size_t cinnabarImagePixelBytes(const CinnabarImage* image) {
    return size_t(image->width) * image->height * (image->pixelKind ? 4 : 1);
}

} // namespace cinnabar
