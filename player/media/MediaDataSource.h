// The encoded bytes of one media item (a picture the camera or the camera
// roll handed over), read in place by a media stream: made once by load
// (on the stream's worker thread), then read at offsets.
#pragma once

#include <cstdint>

namespace player {

class MediaDataSource {
public:
    virtual ~MediaDataSource() = default;
    // Copies size bytes from offset; false when they are not all there.
    virtual bool read(void* destination, uint32_t offset, uint32_t size) = 0;
    virtual bool isLoaded() = 0;
    virtual uint32_t availableSize() = 0;
    // Makes the bytes; false when they cannot be made.
    virtual bool load() = 0;
};

} // namespace player
