// The sound record of a timeline as the file buffer sees it: the stream
// description keeps an address into the buffer, which moves with the
// buffer when a data load outgrows it, and its stream stops before the
// buffer is freed. The timeline's sound record implements it.
#pragma once

#include <cstdint>

namespace player {

class ContentStreamSound {
public:
    virtual ~ContentStreamSound() = default;
    // The stream description's data address, or null while it has none.
    virtual const uint8_t* streamData() const = 0;
    virtual void setStreamData(const uint8_t* data) = 0;
    // Stops the stream sound the timeline plays.
    virtual void stopStreamSound() = 0;
};

} // namespace player
