// Camera rolls from script over the shell's media manager: saves into the
// photo album stand-in (a folder of JPEG files that PIL reads), the memory
// and file failures, and browses through the library picker, modal on a
// phone and in a popover on a tablet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "api/media/CameraRollObject.h"
#include "api/media/PlatformMediaManager.h"
#include "host/foundation/RunLoop.h"
#include "host/mach/HostKernel.h"
#include "host/uikit/Application.h"
#include "host/uikit/ImagePicker.h"
#include "host/uikit/ImageRepresentation.h"
#include "host/uikit/PhotoAlbum.h"
#include "host/uikit/Screen.h"
#include "lib/media/tests/MediaTestSupport.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "shell/player/CTMediaManager.h"
#include "vm/core/QvmCore.h"

namespace player::testing {
namespace {

using hostuikit::ImagePickerController;
using hostuikit::LibraryAnswer;
using hostuikit::PhotoAlbum;
using qvmplus::Atom;

std::string scratch(const std::string& name) {
    return std::string(::testing::TempDir()) + "/camera-roll-" + std::to_string(getpid()) + "-" + name;
}

// PIL's reading of a JPEG against the RGB bytes it should show: "W H" and
// the mean absolute difference per channel.
std::string compareWithPil(const std::string& jpeg, const std::vector<uint8_t>& expected) {
    const std::string raw = scratch("expected.rgb");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(expected.data()), std::streamsize(expected.size()));
    const std::string command =
        nimbra::test::python3() +
        " -c \"import sys; from PIL import Image; "
        "im = Image.open(sys.argv[1]); b = im.convert('RGB').tobytes(); e = open(sys.argv[2], 'rb').read(); "
        "print(im.format, im.mode, im.size[0], im.size[1], "
        "round(sum(abs(x - y) for x, y in zip(b, e)) / max(len(e), 1), 1) if len(b) == len(e) else "
        "'sizes')\" " +
        jpeg + " " + raw;
    return commandOutput(command);
}

class CameraRollTest : public MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        file->securityContext()->domain()->sandboxType = kSandboxApplication;
        qvmplus::PlatformMediaManager::setFactory(ctshell::CTMediaManager::create);
        album = scratch("album");
        std::system(("rm -rf " + album).c_str());
        PhotoAlbum::setFolder(album);
        profile = hostuikit::Screen::main().profile();
        phone("5.1");
    }
    void TearDown() override {
        ImagePickerController::dismissPresented();
        ImagePickerController::setLibraryAnswer({});
        ctshell::CTMediaManagerOperation::setBrowseOpen(false);
        hostfoundation::RunLoop::main().cancelAll();
        qvmplus::PlatformMediaManager::setFactory(nullptr);
        PhotoAlbum::setFolder("");
        hostkernel::setMeminfoPath("");
        hostuikit::Screen::main().setProfile(profile);
        // Every scratch file of this process goes, the album among them.
        const std::string prefix = "camera-roll-" + std::to_string(getpid()) + "-";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir(), error))
            if (entry.path().filename().string().starts_with(prefix))
                std::filesystem::remove_all(entry.path(), error);
        MediaFixture::TearDown();
    }
    void phone(const char* version) { device("phone", version); }
    void tablet(const char* version) { device("pad", version); }
    void device(const char* idiom, const char* version) {
        hostuikit::DeviceProfile p = profile;
        p.idiom = idiom;
        p.systemVersion = version;
        hostuikit::Screen::main().setProfile(p);
    }
    // One pass of the main run loop, then the results it queued.
    void turn() {
        hostfoundation::RunLoop::main().runOnce(0);
        for (int i = 0; i < 3; ++i) player()->async().pumpMessages(1000);
    }
    void pumpUntil(const std::string& line) {
        for (int i = 0; i < 2000 && traced().find(line) == std::string::npos; ++i) {
            player()->async().pumpMessages(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Atom roll(const char* name) {
        Atom made = 0;
        inContent([&] { made = callStatic("CameraRollDriver", "make", {str(name)}); });
        return made;
    }
    void save(Atom r) {
        inContent([&] { callStatic("CameraRollDriver", "save", {r}); });
    }
    void browse(Atom r) {
        inContent([&] { callStatic("CameraRollDriver", "browse", {r}); });
    }
    void browseWith(Atom r, double w, double h, double x, double y, double ow, double oh) {
        inContent([&] {
            Atom origin = callStatic("CameraRollDriver", "rect", {num(x), num(y), num(ow), num(oh)});
            callStatic("CameraRollDriver", "browseWith", {r, num(w), num(h), origin});
        });
    }
    // A picture in the album to pick.
    void putPicture() {
        hostcg::BitmapContext pixels(40, 30);
        pixels.fill(0xFF336699);
        bool done = false;
        hostuikit::writeImageToSavedPhotosAlbum(hostcg::Image(std::move(pixels)), [&](bool) { done = true; });
        hostfoundation::RunLoop::main().runOnce(0);
        ASSERT_TRUE(done);
    }

    std::string album;
    hostuikit::DeviceProfile profile;
};

TEST_F(CameraRollTest, ASavedBitmapIsAJpegOfItsColoursOverBlack) {
    REQUIRE_TOOL(nimbra::test::python3() + " -c 'import PIL'",
                 "PIL of " + nimbra::test::python3() + " (python3-pil)");
    Atom r = roll("a");
    save(r);
    EXPECT_EQ(traced(), "supports true true\n");
    EXPECT_TRUE(PhotoAlbum::files().empty()) << "the album writes on a later pass";
    turn();
    ASSERT_EQ(PhotoAlbum::files().size(), 1u);
    EXPECT_EQ(traced(), "supports true true\na complete false false\n");
    // Premultiplied: the half-transparent left half shows at half strength.
    std::vector<uint8_t> expected;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 32)
                expected.insert(expected.end(), {0x80, 0x40, 0x20});
            else
                expected.insert(expected.end(), {0x20, 0x60, 0xA0});
    const std::string seen = compareWithPil(PhotoAlbum::files()[0], expected);
    ASSERT_EQ(seen.substr(0, 14), "JPEG RGB 64 48") << seen;
    EXPECT_LT(std::stod(seen.substr(15)), 2.0) << seen;
}

TEST_F(CameraRollTest, LowMemoryAndWarningsEndASaveWith3004) {
    Atom r = roll("a");
    // Less free memory than the pixels take.
    const std::string meminfo = scratch("meminfo");
    std::ofstream(meminfo) << "MemTotal: 1000 kB\nMemFree: 900 kB\nMemAvailable: 8 kB\n";
    hostkernel::setMeminfoPath(meminfo);
    save(r);
    turn();
    // Figures that cannot be read.
    hostkernel::setMeminfoPath(scratch("no-such-meminfo"));
    save(r);
    turn();
    hostkernel::setMeminfoPath("");
    // A warning while the picture is encoded: no album write at all.
    hostuikit::warnOfMemoryAtNextJPEGEncoding();
    save(r);
    turn();
    EXPECT_TRUE(PhotoAlbum::files().empty());
    // A warning once the write is under way: 3004, and the album's answer
    // that comes after it is dropped.
    save(r);
    hostuikit::Application::shared().simulateMemoryWarning();
    turn();
    EXPECT_EQ(PhotoAlbum::files().size(), 1u);
    const std::string supports = "supports true true\n";
    EXPECT_EQ(traced(), supports + "a error 3004\n" + supports + "a error 3004\n" + supports +
                            "a error 3004\n" + supports + "a error 3004\n");
}

TEST_F(CameraRollTest, AnAlbumThatCannotBeWrittenGives2038) {
    std::ofstream(scratch("plain-file")) << "x";
    PhotoAlbum::setFolder(scratch("plain-file") + "/album");
    Atom r = roll("a");
    save(r);
    turn();
    EXPECT_EQ(traced(), "supports true true\na error 2038\n");
}

// Pixels that cannot be locked end the save with an error rather than
// leave the content waiting for an event that never comes.
TEST_F(CameraRollTest, PixelsThatCannotBeLockedEndTheSaveWith2038) {
    Atom r = roll("a");
    auto* object = dynamic_cast<qvmplus::CameraRollObject*>(qvmplus::QvmCore::atomToScriptObject(r));
    ASSERT_NE(object, nullptr);
    ctshell::CTMediaManager manager(player());
    struct WithoutPixels : player::BitmapSurface {
        WithoutPixels() : BitmapSurface(nullptr, 4, 4, player::kSurfaceArgb32, 0) {}
        bool hasPixels() const override { return false; }
    } withoutPixels;
    inContent([&] {
        manager
            .createOperation(
                object, [](qvmplus::CameraRollObject* t, int32_t code) { t->saveResult(code); }, nullptr)
            ->addBitmapData(&withoutPixels);
    });
    turn();
    EXPECT_EQ(traced(), "a error 2038\n");
    EXPECT_TRUE(PhotoAlbum::files().empty());
}

TEST_F(CameraRollTest, APickedPictureArrivesAsAPromiseOfItsStream) {
    putPicture();
    Atom r = roll("a");
    browse(r);
    hostfoundation::RunLoop::main().runOnce(0);
    std::shared_ptr<ImagePickerController> picker = ImagePickerController::presented();
    ASSERT_NE(picker, nullptr) << "a phone shows the picker modally";
    EXPECT_EQ(picker->sourceType(), ImagePickerController::SourceType::PhotoLibrary);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
    ImagePickerController::setLibraryAnswer({LibraryAnswer::Kind::Pick, 0});
    ImagePickerController::answerFromLibrary(picker);
    turn();
    EXPECT_EQ(ImagePickerController::presented(), nullptr);
    EXPECT_FALSE(ctshell::CTMediaManagerOperation::browseOpen());
    pumpUntil("a stream complete");
    EXPECT_EQ(traced(), "a select image null null true false\na stream complete true\n");

    // Set ahead: a cancel, and a picture the album does not have.
    for (LibraryAnswer answer :
         {LibraryAnswer{LibraryAnswer::Kind::Cancel, 0}, LibraryAnswer{LibraryAnswer::Kind::Pick, 5}}) {
        ImagePickerController::setLibraryAnswer(answer);
        browse(r);
        turn();
        turn();
    }
    EXPECT_EQ(traced().substr(traced().find("stream complete true\n") + 21),
              "a cancel false false\na cancel false false\n");
}

TEST_F(CameraRollTest, OneBrowseAtATimeInTheProcess) {
    Atom a = roll("a"), b = roll("b");
    browse(a);
    browse(b);
    turn();
    EXPECT_EQ(traced(), "b error 2041\n") << "only the second roll hears it";
    ASSERT_NE(ImagePickerController::presented(), nullptr);
    ImagePickerController::presented()->cancel();
    turn();
    browse(b);
    turn();
    EXPECT_EQ(traced(), "b error 2041\na cancel false false\n");
    EXPECT_TRUE(ctshell::CTMediaManagerOperation::browseOpen()) << "b's own browse is open now";
}

TEST_F(CameraRollTest, ATabletShowsAPopoverOfTheAskedSize) {
    tablet("5.1");
    const struct {
        double width, height;
        double shownWidth;
    } sizes[] = {{100, 900, 320}, {900, 900, 600}, {450, 0, 450}};
    for (const auto& s : sizes) {
        Atom r = roll("a");
        browseWith(r, s.width, s.height, 10.4, 20.6, 30, 40);
        hostfoundation::RunLoop::main().runOnce(0);
        hostuikit::PopoverController* popover = hostuikit::PopoverController::presented();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->contentSize(), (hostcg::Size{s.shownWidth, s.height})) << s.width;
        EXPECT_EQ(popover->originRect(), (hostcg::Rect{{10, 21}, {30, 40}}));
        EXPECT_EQ(popover->arrowDirections(), 15);
        EXPECT_EQ(ImagePickerController::presented(), nullptr) << "not modal on a tablet";
        // A touch outside the popover cancels.
        ctshell::CTMediaManagerOperation::openController()->touchedOutside();
        turn();
    }
    // Before 5.0 the width is as asked; all zero is a plain browse.
    tablet("4.3");
    Atom r = roll("a");
    browseWith(r, 100, 200, 0, 0, 0, 0);
    hostfoundation::RunLoop::main().runOnce(0);
    ASSERT_NE(hostuikit::PopoverController::presented(), nullptr);
    EXPECT_EQ(hostuikit::PopoverController::presented()->contentSize(), (hostcg::Size{100, 200}));
    hostuikit::PopoverController::presented()->dismissByUser();
    turn();
    browseWith(r, 0, 0, 0, 0, 0, 0);
    hostfoundation::RunLoop::main().runOnce(0);
    ASSERT_NE(ctshell::CTMediaManagerOperation::openController(), nullptr);
    EXPECT_FALSE(ctshell::CTMediaManagerOperation::openController()->isPopoverCustomized());
    EXPECT_EQ(traced(),
              "a cancel false false\na cancel false false\na cancel false false\na cancel false false\n");
}

TEST_F(CameraRollTest, TheCameraInterfaceIsMissingOnlyOnTheFirstTablet) {
    hostuikit::DeviceProfile first = profile;
    for (const char* machine : {"iPad1,1", "iPad2,1", "iPhone3,1"}) {
        first.machine = machine;
        hostuikit::Screen::main().setProfile(first);
        inContent([&] { callStatic("CameraRollDriver", "cameraSupported"); });
    }
    EXPECT_EQ(traced(), "camera false\ncamera true\ncamera true\n");
}

} // namespace
} // namespace player::testing
