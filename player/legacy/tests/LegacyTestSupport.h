// A collector per test for the legacy values, collecting only where a test
// asks (and then without the stack, so that only roots keep things alive).
#pragma once

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace player {

class LegacyTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void collect() {
        HXgc::graph::wipeStack();
        gc->collect(false, true);
    }
};

} // namespace player
