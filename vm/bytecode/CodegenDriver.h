// What a code writer may ask the verifier while it sees the verified pass of
// a method: the code range covered by exception handlers, where blocks start,
// the saved state of a block, and whether any handler can be reached.
#pragma once

#include <cstdint>

namespace qvmplus {

class FrameState;

class CodegenDriver {
public:
    virtual ~CodegenDriver() = default;
    // The lowest from and highest to address of the method's handlers; null
    // when it has none.
    virtual const uint8_t* handlerRangeStart() const = 0;
    virtual const uint8_t* handlerRangeEnd() const = 0;
    // Whether a block state is saved for that address.
    virtual bool isBlockStart(const uint8_t* pc) const = 0;
    virtual int blockCount() const = 0;
    // Whether some instruction has an exception edge to a handler.
    virtual bool catchReachable() const = 0;
    // The saved state of the block at that address, or null.
    virtual FrameState* blockStateAt(const uint8_t* pc) const = 0;
};

} // namespace qvmplus
