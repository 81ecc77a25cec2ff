// The fixture of the field cases: a collector test over a played world whose
// edit-text nodes have real fields with a host of the test's own kind.
#pragma once

#include <memory>

#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/content/tests/TimelineWorld.h"

namespace qvfcases {

// The world goes with a full collection at the end of each test.
template <class Host>
class FieldWorldTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void TearDown() override {
        drop();
        CollectorTest::TearDown();
    }
    void drop() {
        if (!world) return;
        world->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        world.reset();
        host.reset();
    }

    std::unique_ptr<timelinetest::TimelineWorld> world;
    std::unique_ptr<Host> host;
};

} // namespace qvfcases
