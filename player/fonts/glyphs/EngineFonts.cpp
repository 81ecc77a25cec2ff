// The text engine context as the font engine of engine fonts: sources over
// font data, faces with their CFF fonts, and scalers that stream a glyph's
// outline (quadratics, 16.16 pixels) or render its coverage image through
// the scan converter. Outlines are drawn unhinted in font units and mapped
// by the caller's matrix; TrueType-outline faces answer "unsupported".
#include <cstring>
#include <new>

#include "player/fonts/engine/CffFont.h"
#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/OutlineSink.h"
#include "player/fonts/glyphs/TextEngineContext.h"

namespace player {
namespace {

using ::fonts::Fixed;
using ::fonts::OutlineSegment;
using ::fonts::OutlineSink;

constexpr int32_t kEngineModule = 62;
constexpr int32_t engineError(int32_t site, int32_t kind) {
    return (site << 16) | (kEngineModule << 8) | kind;
}

struct EngineFont {
    ::fonts::FontFace* face;
    ::fonts::CffFont* cff;
    bool ownsFace;
    int32_t err;
};

struct EngineScaler {
    EngineFont* font;
    int32_t mode;
    int32_t options[2];
    ::fonts::GlyphBitmap bitmap;
    std::vector<uint8_t> pixels;
};

// A sink in font units that maps every point by the request's matrix and
// hands the segment on in device space.
struct MappingSink {
    OutlineSink sink; // first: the handlers get this address
    const int32_t* matrix;
    int64_t unitsPerEm;
    OutlineSink* target;
    Fixed lastX, lastY; // the current point in device space

