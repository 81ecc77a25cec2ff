// The generator of script-made sound on its own: silence while the
// listener lags, the capacity rule, a ring that grows while wrapped, the
// position across a reset, and the end once drained.
#include "player/media/SampleDataGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace player {
namespace {

// Writes `frames` frames whose left sample counts on from *next (right is
// its negation), in units exact in 16 bits.
void writeCounted(SampleDataGenerator& g, int frames, int* next, int floorFrames = 0) {
    std::vector<float> v;
    for (int i = 0; i < frames; ++i, ++*next) {
        v.push_back(float(*next) / 32768.0f);
        v.push_back(-float(*next) / 32768.0f);
    }
    g.write(v.data(), frames, floorFrames);
}

// Decodes n frames and checks their left samples count on from *expect.
void readCounted(SampleDataGenerator& g, int n, int* expect) {
    std::vector<int16_t> out(size_t(n) * 2, 0x5555);
    ASSERT_EQ(g.decode(out.data(), n, 0), n);
    for (int i = 0; i < n; ++i, ++*expect) {
        ASSERT_EQ(out[2 * i], *expect) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], -*expect) << "frame " << i;
    }
}

TEST(SampleDataGenerator, LaggingListenerPlaysSilence) {
    SampleDataGenerator g;
    SoundDesc desc(0x10F);
    g.setup(&desc, 1, 0);
    std::vector<int16_t> out(512, 0x5555);
    EXPECT_EQ(g.decode(out.data(), 256, 0), 256);
    EXPECT_EQ(out, std::vector<int16_t>(512, 0));
    // Ended and empty: the mixer ends the channel.
    g.setEnded();
    EXPECT_EQ(g.decode(out.data(), 256, 0), 0);
    // A setup starts it again.
    g.setup(&desc, 1, 0);
    EXPECT_FALSE(g.ended());
}

TEST(SampleDataGenerator, CapacityFollowsTheLargestBatch) {
    // About two batches up to 2,048 frames, more above; never below the
    // mixer's own buffering, never above a second.
    struct Case {
        int batch;
        int floorFrames;
        int capacity;
    } cases[] = {
        {2048, 0, 4096},          {100, 2048, 2048}, {3000, 0, 6000 + 3112}, // 952 ^ 1.1727 = 3,112.06
        {8192, 0, 16384 + 27715},                                            // 6144 ^ 1.1727 = 27,715.1
        {4096, 2 * 44100, 44100},
    };
    for (const Case& c : cases) {
        SampleDataGenerator g;
        int next = 0;
        writeCounted(g, c.batch, &next, c.floorFrames);
        EXPECT_EQ(g.capacity(), c.capacity) << c.batch;
        EXPECT_EQ(g.maxBatch(), c.batch);
        EXPECT_EQ(g.availableFrames(), c.batch);
    }
}

TEST(SampleDataGenerator, GrowingWhileWrappedKeepsTheOrder) {
    SampleDataGenerator g;
    int next = 1;
    int expect = 1;
    writeCounted(g, 100, &next); // capacity 200
    ASSERT_EQ(g.capacity(), 200);
    readCounted(g, 100, &expect);
    writeCounted(g, 100, &next); // fills 100 ... 199, the write index wraps to 0
    readCounted(g, 50, &expect);
    writeCounted(g, 40, &next); // 0 ... 39: the ring is wrapped
    ASSERT_EQ(g.availableFrames(), 90);
    writeCounted(g, 120, &next); // a larger batch grows the ring to 240
    ASSERT_EQ(g.capacity(), 240);
    ASSERT_EQ(g.availableFrames(), 210);
    readCounted(g, 210, &expect);
    EXPECT_EQ(g.availableFrames(), 0);
}

TEST(SampleDataGenerator, PositionCountsFromTheLastReset) {
    SampleDataGenerator g;
    SoundDesc desc(0x10F);
    g.setup(&desc, 1, 0);
    int next = 0;
    EXPECT_EQ(g.position(), 0);
    writeCounted(g, 2048, &next);
    EXPECT_EQ(g.position(), 2048);
    std::vector<int16_t> out(2 * 1000);
    EXPECT_EQ(g.decode(out.data(), 1000, 0), 1000);
    EXPECT_EQ(g.position(), 2048);
    // Skipping reads nothing from the ring but counts.
    EXPECT_EQ(g.decode(nullptr, 10, 0), 10);
    EXPECT_EQ(g.availableFrames(), 1048);
    // After a reset the frames still buffered are not counted again.
    g.setup(&desc, 1, 0);
    EXPECT_EQ(g.position(), 0);
    EXPECT_EQ(g.availableFrames(), 1048);
}

} // namespace
} // namespace player
