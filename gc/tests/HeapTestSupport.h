// Helpers shared by the memory manager's tests: a heap built and torn down
// per test, a view into the heap's page table, and log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "gc/GCHeap.h"
#include "gc/Platform.h"

namespace HXgc {

struct GCHeapInspector {
    static PageRun* run(GCHeap* heap, const void* address) { return heap->runOf(address); }
    static HeapRegion* newest(GCHeap* heap) { return heap->newestRegion_; }
    static HeapRegion* region(GCHeap* heap, const void* address) { return heap->regionOf(address); }
    static uint32_t tableLength(GCHeap* heap) { return heap->pageTableLength_; }
    static uint32_t tablePages(GCHeap* heap) { return heap->runOf(heap->pageTable_)->pages; }
    static PageRun* table(GCHeap* heap) { return heap->pageTable_; }
    // Index of the free list holding run, or -1.
    static int listOf(GCHeap* heap, const PageRun* run) {
        for (int l = 0; l < GCHeap::kNumFreeLists; ++l) {
            PageRun* head = &heap->freeLists_[l];
            for (PageRun* r = head->nextFree; r != head; r = r->nextFree)
                if (r == run) return l;
        }
        return -1;
    }
    // The free runs of list l, head to tail.
    static std::vector<PageRun*> list(GCHeap* heap, int l) {
        std::vector<PageRun*> runs;
        PageRun* head = &heap->freeLists_[l];
        for (PageRun* r = head->nextFree; r != head; r = r->nextFree) runs.push_back(r);
        return runs;
    }
    // What a failed decommit does to a free run: forget its pages.
    static void forgetFreeRun(GCHeap* heap, const void* address) {
        heap->lock();
        PageRun* run = heap->runOf(address);
        heap->unlinkFree(run);
        heap->removeRunPages(run);
        heap->unlock();
    }
    // Whether an unregistering thread waits for a callback call in progress.
    static bool callAwaited(GCHeap* heap) {
        heap->lock();
        bool awaited = false;
        for (GCHeap::CallbackCall* call = heap->callsInFlight_; call; call = call->next)
            awaited = awaited || call->awaited;
        heap->unlock();
        return awaited;
    }
    static void dumpRegions(GCHeap* heap) {
        heap->lock();
        heap->dumpRegions();
        heap->unlock();
    }
};

// Everything the heap logs, while a LogCapture lives.
class LogCapture {
public:
    LogCapture() {
        text().clear();
        previous_ = getLogHook();
        setLogHook(&LogCapture::hook);
    }
    ~LogCapture() { setLogHook(previous_); }
    static std::string& text() {
        static std::string captured;
        return captured;
    }

private:
    static void hook(const char* line) {
        static std::mutex mutex;
        std::lock_guard<std::mutex> hold(mutex);
        text() += line;
    }
    LogHook previous_;
};

// In death-test children: the heap's log goes to stderr, where the test
// looks for it.
inline void logToStderr() {
    setLogHook([](const char* line) { std::fputs(line, stderr); });
}

inline GCHeapConfig testConfig(uint32_t initialPages = 256) {
    unsetenv("HXGC_HEAP_LIMIT");
    unsetenv("HXGC_HEAP_SOFT_LIMIT");
    GCHeapConfig config;
    config.initialPages = initialPages;
    return config;
}

// Builds a heap for the test and destroys it afterwards.
class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override {
        if (GCHeap::instance()) GCHeap::destroy();
    }
    GCHeap* makeHeap(const GCHeapConfig& config) {
        GCHeap::init(config);
        return GCHeap::instance();
    }
    GCHeap* makeHeap(uint32_t initialPages = 256) { return makeHeap(testConfig(initialPages)); }
};

inline char* pageAt(void* base, size_t page) {
    return static_cast<char*>(base) + page * GCHeap::kBlockSize;
}

} // namespace HXgc
