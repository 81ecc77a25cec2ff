// The Camera and Microphone classes over the player's capture service and
// the stand-ins: a camera kept at index -1 with its settings when a
// rescan finds its device gone, and the null-argument errors naming their
// parameters.
#include <gtest/gtest.h>

#include "api/media/PlayerCaptureService.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "platform/host/audiotoolbox/AudioInputQueue.h"
#include "platform/host/avfoundation/CaptureDevice.h"
#include "player/core/LegacyValueBridge.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/CoreCamera.h"
#include "player/media/legacy/LegacyCamera.h"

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
        EXPECT_NE(findMicrophoneForObject(*player(), *service->microphoneList(), legacy), nullptr);
        ScriptAtom::release(&legacy);
    }));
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

} // namespace
} // namespace player::testing
