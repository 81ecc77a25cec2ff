// The application's life cycle from the test hooks and scripted input, the
// command line, the call log of recorded no-ops, URL opening, the device
// profile, pasteboards and the memory surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/coregraphics/Image.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Pasteboard.h"
#include "host/uikit/PresentationSurface.h"
#include "host/uikit/Screen.h"

namespace hostuikit {
namespace {

namespace fs = std::filesystem;
using hostfoundation::HostClock;
using hostfoundation::RunLoop;

struct Recorder : ApplicationDelegate {
    std::vector<std::string> log;
    std::function<void(Application&)> onLaunch;
    bool didFinishLaunching(Application& app, const LaunchOptions&) override {
        log.push_back("launch");
        if (onLaunch) onLaunch(app);
        return true;
    }
    void willResignActive(Application&) override { log.push_back("resign"); }
    void didBecomeActive(Application&) override { log.push_back("active"); }
    void didEnterBackground(Application&) override { log.push_back("background"); }
    void willEnterForeground(Application&) override { log.push_back("foreground"); }
    void willTerminate(Application&) override { log.push_back("terminate"); }
    void didReceiveMemoryWarning(Application&) override { log.push_back("memory"); }
    bool handleOpenURL(Application&, const std::string& url) override {
        log.push_back("url " + url);
        return true;
    }
    void keyEvent(Application&, const KeyEvent& k) override {
        log.push_back("key " + std::to_string(k.code));
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostClock::useVirtual();
        Application::shared().reset();
        dir = fs::temp_directory_path() / ("nimbra-uikit-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        Application::shared().reset();
        Screen::main().setProfile({});
        RunLoop::main().cancelAll();
        HostClock::useReal();
        fs::remove_all(dir);
    }
    int run(std::vector<std::string> args, Recorder& r) {
        args.insert(args.begin(), "app");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return Application::shared().run(int(argv.size()), argv.data(), r);
    }
    fs::path write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir;
};

TEST_F(ApplicationTest, HooksRaiseTheLifeCycleAndTerminateComesOnce) {
    Recorder r;
    r.onLaunch = [](Application& app) {
        RunLoop::main().perform(0, [&app] {
            app.simulateResignActive();
            app.simulateBecomeActive();
            app.simulateEnterBackground();
            app.simulateEnterBackground(); // already there
            app.simulateEnterForeground();
            app.simulateMemoryWarning();
            app.simulateOpenURL("game://level/3");
            app.terminate();
            app.terminate();
        });
    };
    EXPECT_EQ(run({"--size", "480x320", "rest"}, r), 0);
    EXPECT_EQ(r.log, (std::vector<std::string>{"launch", "active", "resign", "active", "resign", "background",
                                               "foreground", "active", "memory", "url game://level/3",
                                               "terminate"}));
    EXPECT_EQ(Application::shared().arguments(), std::vector<std::string>{"rest"});
    EXPECT_EQ(Screen::main().bounds(), (hostcg::Rect{{0, 0}, {480, 320}}));
}

TEST_F(ApplicationTest, ScriptedInputDrivesTouchesKeysAndQuit) {
    auto events =
        write("events.txt", "0 down 10 10\n0 move 20 30\n1 up 20 30\n1 key 40\n2 background\n3 quit\n");
    Recorder r;
    std::vector<std::string> touches;
    struct Pad : View {
        std::vector<std::string>* out;
        void record(const char* what, const Event& e) {
            Point p = e.touches[0]->locationInView(this);
            out->push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," +
                           std::to_string(int(p.y)));
        }
        void touchesBegan(const Event& e) override { record("began", e); }
        void touchesMoved(const Event& e) override { record("moved", e); }
        void touchesEnded(const Event& e) override { record("ended", e); }
    };
    Window window({{0, 0}, {1024, 768}});
    auto pad = std::make_shared<Pad>();
    pad->out = &touches;
    pad->setFrame({{5, 5}, {100, 100}});
    window.addSubview(pad);
    window.makeKeyAndVisible();
    // A stand-in for the host driver: one frame a pass. The launch hook owns
    // the pass; the pass names itself weakly, or the two would keep each
    // other alive after the run.
    auto timer = std::make_shared<std::function<void()>>();
    r.onLaunch = [timer](Application& app) {
        auto frame = std::make_shared<uint64_t>(0);
        std::weak_ptr<std::function<void()>> self = timer;
        *timer = [&app, frame, self] {
            for (auto& e : app.scriptedInput()->release((*frame)++)) app.apply(e, HostClock::now());
            if (auto pass = self.lock(); pass && !app.scriptedInput()->finished())
                RunLoop::main().perform(1.0 / 60, *pass);
        };
        RunLoop::main().perform(0, *timer);
    };
    EXPECT_EQ(run({"--events", events.string()}, r), 0);
    EXPECT_EQ(touches, (std::vector<std::string>{"began 5,5", "moved 15,25", "ended 15,25"}));
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"launch", "active", "key 40", "resign", "background", "terminate"}));
}

