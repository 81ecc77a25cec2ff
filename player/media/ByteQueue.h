// The player's first-in first-out byte store: one interface over a queue of
// memory chunks (ChunkedByteQueue) and one over a temporary file
// (FileByteQueue). A queue has no lock: its owner serialises access.
#pragma once

#include <cstdint>

namespace player {

class ByteQueue {
public:
    virtual ~ByteQueue() = default;

    // 1 when the bytes were added; 0 out of memory or when writing failed.
    virtual int append(const void* bytes, int n) = 0;
    // 1 when n bytes were dropped from the front; 0 when fewer are there.
    virtual int consume(int n) = 0;
    virtual bool isEmpty() const = 0;
    virtual int available() const = 0;
    // A limit on growth; 0 for none.
    virtual void setLimit(int64_t limit) = 0;
    virtual int64_t writePosition() const = 0;
    // Copies up to n bytes from the front into dest and, unless peek, drops
    // them; answers the bytes copied.
    virtual int read(void* dest, int n, bool peek) = 0;
    virtual void reset() = 0;
    virtual void setReadPosition(int64_t position) = 0;
    virtual int64_t readPosition() const = 0;
};

// A 64-bit byte count as an int: negative gives 0, above 2,147,483,647
// gives 2,147,483,647. True when the value was clamped.
bool clampToInt32(int64_t value, int32_t* out);

} // namespace player
