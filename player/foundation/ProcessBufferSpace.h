// What a native process's output buffer tells its producer: space was freed
// (true) so that a reader loop that stopped at a full buffer reads again.
#pragma once

namespace player {

class ProcessBufferSpace {
public:
    virtual ~ProcessBufferSpace() = default;
    virtual void notify(bool spaceFreed) = 0;
};

} // namespace player
