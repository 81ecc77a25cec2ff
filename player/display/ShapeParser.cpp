#include "player/display/ShapeParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/display/CharacterRecord.h"
#include "player/display/DisplayHost.h"
#include "player/foundation/ContentVersions.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/vector/GraphicsEdges.h"

namespace player {

namespace {

constexpr uint8_t kSolidFillType = 0x00;
constexpr uint8_t kFocalFillType = 0x13;

// A colour read as 8-bit channels.
struct ShapeRgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

ShapeRgba readShapeRgba(TagReader& reader, bool withAlpha) {
    ShapeRgba c;
    c.r = reader.readU8();
    c.g = reader.readU8();
    c.b = reader.readU8();
    c.a = withAlpha ? reader.readU8() : 255;
    return c;
}

// An affine map with double elements; translations in the units given.
struct ShapeAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static ShapeAffine of(const MATRIX& m, double translationScale) {
        return ShapeAffine{
            m.getA(), m.getB(), m.getC(), m.getD(), m.tx * translationScale, m.ty * translationScale};
    }
    ShapeAffine then(const ShapeAffine& n) const {
        return ShapeAffine{a * n.a + b * n.c, a * n.b + b * n.d,          c * n.a + d * n.c,
                           c * n.b + d * n.d, tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
};

bool fitsInt32(double v) {
    return std::isfinite(v) && v >= -2147483647.0 && v <= 2147483647.0;
}

bool alphaLowered(const ColorTransform& t) {
    return t.flags && (t.aMul < 256 || t.aAdd < 0);
}

} // namespace

ShapeParser::ShapeParser(DisplayHost* h, ShapeMovie* m, SObject* target, const uint8_t* data, int32_t start,
                         int32_t end, const MATRIX& shapeMatrix)
    : host(h), movie(m), matrix(shapeMatrix), node(target), dataEnd_(end) {
    inlineFills_[0] = nullptr;
    lines_[0] = ShapeLineEntry();
    reader.attach(data, start, end);
    if (start < 0 || (end >= 0 && start > end)) {
        if (host) host->setContentError(true);
        reader.setOverflow();
    }
    matrix.transformPoint({0, 0}, devicePoint);
}

ShapeParser::~ShapeParser() {
    for (RColor* fill : ownFills_) {
        fill->releasePaint();
        delete fill;
    }
}

int32_t ShapeParser::contentVersion() const {
    return movie ? movie->contentVersion() : 0;
}

int32_t ShapeParser::blend(int32_t start, int32_t end) const {
    return start + int32_t((int64_t(ratio) * (int64_t(end) - start) + 0x8000) >> 16);
}

void ShapeParser::sizeFills(int32_t count) {
    if (count + 1 <= kInlineFills && fills_ == inlineFills_) {
        std::fill_n(inlineFills_, count + 1, nullptr);
        return;
    }
    if (count + 1 <= kInlineFills && heapFills_.size() >= size_t(count + 1)) {
        std::fill(heapFills_.begin(), heapFills_.end(), nullptr);
        return;
    }
    heapFills_.assign(size_t(count) + 1, nullptr);
    fills_ = heapFills_.data();
}

void ShapeParser::sizeLines(int32_t count) {
    if (count + 1 <= kInlineLines && lines_ == inlineLines_.entries) {
        std::fill_n(inlineLines_.entries, count + 1, ShapeLineEntry{nullptr, 0, 0, 0});
        return;
    }
    if (count + 1 <= kInlineLines && heapLines_.size() >= size_t(count + 1)) {
        std::fill(heapLines_.begin(), heapLines_.end(), ShapeLineEntry{nullptr, 0, 0, 0});
        return;
    }
    heapLines_.assign(size_t(count) + 1, ShapeLineEntry{nullptr, 0, 0, 0});
    lines_ = heapLines_.data();
}

int32_t ShapeParser::readCount(int32_t extendedMinimum) {
    int32_t count = reader.readU8();
    if (count == 0xFF) count = std::max<int32_t>(reader.readU16(), extendedMinimum);
    return count;
}

RColor* ShapeParser::newStyleFill(int32_t order) {
    auto* fill = new RColor();
    fill->raster = rasterContext;
    if (fillListSlot) {
        fill->next = *fillListSlot;
        *fillListSlot = fill;
    } else {
        ownFills_.push_back(fill);
    }
    fill->orderKey = uint32_t(order);
    return fill;
}

void ShapeParser::setColor(RColor& fill, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The transform applies when it is not the identity; below full alpha
    // the channels are premultiplied and the fill is translucent.
    fill.setType(RColor::kSolid);
    fill.setSolid(&colorTransform, r, g, b, a);
}

void ShapeParser::readColor(RColor& fill, bool withAlpha) {
    const ShapeRgba c = readShapeRgba(reader, withAlpha);
    setColor(fill, c.r, c.g, c.b, c.a);
}

int32_t ShapeParser::mapWidth(int32_t width, uint16_t flags) {
    if (width <= 0) return 0;
    if (isMorph) {
        SPOINT probe;
        matrix.deltaTransformPoint({100, 100}, probe);
        if (probe.x == 0 || probe.y == 0) return 0;
    }
    if (scale9) return scale9->concatenated(matrix).transformWidth(width);
    if (lineStyleForm == 2 && (flags & (kNoHScale | kNoVScale))) {
        SPOINT image;
        matrix.deltaTransformPoint({width, width}, image);
        switch (flags & (kNoHScale | kNoVScale)) {
        case kNoHScale:
            return std::max(1, std::abs(image.y));
        case kNoVScale:
            return std::max(1, std::abs(image.x));
        default:
            return std::max<int32_t>(1, int32_t(int64_t(width) * aaFactor / (isMorph ? 16 : 20)));
        }
    }
    return matrix.transformWidth(width);
}

void ShapeParser::afterStyle(RColor& fill) {
    prepareFill(fill, prepareFills && !scale9, nullptr, 0);
}

bool ShapeParser::readStyles() {
    reader.syncBits();
    reader.resetBits();
    const int32_t nFills = readCount(255);
    sizeFills(nFills);
    fillCount = nFills;
    for (int32_t i = 1; i <= nFills; ++i) {
        RColor* fill = newStyleFill(styleBase + i);
        fills_[i] = fill;
        readFillStyle(*fill);
        if (failed()) return false;
        afterStyle(*fill);
    }
    const int32_t nLines = readCount(128);
    sizeLines(nLines);
    lineCount = nLines;
    for (int32_t j = 1; j <= nLines; ++j) {
        RColor* fill = newStyleFill(styleBase + fillCount + j);
        ShapeLineEntry& entry = lines_[j];
        entry = ShapeLineEntry{fill, 0, 768, 0};
        const int32_t width = reader.readU16();
        if (lineStyleForm == 2) {
            entry.flags = reader.readU16();
            if ((entry.flags & 0x30) == 0x20) entry.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
            entry.width = uint16_t(std::min(mapWidth(width, entry.flags), 0xFFFF));
            if (entry.flags & kLineHasFill) {
                readFillStyle(*fill);
            } else {
                readColor(*fill, true);
            }
        } else {
            entry.width = uint16_t(std::min(mapWidth(width, 0), 0xFFFF));
            readColor(*fill, hasAlpha);
        }
        if (failed()) return false;
        afterStyle(*fill);
    }
    reader.resetBits();
    fillBits = int32_t(reader.readBits(4));
    lineBits = int32_t(reader.readBits(4));
    return !failed();
}

bool ShapeParser::readFillStyle(RColor& fill) {
    const uint8_t type = reader.readU8();
    if (type & 0x10) {
        MATRIX gradientMatrix;
        reader.readMatrix(gradientMatrix);
        const uint8_t head = reader.readU8();
        GradientRecord record;
        record.count = head & 0x0F;
        bool translucent = false;
        for (int32_t i = 0; i < record.count; ++i) {
            record.ratios[i] = reader.readU8();
            const ShapeRgba c = readShapeRgba(reader, hasAlpha);
            if (c.a != 255) translucent = true;
            record.colors[i] = SRGB::fromChannels(c.r, c.g, c.b, c.a).argb;
        }
        int32_t focal = 0;
        if (type == kFocalFillType) focal = std::clamp<int32_t>(reader.readS16(), -255, 255);
        fill.setGradient(&colorTransform, type == 0x10, uint8_t(head >> 4), focal, gradientMatrix, record);
        // A focal gradient stays focal with its focal point at the centre.
        if (type == kFocalFillType) fill.gradient()->type = GradientFillData::kFocal;
        if (translucent || alphaLowered(colorTransform)) fill.blend = 1;
    } else if (type & 0x40) {
        const uint16_t id = uint16_t(reader.readU16());
        MATRIX bitmapMatrix;
        reader.readMatrix(bitmapMatrix);
        setColor(fill, 255, 0, 0, 255);
        CharacterRecord* character = movie && !failed() ? movie->findCharacter(id) : nullptr;
        if (character && character->kind == kBitmapChar && character->bitmap) {
            auto* bitmap = static_cast<SBitmapCore*>(character->bitmap);
            uint8_t style = type & 3;
            if (forceSmoothing) style &= uint8_t(~BitmapFillData::kHardEdges);
            fill.setBitmap(&colorTransform, bitmap, style, bitmapMatrix, MATRIX::identity(false));
            bitmap->ensureDecoded();
            if (host && host->contentError()) fail();
        }
    } else if (type == kSolidFillType) {
        readColor(fill, hasAlpha);
    } else {
        fail();
    }
    if (dataEnd_ >= 0 && reader.pastTagEnd()) fail();
    return !failed();
}

void ShapeParser::moveDevicePoint() {
    matrix.transformPoint(point, devicePoint);
    if (scale9) matrix.transformPoint(scale9->map(point), scale9Point);
}

int32_t ShapeParser::readRecord(SCURVE& segment, SCURVE* scale9Segment) {
    // An edge record's type bit, its straight bit and its field width, or a
    // style change's type bit and flags: six bits either way.
    const uint32_t head = reader.readBits(6);
    if (head & 0x20) {
        const bool straight = head & 0x10;
        const int32_t n = int32_t(head & 0xF) + 2;
        // Two signed fields of n bits, read at once where they fit a word.
        auto readPair = [this, n](int32_t& first, int32_t& second) {
            if (n > 16) {
                first = reader.readSBits(n);
                second = reader.readSBits(n);
                return;
            }
            const uint32_t both = reader.readBits(2 * n);
            const int shift = 32 - n;
            first = int32_t(both >> n << shift) >> shift;
            second = int32_t(both << shift) >> shift;
        };
        SPOINT control = point, anchor = point;
        int32_t dx = 0, dy = 0;
        if (straight) {
            if (reader.readBit()) {
                readPair(dx, dy);
            } else if (reader.readBit()) {
                dy = reader.readSBits(n);
            } else {
                dx = reader.readSBits(n);
            }
            anchor.x += dx;
            anchor.y += dy;
        } else {
            readPair(dx, dy);
            control.x += dx;
            control.y += dy;
            readPair(dx, dy);
            anchor.x = control.x + dx;
            anchor.y = control.y + dy;
        }
        const SPOINT start = devicePoint;
        SPOINT end;
        matrix.transformPoint(anchor, end);
        SPOINT mid;
        if (straight) {
            // In 64 bits: the points of a shape's records may lie anywhere.
            mid = {int32_t((int64_t(start.x) + end.x) >> 1), int32_t((int64_t(start.y) + end.y) >> 1)};
        } else {
            matrix.transformPoint(control, mid);
        }
        segment.anchor1 = start;
        segment.control = mid;
        segment.anchor2 = end;
        segment.isLine = straight ? 1 : 0;
        if (scale9 && scale9Segment) {
            SPOINT twinStart = scale9Point;
            if (twinStart.x == kNoPoint) matrix.transformPoint(scale9->map(point), twinStart);
            SPOINT twinEnd, twinMid;
            matrix.transformPoint(scale9->map(anchor), twinEnd);
            if (straight) {
                twinMid = {(twinStart.x + twinEnd.x) >> 1, (twinStart.y + twinEnd.y) >> 1};
            } else {
                matrix.transformPoint(scale9->map(control), twinMid);
            }
            scale9Segment->anchor1 = twinStart;
            scale9Segment->control = twinMid;
            scale9Segment->anchor2 = twinEnd;
            scale9Segment->isLine = segment.isLine;
            scale9Point = twinEnd;
        }
        point = anchor;
        devicePoint = end;
        return kEdge;
    }
    const int32_t flags = int32_t(head & 0x1F);
    if (flags == 0) return kEndOfShape;
    if (flags & kMoveTo) {
        const int32_t m = int32_t(reader.readBits(5));
        point.x = reader.readSBits(m);
        point.y = reader.readSBits(m);
        moveDevicePoint();
    }
    if (flags & kFill0) fill0Index = int32_t(reader.readBits(fillBits));
    if (flags & kFill1) fill1Index = int32_t(reader.readBits(fillBits));
    if (flags & kLine) lineIndex = int32_t(reader.readBits(lineBits));
    if (flags & kNewStyles) {
        styleBase += fillCount + lineCount;
        readStyles();
    }
    auto check = [this](int32_t& index, int32_t count) {
        if (index < 0 || index > count) {
            index = 0;
            if (!lenient) fail();
        }
    };
    check(fill0Index, fillCount);
    check(fill1Index, fillCount);
    check(lineIndex, lineCount);
    return flags;
}

// ---- Morph styles

bool ShapeParser::readMorphFillStyle(RColor& fill) {
    const uint8_t type = reader.readU8();
    auto blendColor = [this](const ShapeRgba& s, const ShapeRgba& e) {
        if (ratio <= 0) return s;
        if (ratio >= 65536) return e;
        return ShapeRgba{uint8_t(blend(s.r, e.r)), uint8_t(blend(s.g, e.g)), uint8_t(blend(s.b, e.b)),
                         uint8_t(blend(s.a, e.a))};
    };
    const bool floatMatrices = host && host->usesFloatMatrices();
    if (type & 0x10) {
        MATRIX startMatrix, endMatrix, gradientMatrix;
        reader.readMatrix(startMatrix);
        reader.readMatrix(endMatrix);
        MATRIX::interpolate(startMatrix, endMatrix, ratio, gradientMatrix, floatMatrices);
        const uint8_t head = reader.readU8();
        GradientRecord record;
        record.count = head & 0x0F;
        bool translucent = false;
        for (int32_t i = 0; i < record.count; ++i) {
            const int32_t startRatio = reader.readU8();
            const ShapeRgba s = readShapeRgba(reader, true);
            const int32_t endRatio = reader.readU8();
            const ShapeRgba e = readShapeRgba(reader, true);
            record.ratios[i] = uint8_t(std::clamp(blend(startRatio, endRatio), 0, 255));
            const ShapeRgba c = blendColor(s, e);
            if (c.a != 255) translucent = true;
            record.colors[i] = SRGB::fromChannels(c.r, c.g, c.b, c.a).argb;
        }
        int32_t focal = 0;
        if (type == kFocalFillType) {
            const int32_t startFocal = reader.readS16();
            const int32_t endFocal = reader.readS16();
            focal = std::clamp(blend(startFocal, endFocal), -255, 255);
        }
        fill.setGradient(&colorTransform, type == 0x10, uint8_t(head >> 4), focal, gradientMatrix, record);
        if (type == kFocalFillType) fill.gradient()->type = GradientFillData::kFocal;
        if (translucent || alphaLowered(colorTransform)) fill.blend = 1;
    } else if (type & 0x40) {
        const uint16_t id = uint16_t(reader.readU16());
        MATRIX startMatrix, endMatrix, bitmapMatrix;
        reader.readMatrix(startMatrix);
        reader.readMatrix(endMatrix);
        const int32_t rootVersion = host ? host->rootContentVersion() : 0;
        if (rootVersion >= contentversion::kBitmapFillMatrices) {
            MATRIX::interpolate(startMatrix, endMatrix, ratio, bitmapMatrix, floatMatrices);
        } else {
            bitmapMatrix = startMatrix;
        }
        setColor(fill, 255, 0, 0, 255);
        CharacterRecord* character = movie && !failed() ? movie->findCharacter(id) : nullptr;
        if (character && character->kind == kBitmapChar && character->bitmap) {
            auto* bitmap = static_cast<SBitmapCore*>(character->bitmap);
            uint8_t style = type & 3;
            if (forceSmoothing) style &= uint8_t(~BitmapFillData::kHardEdges);
            fill.setBitmap(&colorTransform, bitmap, style, bitmapMatrix, MATRIX::identity(false));
            bitmap->ensureDecoded();
            if (host && host->contentError()) fail();
        }
    } else {
        const ShapeRgba s = readShapeRgba(reader, true);
        const ShapeRgba e = readShapeRgba(reader, true);
        const ShapeRgba c = blendColor(s, e);
        setColor(fill, c.r, c.g, c.b, c.a);
    }
    if (dataEnd_ >= 0 && reader.pastTagEnd()) fail();
    return !failed();
}

// A morph line's solid colour: the start and end colours, taken at the
// morph's ratio (the ends exactly at 0 and 65,536).
void ShapeParser::readMorphSolidColor(RColor& fill) {
    const ShapeRgba s = readShapeRgba(reader, true);
    const ShapeRgba e = readShapeRgba(reader, true);
    const auto at = [&](int32_t a, int32_t b) {
        return uint8_t(ratio <= 0 ? a : ratio >= 65536 ? b : blend(a, b));
    };
    setColor(fill, at(s.r, e.r), at(s.g, e.g), at(s.b, e.b), at(s.a, e.a));
}

bool ShapeParser::readMorphStyles(int32_t startEdgesEnd) {
    isMorph = 1;
    hasAlpha = 1;
    reader.syncBits();
    reader.resetBits();
    const int32_t nFills = readCount(255);
    sizeFills(nFills);
    fillCount = nFills;
    for (int32_t i = 1; i <= nFills; ++i) {
        if (reader.position() >= startEdgesEnd) {
            fail();
            return false;
        }
        RColor* fill = newStyleFill(styleBase + i);
        fills_[i] = fill;
        readMorphFillStyle(*fill);
        if (failed()) return false;
        afterStyle(*fill);
    }
    const int32_t nLines = readCount(128);
    sizeLines(nLines);
    lineCount = nLines;
    for (int32_t j = 1; j <= nLines; ++j) {
        if (reader.position() >= startEdgesEnd) {
            fail();
            return false;
        }
        RColor* fill = newStyleFill(styleBase + fillCount + j);
        ShapeLineEntry& entry = lines_[j];
        entry = ShapeLineEntry{fill, 0, 768, 0};
        const int32_t startWidth = reader.readU16();
        const int32_t endWidth = reader.readU16();
        const int32_t width = blend(startWidth, endWidth);
        if (lineStyleForm == 2) {
            entry.flags = reader.readU16();
            if ((entry.flags & 0x30) == 0x20) entry.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
            entry.width = uint16_t(std::min(mapWidth(width, entry.flags), 0xFFFF));
            if (entry.flags & kLineHasFill) {
                readMorphFillStyle(*fill);
            } else {
                readMorphSolidColor(*fill);
            }
        } else {
            entry.width = uint16_t(std::min(mapWidth(width, 0), 0xFFFF));
            readMorphSolidColor(*fill);
        }
        if (failed()) return false;
        afterStyle(*fill);
    }
    return !failed();
}

// ---- Fill preparation

void ShapeParser::prepareFill(RColor& fill, bool prepareNow, const MATRIX* extra, int32_t mode) {
    if (!rasterContext) return;
    const bool floatMatrices = host && host->usesFloatMatrices();
    if (BitmapFillData* b = fill.bitmapData()) {
        if (!b->bitmap || !b->bitmap->bits()) {
            // Nothing to paint from: the fill turns back into solid red.
            fill.setType(RColor::kSolid);
            setColor(fill, 255, 0, 0, 255);
        } else {
            if (extra && mode == 0) {
                MATRIX f = b->fillMatrix, x = *extra, out;
                MATRIX::concat(f, x, out);
                b->fillMatrix = out;
            }
            MATRIX inverse;
            if (!extra && contentVersion() >= contentversion::kBitmapFillMatrices &&
                computeBitmapFillInverse(matrix, b->fillMatrix, aaFactor, inverse, floatMatrices)) {
                b->inverse = inverse;
            } else {
                GraphicsEdges::prepareBitmapFillMatrix(fill, *rasterContext, contentVersion(), matrix,
                                                       extra && mode == 1 ? extra : nullptr);
            }
            if (alphaLowered(colorTransform) || b->bitmap->hasAlpha()) fill.blend = 1;
        }
    } else if (GradientFillData* g = fill.gradient()) {
        if (extra && mode == 0) {
            MATRIX f = g->matrix, x = *extra, out;
            MATRIX::concat(f, x, out);
            g->matrix = out;
        }
        GraphicsEdges::prepareGradientFillMatrix(fill, *rasterContext, matrix,
                                                 extra && mode == 1 ? extra : nullptr);
    }
    if (prepareNow) fill.setup(rasterContext);
}

bool computeBitmapFillInverse(const MATRIX& shape, const MATRIX& fill, int32_t aaFactor, MATRIX& inverse,
                              bool floatMatrices) {
    const double unscale = 1.0 / double(std::max(aaFactor, 1));
    ShapeAffine m = ShapeAffine::of(fill, 65536.0).then(ShapeAffine::of(shape, 65536.0));
    m = m.then(ShapeAffine{unscale, 0, 0, unscale, 0, 0});
    const double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det) || (m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0)) {
        inverse = MATRIX::identity(false);
        return floatMatrices;
    }
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);
    const double e[6] = {ia * 65536.0, ib * 65536.0, ic * 65536.0, id * 65536.0, itx, ity};
    for (double v : e) {
        if (!fitsInt32(std::nearbyint(v))) {
            inverse = MATRIX::identity(false);
            return floatMatrices;
        }
    }
    inverse = MATRIX::fixed(int32_t(std::nearbyint(e[0])), int32_t(std::nearbyint(e[1])),
                            int32_t(std::nearbyint(e[2])), int32_t(std::nearbyint(e[3])),
                            int32_t(std::nearbyint(e[4])), int32_t(std::nearbyint(e[5])));
    return floatMatrices;
}

} // namespace player
