#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "player/render/soft/surface/BitmapSubSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/surface/VideoFrameTarget.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

// Counts the commits of the last unlocks and the argument of the last one.
class CountingSurface : public CpuBitmapSurface {
public:
    using CpuBitmapSurface::CpuBitmapSurface;
    void commit(int32_t argument) override {
        ++commits;
        lastArgument = argument;
    }
    int commits = 0;
    int32_t lastArgument = -1;
};

// A surface that never has pixels.
class EmptySurface : public BitmapSurface {
public:
    EmptySurface(SurfaceOwner* owner, int32_t w, int32_t h) : BitmapSurface(owner, w, h, 2, 0) {}
    bool hasPixels() const override { return false; }
};

struct LockCase {
    SRECT rect;
    bool locked;
    SRECT lockRect;
};

TEST(BitmapSurface, LockClampsEachBoundAndRefusesEmptyRectangles) {
    TestRenderHost host;
    const LockCase cases[] = {
        {{-5, 10, -5, 10}, true, {0, 4, 0, 4}}, {{1, 3, 2, 9}, true, {1, 3, 2, 4}},
        {{3, 3, 0, 4}, false, {3, 3, 0, 4}},    {{5, 9, 0, 4}, false, {5, 4, 0, 4}},
        {{0, 4, 3, 1}, false, {0, 4, 3, 1}},
    };
    for (const LockCase& c : cases) {
        CpuBitmapSurface surface(&host, 4, 4, 2);
        EXPECT_EQ(surface.lock(&c.rect, 7), c.locked);
        EXPECT_EQ(surface.lockRect(), c.lockRect);
        EXPECT_EQ(surface.lockMode(), 7);
        EXPECT_EQ(surface.lockCount(), c.locked ? 1 : 0);
        EXPECT_EQ(surface.pixels() != nullptr, c.locked);
        if (c.locked) surface.unlock(0);
    }
}

TEST(BitmapSurface, NestedLocksKeepTheFirstRectangleAndCommitOnce) {
    TestRenderHost host;
    CountingSurface surface(&host, 8, 8, 2);
    const SRECT first{1, 5, 1, 5}, second{0, 8, 0, 8};
    ASSERT_TRUE(surface.lock(&first, 1));
    ASSERT_TRUE(surface.lock(&second, 2));
    EXPECT_EQ(surface.lockRect(), first);
    EXPECT_EQ(surface.lockCount(), 2);
    EXPECT_EQ(surface.lockMode(), 2);
    EXPECT_TRUE(surface.unlock(5));
    EXPECT_EQ(surface.commits, 0);
    EXPECT_NE(surface.pixels(), nullptr);
    EXPECT_TRUE(surface.unlock(9));
    EXPECT_EQ(surface.commits, 1);
    EXPECT_EQ(surface.lastArgument, 9);
    // The memory is still there, but not for an unlocked surface.
    EXPECT_EQ(surface.pixels(), nullptr);
    EXPECT_NE(surface.storageRow(0), nullptr);
    EXPECT_EQ(surface.lockRect(), first);
}

TEST(BitmapSurface, UnlockOfAnUnlockedSurfaceIsRefusedAndTheCountStaysZero) {
    TestRenderHost host;
    CountingSurface surface(&host, 4, 4, 2);
    EXPECT_FALSE(surface.unlock(0));
    EXPECT_EQ(surface.lockCount(), 0);
    EXPECT_EQ(surface.commits, 0);
    // A later lock still works normally.
    ASSERT_TRUE(surface.lock(nullptr, 0));
    EXPECT_EQ(surface.lockCount(), 1);
    EXPECT_TRUE(surface.unlock(0));
    EXPECT_EQ(surface.commits, 1);
}

