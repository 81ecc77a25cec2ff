// A heap, a collector, platform globals and a headless player per test.
// The test body runs outside any heap frame, as a platform does: every
// call into the player goes through its entry protocol. The heap is held
// for the test, so that an abort leaves it (and the collector) in place.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/HeapEnterFrame.h"
#include "gc/tests/HeapTestSupport.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"

namespace player::testing {

// Runs body in a heap frame with the collector entered (what a platform
// does around work of its own).
template <class Body>
void inCollector(HXgc::GC* gc, Body&& body) {
    HXgc::HeapEnterFrame frame;
    frame.run([&] {
        HXgc::GCAutoEnter scope(gc);
        body();
    });
}

class CorePlayerTest : public HXgc::HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap = makeHeap(1024);
        heap->addDestroyHold();
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        inCollector(nullptr, [&] { gc = new HXgc::GC(heap, config); });
        globals = std::make_unique<CTGlobals>();
        platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
    }
    void TearDown() override {
        platform.reset();
        {
            HXgc::HeapEnterFrame frame;
            delete gc;
        }
        globals.reset();
        heap->removeDestroyHold();
        HeapTest::TearDown();
    }
    HeadlessPlayer* player() { return platform->player(); }
    // The root's timeline on the stage, then the movie at url loaded, as
    // the shell and the runner do: the movie starts in the arrival step of
    // its first frame (the timeline is the caller's).
    std::unique_ptr<ScriptThread> attachRootAndLoad(const std::string& url) {
        std::unique_ptr<ScriptThread> root;
        enterPlayer(*player(), [&] {
            root = std::make_unique<ScriptThread>(&player()->contentHost());
            root->attachToPlayer(player()->rootPlayer(), player()->stageDisplayList());
        });
        inCollector(gc, [&] { player()->loading().loadMovie(url); });
        return root;
    }
    // An out-of-memory abort of the heap, taken in a frame of its own.
    void abortHeap() {
        HXgc::HeapEnterFrame frame;
        EXPECT_FALSE(frame.run([] { HXgc::GCHeap::abortOutOfMemory(); }));
    }

    // What the recording managers of a test saw (they outlive its body).
    std::vector<std::string> log;
    HXgc::GCHeap* heap = nullptr;
    HXgc::GC* gc = nullptr;
    std::unique_ptr<CTGlobals> globals;
    std::unique_ptr<HeadlessPlatform> platform;
};

} // namespace player::testing
