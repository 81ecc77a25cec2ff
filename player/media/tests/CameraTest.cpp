// The platform half of the cameras over the capture stand-in: native modes
// from the presets, one camera capturing at a time, frames copied centred
// and turned by orientation, read-outs into bitmaps and words.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "host/avfoundation/CaptureDevice.h"
#include "host/avfoundation/CaptureSession.h"
#include "player/media/PlatformCameraManager.h"

namespace player {
namespace {

constexpr uint32_t kUntouched = 0x12345678;

// The pixel a test picture holds at (x, y): its position, opaque.
uint32_t at(int x, int y) {
    return 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
}

hostcg::Image picture(int w, int h) {
    hostcg::BitmapContext pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.setPixel(x, y, at(x, y));
    return hostcg::Image(std::move(pixels));
}

class FakeCapture : public CameraCaptureCore {
public:
    FakeCapture(int w, int h) : w_(w), h_(h), buffer(size_t(w) * size_t(h), kUntouched) {}
    std::vector<CameraMode>& nativeModes() override { return modes; }
    CameraMode currentMode() override { return mode; }
    int width() override { return w_; }
    int height() override { return h_; }
    void setBytesPerPixel(int bytes) override { bpp = bytes; }
    int bytesPerPixel() override { return bpp; }
    void frameArrived() override {
        std::lock_guard<std::mutex> hold(lock);
        hostav::DispatchQueue* q = hostav::DispatchQueue::current();
        queues.push_back(q ? q->label() : "");
    }
    // Buffer row height - 1 - y holds picture row y.
    uint32_t shown(int x, int y) const { return buffer[size_t(h_ - 1 - y) * size_t(w_) + size_t(x)]; }
    uint32_t row(int r, int x) const { return buffer[size_t(r) * size_t(w_) + size_t(x)]; }

    int w_, h_;
    std::vector<uint32_t> buffer;
    std::vector<CameraMode> modes;
    CameraMode mode{640, 480, 15};
    int bpp = 0;
    std::mutex lock;
    std::vector<std::string> queues;
};

hostav::DeviceConfig device(std::string id, hostav::DevicePosition position, int w = 480, int h = 360) {
    hostav::DeviceConfig d;
    d.uniqueId = id;
    d.localizedName = id + " camera";
    d.position = position;
    d.presets = {hostav::SessionPreset::High, hostav::SessionPreset::Medium, hostav::SessionPreset::Low,
                 hostav::SessionPreset::P640x480, hostav::SessionPreset::P1280x720};
    d.focusModes = {hostav::FocusMode::AutoFocus};
    d.frames.push_back(picture(w, h));
    return d;
}

class CameraTest : public ::testing::Test {
public:
    void SetUp() override { hostav::setCameraPermission(true); }
    void TearDown() override {
        cameras.reset();
        hostav::setCameraPermission(false);
        hostav::CaptureDevice::configureDevices({});
    }
    // The cameras of the devices, each with a capture core of w × h.
    void make(std::vector<hostav::DeviceConfig> devices, int w = 640, int h = 480) {
        hostav::CaptureDevice::configureDevices(std::move(devices));
        cameras = std::make_unique<PlatformCameraManager>(&source);
        cameras->setViewOrientation([this] { return orientation.load(); });
        cameras->enumerate();
        for (PlatformCamera* c = cameras->head(); c; c = c->next) {
            cores.push_back(std::make_unique<FakeCapture>(w, h));
            c->core()->setCapture(cores.back().get());
        }
    }
    PlatformCamera* camera(int i) { return cameras->findByName(std::to_string(i))->platformCamera(); }
    FakeCapture& core(int i) { return *cores[size_t(i)]; }
    // One frame captured, delivered on the frames queue and copied.
    void frame(int i) {
        hostav::CaptureSession* s = camera(i)->session();
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->captureFrame());
        s->outputs().front()->queue()->drain();
        camera(i)->copyNewestFrame(core(i).buffer.data());
    }