TEST(BitmapSurface, SurfacesWithoutPixelsNeverLock) {
    TestRenderHost host;
    EmptySurface empty(&host, 4, 4);
    EXPECT_FALSE(empty.lock(nullptr, 0));
    EXPECT_EQ(empty.lockCount(), 0);
    PixelInfo info;
    EXPECT_FALSE(empty.getPixelInfo(info));
    empty.clearRect(nullptr); // a failed lock: nothing to unlock
    EXPECT_EQ(empty.lockCount(), 0);
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 2}}) {
        CpuBitmapSurface none(&host, w, h, 2);
        EXPECT_FALSE(none.hasPixels());
        EXPECT_FALSE(none.lock(nullptr, 0));
    }
}

TEST(BitmapSurface, CpuRowsAreAlignedAndByteSizeIsWide) {
    TestRenderHost host;
    CpuBitmapSurface s16(&host, 3, 5, 0), s32(&host, 5, 2, 2);
    EXPECT_EQ(s16.rowBytes(), 16);
    EXPECT_EQ(s32.rowBytes(), 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s32.storageRow(1)) % 16, 0u);
    EXPECT_EQ(s16.byteSize(), 80u);
    EXPECT_LT(s32.serial(), s16.serial() + 2);
    EXPECT_NE(s32.serial(), s16.serial());
}

TEST(BitmapSurface, PixelInfoOfABottomUpSurfaceIsTopDown) {
    TestRenderHost host;
    CpuBitmapSurface up(&host, 4, 3, 2, true), down(&host, 4, 3, 0);
    PixelInfo info;
    ASSERT_TRUE(up.getPixelInfo(info));
    EXPECT_EQ(info.formatCode, 5);
    EXPECT_EQ(info.pixels, up.storageRow(2));
    EXPECT_EQ(info.rowBytes, -up.rowBytes());
    EXPECT_EQ(up.lockCount(), 0);
    ASSERT_TRUE(down.getPixelInfo(info));
    EXPECT_EQ(info.formatCode, 4);
    EXPECT_EQ(info.pixels, down.storageRow(0));
    EXPECT_EQ(info.rowBytes, down.rowBytes());
}

TEST(BitmapSurface, ClearRectZeroesOnlyTheLockedPartInStorageRows) {
    TestRenderHost host;
    for (bool bottomUp : {false, true}) {
        CpuBitmapSurface s(&host, 4, 4, 2, bottomUp);
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(s.storageRow(row))[x] = 0xFFFFFFFF;
        // Nested inside a lock of (0, 2, 0, 2), the clear is cut to it.
        const SRECT outer{0, 2, 0, 2}, clear{1, 4, 1, 4};
        ASSERT_TRUE(s.lock(&outer, 0));
        s.clearRect(&clear);
        s.unlock(0);
        for (int y = 0; y < 4; ++y) {
            const int storage = bottomUp ? 3 - y : y;
            for (int x = 0; x < 4; ++x) {
                const bool cleared = x == 1 && y == 1;
                EXPECT_EQ(reinterpret_cast<uint32_t*>(s.storageRow(storage))[x], cleared ? 0u : 0xFFFFFFFFu)
                    << "bottomUp " << bottomUp << " x " << x << " y " << y;
            }
        }
        EXPECT_EQ(s.lockCount(), 0);
    }
}

TEST(BitmapSubSurface, ViewAddressesItsRectangleAndHoldsItsParent) {
    TestRenderHost host;
    CountingSurface parent(&host, 8, 4, 2);
    const SRECT rect{2, 6, 1, 3};
    {
        BitmapSubSurface view(&parent, &rect);
        EXPECT_EQ(view.width(), 4);
        EXPECT_EQ(view.height(), 2);
        EXPECT_EQ(view.flags(), BitmapSurface::kCpuPixels);
        EXPECT_FALSE(view.isPlain());
        EXPECT_EQ(parent.lockCount(), 1);
        ASSERT_TRUE(view.lock(nullptr, 0));
        EXPECT_EQ(view.pixels(), parent.storageRow(0) + parent.rowBytes() + 8);
        EXPECT_EQ(view.rowBytes(), parent.rowBytes());
        view.unlock(0);
    }
    EXPECT_EQ(parent.lockCount(), 0);
    EXPECT_EQ(parent.commits, 1);
}

