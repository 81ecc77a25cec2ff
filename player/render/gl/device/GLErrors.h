// The GL's pending errors, drained before a call whose own error is asked.
#pragma once

#include <cstdint>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"

namespace player {

// Drains what is pending; the first error, kNoError for none. Bounded: a
// driver that keeps answering one cannot hold the caller.
inline uint32_t drainErrors(hostgl::GlContext& g) {
    uint32_t first = hostgl::kNoError;
    for (int guard = 0; guard < 32; ++guard) {
        const uint32_t e = g.GetError();
        if (e == hostgl::kNoError) break;
        if (first == hostgl::kNoError) first = e;
    }
    return first;
}

} // namespace player
