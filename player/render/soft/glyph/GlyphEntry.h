// One glyph of a glyph run: where it lands on the surface, its colour and
// rendering settings, and the coverage image the glyph renderer makes for it
// on demand; the rendering settings records glyphs share, and the outline
// placements the GPU path draws.
#pragma once

#include <bit>
#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

// A glyph's coverage image, made and counted by the glyph cache. Rows are
// stored bottom row first. Word images hold per pixel three coverages (byte
// 0 blue, 1 green, 2 red; equal for grey glyphs) and in the top byte n, when
// not 0, that this pixel and the next n are empty. Mask images hold one
// 8-bit coverage per pixel.
struct GlyphBitmap {
    enum Format : uint8_t { kWords = 0, kMask8 = 1 };

    uint16_t width = 0;
    uint16_t height = 0;
    int32_t refCount = 0;
    uint8_t format = kWords;
    void* pixels = nullptr;

    const uint32_t* wordRow(int32_t memoryRow) const {
        return format == kWords ? static_cast<const uint32_t*>(pixels) + int64_t(memoryRow) * width : nullptr;
    }
    const uint8_t* maskRow(int32_t memoryRow) const {
        return format == kMask8 ? static_cast<const uint8_t*>(pixels) + int64_t(memoryRow) * width : nullptr;
    }
};

// What the glyph renderer needs to make a glyph's image. Advanced glyph
// records also carry the font's identity in the cache keys, the pen
// position (device pixels, y up), the size in quarter pixels, the angle
// (radians), the scales, the grid fit and the display mode; glyph is then
// the character code.
struct GlyphDescription {
    const void* font = nullptr;
    uint32_t glyph = 0;
    int32_t size = 0;
    MATRIX transform{};
    int32_t fontId = 0;
    float x = 0, y = 0;
    int16_t quarterSize = 0;
    float angle = 0;
    float scaleX = 1, scaleY = 1;
    uint8_t gridFit = 0;
    uint8_t mode = 0;
};

struct GlyphEntry {
    int32_t left = 0;   // first device pixel
    int32_t right = 0;  // one past the last (16-bit)
    int32_t top = 0;    // first pixel row
    int32_t bottom = 0; // one past the last row
    uint32_t color = 0; // premultiplied ARGB
    GlyphBitmap* bitmap = nullptr;
    GlyphDescription description;
    uint16_t settingsIndex = 0;
    uint8_t noFetch = 0;  // 1: no image is to be fetched
    uint8_t phase = 0;    // subpixel phase 0, 1 or 2
    uint8_t subpixel = 0; // 1: three coverages per pixel
    uint8_t gamma = 0;    // masks: compose in linear light on opaque pixels
    uint8_t contrast = 1; // masks: contrast curve 1 to 7 of translucent pixels
};

// Seven words handed to the glyph renderer; floats in the first, third,
// fourth and fifth.
struct GlyphSettings {
    uint32_t words[7] = {std::bit_cast<uint32_t>(16.0f),
                         0,
                         std::bit_cast<uint32_t>(0.5f),
                         std::bit_cast<uint32_t>(-0.56f),
                         std::bit_cast<uint32_t>(1.0f),
                         0,
                         0};

    float floatAt(int32_t i) const { return std::bit_cast<float>(words[i]); }
    // Every word equal, the fourth compared as a float.
    friend bool operator==(const GlyphSettings& a, const GlyphSettings& b) {
        for (int32_t i = 0; i < 7; ++i)
            if (i == 3 ? a.floatAt(3) != b.floatAt(3) : a.words[i] != b.words[i]) return false;
        return true;
    }
};

// An outline glyph drawn as a GPU shape: its font and glyph index, colour
// (ARGB) and device matrix.
struct GlyphPlacement {
    const void* font = nullptr;
    uint32_t glyph = 0;
    uint32_t color = 0;
    MATRIX matrix{};
    uint64_t value = 0;
};

// An (int32 key, entry) pair of the index and the active list.
struct GlyphKeyPair {
    int32_t key;
    GlyphEntry* entry;
};

} // namespace player
