// The runs of a text-engine line as its display node draws them: the node
// reads its line through TextLineSource (bounds, glyph counts, flags and a
// replay of the line's glyph stream) and enumerateRuns cuts the stream into
// runs of one key (face, size, colour, format words, orientation, turn),
// each glyph placed at the block origin it stands in, turned with it.
#pragma once

#include <cstdint>
#include <memory>

#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace fonts {
struct LineCallbacks;
struct FontFace;
} // namespace fonts

namespace player::richtext {

// A line a text-line node draws.
class TextLineSource {
public:
    virtual ~TextLineSource() = default;
    // The line's ink box (twips of its own space), its layout box when it
    // has no glyphs.
    virtual SRECT lineBounds() const = 0;
    virtual int32_t deviceGlyphCount() const = 0;
    virtual int32_t engineGlyphCount() const = 0;
    // Engine glyphs go through a glyph renderer context of the node.
    virtual bool rendersThroughContext() const = 0;
    virtual bool isDeviceFace(const ::fonts::FontFace* face) const = 0;
    // Replays the line's glyphs and embedded blocks in visual order; false
    // when the line has none or its stream is damaged.
    virtual bool walkLine(const ::fonts::LineCallbacks& callbacks) const = 0;
};

// A placed glyph: 1/2048 pixel, y up; the glyph in the low 16 bits.
struct TextGlyphItem {
    int32_t x, y;
    uint32_t glyph;
};

struct TextRunKey {
    const ::fonts::FontFace* face = nullptr;
    int32_t size = 0; // 1/2048 pixel an em
    uint32_t argb = 0;
    uint32_t hinting = 0, mode = 0; // the format block's second and third words
    int32_t orientation = 0;        // the glyph's own quarter turns
    int32_t rotation = 0;           // the turn of the block it stands in
    // The glyph's turn as drawn: its own and its block's.
    int32_t turn() const { return (orientation + rotation) & 3; }
    bool operator==(const TextRunKey& o) const {
        return face == o.face && size == o.size && argb == o.argb && hinting == o.hinting && mode == o.mode &&
               orientation == o.orientation && rotation == o.rotation;
    }
    bool operator!=(const TextRunKey& o) const { return !(*this == o); }
};

class TextRunSink {
public:
    virtual ~TextRunSink() = default;
    virtual void drawRun(const TextRunKey& key, const TextGlyphItem* items, int32_t count) = 0;
};

enum class TextRunMode { kDevice, kEngine, kAll };

// One enumeration: its item buffer is inline up to kInlineItems glyphs.
class TextRunEnumeration {
public:
    static constexpr int32_t kInlineItems = 50;

    // False (nothing drawn) when the line's glyph count for the mode needs
    // a buffer past 32 bits, or its stream could not be replayed.
    bool run(const TextLineSource& source, TextRunMode mode, TextRunSink& sink, int32_t startRotation);
    bool usedHeapBuffer() const { return heap_ != nullptr; }
    int32_t runsDrawn() const { return runs_; }

private:
    struct Frame {
        int32_t x, y, rotation;
    };
    static void onGlyph(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format,
                        int32_t x, int32_t y, int32_t orientation);
    static void onEnter(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation, int32_t e,
                        int32_t f);
    static void onLeave(void* self);
    void flush();

    const TextLineSource* source_ = nullptr;
    TextRunSink* sink_ = nullptr;
    TextRunMode mode_ = TextRunMode::kAll;
    TextRunKey key_;
    Frame frame_{0, 0, 0};
    // Saved frames of the blocks entered; inline for the usual depth.
    Frame saved_[8];
    std::unique_ptr<Frame[]> deeper_;
    int32_t depth_ = 0, deeperCapacity_ = 0;
    TextGlyphItem inline_[kInlineItems];
    std::unique_ptr<TextGlyphItem[]> heap_;
    TextGlyphItem* items_ = inline_;
    int32_t capacity_ = kInlineItems, pending_ = 0, runs_ = 0;
};

inline bool enumerateRuns(const TextLineSource& source, TextRunMode mode, TextRunSink& sink,
                          int32_t startRotation = 0) {
    TextRunEnumeration e;
    return e.run(source, mode, sink, startRotation);
}

// (x, y) turned by quarter turns about the origin (ox, oy): 0 (ox + x,
// oy + y), 1 (ox - y, oy + x), 2 (ox - x, oy - y), 3 (ox + y, oy - x).
void turnAbout(int32_t ox, int32_t oy, int32_t turn, int32_t x, int32_t y, int32_t& outX, int32_t& outY);

// Whether a run of a size in points goes through the glyph renderer's
// images without a renderer context: the largest of the matrix's a, b, c
// and d, each truncated toward zero, times twenty over the sample factor,
// times the size, at most 100. Larger glyphs are drawn as outlines.
bool glyphRendererTakes(const FMATRIX& m, int32_t sampleFactor, double points);

} // namespace player::richtext