    void map(Fixed x, Fixed y, Fixed* outX, Fixed* outY) const {
        int64_t dx = (int64_t(matrix[0]) * x + int64_t(matrix[2]) * y) / (unitsPerEm << 16);
        int64_t dy = (int64_t(matrix[1]) * x + int64_t(matrix[3]) * y) / (unitsPerEm << 16);
        *outX = static_cast<Fixed>(dx + matrix[4]);
        *outY = static_cast<Fixed>(dy + matrix[5]);
    }
    static void forward(OutlineSink* s, const OutlineSegment* in) {
        auto* self = reinterpret_cast<MappingSink*>(s);
        OutlineSegment out{};
        out.kind = in->kind;
        out.x0 = self->lastX;
        out.y0 = self->lastY;
        self->map(in->x1, in->y1, &out.x1, &out.y1);
        self->map(in->x2, in->y2, &out.x2, &out.y2);
        self->map(in->x3, in->y3, &out.x3, &out.y3);
        OutlineSink* t = self->target;
        switch (in->kind) {
        case ::fonts::OutlineMoveTo:
            t->moveTo(t, &out);
            self->lastX = out.x1, self->lastY = out.y1;
            break;
        case ::fonts::OutlineLineTo:
            t->lineTo(t, &out);
            self->lastX = out.x1, self->lastY = out.y1;
            break;
        case ::fonts::OutlineQuadTo:
            t->quadTo(t, &out);
            self->lastX = out.x2, self->lastY = out.y2;
            break;
        default:
            t->cubicTo(t, &out);
            self->lastX = out.x3, self->lastY = out.y3;
            break;
        }
    }
    MappingSink(const int32_t* m, int32_t upem, OutlineSink* to, ::fonts::FontAllocator* allocator,
                int32_t* err)
        : sink{}, matrix(m), unitsPerEm(upem > 0 ? upem : 1000), target(to), lastX(0), lastY(0) {
        sink.moveTo = sink.lineTo = sink.quadTo = sink.cubicTo = forward;
        ::fonts::resetBounds(&sink.bounds);
        sink.allocator = allocator;
        sink.err = err;
    }
};

// The command words of the display floor: 1 move, 2 line, 3 quadratic,
// each followed by its points; cubics arrive as quadratics.
struct CommandSink {
    OutlineSink sink;
    std::vector<int32_t>* out;
    static CommandSink* of(OutlineSink* s) { return reinterpret_cast<CommandSink*>(s); }
    static void moveTo(OutlineSink* s, const OutlineSegment* g) {
        of(s)->out->insert(of(s)->out->end(), {1, g->x1, g->y1});
    }
    static void lineTo(OutlineSink* s, const OutlineSegment* g) {
        of(s)->out->insert(of(s)->out->end(), {2, g->x1, g->y1});
    }
    static void quadTo(OutlineSink* s, const OutlineSegment* g) {
        of(s)->out->insert(of(s)->out->end(), {3, g->x1, g->y1, g->x2, g->y2});
    }
    CommandSink(std::vector<int32_t>* words, ::fonts::FontAllocator* allocator, int32_t* err)
        : sink{}, out(words) {
        sink.moveTo = moveTo;
        sink.lineTo = lineTo;
        sink.quadTo = quadTo;
        sink.cubicTo = ::fonts::cubicToQuadratics;
        ::fonts::resetBounds(&sink.bounds);
        sink.allocator = allocator;
        sink.err = err;
    }
};

// Draws the glyph's CFF outline in font units into the mapping sink.
int32_t drawGlyph(EngineFont* font, uint16_t glyph, MappingSink* mapping) {
    if (!font->cff) return engineError(0x40, ::fonts::FontErrUnsupported);
    if (glyph >= ::fonts::cffGlyphCount(font->cff)) return engineError(0x41, ::fonts::FontErrRange);
    int32_t err = 0;
    font->cff->err = &err;
    font->cff->cursor.err = &err;
    ::fonts::selectFontDict(font->cff, glyph);
    ::fonts::CffGlyphTransform identity{
        ::fonts::kFixedOne, 0, ::fonts::kFixedOne, ::fonts::kFixedOne, 0, 0, 0};
    Fixed advance[2];
    ::fonts::cffGlyphAdvance(font->cff, &err, glyph, &identity, &mapping->sink, advance);
    font->cff->err = &font->err;
    font->cff->cursor.err = &font->err;
    return err;
}

} // namespace

void* TextEngineContext::openFontData(const uint8_t* data, size_t length) {
    if (!data || length == 0) return nullptr;
    int32_t err = 0;
    return ::fonts::createMemoryFontSource(&allocator_, &err, data, static_cast<int64_t>(length), 0, nullptr);
}

void* TextEngineContext::fontForFace(::fonts::FontFace* face) {
    if (!face) return nullptr;
    auto* font = new (std::nothrow) EngineFont{face, nullptr, false, 0};
    if (!font) return nullptr;
    if (::fonts::faceHasCff(face)) {
        ::fonts::CffCursor cursor{::fonts::faceCffTable(face), &font->err, 0};
        font->cff = ::fonts::openCffFont(&allocator_, &font->err, &cursor);
    }
    return font;
}

void* TextEngineContext::createFont(void* source) {
    if (!source) return nullptr;
    int32_t err = 0;
    ::fonts::FontFace* face =
        ::fonts::openFontFace(&allocator_, &err, static_cast<::fonts::FontSource*>(source), 0);
    if (!face) return nullptr;
    auto* font = static_cast<EngineFont*>(fontForFace(face));
    if (!font) {
        ::fonts::destroyFontFace(face);
        return nullptr;
    }
    font->ownsFace = true;
    return font;
}

void* TextEngineContext::createScaler(void* font, uint16_t& glyphCount) {
    auto* f = static_cast<EngineFont*>(font);
    if (!f || !f->cff) return nullptr;
    auto* scaler = new (std::nothrow) EngineScaler{f, 0, {1, 1}, {}, {}};
    if (!scaler) return nullptr;
    uint32_t count = ::fonts::cffGlyphCount(f->cff);
    glyphCount = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
    return scaler;
}

void TextEngineContext::setScalerMode(void* scaler, int32_t mode) {
    if (scaler) static_cast<EngineScaler*>(scaler)->mode = mode;
}

int32_t TextEngineContext::glyphForCode(void* font, uint32_t code, uint16_t& glyph) {
    auto* f = static_cast<EngineFont*>(font);
    if (!f) return engineError(0x50, ::fonts::FontErrBadArgument);
    int32_t err = 0;
    glyph = ::fonts::faceGlyphForChar(&err, f->face, code);
    return err;
}

int32_t TextEngineContext::glyphOutline(void* scaler, uint16_t glyph, const int32_t matrix[6],
                                        std::vector<int32_t>& out) {
    auto* s = static_cast<EngineScaler*>(scaler);
    if (!s || !matrix) return engineError(0x60, ::fonts::FontErrBadArgument);
    out.clear();
    int32_t err = 0;
    CommandSink commands(&out, &allocator_, &err);
    MappingSink mapping(matrix, ::fonts::faceUnitsPerEm(nullptr, s->font->face), &commands.sink, &allocator_,
                        &err);
    int32_t drawn = drawGlyph(s->font, glyph, &mapping);
    if (drawn != 0 || err != 0) {
        out.clear();
        return drawn ? drawn : err;
    }
    return 0;
}

void TextEngineContext::setScalerOptions(void* scaler, int32_t first, int32_t second) {
    if (!scaler) return;
    auto* s = static_cast<EngineScaler*>(scaler);
    s->options[0] = first;
    s->options[1] = second;
}

int32_t TextEngineContext::renderGlyph(void* scaler, uint16_t glyph, const int32_t matrix[6]) {
    auto* s = static_cast<EngineScaler*>(scaler);
    if (!s || !matrix) return engineError(0x70, ::fonts::FontErrBadArgument);
    s->bitmap = {};
    s->pixels.clear();
    int32_t err = 0;
    // The outline flattened to lines in device space first (the stream
    // sink's finest curve flattening), then scan-converted.
    ::fonts::OutlineSink stream;
    ::fonts::initStreamSink(&stream, &allocator_, &err);
    ::fonts::GlyphOutline lines{};
    ::fonts::beginStreamSink(&stream, &lines, 3);
    MappingSink mapping(matrix, ::fonts::faceUnitsPerEm(nullptr, s->font->face), &stream, &allocator_, &err);
    int32_t drawn = drawGlyph(s->font, glyph, &mapping);
    ::fonts::finishStreamSink(&stream, &allocator_, &lines);
    ::fonts::releaseStreamSink(&stream);
    ::fonts::ScanConverter converter;
    ::fonts::initScanConverter(&converter, &allocator_, &err);
    ::fonts::resetScanConverter(&converter);
    // After flattening the records are moves and lines: a kind word and one point.
    for (uint32_t i = 0; drawn == 0 && err == 0 && i + 3 <= lines.wordCount; i += 3) {
        uint32_t kind = lines.buffer[i];
        if (kind != ::fonts::OutlineMoveTo && kind != ::fonts::OutlineLineTo) break;
        ::fonts::OutlineSegment segment{};
        segment.x0 = converter.x;
        segment.y0 = converter.y;
        segment.x1 = static_cast<Fixed>(lines.buffer[i + 1]);
        segment.y1 = static_cast<Fixed>(lines.buffer[i + 2]);
        segment.kind = static_cast<int32_t>(kind);
        if (kind == ::fonts::OutlineMoveTo)
            converter.sink.moveTo(&converter.sink, &segment);
        else
            converter.sink.lineTo(&converter.sink, &segment);
    }
    ::fonts::fontFree(&allocator_, lines.buffer);
    ::fonts::finishScanConverter(&converter);
    if (drawn == 0 && err == 0) {
        int32_t box[4];
        ::fonts::coverageBox(&converter, 1, 0, box);
        s->pixels.assign(::fonts::coverageArea(&converter), 0);
        s->bitmap.left = box[0];
        s->bitmap.top = box[1];
        s->bitmap.width = box[2] - box[0];
        s->bitmap.height = box[3] - box[1];
        s->bitmap.rowBytes = s->bitmap.width;
        s->bitmap.buffer = s->pixels.data();
        s->bitmap.bufferSize = static_cast<uint32_t>(s->pixels.size());
        ::fonts::renderCoverage(&converter, &s->bitmap);
    }
    ::fonts::releaseScanConverter(&converter);
    if (drawn == 0 && err != 0) {
        s->bitmap = {};
        s->pixels.clear();
    }
    return drawn ? drawn : err;
}

const ::fonts::GlyphBitmap* TextEngineContext::renderedBitmap(void* scaler) const {
    auto* s = static_cast<EngineScaler*>(scaler);
    return s && s->bitmap.buffer ? &s->bitmap : nullptr;
}

void TextEngineContext::destroyScaler(void* scaler) {
    delete static_cast<EngineScaler*>(scaler);
}

void TextEngineContext::destroyFont(void* font) {
    auto* f = static_cast<EngineFont*>(font);
    if (!f) return;
    if (f->cff) ::fonts::destroyCffFont(f->cff);
    if (f->ownsFace) ::fonts::destroyFontFace(f->face);
    delete f;
}

void TextEngineContext::releaseSource(void* source) {
    if (source) ::fonts::destroyFontSource(static_cast<::fonts::FontSource*>(source));
}

} // namespace player
