#include "player/render/soft/bitmap/VideoFrameSource.h"

#include <cstdlib>

#include "player/render/soft/fills/BitmapSampling.h"

namespace player {

namespace {

inline int32_t scratchSlotIndex(int32_t slot) {
    return slot < 0                                  ? 0
           : slot >= VideoFrameSource::kScratchSlots ? VideoFrameSource::kScratchSlots - 1
                                                     : slot;
}

} // namespace

VideoFrameSource::~VideoFrameSource() {
    for (ScratchRow& row : scratch_) std::free(row.data);
}

bool VideoFrameSource::pixel16(int32_t x, int32_t y, uint16_t* out, int32_t /*layout*/) {
    uint32_t word = 0;
    if (!pixel32(x, y, &word)) return false;
    *out = narrowTo555(word);
    return true;
}

bool VideoFrameSource::convertRow16(int32_t u, int32_t v, int32_t count, uint16_t* out, int32_t /*layout*/) {
    // Through a fixed chunk of words: no allocation per row.
    constexpr int32_t kChunk = 256;
    uint32_t words[kChunk];
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kChunk ? count - done : kChunk;
        if (!convertRow32(u + done, v, n, words)) return false;
        for (int32_t i = 0; i < n; ++i) out[done + i] = narrowTo555(words[i]);
        done += n;
    }
    return true;
}

bool VideoFrameSource::needsRow(int32_t key, int32_t count, int32_t slot, int32_t pixelBytes) {
    ScratchRow& row = scratch_[scratchSlotIndex(slot)];
    if (row.key == key && key != -1 && row.count >= count && row.pixelBytes == pixelBytes) return false;
    row.key = key;
    row.count = count;
    row.pixelBytes = pixelBytes;
    return true;
}

void VideoFrameSource::forgetRow(int32_t slot) {
    ScratchRow& row = scratch_[scratchSlotIndex(slot)];
    row.key = -1;
    row.count = 0;
}

void* VideoFrameSource::scratchBuffer(size_t bytes, int32_t slot) {
    ScratchRow& row = scratch_[scratchSlotIndex(slot)];
    if (row.capacity < bytes) {
        std::free(row.data);
        row.data = std::malloc(bytes ? bytes : 1);
        row.capacity = row.data ? bytes : 0;
        row.key = -1;
        row.count = 0;
    }
    return row.data;
}

} // namespace player
