// The Camera and Microphone classes over the player's capture service and
// the stand-ins: a camera kept at index -1 with its settings when a
// rescan finds its device gone, and the null-argument errors naming their
// parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api/media/MicrophoneObject.h"
#include "api/media/PlayerCaptureService.h"
#include "host/audiotoolbox/AudioInputQueue.h"
#include "host/avfoundation/CaptureDevice.h"
#include "host/coregraphics/BitmapContext.h"
#include "host/coregraphics/Image.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/LegacyValueBridge.h"
#include "player/core/PlayerEntry.h"
#include "player/core/SettingsManager.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/LegacyContentTest.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreCamera.h"
#include "player/media/MicrophoneList.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/VideoFrameStore.h"
#include "player/media/legacy/LegacyCamera.h"
#include "player/media/legacy/LegacyMicrophone.h"
#include "player/security/SecurityContextScope.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/core/QvmCore.h"

namespace player::testing {
namespace {

hostav::DeviceConfig standIn(const std::string& name) {
    hostav::DeviceConfig d;
    d.uniqueId = d.localizedName = name;
    d.position = hostav::DevicePosition::Back;
    d.presets = {hostav::SessionPreset::Low, hostav::SessionPreset::P640x480};
    d.frames.push_back(hostcg::Image(hostcg::BitmapContext(160, 120)));
    return d;
}

class CaptureTest : public MediaFixture {
protected:
    void SetUp() override {
        hostav::setCameraPermission(true);
        hostav::CaptureDevice::configureDevices({standIn("front"), standIn("back")});
        MediaFixture::SetUp();
        service = PlayerCaptureService::install(player());
    }
    void TearDown() override {
        MediaFixture::TearDown();
        hostav::CaptureDevice::configureDevices({});
        hostav::setCameraPermission(false);
    }
    PlayerCaptureService* service = nullptr;
};

TEST_F(CaptureTest, ACameraGoneInARescanKeepsItsSettingsAtIndexMinusOne) {
    ASSERT_TRUE(inContent([&] {
        callStatic("CaptureDriver", "names");
        callStatic("CaptureDriver", "take", {str("1")});
    }));
    service->legacyCameraList()->head()->camera().setKeyFrameInterval(40);
    hostav::CaptureDevice::configureDevices({standIn("front")});
    service->rescan();
    ASSERT_TRUE(inContent([&] {
        callStatic("CaptureDriver", "show");
        callStatic("CaptureDriver", "names");
    }));
    EXPECT_EQ(traced(), "names front,back\n"
                        "camera index 1 name back quality 0 keyFrames 15 mode 160x120\n"
                        "camera index -1 name back quality 0 keyFrames 40 mode 160x120\n"
                        "names front\n");
}

// Handed to the legacy side (remote calls, shared data), a camera or a
// microphone is its player's legacy object, not a copy.
TEST_F(CaptureTest, HandlesBecomeTheirLegacyPeers) {
    ASSERT_TRUE(inContent([&] {
        const qvmplus::Atom camera = callStatic("CaptureDriver", "cameraOf", {str("1")});
        ScriptAtom legacy = ScriptAtom::undefined();
        convertToLegacyAtom(&legacy, toplevel, camera, nullptr);
        LegacyCamera* listed = service->legacyCameraList()->findListedNativeObject(legacy);
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->camera().indexText(), "1");
        const qvmplus::Atom microphone = callStatic("CaptureDriver", "microphoneOf", {num(0)});
        convertToLegacyAtom(&legacy, toplevel, microphone, nullptr);
        ASSERT_TRUE(legacy.isObject());
        EXPECT_EQ(legacy.asObject()->kind(), kLegacyMicrophoneKind);
        EXPECT_NE(findMicrophoneForObject(player()->legacy(), *service->microphoneList(), legacy), nullptr);
        ScriptAtom::release(&legacy);
    }));
}

// Microphone.getMicrophone gives a new object for each ask, the default
// device's for -1 and null past the last device; the device's core
// microphone then hears the later object. Both stand for the one legacy
// microphone object of the device.
TEST_F(CaptureTest, MicrophonesComeFromThePlayersList) {
    MicrophoneList* list = service->microphoneList();
    ASSERT_NE(list, nullptr);
    const int32_t count = list->count();
    ASSERT_GE(count, 1);
    std::string lines;
    for (int32_t index : {-1, count - 1}) {
        ASSERT_TRUE(inContent([&] {
            callStatic("CaptureDriver", "askMicrophones", {num(index), num(count)});
        }));
        lines +=
            "two true true true past null names 1 " + std::string(IOSMicrophoneManager::kName) + " true\n";
        EXPECT_EQ(traced(), lines) << index;
        MicrophoneInstance* instance = list->get(index);
        ASSERT_NE(instance, nullptr);
        qvmplus::MicrophoneObject* heard = service->microphoneObjectOf(*instance);
        ASSERT_NE(heard, nullptr);
        ASSERT_TRUE(inContent([&] {
            const qvmplus::Atom earlier = callStatic("CaptureDriver", "microphoneAt", {num(0)});
            const qvmplus::Atom later = callStatic("CaptureDriver", "microphoneAt", {num(1)});
            EXPECT_EQ(qvmplus::QvmCore::atomToScriptObject(later), heard) << "the later object";
            EXPECT_NE(qvmplus::QvmCore::atomToScriptObject(earlier), heard);
            ScriptAtom a = ScriptAtom::undefined(), b = ScriptAtom::undefined();
            convertToLegacyAtom(&a, toplevel, earlier, nullptr);
            convertToLegacyAtom(&b, toplevel, later, nullptr);
            ASSERT_TRUE(a.isObject());
            EXPECT_EQ(a.asObject(), b.asObject()) << "one legacy microphone";
            EXPECT_EQ(findMicrophoneForObject(player()->legacy(), *list, a), instance);
            ScriptAtom::release(&a);
            ScriptAtom::release(&b);
        }));
    }
}

TEST_F(CaptureTest, NullArgumentsNameTheParameter) {
    ASSERT_TRUE(inContent([&] { callStatic("CaptureDriver", "nullArguments"); }));
    EXPECT_EQ(traced(),
              "copyToByteArray(null, bytes) 2007 Error #2007: Parameter rect must be non-null.\n"
              "copyToByteArray(rect, null) 2007 Error #2007: Parameter destination must be non-null.\n"
              "copyToVector(rect, null) 2007 Error #2007: Parameter destination must be non-null.\n"
              "drawToBitmapData(null) 2007 Error #2007: Parameter destination must be non-null.\n"
              "codec = null 2007 Error #2007: Parameter codecString must be non-null.\n"
              "soundTransform = null 2007 Error #2007: Parameter sndTransform must be non-null.\n");
}

// A legacy Video showing a camera: content of version 8 with a video named
// "screen" filling its 160 x 120 stage, the back camera's picture (red and
// blue above, green below) attached through the Video natives, shown upright
// in the headless frame; a value that is no object takes it off again.
class LegacyVideoCameraTest : public LegacyContentTest {
protected:
    static constexpr int32_t kWidth = 160, kHeight = 120;
    void SetUp() override {
        hostav::setCameraPermission(true);
        hostav::DeviceConfig d;
        d.uniqueId = d.localizedName = "back";
        d.position = hostav::DevicePosition::Back;
        d.presets = {hostav::SessionPreset::Low, hostav::SessionPreset::P640x480};
        hostcg::BitmapContext picture(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                picture.setPixel(x, y,
                                 y >= kHeight / 2 ? 0xFF00FF00u
                                 : x < kWidth / 2 ? 0xFFFF0000u
                                                  : 0xFF0000FFu);
        d.frames.push_back(hostcg::Image(std::move(picture)));
        hostav::CaptureDevice::configureDevices({d});
        LegacyContentTest::SetUp();
        service = PlayerCaptureService::install(player());
    }
    void TearDown() override {
        LegacyContentTest::TearDown();
        hostav::CaptureDevice::configureDevices({});
        hostav::setCameraPermission(false);
    }
    void load() {
        LegacyContentTest::load(
            R"({"version": 8, "frameRate": 24, "frameSize": [0, 3200, 0, 2400], "tags": [)"
            R"({"type": "background", "color": "#FFFFFF"}, )"
            R"({"type": "videoStream", "id": 1, "frames": 0, "width": 160, "height": 120, "flags": 0, "codec": 2}, )"
            R"({"type": "place", "depth": 1, "id": 1, "name": "screen"}, {"type": "showFrame"}]})",
            kWidth, kHeight);
        // The user's privacy setting lets this content capture.
        player()->globals()->settings.captureAllowedDomains.pushFront(
            SettingsManager::domainNameOf(player()->rootPlayer()->securityContext()).c_str());
    }

    PlayerCaptureService* service = nullptr;
};

TEST_F(LegacyVideoCameraTest, ACameraShowsOnALegacyVideo) {
    load();
    SObject* screen = named("screen");
    ASSERT_NE(screen, nullptr);
    constexpr uint32_t kVideoClass = 667, kCameraClass = 2102;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* video = player()->legacy().displayView()->nodeObject(screen);
        ASSERT_NE(video, nullptr);
        // Camera.get() of the legacy globals.
        ScriptObject* klass =
            player()->legacy().globalObject(true)->findVariableNamed("Camera")->value.asObject();
        ASSERT_NE(klass, nullptr);
        ScriptObject* get = klass->findVariableNamed("get")->value.asObject();
        ASSERT_NE(get, nullptr);
        player()->legacy().callLegacyFunction(klass, rootTimeline.get(), ScriptAtom::undefined(), 0, false,
                                              get, 0, 0);
        RCScriptAtom camera(player()->legacy().operandStack().pop());
        ASSERT_TRUE(camera.get().isObject()) << "Camera.get()";
        RCScriptAtom again(call(kCameraClass, 200, nullptr));
        EXPECT_EQ(again.get().asObject(), camera.get().asObject()) << "one camera object a domain";
        EXPECT_EQ(camera.get().asObject()->getProtoObject(),
                  klass->findVariableNamed("prototype")->value.asObject());
        call(kVideoClass, 1, video, {camera.get()});
        VideoFrameStore* store = VideoFrameStore::of(screen);
        ASSERT_NE(store, nullptr) << "the camera's output is the node's picture store";
        // Frames arrive as the service ticks; a loaded machine may need many.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (store->width() == 0 && std::chrono::steady_clock::now() < deadline) {
            service->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(store->width(), kWidth);
        EXPECT_EQ(store->height(), kHeight);
        EXPECT_EQ(player()->legacy().atomToNumber(call(kVideoClass, 32, video), false), kWidth);
        EXPECT_EQ(player()->legacy().atomToNumber(call(kVideoClass, 34, video), false), kHeight);
    });
    headless->drawFrame();
    EXPECT_EQ(pixel(40, 30), 0xFF0000u) << "red at the top left";
    EXPECT_EQ(pixel(120, 30), 0x0000FFu) << "blue at the top right";
    EXPECT_EQ(pixel(40, 90), 0x00FF00u);
    EXPECT_EQ(pixel(120, 90), 0x00FF00u);
    // clear() takes the picture off until the camera's next one.
    VideoFrameStore* store = VideoFrameStore::of(screen);
    ASSERT_NE(store, nullptr);
    const uint32_t shown = store->generation();
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        call(kVideoClass, 2, player()->legacy().displayView()->nodeObject(screen));
    });
    headless->drawFrame();
    EXPECT_EQ(pixel(40, 30), 0xFFFFFFu) << "the stage behind it";
    EXPECT_EQ(pixel(40, 90), 0xFFFFFFu);
    enterPlayer(*player(), [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (store->generation() == shown + 1 && std::chrono::steady_clock::now() < deadline) {
            service->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    headless->drawFrame();
    EXPECT_EQ(pixel(40, 30), 0xFF0000u) << "the next picture shows";
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        call(kVideoClass, 1, player()->legacy().displayView()->nodeObject(screen), {ScriptAtom::null()});
        EXPECT_EQ(VideoFrameStore::of(screen), nullptr) << "taken off";
    });
}

} // namespace
} // namespace player::testing
