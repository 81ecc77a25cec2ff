// Tests on the virtual host clock: each starts it afresh and leaves the main
// run loop empty and the clock real again.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "host/foundation/HostClock.h"
#include "host/foundation/RunLoop.h"

namespace hostfoundation {

class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().cancelAll();
        HostClock::useVirtual();
        start_ = HostClock::nowNanos();
    }
    void TearDown() override {
        RunLoop::main().cancelAll();
        HostClock::useReal();
    }
    // Seconds of the virtual clock since the test began, as text ("1.5").
    std::string elapsed() const {
        char text[32];
        std::snprintf(text, sizeof text, "%g",
                      std::round(double(HostClock::nowNanos() - start_) / 1e6) / 1e3);
        return text;
    }

    int64_t start_ = 0;
};

} // namespace hostfoundation
