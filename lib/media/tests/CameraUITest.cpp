// The camera UI from script over the image picker stand-in: unavailable,
// busy, cancelled and picked launches, and the picked picture's promise
// read through its media stream (JPEG when opaque, PNG with alpha).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api/media/PlatformCameraUI.h"
#include "gc/GCRoot.h"
#include "host/foundation/FileManager.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/ImagePicker.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using hostuikit::ImagePickerController;
using qvmplus::Atom;

hostcg::Image picture(int w, int h, uint8_t alpha) {
    hostcg::BitmapContext pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.setPixel(x, y,
                            hostcg::premultiply(uint32_t(alpha) << 24 | uint32_t(x * 2) << 16 |
                                                uint32_t(y * 3) << 8 | 0x40));
    return hostcg::Image(std::move(pixels));
}

std::string temporaryPath(const char* name) {
    return std::string(::testing::TempDir()) + "/camera-ui-" + std::to_string(getpid()) + "-" + name;
}

// Temporary files gone when the check that wrote them returns.
struct RemovedOnReturn {
    std::vector<std::string> paths;
    ~RemovedOnReturn() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

// A sandbox folder of the check's own, removed with it.
struct SandboxRoot {
    std::string path;
    SandboxRoot() {
        char folder[] = "/tmp/camera-ui-sandbox-XXXXXX";
        if (mkdtemp(folder)) path = folder;
        setenv("NIMBRA_USER_ROOT", path.c_str(), 1);
    }
    ~SandboxRoot() {
        unsetenv("NIMBRA_USER_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The RGB pixels djpeg makes of a JPEG of w x h.
bool decodeWithDjpeg(const std::vector<uint8_t>& jpeg, int w, int h, std::vector<uint8_t>& rgb) {
    const std::string in = temporaryPath("shot.jpg"), out = temporaryPath("shot.ppm");
    const RemovedOnReturn removed{{in, out}};
    writeFile(in, jpeg);
    if (std::system(("djpeg -pnm -outfile " + out + " " + in).c_str()) != 0) return false;
    std::ifstream ppm(out, std::ios::binary);
    std::string magic;
    int pw = 0, ph = 0, max = 0;
    ppm >> magic >> pw >> ph >> max;
    ppm.get();
    if (magic != "P6" || pw != w || ph != h || max != 255) return false;
    rgb.resize(size_t(w) * size_t(h) * 3);
    return bool(ppm.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
}

// What PIL reads of a PNG: "W H" and two sums over its RGBA bytes (plain,
// and each weighted by its place from 1).
std::string readWithPil(const std::vector<uint8_t>& png) {
    const std::string in = temporaryPath("shot.png");
    const RemovedOnReturn removed{{in}};
    writeFile(in, png);
    const std::string command =
        nimbra::test::python3() +
        " -c \"import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]).convert('RGBA'); b = im.tobytes(); "
        "print(im.size[0], im.size[1], sum(b), sum((i + 1) * v for i, v in enumerate(b)))\" " +
        in;
    return commandOutput(command);
}

class CameraUITest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        ImagePickerController::setCameraAvailable(true);
        // The camera UI is for installed applications only.
        file->securityContext()->domain()->sandboxType = kSandboxApplication;
    }
    void TearDown() override {
        ImagePickerController::dismissPresented();
        ImagePickerController::setCameraAvailable(false);
        qvmplus::PlatformCameraUI::setPickerShowing(false);
        hostfoundation::RunLoop::main().cancelAll();
        MediaFixture::TearDown();
    }
    void turn() { hostfoundation::RunLoop::main().runOnce(0); }
    // Delivers the stream's notices until the trace shows `line`, for up to
    // 30 s: the file stream reads on its own thread, which a loaded machine
    // can hold back for seconds.
    void pumpUntil(const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (traced().find(line) == std::string::npos && std::chrono::steady_clock::now() < end) {
            player()->async().pumpMessages(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<uint8_t> readBytes() {
        std::vector<uint8_t> out;
        inContent([&] {
            auto* b = static_cast<qvmplus::ByteArrayObject*>(
                qvmplus::QvmCore::atomToScriptObject(toplevel->getPublicProperty(
                    caseClass("CameraDriver")->atom(), toplevel->core()->internStaticLatin1("bytes"))));
            if (b) out.assign(b->byteArray().data(), b->byteArray().data() + b->byteArray().length());
        });
        return out;
    }
    // Launches the camera for a picture, picks `shot` and reads its stream whole.
    std::vector<uint8_t> pickAndRead(const hostcg::Image& shot, int alphaInfo) {
        inContent([&] {
            ui = callStatic("CameraDriver", "camera");
            callStatic("CameraDriver", "launch", {ui, str("image")});
        });
        turn();
        hostuikit::PickedMedia media;
        media.mediaType = "public.image";
        media.originalImage = shot;
        media.alphaInfo = alphaInfo;
        ImagePickerController::presented()->pick(media);
        pumpUntil("stream complete");
        return readBytes();
    }
    Atom ui = 0;
};

TEST_F(CameraUITest, WithoutACameraTheLaunchIsUnavailable) {
    ImagePickerController::setCameraAvailable(false);
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        callStatic("CameraDriver", "launch", {ui, str("image")});
    });
    turn();
    EXPECT_EQ(ImagePickerController::presented(), nullptr);
    EXPECT_EQ(traced(), "error unavailable 2014 true\nlaunch image ok\n");
}

TEST_F(CameraUITest, OnlyApplicationsMakeOne) {
    for (uint32_t sandbox : {kSandboxRemote, kSandboxLocalWithFile, kSandboxLocalTrusted, kSandboxApplication,
                             kSandboxRuntime}) {
        file->securityContext()->domain()->sandboxType = sandbox;
        inContent([&] { callStatic("CameraDriver", "construct"); });
    }
    std::string expected;
    for (const char* verdict : {"3205", "3205", "3205", "ok", "ok"})
        expected += std::string("construct ") + verdict + "\nconstruct roll " + verdict + "\n";
    EXPECT_EQ(traced(), expected);
}

// Without an album on this platform every request of a camera roll ends in
// "error" 2037, delivered later on the main thread, after its arguments
// were checked; the roll is held until its results have come.
TEST_F(CameraUITest, TheCameraRollChecksItsRequestsAndReportsThemUnsupported) {
    inContent([&] { callStatic("CameraDriver", "roll"); });
    EXPECT_EQ(traced(), "width -1 2004\nheight NaN 2004\norigin null 2007\norigin of width -2 2004\n"
                        "options 100 900 1 3 4 4 true\nsupports false false\n"
                        "save null 2007\nsave disposed 2015\nsave ok\nbrowse ok\nbrowse with options ok\n");
    toplevel->core()->gc()->collect(false, true);
    for (int i = 0; i < 3; ++i) player()->async().pumpMessages(1000);
    EXPECT_EQ(traced().substr(traced().find("browse with options ok\n")),
              "browse with options ok\nroll error 2037 true\nroll error 2037 true\nroll error 2037 true\n");
    // Requests still queued when the player shuts down go with it.
    inContent([&] { callStatic("CameraDriver", "roll"); });
}

TEST_F(CameraUITest, OnlyKnownMediaTypesLaunch) {
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        for (const char* type : {"audio", "IMAGE", ""}) callStatic("CameraDriver", "launch", {ui, str(type)});
        callStatic("CameraDriver", "launch", {ui, qvmplus::nullStringAtom});
    });
    EXPECT_EQ(traced(), "launch audio 2004\nlaunch IMAGE 2004\nlaunch  2004\nlaunch null 2004\n");
    EXPECT_FALSE(qvmplus::PlatformCameraUI::pickerShowing());
}

TEST_F(CameraUITest, OnePickerAtATimeAndCancelFreesIt) {
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        callStatic("CameraDriver", "launch", {ui, str("image")});
    });
    EXPECT_EQ(ImagePickerController::presented(), nullptr); // shown one run-loop pass later
    turn();
    std::shared_ptr<ImagePickerController> picker = ImagePickerController::presented();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), ImagePickerController::SourceType::Camera);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
    inContent([&] { callStatic("CameraDriver", "launch", {ui, str("video")}); });
    picker->cancel();
    EXPECT_EQ(ImagePickerController::presented(), nullptr);
    turn();
    inContent([&] { callStatic("CameraDriver", "launch", {ui, str("video")}); });
    turn();
    ASSERT_NE(ImagePickerController::presented(), nullptr);
    EXPECT_EQ(ImagePickerController::presented()->mediaTypes(), std::vector<std::string>{"public.movie"});
    EXPECT_EQ(ImagePickerController::presented()->videoQuality(), 1);
    // The recorded clip, left by the camera in the application's temporary
    // folder: its promise names the file and reads its bytes through a file
    // stream.
    const SandboxRoot sandbox;
    const std::string clipPath =
        hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::Temporary) +
        "/clip-7.mov";
    std::vector<uint8_t> clipBytes(20000);
    for (size_t i = 0; i < clipBytes.size(); ++i) clipBytes[i] = uint8_t(i * 7 + i / 251);
    writeFile(clipPath, clipBytes);
    hostuikit::PickedMedia clip;
    clip.mediaType = "public.movie";
    clip.mediaUrl = "file://" + clipPath;
    ImagePickerController::presented()->pick(clip);
    pumpUntil("stream complete");
    const std::string t = traced();
    EXPECT_EQ(t.substr(0, t.find("opened true\n")), "launch image ok\n"
                                                    "error busy 2041 true\nlaunch video ok\n"
                                                    "cancel false false\n"
                                                    "launch video ok\n"
                                                    "complete video path 'clip-7.mov' true file " +
                                                        clipPath + "\n")
        << t;
    EXPECT_NE(t.find("left 4\nstream complete 20000 0\n"), std::string::npos) << t;
    EXPECT_EQ(readBytes(), clipBytes);
}

