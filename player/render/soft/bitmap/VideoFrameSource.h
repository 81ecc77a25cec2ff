// The external source of a frame-source store (format 6): the current frame
// of a video or camera stream, read pixel by pixel or row by row. Media
// streams implement it; it is reference counted through its own operations.
#pragma once

#include <cstdint>

namespace player {

class VideoFrameSource {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;

    virtual int32_t frameWidth() const = 0;
    virtual int32_t frameHeight() const = 0;
    // The pixel as 32-bit ARGB (opaque black outside the frame); false, out
    // untouched, when the source has nothing to convert from.
    virtual bool pixel32(int32_t x, int32_t y, uint32_t* out) = 0;
    // count pixels of row v >> 16 from column u >> 16 (16.16 positions).
    virtual bool convertRow32(int32_t u, int32_t v, int32_t count, uint32_t* out) = 0;

protected:
    virtual ~VideoFrameSource() = default;
};

} // namespace player
