// A collector per test for the list and table tests, and the too-large
// death check.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "gc/tests/CollectorTestSupport.h"

namespace qvmplus {

class ContainerTest : public HXgc::CollectorTest {
protected:
    // The abort unwinds to the thread's enter frame: dying there shows it
    // came.
    template <class F>
    void expectTooLarge(F&& request) {
        EXPECT_DEATH(
            {
                HXgc::logToStderr();
                if (!frame->run(request)) std::abort();
            },
            "Implementation limit exceeded: attempting to allocate too-large object");
    }
};

// Overwrites the dead stack below the caller, so that stale copies of
// pointers do not keep objects alive in a stack-scanning collection.
// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) inline void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

} // namespace qvmplus
