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

} // namespace player