TEST_F(ApplicationTest, BadCommandLinesExitTwo) {
    auto bad = write("bad.txt", "0 down 1 2\n0 fly\n");
    auto profile = write("bad.plist", "<plist><dict><key>scale</key><string>x</string></dict></plist>");
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--size", "0x10"},
                                               {"--size", "12"},
                                               {"--size"},
                                               {"--events", bad.string()},
                                               {"--events", (dir / "none").string()},
                                               {"--profile", profile.string()}}) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        Recorder r;
        EXPECT_EQ(run(args, r), 2);
        EXPECT_TRUE(r.log.empty());
    }
}

TEST_F(ApplicationTest, DeviceProfileAndOrientation) {
    std::string error;
    auto plist = hostfoundation::PropertyList::read(
        "<plist><dict><key>model</key><string>Phone</string><key>idiom</key><string>phone</string>"
        "<key>width</key><integer>320</integer><key>height</key><integer>480</integer>"
        "<key>scale</key><real>2</real><key>sensors</key><array><string>gyroscope</string></array></dict></"
        "plist>",
        &error);
    ASSERT_TRUE(plist) << error;
    auto profile = DeviceProfile::fromPropertyList(*plist, &error);
    ASSERT_TRUE(profile) << error;
    Screen::main().setProfile(*profile);
    EXPECT_EQ(Screen::main().pixelWidth(), 640);
    EXPECT_EQ(Device::current().model(), "Phone");
    EXPECT_TRUE(Device::current().hasSensor("gyroscope"));
    EXPECT_FALSE(Device::current().hasSensor("accelerometer"));
    EXPECT_EQ(DeviceProfile().width, 1024);
    EXPECT_EQ(DeviceProfile().height, 768);
    auto wrong = hostfoundation::PropertyList::read(
        "<plist><dict><key>width</key><integer>-5</integer></dict></plist>", &error);
    EXPECT_FALSE(DeviceProfile::fromPropertyList(*wrong, &error));
    EXPECT_EQ(error, "device profile: width is out of range");

    int posts = 0;
    auto id = hostfoundation::NotificationCenter::defaultCenter().addObserver(
        Device::kOrientationDidChangeNotification, nullptr, [&](const auto&) { ++posts; });
    Device::current().setOrientation(DeviceOrientation::Portrait);
    Device::current().setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ(posts, 1);
    hostfoundation::NotificationCenter::defaultCenter().removeObserver(id);
    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
}

// Asks and tells of the platform's rotation, one line a call.
struct RotatingController : ViewController {
    int mask = 30;
    bool agree = true;
    std::vector<std::string> log;
    int supportedInterfaceOrientations() const override { return mask; }
    bool shouldAutorotateToInterfaceOrientation(int o) override {
        log.push_back("should " + std::to_string(o));
        return agree;
    }
    void willRotateToInterfaceOrientation(int o, double d) override {
        log.push_back("will " + std::to_string(o) + " " + std::to_string(d) + " screen " + screen());
    }
    void willAnimateRotationToInterfaceOrientation(int o, double d) override {
        log.push_back("animate " + std::to_string(o) + " " + std::to_string(d) + " screen " + screen());
    }
    void didRotateFromInterfaceOrientation(int from) override {
        log.push_back("did " + std::to_string(from));
    }
    static std::string screen() {
        const hostcg::Rect b = Screen::main().bounds();
        return std::to_string(int(b.size.width)) + "x" + std::to_string(int(b.size.height));
    }
};

