// Work that may take the process down (a third-party decoder fed bytes from
// content) run in a forked child: the child writes its result into a shared
// anonymous mapping and exits; a signal, a non-zero exit or running past the
// time limit (the child is then killed) is a failure, and the caller's
// output is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

enum class IsolatedResult : uint8_t {
    Done,     // work returned 0; its result was copied out
    Failed,   // work returned non-zero
    Crashed,  // the child ended by a signal
    TimedOut, // the child ran past the limit and was killed
    NoChild   // no mapping or no child could be made
};

// Runs work(shared, context) in a child process with shared a zeroed
// mapping of bytes bytes; on Done, take(shared, context) reads the result
// in this process before the mapping goes. The child
// runs only work and then _exit, so in a process with other threads work
// must use nothing those threads may hold locked except the C allocator.
IsolatedResult runIsolated(size_t bytes, int32_t timeoutMs, int (*work)(void* shared, void* context),
                           void (*take)(const void* shared, void* context), void* context);

// A block of a held child's own memory (see runIsolatedHeld).
class IsolatedBlock {
public:
    IsolatedBlock(int32_t child, uintptr_t address, size_t bytes)
        : child_(child), address_(address), bytes_(bytes) {}
    size_t size() const { return bytes_; }
    // Copies bytes at offset of the block into to, straight from the
    // child's memory; false outside the block or when it cannot be read.
    bool copy(size_t offset, void* to, size_t bytes) const;

private:
    int32_t child_;
    uintptr_t address_;
    size_t bytes_;
};

// As runIsolated, but the result stays in the child: work gives the
// address and size of a block of its own memory, and take reads from it
// while the child waits (a copy, no shared pages to fault in on either
// side); take's false is Failed. NoChild as well when this process cannot
// read a child's memory (isolatedBlocksReadable).
IsolatedResult runIsolatedHeld(int32_t timeoutMs,
                               int (*work)(void* context, const void** block, size_t* bytes),
                               bool (*take)(const IsolatedBlock& block, void* context), void* context);
// Whether children's blocks can be read here (the system may forbid it).
bool isolatedBlocksReadable();

} // namespace player
