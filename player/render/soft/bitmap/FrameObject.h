// A frame that copyFromFrameSource takes: it has a size and either an
// external source a store can read from, or pixels it copies into a store.
#pragma once

#include <cstdint>

namespace player {

class VideoFrameSource;

class FrameObject {
public:
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // The source to read from, or null when the frame only copies.
    virtual VideoFrameSource* externalSource() = 0;
    virtual void copyPixels(uint8_t* data, int32_t rowBytes, int32_t width, int32_t height) = 0;

protected:
    virtual ~FrameObject() = default;
};

} // namespace player
