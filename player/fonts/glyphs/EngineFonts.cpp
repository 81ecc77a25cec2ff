// The text engine context as the font engine of engine fonts: sources over
// font data, faces, and the font engine's glyph scaler for outlines (the
// display floor's command words: 1 move, 2 line, 3 quadratic, 16.16 pixels)
// and coverage images. The engine matrix of the display floor is the
// scaler's: pixels per em with the y axis flipped.
#include <cstring>
#include <new>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/glyphs/TextEngineContext.h"

namespace player {
namespace {

constexpr int32_t kEngineModule = 62;
constexpr int32_t engineError(int32_t site, int32_t kind) {
    return (site << 16) | (kEngineModule << 8) | kind;
}

struct EngineFont {
    ::fonts::FontFace* face;
    bool ownsFace;
};

struct EngineScaler {
    ::fonts::GlyphScaler* scaler;
    ::fonts::FontAllocator* allocator;
    ::fonts::GlyphOutline outline;
    ::fonts::GlyphBitmap bitmap;
    bool rendered;
};

} // namespace

void* TextEngineContext::openFontData(const uint8_t* data, size_t length) {
    if (!data || length == 0) return nullptr;
    int32_t err = 0;
    return ::fonts::createMemoryFontSource(&allocator_, &err, data, static_cast<int64_t>(length), 0, nullptr);
}

void* TextEngineContext::fontForFace(::fonts::FontFace* face) {
    return face ? new (std::nothrow) EngineFont{face, false} : nullptr;
}

::fonts::FontFace* TextEngineContext::faceOfFont(void* font) {
    return font ? static_cast<EngineFont*>(font)->face : nullptr;
}

void* TextEngineContext::createFont(void* source) {
    if (!source) return nullptr;
    int32_t err = 0;
    ::fonts::FontFace* face =
        ::fonts::openFontFace(&allocator_, &err, static_cast<::fonts::FontSource*>(source), 0);
    if (!face) return nullptr;
    auto* font = new (std::nothrow) EngineFont{face, true};
    if (!font) ::fonts::destroyFontFace(face);
    return font;
}

void* TextEngineContext::createScaler(void* font, uint16_t& glyphCount) {
    auto* f = static_cast<EngineFont*>(font);
    if (!f) return nullptr;
    int32_t err = 0;
    // Gray images, no hinting or darkening until the caller's options.
    ::fonts::GlyphScaler* scaler = ::fonts::createGlyphScaler(&allocator_, &err, f->face, &allocator_, 1, 0);
    if (!scaler) return nullptr;
    auto* s = new (std::nothrow) EngineScaler{scaler, &allocator_, {}, {}, false};
    if (!s) {
        ::fonts::destroyGlyphScaler(scaler);
        return nullptr;
    }
    uint32_t count = ::fonts::scalerGlyphCount(scaler);
    glyphCount = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
    return s;
}

// The outline type: 1 turns cubics into quadratics, as the command words need.
void TextEngineContext::setScalerMode(void* scaler, int32_t mode) {
    if (!scaler) return;
    int32_t err = 0;
    ::fonts::setOutlineType(static_cast<EngineScaler*>(scaler)->scaler, &err, mode);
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
    ::fonts::getGlyphOutline(s->scaler, &err, glyph, matrix, &s->outline);
    if (err != 0) return err;
    // The record stream: a kind word, then the record's points as x, y.
    const uint32_t* words = s->outline.buffer;
    for (uint32_t i = 0; i < s->outline.wordCount;) {
        uint32_t kind = words[i];
        uint32_t points = kind == ::fonts::OutlineQuadTo ? 2 : kind == ::fonts::OutlineCubicTo ? 3 : 1;
        if (kind < ::fonts::OutlineMoveTo || kind > ::fonts::OutlineQuadTo ||
            i + 1 + 2 * points > s->outline.wordCount) {
            out.clear();
            return engineError(0x61, ::fonts::FontErrBadData);
        }
        out.push_back(static_cast<int32_t>(kind));
        for (uint32_t k = 1; k <= 2 * points; ++k) out.push_back(static_cast<int32_t>(words[i + k]));
        i += 1 + 2 * points;
    }
    return 0;
}

// The render mode (1 gray, 2 LCD) and the scaler flags (1 hinting, 2 darkening).
void TextEngineContext::setScalerOptions(void* scaler, int32_t first, int32_t second) {
    if (!scaler) return;
    auto* s = static_cast<EngineScaler*>(scaler);
    int32_t err = 0;
    ::fonts::setRenderMode(s->scaler, &err, first);
    ::fonts::setScalerFlags(s->scaler, &err, second);
}

int32_t TextEngineContext::renderGlyph(void* scaler, uint16_t glyph, const int32_t matrix[6]) {
    auto* s = static_cast<EngineScaler*>(scaler);
    if (!s || !matrix) return engineError(0x70, ::fonts::FontErrBadArgument);
    int32_t err = 0;
    ::fonts::getGlyphBitmap(s->scaler, &err, glyph, matrix, &s->bitmap);
    s->rendered = err == 0;
    return err;
}

const ::fonts::GlyphBitmap* TextEngineContext::renderedBitmap(void* scaler) const {
    auto* s = static_cast<EngineScaler*>(scaler);
    return s && s->rendered ? &s->bitmap : nullptr;
}

bool TextEngineContext::copyRenderedImage(void* scaler, EngineGlyphImage& out) {
    const ::fonts::GlyphBitmap* b = renderedBitmap(scaler);
    out.coverage.clear();
    out.width = out.height = 0;
    if (!b || b->width < 0 || b->height < 0 || (b->width > 0 && b->rowBytes < b->width)) return false;
    out.width = b->width;
    out.height = b->height;
    out.left = b->left;
    out.top = b->top;
    if (b->width == 0 || b->height == 0 || !b->buffer) return true;
    out.coverage.resize(size_t(b->width) * size_t(b->height));
    for (int32_t row = 0; row < b->height; ++row)
        std::memcpy(out.coverage.data() + size_t(row) * size_t(b->width),
                    b->buffer + size_t(row) * size_t(b->rowBytes), size_t(b->width));
    return true;
}

bool TextEngineContext::syntheticItalic(void* font) {
    ::fonts::FontFace* face = faceOfFont(font);
    return face && ::fonts::faceSyntheticItalic(face) != 0;
}

void TextEngineContext::destroyScaler(void* scaler) {
    auto* s = static_cast<EngineScaler*>(scaler);
    if (!s) return;
    ::fonts::fontFree(s->allocator, s->outline.buffer);
    ::fonts::fontFree(s->allocator, s->bitmap.buffer);
    ::fonts::destroyGlyphScaler(s->scaler);
    delete s;
}

void TextEngineContext::destroyFont(void* font) {
    auto* f = static_cast<EngineFont*>(font);
    if (!f) return;
    if (f->ownsFace) ::fonts::destroyFontFace(f->face);
    delete f;
}

void TextEngineContext::releaseSource(void* source) {
    if (source) ::fonts::destroyFontSource(static_cast<::fonts::FontSource*>(source));
}

} // namespace player
