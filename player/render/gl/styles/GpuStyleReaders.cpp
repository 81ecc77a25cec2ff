#include "player/render/gl/styles/GpuStyleReaders.h"

#include <memory>

#include "player/display/CharacterRecord.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

namespace {

constexpr uint8_t kGradientBit = 0x10;
constexpr uint8_t kBitmapBit = 0x40;
constexpr uint8_t kFocalType = 0x13;
constexpr uint8_t kLinearType = 0x10;
// Bitmap type bits: clipped rather than repeated, and not smoothed.
constexpr uint8_t kClipped = 0x01;
constexpr uint8_t kHardEdges = 0x02;
// Extended line flags (the first byte low, the second high).
constexpr uint16_t kHasFill = 0x0008;
constexpr uint16_t kNoScaleBits = 0x0006;

// Reads of one record, each bounded by the tag end as well as the buffer.
class BoundedReads {
public:
    BoundedReads(TagReader& reader, const StyleReadContext& context) : r_(reader), context_(context) {}

    bool fits(int32_t n) {
        if (r_.position() >= 0 && !r_.pastTagEnd() && r_.bytesLeftInTag() >= n) return true;
        r_.setOverflow();
        r_.setPosition(r_.tagEnd());
        return false;
    }
    uint8_t u8() { return fits(1) ? r_.readU8() : 0; }
    uint16_t u16() { return fits(2) ? r_.readU16() : 0; }
    int16_t s16() { return int16_t(u16()); }
    uint32_t color(bool withAlpha) {
        const uint32_t red = u8(), green = u8(), blue = u8();
        const uint32_t alpha = withAlpha ? u8() : 0xFF;
        return alpha << 24 | red << 16 | green << 8 | blue;
    }
    uint32_t color() { return color(context_.withAlpha); }
    MATRIX matrix() {
        MATRIX m;
        if (!fits(1)) return MATRIX::fixed(0, 0, 0, 0);
        r_.readMatrix(m);
        if (r_.pastTagEnd()) {
            r_.setOverflow();
            return MATRIX::fixed(0, 0, 0, 0);
        }
        return m;
    }
    bool overran() const { return r_.overflow(); }
    const StyleReadContext& context() const { return context_; }

private:
    TagReader& r_;
    const StyleReadContext& context_;
};

// The bitmap a fill names, its pixels made available; null when the
// character is missing or is no bitmap.
SBitmapCore* bitmapOf(const StyleReadContext& context, uint16_t id) {
    CharacterRecord* character = context.movie ? context.movie->findCharacter(id) : nullptr;
    if (!character || character->kind != kBitmapChar || !character->bitmap) return nullptr;
    auto* bitmap = static_cast<SBitmapCore*>(character->bitmap);
    bitmap->ensureDecoded();
    return bitmap;
}

uint8_t spreadOf(uint8_t header) {
    switch (header >> 6) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

uint8_t interpolationOf(uint8_t header) {
    return ((header >> 4) & 3) == 1 ? 1 : 0;
}

uint8_t gradientTypeOf(uint8_t type) {
    return type == kLinearType ? 0 : type == kFocalType ? 2 : 1;
}

float focalOf(int16_t value) {
    return float(double(value) * 256.0 / 65535.0);
}

void setBitmapFlags(GPUBitmapFill& fill, SBitmapCore* bitmap, uint8_t type, bool smoothingOverride) {
    fill.texture = bitmap;
    fill.hasAlpha = bitmap->hasAlpha() ? 1 : 0;
    fill.translucent = fill.hasAlpha;
    fill.repeat = (type & kClipped) ? 0 : 1;
    fill.smoothing = !(type & kHardEdges) || smoothingOverride ? 1 : 0;
}

GPUFill* finished(BoundedReads& in, GPUFill* fill) {
    if (in.overran()) {
        delete fill;
        return nullptr;
    }
    return fill;
}

GPUFill* readFill(BoundedReads& in) {
    const uint8_t type = in.u8();
    if (in.overran()) return nullptr;
    if (type & kGradientBit) {
        const MATRIX m = in.matrix();
        const uint8_t header = in.u8();
        const int32_t count = header & 0x0F;
        uint32_t colors[GPUGradient::kMaxStops];
        uint8_t ratios[GPUGradient::kMaxStops];
        for (int32_t i = 0; i < count; ++i) {
            ratios[i] = in.u8();
            colors[i] = in.color();
        }
        auto fill = std::make_unique<GPUGradientFill>(gradientTypeOf(type));
        if (type == kFocalType) fill->setFocalPoint(focalOf(in.s16()));
        fill->setStops(count, colors, ratios);
        fill->gradient.spread = spreadOf(header);
        fill->setInterpolation(interpolationOf(header));
        fill->setMatrix(m);
        return finished(in, fill.release());
    }
    if (type & kBitmapBit) {
        const uint16_t id = in.u16();
        const MATRIX m = in.matrix();
        if (in.overran()) return nullptr;
        SBitmapCore* bitmap = bitmapOf(in.context(), id);
        if (!bitmap) return new GPUSolidFill(kMissingBitmapColor);
        auto* fill = new GPUBitmapFill();
        setBitmapFlags(*fill, bitmap, type, in.context().smoothingOverride);
        fill->setMatrix(m);
        return fill;
    }
    if (type == 0) {
        const uint32_t color = in.color();
        return finished(in, new GPUSolidFill(color));
    }
    return nullptr;
}

GPUFill* readMorphFill(BoundedReads& in) {
    const uint8_t type = in.u8();
    if (in.overran()) return nullptr;
    if (type & kGradientBit) {
        const MATRIX start = in.matrix();
        const MATRIX end = in.matrix();
        const uint8_t header = in.u8();
        const int32_t count = header & 0x0F;
        uint32_t starts[GPUGradient::kMaxStops], ends[GPUGradient::kMaxStops];
        uint8_t startRatios[GPUGradient::kMaxStops], endRatios[GPUGradient::kMaxStops];
        for (int32_t i = 0; i < count; ++i) {
            startRatios[i] = in.u8();
            starts[i] = in.color(true);
            endRatios[i] = in.u8();
            ends[i] = in.color(true);
        }
        auto fill = std::make_unique<GPUMorphGradientFill>(gradientTypeOf(type));
        if (type == kFocalType) {
            fill->startFocal = in.s16();
            fill->endFocal = in.s16();
        }
        fill->setMorphStops(count, starts, startRatios, ends, endRatios);
        fill->startMatrix = start;
        fill->endMatrix = end;
        fill->gradient.spread = spreadOf(header);
        fill->gradient.linearRGB = interpolationOf(header);
        return finished(in, fill.release());
    }
    if (type & kBitmapBit) {
        const uint16_t id = in.u16();
        const MATRIX start = in.matrix();
        const MATRIX end = in.matrix();
        if (in.overran()) return nullptr;
        SBitmapCore* bitmap = bitmapOf(in.context(), id);
        if (!bitmap) return new GPUMorphSolidFill(kMissingMorphBitmapColor, kMissingMorphBitmapColor);
        auto* fill = new GPUMorphBitmapFill();
        setBitmapFlags(*fill, bitmap, type, in.context().smoothingOverride);
        fill->startMatrix = start;
        fill->endMatrix = in.context().rootContentVersion < contentversion::kBitmapFillMatrices ? start : end;
        fill->GPUBitmapFill::setMatrix(start);
        return fill;
    }
    if (type == 0) {
        const uint32_t start = in.color(true), end = in.color(true);
        return finished(in, new GPUMorphSolidFill(start, end));
    }
    return nullptr;
}

// The two flag bytes of an extended line style and the miter limit that
// follows a miter joint; whether a fill record follows.
bool readLineFlags(BoundedReads& in, GPULineStyle& line, bool keepScale) {
    const uint16_t flags = in.u16();
    line.startCaps = uint8_t((flags >> 6) & 3);
    line.joins = uint8_t((flags >> 4) & 3);
    line.endCaps = uint8_t((flags >> 8) & 3);
    if (keepScale) line.scaleFlags = uint16_t(flags & kNoScaleBits);
    line.setMiterLimit(line.joins == GPULineStyle::kJoinMiter ? in.u16() : 0);
    return (flags & kHasFill) != 0;
}

GPULineStyle* finishedLine(BoundedReads& in, std::unique_ptr<GPULineStyle> line, GPUFill* fill) {
    if (!fill || in.overran()) {
        delete fill;
        return nullptr;
    }
    line->setFill(fill);
    return line.release();
}

} // namespace

GPUFill* readFillStyle(TagReader& reader, const StyleReadContext& context) {
    BoundedReads in(reader, context);
    return readFill(in);
}

GPUFill* readMorphFillStyle(TagReader& reader, const StyleReadContext& context) {
    BoundedReads in(reader, context);
    return readMorphFill(in);
}

GPULineStyle* readLineStyle(TagReader& reader, const StyleReadContext& context, bool extendedForm) {
    BoundedReads in(reader, context);
    auto line = std::make_unique<GPULineStyle>();
    line->setWidth(in.u16());
    if (!extendedForm) {
        const uint32_t color = in.color();
        return finishedLine(in, std::move(line), new GPUSolidFill(color));
    }
    const bool hasFill = readLineFlags(in, *line, true);
    GPUFill* fill = hasFill ? readFill(in) : new GPUSolidFill(in.color(true));
    return finishedLine(in, std::move(line), fill);
}

GPULineStyle* readMorphLineStyle(TagReader& reader, const StyleReadContext& context, bool extendedForm) {
    BoundedReads in(reader, context);
    auto line = std::make_unique<GPUMorphLineStyle>();
    line->startWidth = in.u16();
    line->endWidth = in.u16();
    line->setWidth(line->startWidth);
    GPUFill* fill;
    if (extendedForm) {
        if (readLineFlags(in, *line, false)) {
            fill = readMorphFill(in);
        } else {
            const uint32_t start = in.color(true), end = in.color(true);
            fill = new GPUMorphSolidFill(start, end);
        }
    } else {
        const uint32_t start = in.color(true), end = in.color(true);
        fill = new GPUMorphSolidFill(start, end);
    }
    return finishedLine(in, std::move(line), fill);
}

} // namespace player