// A clip whose file is gone: the file stream's I/O error reaches the
// promise's listeners.
TEST_F(CameraUITest, AClipWithoutItsFileRelaysTheStreamsError) {
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        callStatic("CameraDriver", "launch", {ui, str("video")});
    });
    turn();
    hostuikit::PickedMedia clip;
    clip.mediaType = "public.movie";
    const SandboxRoot sandbox;
    clip.mediaUrl =
        "file://" +
        hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::Temporary) +
        "/gone.mov";
    ImagePickerController::presented()->pick(clip);
    pumpUntil("stream ioError");
    EXPECT_NE(traced().find("opened true\n"), std::string::npos) << traced();
    EXPECT_NE(traced().find("stream ioError 3003\n"), std::string::npos) << traced();
    EXPECT_EQ(traced().find("stream complete"), std::string::npos) << traced();
}

// The camera's answer set ahead: a clip picker records a new copy of the
// file in the temporary folder (its URL encoded, its path read back
// whole); a picture picker is left waiting; a clip that is gone cancels.
TEST_F(CameraUITest, ACameraAnswerRecordsACopyOfTheClipOrCancels) {
    const SandboxRoot sandbox;
    const std::string source = sandbox.path + "/my clip.mov";
    writeFile(source, {1, 2, 3, 4, 5});
    ImagePickerController::setCameraAnswer({source});
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        callStatic("CameraDriver", "launch", {ui, str("image")});
    });
    for (int i = 0; i < 5; ++i) turn();
    ASSERT_NE(ImagePickerController::presented(), nullptr);
    EXPECT_EQ(traced(), "launch image ok\n");
    ImagePickerController::presented()->cancel();
    for (int i = 0; i < 3; ++i) turn();
    inContent([&] { callStatic("CameraDriver", "launch", {ui, str("video")}); });
    for (int i = 0; i < 3; ++i) turn();
    pumpUntil("stream complete");
    const std::string clip =
        hostfoundation::FileManager::directory(hostfoundation::FileManager::Directory::Temporary) +
        "/capture-";
    const std::string t = traced();
    EXPECT_NE(t.find("complete video path 'capture-"), std::string::npos) << t;
    EXPECT_NE(t.find("file " + clip), std::string::npos) << t;
    EXPECT_NE(t.find("stream complete 5 0\n"), std::string::npos) << t;
    EXPECT_EQ(readBytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // The given file is the camera's model, not its recording.
    EXPECT_TRUE(std::filesystem::exists(source));

    std::filesystem::remove(source);
    inContent([&] { callStatic("CameraDriver", "launch", {ui, str("video")}); });
    for (int i = 0; i < 6; ++i) turn();
    EXPECT_NE(traced().find("launch video ok\ncancel false false\n"), std::string::npos) << traced();
    ImagePickerController::setCameraAnswer({});
}

