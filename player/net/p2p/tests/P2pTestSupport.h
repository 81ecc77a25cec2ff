// The library's tests run over a heap (its storage is the fixed-size
// allocator's) and check that every library object they made is gone again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gc/GCHeap.h"
#include "player/net/p2p/RefObject.h"

namespace rtmfp::testing {

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
        ASSERT_NE(HXgc::GCHeap::instance(), nullptr);
        liveAtStart_ = RefObject::liveObjects();
    }
    void TearDown() override {
        EXPECT_EQ(RefObject::liveObjects(), liveAtStart_) << "library objects left alive";
        if (HXgc::GCHeap::instance()) HXgc::GCHeap::destroy();
    }

private:
    int64_t liveAtStart_ = 0;
};

// A counted element that records its releases and deletion.
class Probe : public RefObject {
public:
    explicit Probe(int key, int* deleted = nullptr) : key(key), deleted_(deleted) {}
    ~Probe() override {
        if (deleted_) ++*deleted_;
    }
    int key;

private:
    int* deleted_;
};

inline Probe* probeOf(void* element) {
    return static_cast<Probe*>(static_cast<RefObject*>(element));
}

} // namespace rtmfp::testing
