#include "player/display/CharacterRecord.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bytes/ByteOrder.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/TagReader.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/raster/REdge.h"

namespace player {

namespace {
constexpr int32_t kOutlineMove = 1;
constexpr int32_t kOutlineLine = 2;
constexpr int32_t kOutlineQuad = 3;

// 16.16 pixels to twips, rounded.
int32_t outlineTwips(int32_t v) {
    return (((v >> 8) * 20) + 128) >> 8;
}

// The engine's matrix: fixed 16.16 with the y axis pointing up.
void engineMatrix(const MATRIX& matrix, int32_t out[6]) {
    int32_t a, b, c, d;
    if (matrix.floatForm()) {
        a = int32_t(std::lrint(matrix._fp.a * 65536.0));
        b = int32_t(std::lrint(matrix._fp.b * 65536.0));
        c = int32_t(std::lrint(matrix._fp.c * 65536.0));
        d = int32_t(std::lrint(matrix._fp.d * 65536.0));
    } else {
        a = matrix._fixed.a, b = matrix._fixed.b, c = matrix._fixed.c, d = matrix._fixed.d;
    }
    out[0] = a, out[1] = -b, out[2] = c, out[3] = -d, out[4] = 0, out[5] = 0;
}

// Holds the engine's busy lock for one outline or image.
class EngineBusy {
public:
    explicit EngineBusy(FontEngine* engine) : engine_(engine) { engine_->lockBusy(); }
    ~EngineBusy() { engine_->unlockBusy(); }
    EngineBusy(const EngineBusy&) = delete;
    EngineBusy& operator=(const EngineBusy&) = delete;

private:
    FontEngine* engine_;
};

void mapPoint(const MATRIX* matrix, int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
    if (!matrix) {
        outX = x, outY = y;
        return;
    }
    SPOINT p;
    matrix->transformPoint({x, y}, p);
    outX = p.x, outY = p.y;
}
} // namespace

void CharacterRecord::init(ScriptPlayer* ownerFile, uint16_t recordId, int32_t recordKind, uint16_t code) {
    *this = CharacterRecord();
    owner = ownerFile;
    id = recordId;
    kind = recordKind;
    definitionCode = code;
    shapeBounds.setEmpty();
    edgeBounds.setEmpty();
    endBounds.setEmpty();
    endEdgeBounds.setEmpty();
}

bool CharacterRecord::copyFrom(const CharacterRecord& source) {
    if (&source == this) return true;
    *this = source;
    next = nullptr;
    flags = uint8_t((flags | kPrivateRecord) & ~kBoundToClass);
    meshes[0] = meshes[1] = nullptr;
    glyphMeshes.clear();
    if (kind == kBitmapChar || kind == kScriptBitmapChar) bitmap = nullptr;
    fontScaler = nullptr;
    fontSource = nullptr;
    if (ownsFont) font = nullptr;
    ownsFont = 0;
    outline.clear();
    outlineCursor = 0;
    videoBlocks[0] = videoBlocks[1] = nullptr;
    if (!source.videoBlocks[0] || !source.videoBlocks[1] || !videoFrames) return true;
    const size_t sizes[2] = {size_t(videoFrames) * sizeof(const uint8_t*),
                             size_t(videoFrames) * sizeof(int32_t)};
    for (int i = 0; i < 2; i++) {
        videoBlocks[i] = new (std::nothrow) uint8_t[sizes[i]];
        if (!videoBlocks[i]) {
            delete[] videoBlocks[0];
            videoBlocks[0] = videoBlocks[1] = nullptr;
            return false;
        }
        std::memcpy(videoBlocks[i], source.videoBlocks[i], sizes[i]);
    }
    return true;
}

CharacterRecord* CharacterRecord::initEngineFont(FontEngine* context, void* engineFont) {
    *this = CharacterRecord();
    kind = kFontChar;
    tagCode = kCompactFontTag;
    fontFlags = kWideCodes;
    font = engineFont;
    engine = context;
    return this;
}

void* CharacterRecord::engineFont() {
    if (font || !engine) return font;
    if (!fontSource) {
        if (tagCode != kCompactFontTag || !fontData || !fontDataLength) return nullptr;
        fontSource = engine->openFontData(fontData, fontDataLength);
        if (!fontSource) return nullptr;
    }
    font = engine->createFont(fontSource);
    if (font) ownsFont = 1;
    return font;
}

void CharacterRecord::releaseEngineFont() {
    if (engine) {
        if (fontScaler) engine->destroyScaler(fontScaler);
        if (font && ownsFont) engine->destroyFont(font);
        if (fontSource) engine->releaseSource(fontSource);
    }
    fontScaler = nullptr;
    if (ownsFont) font = nullptr;
    ownsFont = 0;
    fontSource = nullptr;
}

void* CharacterRecord::scaler() {
    if (fontScaler) return fontScaler;
    void* f = engineFont();
    if (!f) return nullptr;
    uint16_t count = 0;
    fontScaler = engine->createScaler(f, count);
    if (!fontScaler) return nullptr;
    glyphCount = count;
    engine->setScalerMode(fontScaler, 1);
    return fontScaler;
}

uint16_t CharacterRecord::glyphForChar(uint32_t code) {
    void* f = engineFont();
    if (!f) return kNoGlyph;
    uint16_t glyph = 0;
    if (engine->glyphForCode(f, code, glyph) != 0 || glyph == 0) return kNoGlyph;
    return glyph;
}

uint16_t CharacterRecord::charForGlyph(uint16_t glyph) {
    if (!scaler()) return kNoGlyph;
    if (glyphToChar.empty() && glyphCount) {
        glyphToChar.assign(glyphCount, kNoGlyph);
        // From the top down, so the smallest code of a glyph is kept.
        for (int32_t code = 0xFFFF; code >= 0; --code) {
            uint16_t g = 0;
            if (engine->glyphForCode(font, uint32_t(code), g) != 0) return kNoGlyph;
            if (g != 0 && g < glyphCount) glyphToChar[g] = uint16_t(code);
        }
    }
    if (glyph >= glyphToChar.size()) return kNoGlyph;
    return glyphToChar[glyph];
}

bool CharacterRecord::beginGlyphOutline(uint16_t glyph, const MATRIX& matrix) {
    outline.clear();
    outlineCursor = 0;
    if (!scaler()) return false;
    int32_t m[6];
    engineMatrix(matrix, m);
    EngineBusy busy(engine);
    return engine->glyphOutline(fontScaler, glyph, m, outline) == 0;
}

int32_t CharacterRecord::nextOutlineSegment(const MATRIX* matrix, GlyphSegment& segment) {
    auto take = [&](int32_t& x, int32_t& y) {
        if (outlineCursor + 2 > outline.size()) return false;
        const int32_t px = outlineTwips(outline[outlineCursor]);
        const int32_t py = outlineTwips(outline[outlineCursor + 1]);
        outlineCursor += 2;
        mapPoint(matrix, px, py, x, y);
        return true;
    };
    if (outlineCursor >= outline.size()) return kOutlineEnd;
    const int32_t command = outline[outlineCursor++];
    int32_t x = 0, y = 0;
    switch (command) {
    case kOutlineMove:
        if (!take(x, y)) return kOutlineEnd;
        currentX = segment.endX = x;
        currentY = segment.endY = y;
        return kMove;
    case kOutlineLine:
        if (!take(x, y)) return kOutlineEnd;
        segment.startX = currentX, segment.startY = currentY;
        segment.endX = x, segment.endY = y;
        segment.controlX = int32_t((int64_t(currentX) + x) >> 1);
        segment.controlY = int32_t((int64_t(currentY) + y) >> 1);
        segment.straight = 1;
        currentX = x, currentY = y;
        return kSegment;
    case kOutlineQuad: {
        int32_t cx = 0, cy = 0;
        if (!take(cx, cy) || !take(x, y)) return kOutlineEnd;
        segment.startX = currentX, segment.startY = currentY;
        segment.controlX = cx, segment.controlY = cy;
        segment.endX = x, segment.endY = y;
        segment.straight = 0;
        currentX = x, currentY = y;
        return kSegment;
    }
    default:
        return kOutlineEnd;
    }
}

bool CharacterRecord::renderGlyphImage(uint16_t glyph, const MATRIX& matrix, bool firstFlag,
                                       bool secondFlag) {
    if (!scaler()) return false;
    int32_t m[6];
    engineMatrix(matrix, m);
    EngineBusy busy(engine);
    engine->setScalerOptions(fontScaler, secondFlag ? 2 : 1, firstFlag ? 3 : 2);
    const int32_t error = engine->renderGlyph(fontScaler, glyph, m);
    engine->setScalerOptions(fontScaler, secondFlag ? 2 : 1, 1);
    return error == 0;
}

bool CharacterRecord::engineGlyphBitmap(uint16_t glyph, const MATRIX& matrix, int32_t fracX, int32_t fracY,
                                        bool pixelSnap, bool colorSample, EngineGlyphImage& out) {
    out.width = out.height = 0;
    out.coverage.clear();
    if (!scaler()) return false;
    // The scaler maps the font's units (y up) to device pixels (y down):
    // the matrix's y column is negated, its x column kept.
    int32_t m[6];
    engineMatrix(matrix, m);
    m[1] = -m[1];
    m[2] = -m[2];
    m[4] = fracX;
    m[5] = fracY;
    EngineBusy busy(engine);
    engine->setScalerOptions(fontScaler, colorSample ? 2 : 1, pixelSnap ? 3 : 2);
    const int32_t error = engine->renderGlyph(fontScaler, glyph, m);
    const bool copied = error == 0 && engine->copyRenderedImage(fontScaler, out);
    engine->setScalerOptions(fontScaler, colorSample ? 2 : 1, 1);
    return copied;
}

bool CharacterRecord::glyphEdges(RenderHost* player, EdgeDisplayList* displayList, RColor* fill, REdge** head,
                                 uint16_t glyph, const MATRIX& matrix) {
    if (!head || !beginGlyphOutline(glyph, MATRIX::fixed(1024 << 16, 0, 0, 1024 << 16))) return false;
    EdgeSink sink(player, displayList, head);
    sink.fill1 = fill;
    sink.rule = REdge::kRuleWinding;
    GlyphSegment segment;
    for (;;) {
        const int32_t step = nextOutlineSegment(&matrix, segment);
        if (step == kOutlineEnd) break;
        if (step != kSegment) continue; // a move starts the next contour
        SCURVE curve;
        curve.set(SPOINT{segment.startX, segment.startY}, SPOINT{segment.controlX, segment.controlY},
                  SPOINT{segment.endX, segment.endY});
        curve.isLine = segment.straight;
        REdge::add(sink, curve);
    }
    return true;
}

CharacterRecord* CharacterRecord::releaseContent() {
    if (content && content->contentError()) return this;
    if ((flags & kBoundToClass) && content && content->unbindSymbolClass(this)) flags &= ~kBoundToClass;
    switch (kind) {
    case kShapeChar:
    case kMorphShapeChar:
        for (void*& mesh : meshes) {
            if (mesh && content) content->deleteMesh(mesh);
            mesh = nullptr;
        }
        break;
    case kBitmapChar:
        // The surface goes; the bitmap stays with the record.
        if (bitmap && content) content->releaseBitmapSurface(bitmap);
        break;
    case kFontChar:
        for (auto& [glyph, mesh] : glyphMeshes)
            if (content) content->deleteMesh(mesh);
        glyphMeshes.clear();
        glyphToChar = {};
        outline = {};
        outlineCursor = 0;
        releaseEngineFont();
        break;
    case kSoundChar:
        if (content) content->stopSoundChannels(this);
        break;
    case kVideoChar:
        for (uint8_t*& block : videoBlocks) {
            delete[] block;
            block = nullptr;
        }
        break;
    case kScriptBitmapChar:
        if (bitmap && content) {
            content->releaseScriptBitmap(bitmap);
        } else if (auto* ref = static_cast<BitmapFillRef*>(bitmap)) {
            // The private record of a script's bitmap node owns its fill
            // reference.
            BitmapFillRef::release(*ref);
            delete ref;
        }
        bitmap = nullptr;
        break;
    default:
        break;
    }
    return this;
}

void CharacterRecord::storedRect(SRECT& out) const {
    out.setEmpty();
    if (!data || dataLength <= 0 || dataLength == kNoLength) return;
    TagReader reader;
    reader.attach(static_cast<const uint8_t*>(data), 0, dataLength, dataLength);
    SRECT read;
    reader.readRect(read);
    if (!reader.overflow()) out = read;
}

void CharacterRecord::scale9Rect(SRECT& out) const {
    out.setEmpty();
    if (!scale9Data || scale9Length <= 0) return;
    TagReader reader;
    reader.attach(scale9Data, 0, scale9Length, scale9Length);
    SRECT read;
    reader.readRect(read);
    if (!reader.overflow()) out = read;
}

} // namespace player

