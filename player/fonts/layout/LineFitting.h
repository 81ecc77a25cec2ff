// Line fitting: the justification policies that say which glyph boundaries
// stretch, shrink or hang and where lines may end; the fitter that finds
// the next line of a shaped buffer within a width, measures it in a
// LineMeasure and spreads the difference to the target over its spacing;
// and the vertical placement of a line's glyphs on their baselines.
#pragma once

#include <cstdint>

#include "player/fonts/engine/LineMeasure.h"
#include "player/fonts/layout/GlyphBuffer.h"

namespace fonts {

struct FontFace;
struct LocaleRecord;

// Justification classes (entry flags bits 21-27).
enum JustificationClass : int32_t {
    kJustifyNone = 0,
    kJustifyTab = 1,
    kJustifyLineEnd = 2,
    kJustifyGraphic = 3,
    kJustifyGroup = 4,
    kJustifySpace = 5,
    kJustifyTightSpace = 6, // other white space, and French spaces that bind to their neighbour
    kJustifyBangSpace = 7,  // a French space before ! ; ?
};

inline int32_t justificationClass(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>((b->entries[i].flags >> 21) & 0x7F);
}
inline void setJustificationClass(GlyphBuffer* b, int32_t i, int32_t c) {
    b->entries[i].flags = (b->entries[i].flags & ~(0x7Fu << 21)) | ((static_cast<uint32_t>(c) & 0x7F) << 21);
}
inline int32_t trimClass(const GlyphBuffer* b, int32_t i) {
    return static_cast<int32_t>(b->entries[i].flags2 & 3);
}
inline void setTrimClass(GlyphBuffer* b, int32_t i, int32_t t) {
    b->entries[i].flags2 = (b->entries[i].flags2 & ~3u) | (static_cast<uint32_t>(t) & 3);
}

// Line justification modes.
enum LineJustification : int32_t {
    kJustifyUnjustified = 0,
    kJustifyAllButLast = 1,
    kJustifyAllLines = 2,
    kJustifyAllButMandatory = 3,
};

struct JustificationPolicy {
    FontAllocator* allocator;
    int32_t lineJustification;
    int32_t (*lineBreakClass)(const JustificationPolicy*, uint32_t c);
    int32_t (*trimClassOf)(const JustificationPolicy*, uint32_t c, bool vertical);
    void (*classify)(const JustificationPolicy*, GlyphBuffer* buffer, int32_t first, int32_t end);
    bool (*mayHang)(const JustificationPolicy*, int32_t klass);
    const SpacingRule* (*classSpacing)(const JustificationPolicy*, int32_t klass);
    const SpacingRule* (*pairSpacing)(const JustificationPolicy*, int32_t before, int32_t after,
                                      int32_t side);
    bool (*noLetterSpacing)(const JustificationPolicy*);
    bool (*lineAcceptable)(const JustificationPolicy*, const LineMeasure* measure);
    bool (*spacingApplies)(const JustificationPolicy*, int32_t klass, int32_t side);
    // Picks between two candidate lines (a fits, b overflows): *choice 0
    // for a, 1 for b; answers the chosen cost.
    int32_t (*breakDecision)(const JustificationPolicy*, const LineMeasure* a, int32_t aIndex,
                             const LineMeasure* b, int32_t bIndex, Fixed11 width, GlyphBuffer* buffer,
                             int32_t* choice, Fixed11* chosenWidth);
    uint8_t byte; // space policy: French punctuation spacing; East Asian: the justification style
    int32_t option;
    bool eastAsian;
    // Space policy.
    SpacingRule tightSpace;  // class 6
    SpacingRule space;       // class 5
    SpacingRule bangSpace;   // class 7
    SpacingRule letterSpace; // between any two letters
    int32_t minimumPriority;
    int32_t hangFlag;
    // East Asian policy.
    int32_t hangIdeographicSpace;
    SpacingRule eastAsianRules[8];
};

JustificationPolicy* createSpacePolicy(FontAllocator* allocator, int32_t* err, const LocaleRecord* locale);
JustificationPolicy* createEastAsianPolicy(FontAllocator* allocator, int32_t* err);
// Slot 0: class 6, 1: spaces, 2: class 7.
void setSpaceSpacing(JustificationPolicy* policy, int32_t slot, Fixed11 minimum, Fixed11 optimum,
                     Fixed11 maximum);
void setLetterSpacing(JustificationPolicy* policy, Fixed11 minimum, Fixed11 optimum, Fixed11 maximum);
void setJustificationStyle(JustificationPolicy* policy, uint8_t style);
void setIdeographicSpaceHang(JustificationPolicy* policy, int32_t hang);
void setLineJustification(JustificationPolicy* policy, int32_t mode);
int32_t lineJustification(const JustificationPolicy* policy);
void releasePolicy(JustificationPolicy* policy);

// The East Asian tables (see LineFitting.cpp): the justification class of
// a character for an orientation (30 when the table has none), its trim
// class, and the pair table's record index.
int32_t eastAsianJustificationClass(uint32_t c, bool vertical);
int32_t eastAsianTrimClass(uint32_t c, bool vertical);

// ---- fitting

struct TabStop {
    Fixed11 position;
    int32_t alignment; // 1 start, 2 center, 3 decimal, 4 end
    uint32_t decimalCharacter;
};

struct TabProvider {
    void* self;
    // The next stop beyond `natural`; false when there is none.
    bool (*nextStop)(void* self, Fixed11 natural, TabStop* stop);
    // Whether a tab that gets no room still takes one pixel.
    bool onePixelWithoutStop;
};

struct DecimalProvider {
    void* self;
    bool (*isDecimal)(void* self, uint32_t textOffset, uint32_t decimalCharacter);
};

// Alternative forms (hyphenated ones, say) of the text between two text
// offsets, offered one by one: begin, then next and current in a loop,
// produce for the form kept, release at the end.
struct ReplacementProvider {
    void* self;
    bool (*begin)(void* self, uint32_t textStart, uint32_t textEnd);
    bool (*next)(void* self);
    // The form's entries [*first, *end) of the buffer answered.
    GlyphBuffer* (*current)(void* self, int32_t* first, int32_t* end);
    void (*produce)(void* self);
    void (*release)(void* self);
    int32_t error;
    // Its forms come shaped, their break opportunities and classes set from
    // their characters: the fitter keeps them.
    bool formsPrepared = false;
};

struct LineResult {
    int32_t lineEnd;
    int32_t bufferEnd;
    Fixed11 naturalWidth;
    Fixed11 fitWidth;
    Fixed11 hangFactor;
    Fixed11 hangAmount;
};

constexpr Fixed11 kUnlimitedWidth = 0x7FFFFFFF;
constexpr uint32_t kBoundaryLineEnd = 1u << 6;

void prepareLineBreaking(GlyphBuffer* buffer, int32_t first, int32_t end, const JustificationPolicy* policy);
int32_t fitLine(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed11 width, bool fitSomething,
                bool reserved, JustificationPolicy* policy, const TabProvider* tabs,
                const DecimalProvider* decimal, ReplacementProvider* replacements, LineResult* result);
// The entries drawn next to the cluster [first, end) on its left and right
// (-1: none inside [lineStart, lineEnd)).
void visualNeighbours(const GlyphBuffer* buffer, int32_t lineStart, int32_t lineEnd, int32_t first,
                      int32_t end, int32_t* left, int32_t* right);
// A line's width as drawn: space before, advance and space after of [first, end).
Fixed11 lineWidth(const GlyphBuffer* buffer, int32_t first, int32_t end);

void computeLineBaselines(FontFace* face, Fixed11 size, int32_t dominant, bool vertical, int32_t values[6]);
void placeOnBaselines(GlyphBuffer* buffer, int32_t first, int32_t end, const int32_t lineBaselines[6]);

} // namespace fonts
