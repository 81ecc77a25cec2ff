// Bytes as a stream of segments (a kind byte, then six big-endian 32-bit
// coordinates) into the stream sink under every outline type, with a small
// buffer so that spilling is reached.
#include <cstddef>
#include <cstdint>

#include "player/fonts/engine/OutlineSink.h"

namespace {

int32_t fuzzWord(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    for (int32_t type = 0; type < 4; ++type) {
        int32_t err = 0;
        OutlineSink sink;
        initStreamSink(&sink, allocator, &err);
        GlyphOutline outline{};
        outline.bufferSize = 64;
        outline.buffer = static_cast<uint32_t*>(allocator->alloc(allocator, outline.bufferSize));
        beginStreamSink(&sink, &outline, type);
        Fixed x = 0, y = 0;
        for (size_t at = 0; at + 25 <= size; at += 25) {
            OutlineSegment s = {x,
                                y,
                                fuzzWord(data + at + 1),
                                fuzzWord(data + at + 5),
                                fuzzWord(data + at + 9),
                                fuzzWord(data + at + 13),
                                fuzzWord(data + at + 17),
                                fuzzWord(data + at + 21),
                                1 + data[at] % 4};
            OutlineHandler handlers[] = {sink.moveTo, sink.lineTo, sink.quadTo, sink.cubicTo};
            handlers[s.kind - 1](&sink, &s);
            x = s.kind == 4 ? s.x3 : s.kind == 3 ? s.x2 : s.x1;
            y = s.kind == 4 ? s.y3 : s.kind == 3 ? s.y2 : s.y1;
        }
        finishStreamSink(&sink, allocator, &outline);
        releaseStreamSink(&sink);
        fontFree(allocator, outline.buffer);
    }
    return 0;
}