TEST_F(CameraUITest, APickedOpaquePictureReadsAsJpeg) {
    REQUIRE_TOOL("command -v djpeg", "djpeg (libjpeg-turbo-progs)");
    const hostcg::Image shot = picture(64, 48, 0xFF);
    const std::vector<uint8_t> bytes = pickAndRead(shot, 5); // no alpha, a skipped byte last
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    // djpeg decodes it near the picture.
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(decodeWithDjpeg(bytes, 64, 48, rgb)) << "djpeg";
    double sum = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(rgb[(size_t(y) * 64 + size_t(x)) * 3 + size_t(c)]) -
                                int((shot.bitmap().pixel(x, y) >> (16 - 8 * c)) & 0xFF));
    EXPECT_LT(sum / (64 * 48 * 3), 2.0);
    const std::string size = std::to_string(bytes.size());
    const std::string steps = std::to_string((bytes.size() + 8191) / 8192);
    EXPECT_EQ(traced(), "launch image ok\n"
                        "complete image path 'null' true null\nopened true\nread before the bytes 2029\n"
                        "first progress " +
                            std::string(bytes.size() < 8192 ? size : "8192") + " " +
                            std::string(bytes.size() < 8192 ? size : "8192") +
                            "\n"
                            "progress steps " +
                            steps + " of " + size +
                            "\n"
                            "read 10 of 4 2030\nleft 4\nstream complete " +
                            size +
                            " 0\n"
                            "endian x 2008\nobjectEncoding 1 2008\nendian littleEndian 3\n");
}