namespace player {

int32_t CharacterRecord::codeTableOffset() const {
    if (!fontData) return -1;
    const size_t entry = (fontFlags & kWideOffsets) ? 4 : 2;
    const size_t at = size_t(glyphCount) * entry;
    if (at + entry > fontDataLength) return -1;
    const uint8_t* p = fontData + at;
    const uint32_t v = entry == 4 ? bytes::loadLe32(p) : bytes::loadLe16(p);
    return int32_t(v);
}

bool CharacterRecord::glyphCode(uint16_t glyph, uint16_t& code) const {
    code = 0;
    // Form 1 keeps its codes after the font-information flags (and the
    // language byte of code 62).
    const uint8_t* table = nullptr;
    size_t length = 0;
    const bool wide = tagCode == 10 ? fontInfo && fontInfoLength > 0 &&
                                          size_t(fontInfo[0]) + 1 < size_t(fontInfoLength) &&
                                          (fontInfo[fontInfo[0] + 1] & 0x01)
                                    : (fontFlags & kWideCodes) != 0;
    if (tagCode == 10) {
        if (!fontInfo || fontInfoLength <= 0) return false;
        size_t at = size_t(fontInfo[0]) + 2;
        if (infoCode == 62) ++at;
        if (at > size_t(fontInfoLength)) return false;
        table = fontInfo + at;
        length = size_t(fontInfoLength) - at;
    } else {
        const int32_t m = codeTableOffset();
        if (m < 0 || size_t(m) > fontDataLength) return false;
        table = fontData + m;
        length = fontDataLength - size_t(m);
    }
    const size_t at = wide ? size_t(glyph) * 2 : glyph;
    if (at + (wide ? 2 : 1) > length) return false;
    code = wide ? bytes::loadLe16(table + at) : table[at];
    return true;
}

bool CharacterRecord::fontName(std::string& out) const {
    out.clear();
    if (tagCode == kCompactFontTag || form4) {
        out = form4Name;
        return true;
    }
    const uint8_t* p = nullptr;
    size_t length = 0;
    if (tagCode == 10) {
        p = fontInfo;
        length = fontInfo && fontInfoLength > 0 ? size_t(fontInfoLength) : 0;
    } else {
        p = static_cast<const uint8_t*>(data);
        length = data && dataLength > 2 && dataLength != kNoLength ? size_t(dataLength) : 0;
        if (length) p += 2, length -= 2;
    }
    if (!p || length < 1 || size_t(p[0]) + 1 > length) return false;
    out.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    // Names may be stored with their terminating zero.
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return true;
}

} // namespace player
