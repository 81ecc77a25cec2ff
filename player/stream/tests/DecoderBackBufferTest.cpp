// The decoder back buffer: what it keeps from the last key frames on, its
// limits, the order it re-feeds a decoder in, and the growth of its arrays.
#include <gtest/gtest.h>

#include <vector>

#include "player/stream/DecoderBackBuffer.h"

namespace player {
namespace {

constexpr int32_t kHalfMiB = 0x80000;

DecodeUnit* unit(int32_t kind, int32_t time, int32_t frameClass, int32_t size) {
    auto* u = new DecodeUnit();
    u->kind = kind;
    u->timeMs = time;
    u->frameClass = frameClass;
    u->size = size;
    return u;
}

// Adds the unit and drops the caller's reference.
void add(DecoderBackBuffer& b, DecodeUnit* u) {
    b.add(u);
    u->release();
}

TEST(DecoderBackBufferTest, AKeyFrameAfterMoreThanTheLimitOfOneGroupClearsTheVideo) {
    DecoderBackBuffer b;
    EXPECT_EQ(b.earliestTimeMs(), -1);
    add(b, unit(DecodeUnit::kVideo, 0, DecodeUnit::kKeyFrame, kHalfMiB));
    for (int32_t i = 1; i < 7; ++i)
        add(b, unit(DecodeUnit::kVideo, i * 40, DecodeUnit::kInterFrame, kHalfMiB));
    EXPECT_EQ(b.totalBytes(), 7 * kHalfMiB);
    EXPECT_EQ(b.videoCount(), 7u);
    // Past 3 MiB with one key frame: another inter frame is not kept.
    DecodeUnit* late = unit(DecodeUnit::kVideo, 280, DecodeUnit::kInterFrame, 100);
    b.add(late);
    EXPECT_EQ(late->refCount.load(), 1);
    late->release();
    EXPECT_EQ(b.videoCount(), 7u);
    // A key frame starts over.
    add(b, unit(DecodeUnit::kVideo, 320, DecodeUnit::kKeyFrame, 1000));
    EXPECT_EQ(b.videoCount(), 1u);
    EXPECT_EQ(b.totalBytes(), 1000);
    EXPECT_EQ(b.keyFrameCount(), 1u);
    EXPECT_EQ(b.earliestTimeMs(), 320);
}

TEST(DecoderBackBufferTest, TrimKeepsThePlayingAudioAndWholeGroups) {
    DecoderBackBuffer b;
    add(b, unit(DecodeUnit::kVideo, 0, DecodeUnit::kNeedsNoKey, 40));
    add(b, unit(DecodeUnit::kVideo, 0, DecodeUnit::kKeyFrame, 1000));
    add(b, unit(DecodeUnit::kVideo, 40, DecodeUnit::kDisposable, 100));
    add(b, unit(DecodeUnit::kVideo, 80, DecodeUnit::kInterFrame, 100));
    add(b, unit(DecodeUnit::kVideo, 120, DecodeUnit::kKeyFrame, 1000));
    add(b, unit(DecodeUnit::kVideo, 160, DecodeUnit::kDisposable, 100));
    for (int32_t t : {0, 23, 46, 69, 92, 115, 138}) add(b, unit(DecodeUnit::kAudio, t, 0, 10));
    b.trim(100);
    // Audio before the unit playing at 100 (the one at 92) goes; the group
    // still plays; the disposable frame at 40 was shown.
    EXPECT_EQ(b.audioCount(), 3u);
    EXPECT_EQ(b.earliestTimeMs(), 92);
    EXPECT_EQ(b.videoCount(), 5u);
    b.trim(120);
    // The second key frame is due: the first group goes, its configuration
    // is kept aside.
    EXPECT_EQ(b.videoCount(), 2u);
    EXPECT_EQ(b.videoUnit(0)->timeMs, 120);
    ASSERT_NE(b.savedConfig(), nullptr);
    EXPECT_EQ(b.savedConfig()->frameClass, DecodeUnit::kNeedsNoKey);
    PointerArray<DecodeUnit*> pending;
    b.moveAllTo(pending);
    ASSERT_EQ(pending.count(), 1u + 2u + 2u);
    std::vector<int32_t> order;
    for (uint32_t i = 0; i < pending.count(); ++i) {
        order.push_back(pending[i]->kind * 1000 + pending[i]->timeMs);
        EXPECT_EQ(pending[i]->refCount.load(), 2);
        pending[i]->release();
    }
    EXPECT_EQ(order, (std::vector<int32_t>{9000, 9120, 9160, 8115, 8138}));
    b.clear();
    EXPECT_EQ(b.earliestTimeMs(), -1);
    EXPECT_EQ(b.totalBytes(), 0);
}

TEST(DecoderBackBufferTest, ArraysGrowByTheirRule) {
    PointerArray<int32_t> fresh(0);
    fresh.setCount(5);
    EXPECT_EQ(fresh.capacity(), 5u);
    for (auto [to, want] : {std::pair{9u, 16u}, {17u, 32u}}) {
        PointerArray<int32_t> a;
        EXPECT_EQ(a.capacity(), 8u);
        a.setCount(to);
        EXPECT_EQ(a.capacity(), want) << to;
    }
}

} // namespace
} // namespace player
