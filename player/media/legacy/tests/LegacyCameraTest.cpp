// The legacy cameras over the capture stand-in: the list's get camera with
// its default rule, names, the natives' clamps through the prototype's
// properties, and the pump feeding displays, the loopback encoder and
// published streams, with activity and muting.
#include "player/media/legacy/LegacyCamera.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/avfoundation/CaptureDevice.h"
#include "host/avfoundation/CaptureSession.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/media/CoreCamera.h"
#include "player/media/PlatformCameraManager.h"
#include "player/media/legacy/LegacyCameraHost.h"
#include "player/media/legacy/LegacyCameraList.h"
#include "player/security/SecurityContext.h"

namespace player {
namespace {

using A = ScriptAtom;

hostcg::Image picture(uint32_t base) {
    hostcg::BitmapContext pixels(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            pixels.setPixel(x, y, 0xFF000000u | (base + uint32_t(x + y)) % 256 << 8);
    return hostcg::Image(std::move(pixels));
}

hostav::DeviceConfig device(const std::string& name, std::vector<hostcg::Image> frames) {
    hostav::DeviceConfig d;
    d.uniqueId = name;
    d.localizedName = name;
    d.position = hostav::DevicePosition::Back;
    d.presets = {hostav::SessionPreset::Medium, hostav::SessionPreset::Low, hostav::SessionPreset::P640x480};
    d.frames = std::move(frames);
    return d;
}

class RecordingEncoder : public CameraEncoder {
public:
    int32_t encodeCameraFrame(const EncoderInput& input, const uint32_t*, int32_t* motion) override {
        sizes.push_back({input.width, input.height});
        *motion = -1;
        return 100;
    }
    uint8_t codecId() const override { return 2; }
    std::vector<std::pair<int, int>> sizes;
};

class RecordingDisplay : public CameraDisplay {
public:
    void showCameraFrame(PlatformCamera&, CoreCamera& camera, const uint32_t* buffer) override {
        ++frames;
        // Picture row 0 is the buffer's last row.
        firstPixel = buffer[size_t(camera.height() - 1) * size_t(camera.width())];
    }
    void cameraDetached() override { ++detached; }
    int frames = 0, detached = 0;
    uint32_t firstPixel = 0;
};

// Records what the camera sends: "frame@T" and "byte B@T".
class Stream : public CameraStreamPublisher {
public:
    bool publishesVideo() override { return true; }
    bool readyForVideo() override { return ready; }
    uint32_t videoClockMs() override { return clock; }
    int32_t sendCameraFrame(const EncoderInput&, const uint32_t*, uint32_t stamp, int32_t*) override {
        messages.push_back("frame@" + std::to_string(stamp));
        return ++sent, 50;
    }
    void sendVideoMessage(const uint8_t* bytes, int32_t length, uint32_t stamp) override {
        messages.push_back(length == 1 ? "byte " + std::to_string(bytes[0]) + "@" + std::to_string(stamp)
                                       : "message of " + std::to_string(length));
    }
    uint8_t videoCodecId() override { return 2; }
    void countDroppedFrame() override { ++dropped; }
    int32_t snapshotState() override { return snapshot; }
    void setSnapshotState(int32_t state) override { snapshot = state; }
    int32_t snapshotDurationMs() override { return snapshotMs; }
    void cameraLetGo() override { ++letGo; }
    bool ready = false;
    int letGo = 0;
    int sent = 0, dropped = 0;
    uint32_t clock = 0;
    int32_t snapshot = 0, snapshotMs = 0;
    std::vector<std::string> messages;
};

class CameraPlayer : public LegacyTestPlayer, public LegacyCameraHost {
public:
    explicit CameraPlayer(HXgc::GC* gc) : LegacyTestPlayer(gc), cameras(&source), list(*this, *this) {
        setLegacyCameraHost(this, this);
    }
    ~CameraPlayer() override {
        list.destroyAll();
        setLegacyCameraHost(this, nullptr);
    }
    PlatformCameraManager* cameraManager() override { return &cameras; }
    LegacyCameraList* legacyCameraList() override { return &list; }
    bool captureMuted(const SecurityContext* context) override { return context && context == mutedContext; }
    std::string defaultCameraSetting() override { return setting; }
    void setDefaultCameraSetting(const std::string& name) override { setting = name; }
    double playerTimeMs() override { return clock; }
    std::unique_ptr<CameraEncoder> makeCodecOutput(uint8_t) override {
        auto encoder = std::make_unique<RecordingEncoder>();
        loopback = encoder.get();
        return encoder;
    }

    HostVideoCaptureDevices source;
    PlatformCameraManager cameras;
    LegacyCameraList list;
    std::string setting;
    double clock = 1000;
    const SecurityContext* mutedContext = nullptr;
    RecordingEncoder* loopback = nullptr;
};

std::vector<bool> activityHeard;

// "onActivity" of the legacy object: records its argument.
void recordActivity(LegacyPlayer& player, LegacyNativeCall& call) {
    activityHeard.push_back(player.atomToBoolean(call.argument(0)));
}
constexpr uint32_t kRecorderRow = 105;
// Rows are filled before the first player freezes the table.
const bool rowsFilled =
    registerLegacyCameraNatives() && registerLegacyNativeHandler(kRecorderRow, recordActivity);

class LegacyCameraTest : public LegacyTest {
public:
    void SetUp() override {
        LegacyTest::SetUp();
        hostav::setCameraPermission(true);
        ASSERT_TRUE(rowsFilled);
        activityHeard.clear();
    }
    void TearDown() override {
        player.reset();
        hostav::setCameraPermission(false);
        hostav::CaptureDevice::configureDevices({});
        LegacyTest::TearDown();
    }
    void make(std::vector<hostav::DeviceConfig> devices) {
        hostav::CaptureDevice::configureDevices(std::move(devices));
        player.emplace(gc);
        player->cameras.setViewOrientation([] { return 1; });
        ScriptObject* global = player->globalObject();
        installLegacyCoreGlobals(*player, global);
        A klass = A::undefined();
        makeLegacyNative(*player, kLegacyCameraClassId, 0, true, &klass);
        global->setVariable(player->nameToAtom("Camera"), klass);
        A::release(&klass);
    }
    A invoke(uint32_t index, A self, std::vector<A> arguments) {
        A f = A::undefined();
        makeLegacyNative(*player, kLegacyCameraClassId, index, false, &f);
        LegacyNativeCall call;
        call.argumentCount = int32_t(arguments.size());
        call.arguments = arguments.data();
        call.thisAtom = self;
        player->callNative(f.asObject(), call);
        A::release(&f);
        return call.result;
    }
    A read(A camera, const char* property) {
        ScriptObject* prototype = camera.asObject()->prototype();
        PropertyRecord* record =
            prototype ? prototype->findPropertyRecord(player->nameToAtom(property)) : nullptr;
        if (!record) return A::undefined();
        LegacyNativeCall call;
        call.thisAtom = camera;
        player->callNative(record->getter.asObject(), call);
        return call.result;
    }
    double number(A value) { return player->atomToNumber(value, false); }
    A num(double d) { return A::fromNumber(d, gc); }
    A str(const char* s) { return A::fromCString(s, &*player, player->version); }
    // One frame captured by every running session and delivered.
    void capture() {
        for (hostav::CaptureSession* s : hostav::CaptureSession::running()) {
            ASSERT_TRUE(s->captureFrame());
            s->outputs().front()->queue()->drain();
        }
    }

    std::optional<CameraPlayer> player;
};

TEST_F(LegacyCameraTest, GetCameraKeepsOneObjectPerDomainAndChoosesTheDefault) {
    make({device("ATI Capture", {picture(0)}), device("USB Video", {picture(0)}),
          device("Third", {picture(0)})});
    SecurityContext a(nullptr, UrlResolution("http://a.example/a.qvf"));
    SecurityContext b(nullptr, UrlResolution("http://b.example/b.qvf"));
    player->context = &a;
    const A first = invoke(200, A::undefined(), {});
    ASSERT_TRUE(first.isObject());
    EXPECT_EQ(first.asObject()->kind(), kLegacyCameraKind);
    // A name that names a capture driver is passed over, the next stored.
    EXPECT_EQ(player->setting, "USB Video");
    EXPECT_EQ(player->atomToText(invoke(114, first, {})), "1");
    EXPECT_EQ(player->atomToText(invoke(113, first, {})), "USB Video");
    EXPECT_EQ(invoke(200, A::undefined(), {}), first);
    // By index text it is another object; another domain gets its own.
    const A byIndex = invoke(200, A::undefined(), {str("1")});
    EXPECT_NE(byIndex, first);
    player->context = &b;
    EXPECT_NE(invoke(200, A::undefined(), {}), first);
    // A setting naming a device chooses it.
    player->setting = "Third";
    EXPECT_EQ(player->list.defaultIndex(), "2");
    const A none = invoke(200, A::undefined(), {str("7")});
    EXPECT_TRUE(none.isNull()) << player->atomToText(none);

    // Names by index; an index text that is not canonical is skipped.
    player->cameras.findByName("2")->setIndexText("02");
    const A names = invoke(201, A::undefined(), {});
    ASSERT_TRUE(names.isObject());
    ScriptObject* array = names.asObject();
    A element = A::undefined();
    array->getElement(0, &element);
    EXPECT_EQ(player->atomToText(element), "ATI Capture");
    array->getElement(1, &element);
    EXPECT_EQ(player->atomToText(element), "USB Video");
    EXPECT_EQ(array->arrayLength(), 2);
}

TEST_F(LegacyCameraTest, NativesClampThroughTheCore) {
    make({device("Cam", {picture(0)})});
    const A camera = invoke(200, A::undefined(), {});
    ASSERT_TRUE(camera.isObject());
    EXPECT_EQ(number(read(camera, "width")), 160);
    EXPECT_EQ(number(read(camera, "fps")), 15);
    EXPECT_EQ(number(read(camera, "bandwidth")), 16384);
    EXPECT_EQ(number(read(camera, "activityLevel")), -1);
    EXPECT_FALSE(player->atomToBoolean(read(camera, "muted")));
    invoke(0, camera, {num(4000), num(3000), num(100)});
    const CameraMode asked = player->list.findListedNativeObject(camera)->camera().lastRequest();
    EXPECT_EQ(asked.width, 1920);
    EXPECT_EQ(asked.height, 1440);
    EXPECT_EQ(asked.fps, 60);
    invoke(1, camera, {num(0), num(0)});
    EXPECT_EQ(number(read(camera, "bandwidth")), 16384);
    invoke(1, camera, {num(-5), num(50)});
    EXPECT_EQ(number(read(camera, "bandwidth")), 0);
    EXPECT_EQ(number(read(camera, "quality")), 50);
    invoke(3, camera, {num(150)});
    EXPECT_EQ(number(read(camera, "motionLevel")), 100);
    EXPECT_EQ(number(read(camera, "motionTimeout")), 2000);
    invoke(3, camera, {num(10), num(-7)});
    EXPECT_EQ(number(read(camera, "motionTimeout")), 0);
    invoke(2, camera, {num(0)});
    EXPECT_EQ(number(read(camera, "keyFrameInterval")), 1);
    invoke(2, camera, {num(1000)});
    EXPECT_EQ(number(read(camera, "keyFrameInterval")), 300);
    // Too few arguments change nothing; a foreign object is ignored.
    invoke(2, camera, {});
    EXPECT_EQ(number(read(camera, "keyFrameInterval")), 300);
    EXPECT_TRUE(invoke(101, A::fromObjectPointer(player->globalObject()), {}).isUndefined());
}

// Frames go out on the stream's clock, never earlier than the last stamp;
// a single snapshot takes one frame, ends with the codec id its duration
// later (no end below 1 ms), and lets the stream go.
TEST_F(LegacyCameraTest, StreamsAreStampedOnTheirClockAndSnapshotsEnd) {
    make({device("Cam", {picture(0), picture(128)})});
    LegacyCamera* camera = player->list.getCamera(nullptr, nullptr);
    ASSERT_NE(camera, nullptr);
    camera->camera().setClock([this] { return player->clock; });
    Stream running, snapshot, instant;
    running.ready = snapshot.ready = instant.ready = true;
    snapshot.snapshot = instant.snapshot = 1;
    snapshot.snapshotMs = 40;
    camera->attachStream(&running);
    camera->attachStream(&snapshot);
    camera->attachStream(&instant);
    EXPECT_FALSE(player->list.pumpAll());
    const uint32_t clocks[] = {500, 300, 700};
    for (uint32_t clock : clocks) {
        running.clock = snapshot.clock = instant.clock = clock;
        player->clock += 100;
        capture();
        EXPECT_TRUE(player->list.pumpAll());
    }
    EXPECT_EQ(running.messages, (std::vector<std::string>{"frame@500", "frame@500", "frame@700"}));
    EXPECT_EQ(snapshot.messages, (std::vector<std::string>{"frame@500", "byte 2@540"}));
    EXPECT_EQ(instant.messages, (std::vector<std::string>{"frame@500"}));
    EXPECT_EQ(snapshot.snapshot, 0);
    EXPECT_EQ(instant.snapshot, 0);
    // Attached again, a stream starts from its own clock.
    snapshot.snapshotMs = 0;
    snapshot.clock = 100;
    camera->attachStream(&snapshot);
    player->clock += 100;
    capture();
    EXPECT_TRUE(player->list.pumpAll());
    EXPECT_EQ(snapshot.messages.back(), "frame@100");
    // Each taken snapshot let its stream go, and only those; the streams
    // leave before they go (the camera tells those it still holds when it
    // is destroyed).
    EXPECT_EQ(snapshot.letGo, 1);
    EXPECT_EQ(instant.letGo, 1);
    EXPECT_EQ(running.letGo, 0);
    camera->detachStream(&running);
    camera->detachStream(&snapshot);
}

TEST_F(LegacyCameraTest, PumpFeedsDisplaysLoopbackAndStreams) {
    make({device("Cam", {picture(0), picture(128)})});
    LegacyCamera* camera = player->list.getCamera(nullptr, nullptr);
    ASSERT_NE(camera, nullptr);
    CoreCamera& core = camera->camera();
    core.setClock([this] { return player->clock; });
    RecordingDisplay display;
    Stream stream;
    // Nothing attached: no capture.
    EXPECT_FALSE(player->list.pumpAll());
    EXPECT_FALSE(core.capturing());
    camera->attachDisplay(&display);
    camera->attachStream(&stream);
    EXPECT_FALSE(player->list.pumpAll()); // capture starts, no frame yet
    ASSERT_TRUE(core.capturing());
    for (int i = 0; i < 3; ++i) {
        player->clock += 100;
        capture();
        EXPECT_TRUE(player->list.pumpAll());
    }
    EXPECT_EQ(display.frames, 3);
    EXPECT_EQ(stream.dropped, 3);
    EXPECT_EQ(stream.sent, 0);
    // The picture's pixel (0, 0), as the device delivered it.
    EXPECT_EQ(display.firstPixel & 0xFFFFFF, 0u);
    // No new frame: nothing delivered, nothing dropped.
    EXPECT_FALSE(player->list.pumpAll());
    EXPECT_EQ(stream.dropped, 3);

    core.setLoopback(true);
    stream.ready = true;
    player->clock += 100;
    capture();
    EXPECT_TRUE(player->list.pumpAll());
    ASSERT_NE(player->loopback, nullptr);
    ASSERT_EQ(player->loopback->sizes.size(), 1u);
    EXPECT_EQ(player->loopback->sizes[0], std::make_pair(160, 120));
    EXPECT_EQ(stream.sent, 1);
    EXPECT_EQ(camera->codecOutput(), player->loopback);
    core.setLoopback(false);
    player->clock += 100;
    capture();
    EXPECT_TRUE(player->list.pumpAll());
    EXPECT_EQ(camera->codecOutput(), nullptr);

    camera->detachStream(&stream);
    camera->detachDisplay(&display);
    EXPECT_EQ(display.detached, 1);
    EXPECT_FALSE(core.capturing());
}

TEST_F(LegacyCameraTest, CurrentFpsIsTruncatedToOneDecimal) {
    make({device("Cam", {picture(0)})});
    LegacyCamera* camera = player->list.getCamera(nullptr, nullptr);
    CoreCamera& core = camera->camera();
    core.setClock([this] { return player->clock; });
    RecordingDisplay display;
    camera->attachDisplay(&display);
    player->list.pumpAll();
    // 16 frames, every one due at 15 a second, over 1002.68 ms: 14.96 a
    // second.
    for (int i = 0; i < 16; ++i) {
        player->clock += i == 1 ? 67.48 : i == 0 ? 0 : 66.8;
        capture();
        ASSERT_TRUE(player->list.pumpAll()) << i;
    }
    EXPECT_NEAR(camera->deliveredMeter().framesPerSecond(), 14.96, 0.001);
    EXPECT_DOUBLE_EQ(camera->currentFps(), 14.9);
    camera->detachDisplay(&display);
}

TEST_F(LegacyCameraTest, ActivityFollowsTheMotionLevelAndTimeout) {
    std::vector<hostcg::Image> frames{picture(0)};
    for (int i = 0; i < 9; ++i) frames.push_back(picture(128));
    make({device("Cam", std::move(frames))});
    SecurityContext local(nullptr, UrlResolution("file:///local.qvf"));
    SecurityContext remote(nullptr, UrlResolution("http://remote.example/a.qvf"));
    player->context = &local;
    const A object = invoke(200, A::undefined(), {});
    LegacyCamera* camera = player->list.findListedNativeObject(object);
    ASSERT_NE(camera, nullptr);
    CoreCamera& core = camera->camera();
    core.setClock([this] { return player->clock; });
    A f = A::undefined();
    makeLegacyNative(*player, kRecorderRow, 0, false, &f);
    object.asObject()->setVariable(player->nameToAtom("onActivity"), f);
    A::release(&f);
    invoke(3, object, {num(50), num(500)});
    RecordingDisplay display;
    camera->attachDisplay(&display);
    player->list.pumpAll();
    // The first frame has nothing to compare with; the second changes
    // every pixel.
    for (int i = 0; i < 2; ++i) {
        player->clock += 100;
        capture();
        player->list.pumpAll();
    }
    EXPECT_EQ(number(invoke(110, object, {})), 100);
    EXPECT_EQ(activityHeard, std::vector<bool>{true});
    // The same picture again: inactive once the timeout has passed since
    // the last motion.
    for (int i = 0; i < 4; ++i) {
        player->clock += 100;
        capture();
        player->list.pumpAll();
    }
    EXPECT_EQ(number(invoke(110, object, {})), 0);
    EXPECT_EQ(activityHeard, std::vector<bool>{true});
    player->clock += 100;
    capture();
    player->list.pumpAll();
    EXPECT_EQ(activityHeard, (std::vector<bool>{true, false}));

    // Muted content's camera never captures.
    player->context = &remote;
    player->mutedContext = &remote;
    LegacyCamera* muted = player->list.findListedNativeObject(invoke(200, A::undefined(), {}));
    ASSERT_NE(muted, nullptr);
    ASSERT_NE(muted, camera);
    camera->detachDisplay(&display);
    RecordingDisplay other;
    muted->attachDisplay(&other);
    player->clock += 100;
    player->list.pumpAll();
    EXPECT_FALSE(muted->capturing());
    EXPECT_TRUE(muted->muted());
    player->mutedContext = nullptr;
    player->list.pumpAll();
    EXPECT_TRUE(muted->capturing());
    muted->detachDisplay(&other);
}

TEST(MirrorPixelRowTest, ReversesPixelsAlignedOrNot) {
    const uint32_t row[4] = {1, 2, 3, 4};
    uint32_t out[4] = {};
    mirrorPixelRow(out, row, sizeof row);
    EXPECT_EQ(out[0], 4u);
    EXPECT_EQ(out[3], 1u);
    uint8_t bytes[17] = {};
    mirrorPixelRow(bytes + 1, row, 16);
    uint32_t first;
    std::memcpy(&first, bytes + 1, 4);
    EXPECT_EQ(first, 4u);
}

} // namespace
} // namespace player