TEST_F(ApplicationTest, TheDeviceTurningRotatesTheRootControllersInterface) {
    DeviceProfile phone;
    phone.width = 320;
    phone.height = 480;
    Screen::main().setProfile(phone);
    Device::current().setOrientation(DeviceOrientation::Portrait);
    auto window = std::make_shared<Window>(Screen::main().bounds());
    auto controller = std::make_shared<RotatingController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    EXPECT_EQ(1, Application::shared().interfaceOrientation());

    // Events lines turn the device; a bad name is an error of its line.
    std::string error;
    auto lines = ScriptedInput::parse("1 orientation landscapeLeft\n2 orientation landscapeRight\n"
                                      "3 orientation faceUp\n",
                                      &error);
    ASSERT_TRUE(lines) << error;
    EXPECT_FALSE(ScriptedInput::parse("1 orientation sideways\n", &error));
    EXPECT_EQ("events line 1: unknown orientation 'sideways'", error);
    for (const ScriptedEvent& e : lines->release(3)) Application::shared().apply(e, 0);
    // A quarter turn swaps the screen between the first two messages; a
    // half turn takes twice as long; face up turns nothing.
    EXPECT_EQ((std::vector<std::string>{"should 3", "will 3 0.300000 screen 320x480",
                                        "animate 3 0.300000 screen 480x320", "did 1", "should 4",
                                        "will 4 0.600000 screen 480x320", "animate 4 0.600000 screen 480x320",
                                        "did 3"}),
              controller->log);
    EXPECT_EQ(4, Application::shared().interfaceOrientation());

    // An orientation the controller does not support is not asked about;
    // a refusal keeps the interface.
    controller->log.clear();
    controller->mask = 2 | 8 | 16;
    Device::current().setOrientation(DeviceOrientation::PortraitUpsideDown);
    controller->agree = false;
    Device::current().setOrientation(DeviceOrientation::Portrait);
    EXPECT_EQ((std::vector<std::string>{"should 1"}), controller->log);
    EXPECT_EQ(4, Application::shared().interfaceOrientation());
    EXPECT_EQ("480x320", RotatingController::screen());
    Device::current().setOrientation(DeviceOrientation::LandscapeLeft);
}

TEST_F(ApplicationTest, RecordedNoOpsAndBackgroundTaskExpiry) {
    auto& app = Application::shared();
    app.setIdleTimerDisabled(true);
    app.setApplicationIconBadgeNumber(3);
    int expired = 0;
    int a = app.beginBackgroundTask([&] { ++expired; });
    int b = app.beginBackgroundTask([&] { expired += 10; });
    app.endBackgroundTask(a);
    app.endBackgroundTask(a); // twice: nothing more
    app.registerForRemoteNotifications(7);
    app.setStatusBarStyle(1);
    EXPECT_EQ(app.statusBarFrame(), (hostcg::Rect{{0, 0}, {1024, 20}}));
    app.setStatusBarHidden(true);
    EXPECT_EQ(app.statusBarFrame(), hostcg::Rect{});
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, 10);
    EXPECT_EQ(app.callLog(),
              (std::vector<std::string>{"idleTimerDisabled 1", "badge 3", "beginBackgroundTask 1",
                                        "beginBackgroundTask 2", "endBackgroundTask 1",
                                        "registerForRemoteNotifications 7", "statusBarStyle 1",
                                        "statusBarHidden 1", "backgroundTask expired " + std::to_string(b)}));
}

TEST_F(ApplicationTest, URLsAreRecordedAndOnlyWebAndMailGoOutAsOneArgument) {
    auto& app = Application::shared();
    fs::path out = dir / "opened.txt";
    auto opener = write("opener.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + out.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    app.setURLOpener(opener.string());
    EXPECT_TRUE(app.openURL("http://a.example/x")); // recorded only: opening is off
    app.setExternalURLOpening(true);
    EXPECT_TRUE(app.openURL("https://b.example/?q=$(touch x); rm -rf y"));
    EXPECT_TRUE(app.openURL("MAILTO:someone@example.org"));
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("javascript:alert(1)"));
    EXPECT_FALSE(app.openURL("http://c.example/\nx"));
    std::ifstream in(out);
    std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(opened, "1|https://b.example/?q=$(touch x); rm -rf y|1|MAILTO:someone@example.org|");
    EXPECT_EQ(app.callLog().front(), "openURL http://a.example/x");
    EXPECT_EQ(std::count(app.callLog().begin(), app.callLog().end(), "openURL refused"), 3);
}

