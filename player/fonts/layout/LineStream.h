// The line glyph stream: a fitted line's glyphs, graphics, embedded runs
// and caret clusters in visual order, recorded compactly (operation bytes
// and 32-bit operands) so that drawing, hit testing and the dump replay
// it without the glyph buffer. And the XML dump writer of text lines.
#pragma once

#include <cstdint>
#include <string>

#include "player/fonts/layout/GlyphBuffer.h"

namespace fonts {

struct FontFace;

// What replaying a stream (or emitting a line) calls; a null entry skips
// its operation. Positions are 21.11 pixels; `format` is the 16-byte
// format block of the item (word 0 its ARGB colour).
struct LineCallbacks {
    void* self = nullptr;
    void (*glyph)(void* self, void* font, uint32_t glyph, int32_t size, const uint32_t* format, int32_t x,
                  int32_t y, int32_t rotation) = nullptr;
    void (*graphic)(void* self, uint32_t code, const uint32_t* format, int32_t x, int32_t y,
                    int32_t rotation) = nullptr;
    // `run` is the group's positioning block (ascent, descent, rotation, width).
    void (*runBegin)(void* self, const int32_t* run, int32_t x, int32_t y, int32_t rotation, int32_t e,
                     int32_t f) = nullptr;
    void (*runEnd)(void* self) = nullptr;
    void (*flag)(void* self, int32_t which) = nullptr;
    // A caret cluster: its box, the text offsets of its start and end,
    // word boundaries on its left (d) and right (h), and its cursor bits
    // (b: 1 a caret may stand on the left, 2 on the right).
    void (*cluster)(void* self, int32_t left, int32_t center, int32_t right, int32_t start, int32_t end,
                    int32_t d, int32_t h, int32_t b) = nullptr;
};

struct LineStream {
    uint32_t lineWords[2];
    FontAllocator* allocator;
    uint8_t* ops;
    int32_t opCount, opCapacity;
    int32_t* operands;
    int32_t operandCount, operandCapacity;
    // Fonts (borrowed) and format and run block copies (owned), referred
    // to by index from the operands.
    void** fonts;
    int32_t fontCount, fontCapacity;
    void** copies;
    int32_t copyCount, copyCapacity;
};

// Emits [start, end) in visual order into the callbacks; entries from
// trailingStart on are drawn at the paragraph level.
void emitLine(GlyphBuffer* buffer, int32_t start, int32_t trailingStart, int32_t end,
              const LineCallbacks& sink);
// One range in visual order from the pen; answers the pen after it.
int32_t emitRange(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t penX, const LineCallbacks& sink);

LineStream* buildLineStream(GlyphBuffer* buffer, int32_t start, int32_t trailingStart, int32_t end,
                            const uint32_t lineWords[2]);
// True when playback reached operation 0 having read every operand.
bool playLineStream(const LineStream* stream, const LineCallbacks& callbacks);
void freeLineStream(FontAllocator* allocator, LineStream* stream);

// ---- the dump

// How the dump asks about what it cannot see itself: the display index
// of a graphic's parent among the line's children (-1 when there is
// none), and an embedded face's name and style.
struct TextDumpHooks {
    void* self = nullptr;
    int32_t (*childIndex)(void* self, uint32_t graphicCode) = nullptr;
    // False when the face has no definition; *name null for an unnamed one.
    bool (*embeddedFont)(void* self, FontFace* face, const char** name, bool* bold, bool* italic) = nullptr;
};

struct TextDumpWriter {
    const void* owner = nullptr;
    int32_t indent = 0;
    int32_t rotation = 0;
    int32_t originX = 0, originY = 0;
    int32_t savedRotation = 0, savedOriginX = 0, savedOriginY = 0;
    std::string text;
    TextDumpHooks hooks;

    void init(int32_t indentLevel);
    void appendIndented(const std::string& s);
    void append(const std::string& s);
    void dumpLine(const LineStream* line, int32_t ascent, int32_t descent, int32_t lineRotation);
};

// 21.11 printed exactly: 3072 is "1.50000000000", -1 "-0.00048828125".
std::string formatFixed11(int32_t value);
// &, <, >, ' and " as entities.
std::string escapeXml(const std::string& s);

} // namespace fonts
