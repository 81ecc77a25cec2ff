// One decoded video frame handed to a store for conversion into 32-bit
// pixels: its size, whether it is transparent, its conversion parameters and
// the use count the store drops when it is done with it.
#pragma once

#include <cstdint>

namespace player {

class VideoFrame {
public:
    static constexpr int32_t kAlphaTransparent = 2;

    int32_t width = 0;
    int32_t height = 0;
    int32_t alphaKind = 0;
    // Four parameter words, then the two words that start at 1 and 1.
    uint32_t conversion[6] = {0, 0, 0, 0, 1, 1};

    // Converts rows [start, end) into 32-bit pixels; called from band
    // threads at once, each with its own rows.
    virtual void convertRows(uint8_t* data, int32_t rowBytes, int32_t width, const uint32_t conversion[6],
                             int32_t start, int32_t end) = 0;
    // The store is done with the frame.
    virtual void releaseUse() = 0;

protected:
    virtual ~VideoFrame() = default;
};

} // namespace player