TEST(PasteboardTest, GeneralAndNamedBoardsInMemory) {
    auto& general = Pasteboard::general();
    int64_t before = general.changeCount();
    general.setString("hello");
    EXPECT_EQ(general.string(), "hello");
    EXPECT_EQ(general.changeCount(), before + 1);
    EXPECT_EQ(Pasteboard::named("game", false), nullptr);
    Pasteboard* game = Pasteboard::named("game", true);
    ASSERT_NE(game, nullptr);
    game->setData("com.example.level", {1, 2, 3});
    EXPECT_EQ(Pasteboard::named("game", false), game);
    EXPECT_EQ(game->data("com.example.level"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(game->string());
    EXPECT_EQ(general.string(), "hello");
    Pasteboard::remove("game");
    EXPECT_EQ(Pasteboard::named("game", false), nullptr);

    // Mirrored to a desktop clipboard (as a window does): text goes out, and
    // what the desktop holds comes back.
    std::optional<std::string> desktop;
    Pasteboard::setMirror({[&](const std::string& t) { desktop = t; }, [&] { return desktop; }});
    general.setString("out");
    EXPECT_EQ(desktop, "out");
    desktop = "from the desktop";
    EXPECT_EQ(general.string(), "from the desktop");
    Pasteboard::setMirror({});
    EXPECT_EQ(general.string(), "out");
}

TEST(PresentationSurfaceTest, MemorySurfaceKeepsTheLastFrameAndWritesPNG) {
    // A test pattern in a buffer with padded rows.
    const int w = 64, h = 48;
    const size_t stride = w * 4 + 16;
    std::vector<uint32_t> buffer(stride / 4 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer[y * (stride / 4) + x] =
                0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | ((x ^ y) & 255);
    MemorySurface surface;
    EXPECT_FALSE(surface.present(buffer.data(), w, h, w * 4 - 4));
    EXPECT_FALSE(surface.present(nullptr, w, h, stride));
    ASSERT_TRUE(surface.present(buffer.data(), w, h, stride));
    EXPECT_EQ(surface.presentCount(), 1u);
    EXPECT_EQ(surface.frame().pixel(10, 20), buffer[20 * (stride / 4) + 10]);
    fs::path png = fs::temp_directory_path() / ("nimbra-surface-" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(surface.writePNG(png.string(), &error)) << error;
    auto back = hostcg::Image::fromPNGFile(png.string(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->bitmap(), surface.frame());
    fs::remove(png);
    EXPECT_FALSE(GLContext::create(&error));
    EXPECT_FALSE(error.empty());
}

TEST(PresentationSurfaceTest, MemorySurfacePresentsRowsOverTheLastFrame) {
    const int w = 8, h = 6;
    const size_t stride = w * 4 + 8; // padded rows
    auto filled = [&](uint32_t colour) { return std::vector<uint32_t>(stride / 4 * h, colour); };
    MemorySurface surface;
    // Nothing shown yet: the whole frame, whatever the rows.
    auto first = filled(0xFF000011u);
    ASSERT_TRUE(surface.presentRows(first.data(), w, h, stride, 2, 3));
    EXPECT_EQ(surface.frame().pixel(0, 0), 0xFF000011u);
    // Rows 2 and 3 of the next frame; the rest stays; a range past the
    // frame stops at its edges.
    auto second = filled(0xFF000022u);
    ASSERT_TRUE(surface.presentRows(second.data(), w, h, stride, 2, 4));
    ASSERT_TRUE(surface.presentRows(second.data(), w, h, stride, 5, 99));
    const uint32_t expected[h] = {0xFF000011u, 0xFF000011u, 0xFF000022u,
                                  0xFF000022u, 0xFF000011u, 0xFF000022u};
    for (int y = 0; y < h; ++y) EXPECT_EQ(surface.frame().pixel(w - 1, y), expected[y]) << "row " << y;
    EXPECT_EQ(surface.presentCount(), 3u);
    EXPECT_FALSE(surface.presentRows(nullptr, w, h, stride, 0, 1));
    // Another size: the whole frame again.
    auto small = std::vector<uint32_t>(4 * 4, 0xFF000033u);
    ASSERT_TRUE(surface.presentRows(small.data(), 4, 4, 16, 0, 1));
    EXPECT_EQ(surface.frame().width(), 4);
    EXPECT_EQ(surface.frame().pixel(3, 3), 0xFF000033u);
}

} // namespace
} // namespace hostuikit
