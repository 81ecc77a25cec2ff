// A collector test over content worlds: every world lives to the end of the
// test, so that the nodes are finalized while their hosts still exist.
#pragma once

#include <memory>
#include <vector>

#include "TimelineWorld.h"
#include "gc/tests/CollectorTestSupport.h"
#include "gc/tests/GraphTestSupport.h"

namespace timelinetest {

class TimelineWorldTest : public HXgc::CollectorTest {
protected:
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        return config;
    }
    void TearDown() override {
        for (auto& w : worlds) w->release();
        HXgc::graph::wipeStack();
        gc->collect(false, true);
        worlds.clear();
        CollectorTest::TearDown();
    }
    TimelineWorld& load(const std::vector<uint8_t>& file) {
        worlds.push_back(std::make_unique<TimelineWorld>(gc, file));
        return *worlds.back();
    }
    std::vector<std::unique_ptr<TimelineWorld>> worlds;
};

} // namespace timelinetest