    HostVideoCaptureDevices source;
    std::unique_ptr<PlatformCameraManager> cameras;
    std::vector<std::unique_ptr<FakeCapture>> cores;
    std::atomic<int> orientation{0};
};

TEST_F(CameraTest, NativeModesComeFromThePresetsTheDeviceTakes) {
    hostav::DeviceConfig small = device("small", hostav::DevicePosition::Back);
    small.presets = {hostav::SessionPreset::Medium, hostav::SessionPreset::Low};
    make({device("all", hostav::DevicePosition::Back), small});

    camera(1)->prepareModes({0, 0, 20});
    ASSERT_EQ(core(1).modes.size(), 2u);
    EXPECT_EQ(core(1).modes[0].width, 194);
    EXPECT_EQ(core(1).modes[0].height, 144);
    EXPECT_EQ(core(1).modes[1].width, 480);
    EXPECT_EQ(core(1).modes[1].height, 360);

    struct Case {
        int requested, fps;
    } rates[] = {{5000, 1000}, {-3, 15}, {30, 30}};
    for (const Case& c : rates) {
        core(0).modes.clear();
        camera(0)->prepareModes({0, 0, c.requested});
        ASSERT_EQ(core(0).modes.size(), 4u);
        const int widths[] = {194, 480, 640, 1280};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(core(0).modes[i].width, widths[i]);
            EXPECT_EQ(core(0).modes[i].fps, c.fps) << c.requested;
        }
    }
    // Once made, the modes keep their sizes and take the rate as it stands.
    camera(0)->prepareModes({0, 0, -3});
    EXPECT_EQ(core(0).modes.size(), 4u);
    EXPECT_EQ(core(0).modes[3].fps, -3);
    std::unique_ptr<CameraMode> kept = copyCameraMode(core(0).modes[3]);
    EXPECT_EQ(kept->width, 1280);
    EXPECT_NE(kept.get(), &core(0).modes[3]);
}

TEST_F(CameraTest, OneCameraCapturesAtATime) {
    make({device("back", hostav::DevicePosition::Back), device("front", hostav::DevicePosition::Front)});
    PlatformCamera* back = camera(0);
    PlatformCamera* front = camera(1);
    back->startCapture();
    ASSERT_TRUE(back->running());
    EXPECT_EQ(hostav::CaptureSession::running().size(), 1u);
    front->startCapture();
    EXPECT_TRUE(front->running());
    EXPECT_FALSE(back->running());
    EXPECT_TRUE(back->suspended());
    EXPECT_EQ(hostav::CaptureSession::running().size(), 1u);
    // A suspended camera does not start by itself.
    back->startCapture();
    EXPECT_FALSE(back->running());
    front->stopCapture();
    EXPECT_FALSE(front->running());
    EXPECT_TRUE(back->running());
    EXPECT_FALSE(back->suspended());
    back->stopCapture();
    EXPECT_TRUE(hostav::CaptureSession::running().empty());
}

TEST_F(CameraTest, CaptureNeedsAccessAndAnInput) {
    hostav::DeviceConfig broken = device("broken", hostav::DevicePosition::Front);
    broken.inputFails = true;
    make({device("back", hostav::DevicePosition::Back), broken});
    hostav::setCameraPermission(false);
    camera(0)->startCapture();
    EXPECT_FALSE(camera(0)->running());
    EXPECT_EQ(camera(0)->session(), nullptr);
    hostav::setCameraPermission(true);
    camera(1)->startCapture();
    EXPECT_FALSE(camera(1)->running());
    camera(0)->startCapture();
    EXPECT_TRUE(camera(0)->running());
}

