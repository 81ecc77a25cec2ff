// Bytes as a stream of segments (a kind byte, then six big-endian 32-bit
// coordinates) into the stream sink under every outline type, with a small
// buffer so that spilling is reached, and into the scan converter (by the
// exact sum and by accumulated cells), whose coverage is rendered when its
// box is of a sensible size.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "player/fonts/engine/OutlineSink.h"
#include "player/fonts/engine/ScanConverter.h"

namespace {

int32_t fuzzWord(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

void feedSegments(fonts::OutlineSink* sink, const uint8_t* data, size_t size, fonts::Fixed shift) {
    using namespace fonts;
    Fixed x = 0, y = 0;
    for (size_t at = 0; at + 25 <= size; at += 25) {
        // The scan converter gets coordinates within a few hundred pixels.
        auto coordinate = [&](size_t offset) {
            return shift ? fuzzWord(data + at + offset) >> shift : fuzzWord(data + at + offset);
        };
        OutlineSegment s = {x,
                            y,
                            coordinate(1),
                            coordinate(5),
                            coordinate(9),
                            coordinate(13),
                            coordinate(17),
                            coordinate(21),
                            1 + data[at] % 4};
        OutlineHandler handlers[] = {sink->moveTo, sink->lineTo, sink->quadTo, sink->cubicTo};
        handlers[s.kind - 1](sink, &s);
        x = s.kind == 4 ? s.x3 : s.kind == 3 ? s.x2 : s.x1;
        y = s.kind == 4 ? s.y3 : s.kind == 3 ? s.y2 : s.y1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    for (int32_t pass = 0; pass < 4; ++pass) {
        // Both scales, each by the exact sum and by accumulated cells.
        const Fixed shift = pass & 1 ? 8 : 0;
        int32_t err = 0;
        ScanConverter converter;
        initScanConverter(&converter, allocator, &err);
        converter.accumulate = pass >= 2;
        resetScanConverter(&converter);
        feedSegments(&converter.sink, data, size, shift);
        finishScanConverter(&converter);
        int32_t box[4];
        coverageBox(&converter, 2, 0, box);
        uint32_t area = coverageArea(&converter);
        if (area > 0 && area <= (1u << 22)) {
            GlyphBitmap bitmap{};
            bitmap.buffer = static_cast<uint8_t*>(allocator->alloc(allocator, area));
            bitmap.bufferSize = area;
            bitmap.rowBytes = box[2] - box[0];
            bitmap.height = box[3] - box[1];
            renderCoverage(&converter, &bitmap);
            lcdFilterWide(&converter, &bitmap);
            lcdFilterLight(&converter, &bitmap);
            packToBits(128, &bitmap);
            fontFree(allocator, bitmap.buffer);
        }
        releaseScanConverter(&converter);
    }
    for (int32_t type = 0; type < 4; ++type) {
        int32_t err = 0;
        OutlineSink sink;
        initStreamSink(&sink, allocator, &err);
        GlyphOutline outline{};
        outline.bufferSize = 64;
        outline.buffer = static_cast<uint32_t*>(allocator->alloc(allocator, outline.bufferSize));
        beginStreamSink(&sink, &outline, type);
        feedSegments(&sink, data, size, 0);
        finishStreamSink(&sink, allocator, &outline);
        releaseStreamSink(&sink);
        fontFree(allocator, outline.buffer);
    }
    return 0;
}
