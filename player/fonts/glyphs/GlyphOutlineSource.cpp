#include "player/fonts/glyphs/GlyphOutlineSource.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bytes/ByteOrder.h"
#include "player/display/CharacterRecord.h"
#include "player/display/ShapeParser.h"
#include "player/fonts/glyphs/GlyphContent.h"
#include "player/geometry/CurveSegment.h"

namespace player {

using namespace cinnabar;

namespace {

constexpr uint8_t kWideOffsets = 0x08;
// Glyph shapes of this font tag lie on a grid twenty times finer.
constexpr uint16_t kFineGridFontTag = 75;
// How far a synthetic italic leans: x moves by this much of y.
constexpr float kSyntheticSlant = 0.2f;
// Path records beyond this count overflow the record block.
constexpr size_t kMaxPathRecords = 214748364;

inline uint32_t readLe(const uint8_t* p, size_t n) {
    return uint32_t(bytes::loadLe(p, int(n)));
}

} // namespace

namespace fonts {

void GlyphOutlineSource::finish(float xMin, float yMin, float xMax, float yMax, int32_t moves) {
    outline_ = CinnabarOutline{};
    outline_.type = kFilledOutline;
    outline_.strokeWidth = 0;
    outline_.xMin = xMin;
    outline_.yMin = yMin;
    outline_.xMax = xMax;
    outline_.yMax = yMax;
    outline_.emSize = 1024.0f;
    outline_.charCode = code_;
    outline_.contourCount = moves;
    outline_.recordCount = int32_t(records_.size());
    outline_.records = records_.data();
    built_ = true;
}

bool GlyphOutlineSource::fromEngine(float size) {
    built_ = false;
    records_.clear();
    if (!font_ || !(size > 0)) return false;
    const uint16_t glyph =
        code_ >= kGlyphIndexCode ? uint16_t(code_ - kGlyphIndexCode) : font_->glyphForChar(code_);
    if (glyph == CharacterRecord::kNoGlyph) return false;
    const int32_t scale = int32_t(std::min(size * 65536.0, double(std::numeric_limits<int32_t>::max())));
    // A face slanted by the engine leans its glyphs a fifth of their height
    // to the right (x + 0.2 y with y up; the matrix's y runs down).
    const bool slanted = font_->engine && font_->engine->syntheticItalic(font_->engineFont());
    const MATRIX matrix = slanted ? MATRIX::floating(size, 0, -kSyntheticSlant * size, size)
                                  : MATRIX::fixed(scale, 0, 0, scale);
    if (!font_->beginGlyphOutline(glyph, matrix)) return false;
    const std::vector<int32_t>& path = font_->outline;
    // Counts first: a path of no moves, lines or curves is no glyph.
    size_t n = 0, moves = 0;
    for (size_t i = 0; i < path.size();) {
        const int32_t tag = path[i++];
        const size_t values = tag == 3 ? 4 : tag == 1 || tag == 2 ? 2 : 0;
        if (i + values > path.size()) break;
        if (values) ++n;
        if (tag == 1) ++moves;
        i += values;
    }
    if (n == 0 || n > kMaxPathRecords) return false;
    const double s = 1024.0 / size;
    auto fx = [s](int32_t v) { return float(s * v / 65536.0); };
    float xMin = std::numeric_limits<float>::max(), yMin = xMin, xMax = -xMin, yMax = -xMin;
    auto extend = [&](int32_t x, int32_t y) {
        xMin = std::min(xMin, float(x / 65536.0));
        xMax = std::max(xMax, float(x / 65536.0));
        yMin = std::min(yMin, float(y / 65536.0));
        yMax = std::max(yMax, float(y / 65536.0));
    };
    records_.reserve(n);
    for (size_t i = 0; i < path.size();) {
        const int32_t tag = path[i++];
        const size_t values = tag == 3 ? 4 : tag == 1 || tag == 2 ? 2 : 0;
        if (i + values > path.size()) break;
        if (tag == 1 || tag == 2) {
            records_.push_back({tag == 1 ? kPathMove : kPathLine, fx(path[i]), -fx(path[i + 1]), 0, 0});
            extend(path[i], path[i + 1]);
        } else if (tag == 3) {
            records_.push_back({kPathQuad, fx(path[i + 2]), -fx(path[i + 3]), fx(path[i]), -fx(path[i + 1])});
            extend(path[i], path[i + 1]);
            extend(path[i + 2], path[i + 3]);
        }
        i += values;
    }
    finish(float(xMin * s), float(-yMax * s), float(xMax * s), float(-yMin * s), int32_t(moves));
    return true;
}

bool GlyphOutlineSource::fromShape(GlyphContent* content) {
    built_ = false;
    records_.clear();
    if (!font_) return false;
    auto contentError = [content] {
        if (content) content->flagContentError();
        return false;
    };
    const uint8_t* data = font_->fontData;
    const size_t length = data ? font_->fontDataLength : 0;
    const bool wideOffsets = font_->fontFlags & kWideOffsets;
    const bool wideCodes = font_->fontFlags & CharacterRecord::kWideCodes;
    const size_t entry = wideOffsets ? 4 : 2;
    const size_t glyphs = font_->glyphCount;
    if (glyphs == 0) return false;
    if (length < (glyphs + 1) * entry) return contentError();
    auto offsetAt = [&](size_t index, uint32_t& out) {
        out = readLe(data + index * entry, entry);
        return !(wideOffsets && (out & 0x80000000u));
    };
    uint32_t codeTable = 0;
    if (!offsetAt(glyphs, codeTable) || codeTable > length) return contentError();
    const size_t codeBytes = wideCodes ? 2 : 1;
    if (size_t(codeTable) + glyphs * codeBytes > length) return contentError();
    size_t index = glyphs;
    for (size_t i = 0; i < glyphs; ++i)
        if (readLe(data + codeTable + i * codeBytes, codeBytes) == code_) {
            index = i;
            break;
        }
    if (index == glyphs) return false;
    uint32_t start = 0;
    if (!offsetAt(index, start)) return contentError();
    if (start >= length) return false;

    const float v = font_->tagCode == kFineGridFontTag ? 20.0f : 1.0f;
    ShapeParser parser(nullptr, nullptr, nullptr, data, int32_t(start), int32_t(length),
                       MATRIX::identity(false));
    parser.lenient = 1;
    parser.prepareFills = 0;
    parser.fillBits = int32_t(parser.reader.readBits(4));
    parser.lineBits = int32_t(parser.reader.readBits(4));
    SRECT box;
    box.setEmpty();
    int32_t moves = 0;
    bool afterMove = false;
    SPOINT lastMove{0, 0};
    for (;;) {
        SCURVE segment;
        const int32_t step = parser.readRecord(segment, nullptr);
        if (parser.failed()) {
            records_.clear();
            return contentError();
        }
        if (step == ShapeParser::kEndOfShape) break;
        if (step == ShapeParser::kEdge) {
            afterMove = false;
            const SPOINT e = segment.anchor2, c = segment.control;
            if (segment.isLine)
                records_.push_back({kPathLine, e.x / v, -e.y / v, 0, 0});
            else
                records_.push_back({kPathQuad, e.x / v, -e.y / v, c.x / v, -c.y / v});
            SRECT edge;
            segment.bounds(edge);
            SRECT::unionOf(box, box, edge);
            continue;
        }
        if (!(step & ShapeParser::kMoveTo)) continue;
        const SPOINT p = parser.devicePoint;
        if (afterMove && p.x == lastMove.x && p.y == lastMove.y) {
            // A second move to the same point is dropped.
            afterMove = false;
            continue;
        }
        records_.push_back({kPathMove, p.x / v, -p.y / v, 0, 0});
        ++moves;
        afterMove = true;
        lastMove = p;
    }
    if (records_.size() < 2) {
        records_.clear();
        return false;
    }
    if (box.isEmpty())
        finish(0, 0, 0, 0, moves);
    else
        finish(box.xmin / v, -box.ymax / v, box.xmax / v, -box.ymin / v, moves);
    return true;
}

} // namespace fonts

void applyZones(GlyphContent* content, const CharacterRecord* font, CinnabarOutline& outline) {
    uint16_t values[4] = {0, 0, 0, 0};
    uint32_t flags = 0;
    // Zones are kept by character: a glyph named by its index has none.
    if (!content || uint32_t(outline.charCode) >= fonts::GlyphOutlineSource::kGlyphIndexCode ||
        !content->fontZones(font, uint16_t(outline.charCode), values, flags)) {
        values[0] = values[1] = values[2] = values[3] = 0;
        flags = 0;
    }
    std::memcpy(outline.zoneValues, values, sizeof values);
    outline.zoneFlags = flags;
}

} // namespace player
