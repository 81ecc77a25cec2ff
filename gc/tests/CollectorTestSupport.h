// A page heap, the thread's enter frame and one collector per test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "gc/GCAutoEnter.h"
#include "gc/GCInternal.h"
#include "gc/GCTraceableBase.h"
#include "gc/tests/HeapTestSupport.h"

namespace HXgc {

class CollectorTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        heap = makeHeap(heapConfig());
        frame.emplace();
        gc = new GC(heap, collectorConfig());
        scope.emplace(gc);
    }
    void TearDown() override {
        scope.reset();
        delete gc;
        frame.reset();
        HeapTest::TearDown();
    }
    virtual GCHeapConfig heapConfig() { return testConfig(256); }
    virtual GCConfig collectorConfig() { return GCConfig(); }

    GCBlock* blockOf(const void* item) { return GCBlock::of(item); }
    uint8_t markOf(const void* item) { return GCBlockHeader::of(item)->markByte(item); }

    GCHeap* heap = nullptr;
    std::optional<HeapEnterFrame> frame;
    GC* gc = nullptr;
    std::optional<GCAutoEnter> scope;
};

// A finalized object that counts its destructions.
struct Counted : GCTraceableBase {
    explicit Counted(int* counter) : counter(counter) {}
    ~Counted() override { ++*counter; }
    int* counter;
};

} // namespace HXgc
