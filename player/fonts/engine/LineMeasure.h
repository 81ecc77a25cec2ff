// The line measure: the line fitter collects a line's natural width and the
// shrink, stretch and hang its spacing rules allow, then spreads a width
// difference over them band by band (lower bands first). Amounts are 21.11
// fixed point (2048 = 1.0); a band is 2048 units of the band axis. Also the
// small byte helpers the engine shares and the blur quality spread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/FixedPoint.h"
#include "player/fonts/engine/FontAllocator.h"

namespace fonts {

// One glyph advance's or one class pair's room to move, as fractions of
// the size given with it.
struct SpacingRule {
    int32_t shrinkBand;
    Fixed11 minimum;
    Fixed11 natural;
    Fixed11 maximum;
    int32_t stretchBand;
    int32_t hangLevel; // -1: never hangs; lower levels are preferred
};

// A run of the band axis whose amount is spread evenly over its span.
struct MeasureSegment {
    int32_t span;
    Fixed11 amount;
    MeasureSegment* next;
};

constexpr int32_t kNoHangLevel = 0x7FFFFFFF;

struct LineFitResult {
    FontAllocator* allocator = nullptr;
    int32_t bandPosition = 0; // > 0 stretched, < 0 shrunk, in band units
    int32_t hangLevel = kNoHangLevel;
    Fixed11 hangFactor = 0;
    Fixed11 hangAmount = 0;
    Fixed11 hangWeight = 0;
};

struct LineMeasure {
    FontAllocator* allocator;
    int32_t error;
    Fixed11 natural;
    MeasureSegment* stretch;
    MeasureSegment* shrink;
    int32_t hangLevel;
    MeasureSegment* hang;
    Fixed11 hangWeight;

    static LineMeasure* create(FontAllocator* allocator, int32_t* err);
    static void destroy(LineMeasure* measure);
    static LineMeasure* clone(const LineMeasure* measure);
    // Copies source into target, reusing target's segments; a null target
    // answers a clone. Returns the target (null when out of memory).
    static LineMeasure* assign(LineMeasure* target, const LineMeasure* source);
    static void reset(LineMeasure* measure);
    static void addAdvance(LineMeasure* measure, const SpacingRule* rule, Fixed11 size);
    static void addWidth(LineMeasure* measure, Fixed11 amount) {
        if (measure) measure->natural += amount;
    }
    static Fixed11 naturalWidth(const LineMeasure* measure) { return measure ? measure->natural : 0; }
    static int32_t hangLevelOf(const LineMeasure* measure) {
        return measure ? measure->hangLevel : kNoHangLevel;
    }
    // The width reached when the difference to `target` is spread; with
    // `skipOddBands` segments of odd bands absorb nothing.
    static Fixed11 fit(const LineMeasure* measure, Fixed11 target, LineFitResult* result,
                       bool skipOddBands = false);
    // 1 when the width reached (with the allocator's option 0 deciding the
    // odd-band skip) is at most the target.
    static int32_t fits(const LineMeasure* measure, Fixed11 target) {
        // Stretching or hanging never reaches past the target: a natural
        // width within it fits whatever the segments hold.
        return !measure || measure->natural <= target ? 1 : fitsWhenShrunk(measure, target);
    }
    static int32_t fitsWhenShrunk(const LineMeasure* measure, Fixed11 target);
    // Class 0 with |band position| when fully spread without hanging; the
    // hang level + 1 with the hang factor when hanging was needed;
    // 0x7FFFFFFF with the shortfall (stretching) or 0x7FFFFFFF (shrinking)
    // when the target cannot be reached.
    static void rank(const LineMeasure* measure, Fixed11 target, int32_t* klass, int32_t* amount);
    static Fixed11 ruleAmount(const LineFitResult* result, const SpacingRule* rule, Fixed11 size,
                              bool naturalOnly);
};

// Bytes before the first zero, at most `limit`; 0 for null or a zero limit.
size_t boundedLength(const char* bytes, size_t limit);
// -1 when a is shorter than b, else the comparison (-1, 0, 1) of the first
// bLength bytes, stopping at a zero byte.
int32_t compareBounded(const char* a, size_t aLength, const char* b, size_t bLength);
// -1 for a null pointer, -2 when the destination is too small (nothing
// copied), else copies and answers 0.
int32_t checkedCopy(void* destination, size_t destinationSize, const void* source, size_t sourceSize);

// What a blur extent is multiplied by at a quality.
float blurQualitySpread(int32_t quality);

} // namespace fonts