TEST_F(CameraUITest, APickedPictureWithAlphaReadsAsPngPixelForPixel) {
    REQUIRE_TOOL(nimbra::test::python3() + " -c 'import PIL'",
                 "PIL of " + nimbra::test::python3() + " (python3-pil)");
    const hostcg::Image shot = picture(120, 100, 0x80);
    const std::vector<uint8_t> bytes = pickAndRead(shot, 1); // premultiplied alpha last
    // PIL reads the straight colours of every pixel.
    uint64_t plain = 0, weighted = 0, i = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = hostcg::unpremultiply(shot.bitmap().pixel(x, y));
            for (uint32_t v : {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24}) {
                plain += v;
                weighted += v * (++i);
            }
        }
    }
    EXPECT_EQ(readWithPil(bytes), "120 100 " + std::to_string(plain) + " " + std::to_string(weighted));
    EXPECT_NE(traced().find("progress steps"), std::string::npos) << traced();
}

TEST_F(CameraUITest, ThePromiseRelaysItsStreamUntilItCloses) {
    // A picture of noise makes a PNG of several steps.
    hostcg::BitmapContext noise(200, 200);
    uint32_t seed = 12345;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.setPixel(x, y, hostcg::premultiply(0x80000000u | (seed >> 8)));
        }
    }
    inContent([&] {
        toplevel->setPublicProperty(caseClass("CameraDriver")->atom(),
                                    toplevel->core()->internStaticLatin1("closeAtFirstStep"),
                                    qvmplus::trueAtom);
        ui = callStatic("CameraDriver", "camera");
        callStatic("CameraDriver", "launch", {ui, str("image")});
    });
    turn();
    hostuikit::PickedMedia media;
    media.mediaType = "public.image";
    media.originalImage = hostcg::Image(std::move(noise));
    media.alphaInfo = 1;
    ImagePickerController::presented()->pick(media);
    pumpUntil("closed");
    for (int i = 0; i < 20; ++i) player()->async().pumpMessages(1000);
    inContent([&] { callStatic("CameraDriver", "listening"); });
    const std::string t = traced();
    EXPECT_NE(
        t.find("first progress 8192 8192\nclosed true after 1 steps\nlistening false false false false\n"),
        std::string::npos)
        << t;
    EXPECT_EQ(t.find("stream complete"), std::string::npos) << t;

    // A picture whose bytes cannot be made: the stream's I/O error, relayed.
    ImagePickerController::dismissPresented();
    inContent([&] { callStatic("CameraDriver", "launch", {ui, str("image")}); });
    turn();
    hostuikit::PickedMedia empty;
    empty.mediaType = "public.image";
    ImagePickerController::presented()->pick(empty);
    pumpUntil("stream ioError");
    inContent([&] { callStatic("CameraDriver", "listening"); });
    EXPECT_NE(traced().find("complete image path 'null' true null\nopened true\nread before the bytes 2029\n"
                            "stream ioError 2032\nlistening true true true true\n"),
              std::string::npos)
        << traced();
}