TEST_F(CameraTest, SessionSettingsFollowTheMode) {
    hostav::DeviceConfig d = device("plain", hostav::DevicePosition::Unspecified);
    d.localizedName.clear();
    d.presets.erase(hostav::SessionPreset::P640x480);
    d.focusModes = {hostav::FocusMode::AutoFocus, hostav::FocusMode::ContinuousAutoFocus};
    make({d});
    PlatformCamera* c = camera(0);
    EXPECT_EQ(c->displayName(), "Default Camera");
    EXPECT_STREQ(c->position(), "unknown");
    // 640 x 480 is not taken by this device: the session keeps its default.
    core(0).mode = {640, 480, 0};
    c->startCapture();
    ASSERT_TRUE(c->running());
    hostav::CaptureSession* s = c->session();
    EXPECT_EQ(s->sessionPreset(), hostav::SessionPreset::High);
    const hostav::VideoDataOutput& out = *s->outputs().front();
    EXPECT_EQ(out.pixelFormat(), hostav::kPixelFormat32BGRA);
    EXPECT_TRUE(out.alwaysDiscardsLateVideoFrames());
    // A rate left at 0 is taken as 15 frames a second.
    EXPECT_EQ(out.minFrameDurationValue(), 1);
    EXPECT_EQ(out.minFrameDurationTimescale(), 15);
    EXPECT_EQ(out.queue()->label(), "CameraFramesQueue");
    EXPECT_EQ(hostav::CaptureDevice::videoDevices()[0]->focusMode(), hostav::FocusMode::ContinuousAutoFocus);
    c->stopCapture();
    core(0).mode = {194, 144, 30};
    c->startCapture();
    EXPECT_EQ(c->session()->sessionPreset(), hostav::SessionPreset::Low);
    EXPECT_EQ(c->session()->outputs().front()->minFrameDurationTimescale(), 30);
    EXPECT_TRUE(cameraIsSupported("iPad2,1"));
    EXPECT_FALSE(cameraIsSupported("iPad1,1"));
}

TEST_F(CameraTest, FramesArriveOnTheFramesQueueAndLandCentred) {
    make({device("plain", hostav::DevicePosition::Front)});
    PlatformCamera* c = camera(0);
    EXPECT_STREQ(c->position(), "front");
    c->startCapture();
    // Nothing kept yet: the buffer stays as it was.
    c->copyNewestFrame(core(0).buffer.data());
    EXPECT_EQ(core(0).row(0, 0), kUntouched);
    frame(0);
    EXPECT_EQ(core(0).queues, std::vector<std::string>{"CameraFramesQueue"});
    EXPECT_EQ(core(0).bpp, 4);
    // 480 x 360 in 640 x 480: 80 pixels in, 60 rows in, the rest untouched.
    for (int r = 0; r < 480; ++r) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = r >= 60 && r < 420 && x >= 80 && x < 560;
            ASSERT_EQ(core(0).row(r, x), inside ? at(x - 80, r - 60) : kUntouched) << x << "," << r;
        }
    }
}

TEST_F(CameraTest, OrientationTurnsTheCopy) {
    make({device("back", hostav::DevicePosition::Back, 64, 48),
          device("front", hostav::DevicePosition::Front, 64, 48)},
         64, 48);
    struct Case {
        int camera, orientation;
        bool rows, pixels;
    } cases[] = {
        {0, 1, true, false},  // the back camera's rows come last first
        {0, 2, false, true},  // in 2 both flags turn: each row's pixels reversed
        {0, 3, true, false},  // 3 as 1
        {1, 1, false, false}, // the front camera as it comes (one block copy)
        {1, 4, true, true},   // reversed whole (one reversing pass)
    };
    for (const Case& c : cases) {
        orientation = c.orientation;
        camera(c.camera)->startCapture();
        frame(c.camera);
        EXPECT_EQ(camera(c.camera)->flipRows(), c.rows) << c.orientation;
        EXPECT_EQ(camera(c.camera)->flipPixels(), c.pixels) << c.orientation;
        const FakeCapture& k = core(c.camera);
        for (int r = 0; r < 48; ++r) {
            for (int x = 0; x < 64; ++x) {
                const uint32_t want = at(c.pixels ? 63 - x : x, c.rows ? 47 - r : r);
                ASSERT_EQ(k.row(r, x), want)
                    << c.camera << " in " << c.orientation << " at " << x << "," << r;
            }
        }
        camera(c.camera)->stopCapture();
        EXPECT_FALSE(camera(c.camera)->flipRows());
    }
}