TEST(BitmapSubSurface, RectanglesOutsideTheParentAreCutToIt) {
    TestRenderHost host;
    CpuBitmapSurface parent(&host, 8, 4, 2);
    const SRECT over{-2, 20, 3, 9}, outside{10, 12, 0, 4};
    BitmapSubSurface cut(&parent, &over);
    EXPECT_EQ(cut.subRect(), (SRECT{0, 8, 3, 4}));
    EXPECT_EQ(cut.width(), 8);
    EXPECT_EQ(cut.height(), 1);
    ASSERT_TRUE(cut.lock(nullptr, 0));
    EXPECT_EQ(cut.pixels(), parent.storageRow(3));
    cut.unlock(0);
    BitmapSubSurface none(&parent, &outside);
    EXPECT_EQ(none.width(), 0);
    EXPECT_FALSE(none.lock(nullptr, 0));
}

TEST(BitmapSubSurface, ViewOfABottomUpParentIsTopDown) {
    TestRenderHost host;
    CpuBitmapSurface parent(&host, 4, 4, 0, true);
    const SRECT rect{1, 3, 1, 2};
    BitmapSubSurface view(&parent, &rect);
    ASSERT_TRUE(view.lock(nullptr, 0));
    // Row 1 of the parent is storage row 2; x 1 is 2 bytes in.
    EXPECT_EQ(view.pixels(), parent.storageRow(2) + 2);
    EXPECT_EQ(view.rowBytes(), -parent.rowBytes());
    view.unlock(0);
}

TEST(BitmapSubSurface, ViewOfAParentWithoutPixelsFailsAndNeverUnlocksIt) {
    TestRenderHost host;
    EmptySurface parent(&host, 8, 8);
    {
        BitmapSubSurface view(&parent, nullptr);
        EXPECT_FALSE(view.parentLocked());
        EXPECT_EQ(view.width(), 8);
        EXPECT_FALSE(view.lock(nullptr, 0));
        EXPECT_EQ(view.pixels(), nullptr);
    }
    EXPECT_EQ(parent.lockCount(), 0);
}

TEST(BitmapSurface, LocksFromManyThreadsStayCounted) {
    TestRenderHost host;
    CountingSurface shared(&host, 16, 16, 2);
    const SRECT rect{0, 16, 0, 16};
    ASSERT_TRUE(shared.lock(&rect, 0)); // held by the "main thread" throughout
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 2000; ++i) {
                SurfaceLock lock(shared, nullptr, uint8_t(t));
                ASSERT_TRUE(lock.locked());
                // Each thread writes its own row, outside the spin lock.
                reinterpret_cast<uint32_t*>(lock.pixels() + lock.rowBytes() * t)[0] = uint32_t(i);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.lockCount(), 1);
    EXPECT_EQ(shared.commits, 0);
    shared.unlock(0);
    EXPECT_EQ(shared.commits, 1);
    // Without an outer lock the threads race for the first and last lock;
    // every last unlock commits exactly once per first lock.
    std::vector<std::thread> racers;
    std::atomic<int> firsts{0};
    class Tracking : public CpuBitmapSurface {
    public:
        Tracking(SurfaceOwner* o, std::atomic<int>& f) : CpuBitmapSurface(o, 4, 4, 2), firsts(f) {}
        bool acquirePixels() override {
            firsts.fetch_add(1);
            return CpuBitmapSurface::acquirePixels();
        }
        void commit(int32_t) override { commits.fetch_add(1); }
        std::atomic<int>& firsts;
        std::atomic<int> commits{0};
    } tracked(&host, firsts);
    for (int t = 0; t < 8; ++t) {
        racers.emplace_back([&tracked] {
            for (int i = 0; i < 2000; ++i) {
                SurfaceLock lock(tracked);
                ASSERT_TRUE(lock.locked());
            }
        });
    }
    for (std::thread& thread : racers) thread.join();
    EXPECT_EQ(tracked.lockCount(), 0);
    EXPECT_EQ(tracked.commits.load(), firsts.load());
}

