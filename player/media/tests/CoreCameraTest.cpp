// The player's half of a camera: the settings' clamps, the mode chosen
// from a device's native modes, the frame-rate meter, and capture with its
// two frame buffers over the capture stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/avfoundation/CaptureDevice.h"
#include "host/avfoundation/CaptureSession.h"
#include "player/media/PlatformCameraManager.h"

namespace player {
namespace {

hostav::DeviceConfig standInDevice(const std::string& id) {
    hostav::DeviceConfig d;
    d.uniqueId = id;
    d.localizedName = id;
    d.position = hostav::DevicePosition::Back; // its rows land bottom-up as the buffers keep them
    d.presets = {hostav::SessionPreset::Medium, hostav::SessionPreset::Low, hostav::SessionPreset::P640x480,
                 hostav::SessionPreset::P1280x720};
    hostcg::BitmapContext pixels(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) pixels.setPixel(x, y, 0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    d.frames.push_back(hostcg::Image(std::move(pixels)));
    return d;
}

class CoreCameraTest : public ::testing::Test {
public:
    void SetUp() override {
        hostav::setCameraPermission(true);
        hostav::CaptureDevice::configureDevices({standInDevice("Stand-in camera")});
        cameras = std::make_unique<PlatformCameraManager>(&source);
        cameras->setViewOrientation([] { return 1; });
        cameras->enumerate();
        core = cameras->findByName("0");
        ASSERT_NE(core, nullptr);
    }
    void TearDown() override {
        cameras.reset();
        hostav::setCameraPermission(false);
        hostav::CaptureDevice::configureDevices({});
    }

    HostVideoCaptureDevices source;
    std::unique_ptr<PlatformCameraManager> cameras;
    CoreCamera* core = nullptr;
};

TEST_F(CoreCameraTest, StartsWithItsDefaultsAndClampsEverySetting) {
    EXPECT_EQ(core->bandwidth(), 16384);
    EXPECT_EQ(core->quality(), 0);
    EXPECT_EQ(core->motionLevel(), 50);
    EXPECT_EQ(core->motionTimeout(), 2000);
    EXPECT_EQ(core->keyFrameInterval(), 15);
    EXPECT_FALSE(core->loopback());
    // 160 × 120 at 15 comes out of the smallest preset, cut to the request.
    EXPECT_EQ(core->width(), 160);
    EXPECT_EQ(core->height(), 120);
    EXPECT_EQ(core->fps(), 15);

    const uint32_t generation = core->modeGeneration();
    core->setMode(4000, 3000, 100, true);
    const CameraMode asked = core->lastRequest();
    EXPECT_EQ(asked.width, 1920);
    EXPECT_EQ(asked.height, 1440);
    EXPECT_EQ(asked.fps, 60);
    EXPECT_EQ(core->modeGeneration(), generation + 1);
    core->setMode(0, -4, -3, true);
    EXPECT_EQ(core->lastRequest().width, 1);
    EXPECT_EQ(core->lastRequest().height, 1);
    EXPECT_EQ(core->lastRequest().fps, 0);

    core->setQuality(0, 0);
    EXPECT_EQ(core->bandwidth(), 16384);
    EXPECT_EQ(core->quality(), 0);
    core->setQuality(-5, 50);
    EXPECT_EQ(core->bandwidth(), 0);
    EXPECT_EQ(core->quality(), 50);
    core->setQuality(2000, 150);
    EXPECT_EQ(core->bandwidth(), 2000);
    EXPECT_EQ(core->quality(), 100);

    core->setMotionLevel(150, -1);
    EXPECT_EQ(core->motionLevel(), 100);
    EXPECT_EQ(core->motionTimeout(), 2000);
    core->setMotionLevel(-3, -7);
    EXPECT_EQ(core->motionLevel(), 0);
    EXPECT_EQ(core->motionTimeout(), 0);
    core->setMotionLevel(20, 500);
    EXPECT_EQ(core->motionTimeout(), 500);

    core->setKeyFrameInterval(0);
    EXPECT_EQ(core->keyFrameInterval(), 1);
    core->setKeyFrameInterval(1000);
    EXPECT_EQ(core->keyFrameInterval(), 300);
}

TEST(CoreCameraModeTest, ChoosesAmongNativeModesByAreaAndRate) {
    struct Case {
        int w, h;
        double fps;
        bool favorArea;
        int width, height;
        double chosenFps;
    } cases[] = {
        // The smallest mode fits within a third of the area, cut to the request.
        {160, 120, 15, true, 160, 120, 15},
        // An exact size wins over rate when area is favoured ...
        {640, 480, 30, true, 640, 480, 15},
        // ... and rate first leaves the modes that keep up, the closest area.
        {640, 480, 30, false, 480, 360, 30},
        {1280, 720, 30, true, 1280, 720, 30},
        // A wide request fits narrower modes by their width: the smallest
        // comes nearest the area.
        {320, 120, 10, true, 194, 73, 10},
        // The rate is never above the mode's.
        {1280, 720, 50, true, 1280, 720, 30},
    };
    for (const Case& c : cases) {
        CoreCamera core("0");
        core.nativeModes() = {{194, 144, 30}, {480, 360, 30}, {640, 480, 15}, {1280, 720, 30}};
        core.setMode(c.w, c.h, c.fps, c.favorArea);
        EXPECT_EQ(core.width(), c.width) << c.w << "x" << c.h << "@" << c.fps;
        EXPECT_EQ(core.height(), c.height) << c.w << "x" << c.h << "@" << c.fps;
        EXPECT_EQ(core.fps(), c.chosenFps) << c.w << "x" << c.h << "@" << c.fps;
    }
    // Without native modes the request stands as it is.
    CoreCamera bare("0");
    bare.setMode(300, 200, 24.5, true);
    EXPECT_EQ(bare.width(), 300);
    EXPECT_EQ(bare.height(), 200);
    EXPECT_EQ(bare.fps(), 24.5);
}

TEST(FrameRateMeterTest, KeepsAboutOneSecondOfFrames) {
    FrameRateMeter meter;
    EXPECT_TRUE(meter.due(0, 15));
    EXPECT_EQ(meter.framesPerSecond(), 0);
    // 16 frames 1002.68 ms apart in all: 14.96 frames a second.
    double t = 1000;
    meter.count(t, 1, 15);
    for (int i = 0; i < 15; ++i) {
        t += i == 0 ? 64.68 : 67.0;
        meter.count(t, 1, 15);
    }
    EXPECT_NEAR(meter.framesPerSecond(), 14.96, 0.001);
    // The window stays at 15 gaps.
    meter.count(t + 67, 1, 15);
    EXPECT_NEAR(meter.framesPerSecond(), 15000.0 / (67.0 * 15), 0.001);
    // A frame is due a full interval after the last, or when the mean gap
    // would keep up.
    EXPECT_FALSE(meter.due(t + 67 + 10, 15));
    EXPECT_TRUE(meter.due(t + 67 + 67, 15));
    FrameRateMeter bytes;
    bytes.count(0, 0, 2);
    bytes.count(100, 500, 2);
    bytes.count(300, 300, 2);
    EXPECT_NEAR(bytes.bytesPerSecond(), 800 * 1000.0 / 300, 0.001);
    FrameRateMeter empty;
    empty.count(0, 0, 2);
    empty.count(100, 0, 2);
    EXPECT_EQ(empty.bytesPerSecond(), 0);
}

TEST_F(CoreCameraTest, CapturesWhileUsedAndStampsDueFrames) {
    double clock = 0;
    core->setClock([&] { return clock; });
    core->addUsers(1);
    ASSERT_TRUE(core->capturing());
    ASSERT_NE(core->buffer(0), nullptr);
    ASSERT_NE(core->buffer(1), nullptr);
    PlatformCamera* device = core->platformCamera();
    ASSERT_TRUE(device->running());
    hostav::CaptureSession* session = device->session();
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < 3; ++i) {
        clock = 1000 + i * 10.0; // faster than 15 a second: only the first is due
        ASSERT_TRUE(session->captureFrame());
        session->outputs().front()->queue()->drain();
    }
    EXPECT_EQ(core->newestFrameTime(), 1000);
    clock = 1100;
    ASSERT_TRUE(session->captureFrame());
    session->outputs().front()->queue()->drain();
    EXPECT_EQ(core->newestFrameTime(), 1100);

    // A reader converts the newest capture into the write buffer.
    const int write = core->readSelector() ^ 1;
    ASSERT_TRUE(core->lockBuffer(write, true));
    EXPECT_FALSE(core->lockBuffer(write, false));
    device->copyNewestFrame(core->buffer(write));
    core->unlockBuffer(write, true);
    // Rows bottom-up: the last buffer row is picture row 0.
    EXPECT_EQ(core->buffer(write)[size_t(119) * 160 + 5], 0xFF000500u);

    core->addUsers(-1);
    EXPECT_FALSE(core->capturing());
    EXPECT_FALSE(device->running());
    EXPECT_EQ(core->buffer(0), nullptr);
}

// Releasing the buffers waits for a reader; its unlock wakes the release.
TEST_F(CoreCameraTest, StopWaitsForAReaderToLetGo) {
    core->addUsers(1);
    ASSERT_TRUE(core->lockBuffer(0, false));
    std::atomic<bool> stopping{false}, stopped{false};
    std::thread stopper([&] {
        stopping = true;
        core->addUsers(-1);
        stopped = true;
    });
    while (!stopping) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped);
    std::thread reader([&] { core->unlockBuffer(0, false); });
    reader.join();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(core->capturing());
    EXPECT_EQ(core->buffer(0), nullptr);
}

} // namespace
} // namespace player