// The private handleUnavailableFeature, called as the platform side would:
// one "error" 20 ms later on the player's clock; a second call restarts
// the one timer, so one event follows, 20 ms after the last call.
TEST_F(CameraUITest, AnUnavailableFeatureIsReportedOnceAfterTwentyMilliseconds) {
    qvmplus::ScriptObject* object = nullptr;
    uint32_t handle = 0;
    inContent([&] {
        ui = callStatic("CameraDriver", "camera");
        object = qvmplus::QvmCore::atomToScriptObject(ui);
        handle = object->vtable()->traits()->getBindings()->lookupNameThroughBases(
            toplevel->core()->internStaticLatin1("handleUnavailableFeature"));
    });
    ASSERT_EQ(qvmplus::binding::kMethod, qvmplus::binding::kindOf(handle));
    const auto report = [&] {
        inContent([&] {
            Atom argv[1] = {ui};
            toplevel->invokeMethodEnv(object->vtable(), qvmplus::binding::idOf(handle), 0, argv);
        });
    };
    const auto pass = [&](uint64_t ms) {
        inContent([&] {
            player()->advanceClock(ms);
            player()->intervals().runFramePass();
        });
    };
    void* keep[1] = {object};
    HXgc::GCRoot root(toplevel->core()->gc(), keep, sizeof keep);
    report();
    report();
    pass(19);
    EXPECT_EQ(traced(), "");
    pass(1);
    EXPECT_EQ(traced(), "error unavailable 2014 true\n");
    pass(100);
    // Restarted 10 ms into its wait: due 20 ms after the second call.
    report();
    pass(10);
    report();
    pass(19);
    EXPECT_EQ(traced(), "error unavailable 2014 true\n");
    pass(1);
    pass(100);
    EXPECT_EQ(traced(), "error unavailable 2014 true\nerror unavailable 2014 true\n");
    EXPECT_EQ(ImagePickerController::presented(), nullptr);
}

TEST_F(CameraUITest, APromiseWithoutASourceOpensNothing) {
    inContent([&] { callStatic("CameraDriver", "plainPromise"); });
    EXPECT_EQ(traced(), "plain true null null false false\nbrowse options 0 0 0 0 true\nsupported true\n");
}

} // namespace
} // namespace player::testing
