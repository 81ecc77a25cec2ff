// The external source of a frame-source store (format 6): the current frame
// of a video or camera stream, read pixel by pixel or row by row. Media
// streams implement it; it is reference counted through its own operations.
// Each painting band has a scratch row of its own, in which the bitmap
// kernels keep the last row segment they converted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class VideoFrameSource {
public:
    // One scratch row per painting band and one for painting without bands.
    static constexpr int32_t kScratchSlots = 16;

    virtual void addRef() = 0;
    virtual void release() = 0;

    virtual int32_t frameWidth() const = 0;
    virtual int32_t frameHeight() const = 0;
    // The pixel as 32-bit ARGB (opaque black outside the frame); false, out
    // untouched, when the source has nothing to convert from.
    virtual bool pixel32(int32_t x, int32_t y, uint32_t* out) = 0;
    // count pixels of row v >> 16 from column u >> 16 (16.16 positions).
    virtual bool convertRow32(int32_t u, int32_t v, int32_t count, uint32_t* out) = 0;
    // The same as 16-bit pixels; layout 0 is x1r5g5b5, the only one the
    // kernels ask for. By default narrowed from the 32-bit conversion.
    virtual bool pixel16(int32_t x, int32_t y, uint16_t* out, int32_t layout);
    virtual bool convertRow16(int32_t u, int32_t v, int32_t count, uint16_t* out, int32_t layout);

    // The key of a row segment starting at the 16.16 position (u, v): u's
    // whole part with the row number in its low 16 bits.
    static int32_t rowKey(int32_t u, int32_t v) {
        return int32_t((uint32_t(u) & 0xFFFF0000u) | (uint32_t(v >> 16) & 0xFFFFu));
    }
    // False when the slot's scratch row already holds the segment key of
    // at least count pixels of pixelBytes each; otherwise records them for
    // the slot and answers true (the caller converts into the scratch row).
    bool needsRow(int32_t key, int32_t count, int32_t slot, int32_t pixelBytes = 4);
    // Forgets what the slot's scratch row holds (its pixels were changed).
    void forgetRow(int32_t slot);
    // The slot's scratch row of at least bytes, not zeroed; growing it
    // forgets what it held. Null when the memory cannot be had.
    void* scratchBuffer(size_t bytes, int32_t slot);

protected:
    VideoFrameSource() = default;
    virtual ~VideoFrameSource();

private:
    struct ScratchRow {
        void* data = nullptr;
        size_t capacity = 0;
        int32_t key = -1;
        int32_t count = 0;
        int32_t pixelBytes = 0;
    };
    ScratchRow scratch_[kScratchSlots];
};

} // namespace player