TEST_F(CameraTest, PaddedRowsOfALargerFrameStayInBounds) {
    hostav::DeviceConfig wide = device("wide", hostav::DevicePosition::Front, 700, 500);
    wide.rowPadding = 36;
    hostav::DeviceConfig padded = device("padded", hostav::DevicePosition::Front, 100, 80);
    padded.rowPadding = 12;
    make({wide, padded}, 640, 480);
    camera(0)->startCapture();
    frame(0);
    // The middle 640 x 480 of the picture, every word of the buffer written.
    for (int r = 0; r < 480; ++r)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(core(0).row(r, x), at(x + 30, r + 10)) << x << "," << r;
    camera(1)->startCapture();
    frame(1);
    for (int r = 0; r < 480; ++r) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = r >= 200 && r < 280 && x >= 270 && x < 370;
            ASSERT_EQ(core(1).row(r, x), inside ? at(x - 270, r - 200) : kUntouched) << x << "," << r;
        }
    }
}

TEST_F(CameraTest, ReadOutsTakeTheBufferBottomUp) {
    make({device("plain", hostav::DevicePosition::Front, 40, 30)}, 40, 30);
    PlatformCamera* c = camera(0);
    FakeCapture& k = core(0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            k.buffer[size_t(29 - y) * 40 + size_t(x)] = (at(x, y) & 0x00FFFFFF) | 0x80000000u;
    k.bpp = 4;

    std::vector<uint32_t> words(16, kUntouched);
    EXPECT_EQ(
        c->copyRectangle(reinterpret_cast<const uint8_t*>(k.buffer.data()), {10, 20, 5, 6}, words.data()), 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(words[size_t(i)], at(10 + i, 5)) << i;
    EXPECT_EQ(words[10], kUntouched);

    // Three bytes a pixel: b2 b1 b0 of each.
    std::vector<uint8_t> rgb(40 * 30 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    k.bpp = 3;
    uint32_t one = 0;
    c->copyRectangle(rgb.data(), {2, 3, 0, 1}, &one);
    const size_t p = size_t(29) * 40 * 3 + 2 * 3;
    EXPECT_EQ(one, 0xFF000000u | uint32_t(rgb[p + 2]) << 16 | uint32_t(rgb[p + 1]) << 8 | rgb[p]);
    k.bpp = 4;

    // A bitmap smaller than the camera: its rows from the top, as far as it reaches.
    const int bw = 25, bh = 20;
    const size_t stride = size_t(bw + 3) * 4;
    std::vector<uint32_t> bitmap(stride / 4 * bh, kUntouched);
    c->draw(k.buffer.data(), bitmap.data(), bw, bh, stride);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw + 3; ++x) {
            const uint32_t want = x < bw ? (at(x, y) & 0x00FFFFFF) | 0x80000000u : kUntouched;
            ASSERT_EQ(bitmap[size_t(y) * (stride / 4) + size_t(x)], want) << x << "," << y;
        }
    }
    PlatformCamera::SurfaceRows rows = c->surfaceRows(k.buffer.data());
    EXPECT_EQ(rows.stride, -160);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(rows.first)[3], (at(3, 0) & 0x00FFFFFF) | 0x80000000u);
}

TEST_F(CameraTest, StoppingWhileAFrameIsQueuedDropsIt) {
    make({device("plain", hostav::DevicePosition::Front)});
    PlatformCamera* c = camera(0);
    c->startCapture();
    hostav::CaptureSession* s = c->session();
    std::shared_ptr<hostav::DispatchQueue> queue = s->outputs().front()->queue();
    // Hold the queue so that the frame waits behind it.
    std::mutex gate;
    gate.lock();
    queue->async([&gate] { std::lock_guard<std::mutex> wait(gate); });
    ASSERT_TRUE(s->captureFrame());
    // A late frame while the first is still queued is discarded.
    EXPECT_FALSE(s->captureFrame());
    c->stopCapture();
    gate.unlock();
    queue->drain();
    EXPECT_TRUE(core(0).queues.empty());
    c->copyNewestFrame(core(0).buffer.data());
    EXPECT_EQ(core(0).row(0, 0), kUntouched);
}

} // namespace
} // namespace player