TEST(SurfaceLock, UnlocksOnlyAfterAGoodLock) {
    TestRenderHost host;
    CountingSurface surface(&host, 4, 4, 2);
    const SRECT outside{10, 20, 10, 20};
    {
        SurfaceLock lock(surface, &outside);
        EXPECT_FALSE(lock);
        EXPECT_EQ(lock.pixels(), nullptr);
    }
    EXPECT_EQ(surface.commits, 0);
    {
        SurfaceLock lock(surface, nullptr, 0, 3);
        EXPECT_TRUE(lock);
    }
    EXPECT_EQ(surface.commits, 1);
    EXPECT_EQ(surface.lastArgument, 3);
}

class RecordingTarget : public VideoFrameTarget {
public:
    bool beginFrame(const VideoFrameRecord* frame) override {
        calls.push_back("begin");
        return refuse ? false : VideoFrameTarget::beginFrame(frame);
    }
    void drawPlanes(const SRECT& rect, int32_t, const void* const planes[4]) override {
        calls.push_back("planes");
        drawnRect = rect;
        firstPlane = planes[0];
        sawFrame = currentFrame() != nullptr;
    }
    void endFrame() override {
        calls.push_back("end");
        VideoFrameTarget::endFrame();
    }
    bool refuse = false;
    bool sawFrame = false;
    SRECT drawnRect;
    const void* firstPlane = nullptr;
    std::vector<std::string> calls;
};

int gMatrixBuilds = 0;
void fakeColorMatrix(int32_t space, bool fullRange, float m[9]) {
    ++gMatrixBuilds;
    m[0] = float(space) + (fullRange ? 0.5f : 0.0f);
}

TEST(VideoFrameTarget, DrawsPlanesBetweenBeginAndEndAndRebuildsTheMatrixOnChange) {
    setVideoColorMatrixFunction(fakeColorMatrix);
    gMatrixBuilds = 0;
    RecordingTarget target;
    EXPECT_FALSE(target.drawVideoFrame(nullptr));
    int plane = 0;
    VideoFrameRecord frame;
    frame.destRect = {1, 2, 3, 4};
    frame.colorSpace = 2;
    frame.fullRange = true;
    frame.planes[0] = &plane;
    ASSERT_TRUE(target.drawVideoFrame(&frame));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"begin", "planes", "end"}));
    EXPECT_TRUE(target.sawFrame);
    EXPECT_EQ(target.currentFrame(), nullptr);
    EXPECT_EQ(target.drawnRect, frame.destRect);
    EXPECT_EQ(target.firstPlane, &plane);
    EXPECT_EQ(gMatrixBuilds, 1);
    EXPECT_FLOAT_EQ(target.colorMatrix()[0], 2.5f);
    ASSERT_TRUE(target.drawVideoFrame(&frame)); // same space: no rebuild
    EXPECT_EQ(gMatrixBuilds, 1);
    frame.fullRange = false;
    ASSERT_TRUE(target.drawVideoFrame(&frame));
    EXPECT_EQ(gMatrixBuilds, 2);
    EXPECT_EQ(target.rememberedFullRange(), false);
    target.refuse = true;
    target.calls.clear();
    EXPECT_FALSE(target.drawVideoFrame(&frame));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"begin"}));
    setVideoColorMatrixFunction(nullptr);
}

TEST(RenderHost, SurfacesComeFromTheHostOnlyForCpuPixelsOfAnAllowedSize) {
    TestRenderHost host;
    std::unique_ptr<BitmapSurface> s(host.createSurface(4, 4, 2, RenderHost::kCreateBitmapData));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->globals(), host.globals());
    EXPECT_EQ(host.createSurface(4, 4, 2, RenderHost::kCreateGpuCopy), nullptr);
    EXPECT_EQ(host.createSurface(0x10000, 0x10000, 2, RenderHost::kCreateCpuPixels), nullptr);
}

} // namespace
} // namespace player
