// The shell's player over a real player core: the rows of the core's table
// with this device's answers, construction and the engine choice, entries
// through the protocol (with a close carried out after the call), loading
// and unloading, shutdown, the host view's sizes, the display surface, the
// products of later floors, and the legacy capabilities object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "api/media/PlayerSoundHost.h"
#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "gc/tests/HeapTestSupport.h"
#include "host/cfnetwork/ProxySettings.h"
#include "host/foundation/Bundle.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/PropertyValue.h"
#include "host/foundation/RunLoop.h"
#include "host/foundation/UserDefaults.h"
#include "host/gl/GlContext.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/ContentTimelines.h"
#include "player/core/PlayerEntry.h"
#include "player/core/URLRequest.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/ProxyServer.h"
#include "player/legacy/ScriptAtom-inline.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/media/MixerChannel.h"
#include "player/media/PlatformSoundMix.h"
#include "player/media/SoundDesc.h"
#include "player/media/SoundMix.h"
#include "player/net/files/FileReference.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/storage/SharedObjectList.h"
#include "player/text/device/PlatformEDevice.h"
#include "shell/player/CTComponentFactory.h"
#include "shell/player/CTDragManager.h"
#include "shell/player/CTGlobalsSetup.h"
#include "shell/player/CTNetworkDetector.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTPlayerTimerGlue.h"
#include "shell/player/CTWindow.h"
#include "shell/player/PlatformFileReferenceManager.h"
#include "shell/support/CTAppDescriptor.h"
#include "shell/support/HostView.h"
#include "shell/support/ShellDelegate.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace ctshell {
namespace {

using hostfoundation::RunLoop;

struct StageView : HostView {
    hostcg::Size bounds{320, 480}, content;
    bool fullScreen = false;
    int loads = 0;
    hostcg::Size boundsSize() const override { return bounds; }
    bool isFullScreen() const override { return fullScreen; }
    hostcg::Size contentSize() const override { return content; }
    void setContentSize(hostcg::Size size) override { content = size; }
    void didLoad() override { ++loads; }
};

// A counted font that checks the cache's retains and releases balance.
struct CountedFont : CTFontHandle {
    int count = 1;
    void retain() override { ++count; }
    void release() override { --count; }
};

struct BackgroundDelegate : ShellDelegate {
    bool running = true;
    int ends = 0;
    void notifyASyncMessages() override {}
    bool isBackgroundTaskRunning() const override { return running; }
    void endBackgroundTask() override { ++ends; }
};

// Tells the test when the player is deleted.
struct ObservedPlayer : CTPlayer {
    ObservedPlayer(player::CTGlobals* globals, HXgc::GC* gc, bool* deleted)
        : CTPlayer(globals, gc, kEngineSoftware), deleted(deleted) {}
    ~ObservedPlayer() override { *deleted = true; }
    bool* deleted;
};

class PlayerTest : public HXgc::HeapTest {
protected:
    // A content file of four frames at 24 fps, as a file URL, its first
    // frame opened by the given tags; removed with the test.
    std::string writeMovie(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& firstFrame = {}) {
        movieFile =
            std::filesystem::temp_directory_path() / ("ct-player-" + std::to_string(::getpid()) + ".qvf");
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(24 << 8);
        for (const auto& [code, body] : firstFrame) builder.addTag(code, body);
        for (int i = 0; i < 4; ++i) builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> bytes = builder.build();
        std::ofstream(movieFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + movieFile.string();
    }
    std::filesystem::path movieFile;

    void SetUp() override {
        HeapTest::SetUp();
        hostfoundation::HostClock::useVirtual();
        heap = makeHeap(1024);
        heap->addDestroyHold();
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000;
        inCollector(nullptr, [&] { gc = new HXgc::GC(heap, config); });
        globals = std::make_unique<player::CTGlobals>();
        hostuikit::Application::shared().clearCallLog();
    }
    void TearDown() override {
        if (!movieFile.empty()) std::filesystem::remove(movieFile);
        if (player) CTPlayer::deletePlayer(player);
        player = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            delete gc;
        }
        globals.reset();
        heap->removeDestroyHold();
        hostuikit::Screen::main().setProfile({});
        hostuikit::Application::shared().clearCallLog();
        HeapTest::TearDown();
    }
    template <class Body>
    static void inCollector(HXgc::GC* collector, Body&& body) {
        HXgc::HeapEnterFrame frame;
        frame.run([&] {
            HXgc::GCAutoEnter scope(collector);
            body();
        });
    }
    CTPlayer* make(int32_t engine = CTPlayer::kEngineSoftware) {
        player = new CTPlayer(globals.get(), gc, engine);
        return player;
    }
    void abortHeap() {
        HXgc::HeapEnterFrame frame;
        EXPECT_FALSE(frame.run([] { HXgc::GCHeap::abortOutOfMemory(); }));
    }
    const std::vector<std::string>& calls() { return hostuikit::Application::shared().callLog(); }

    HXgc::GCHeap* heap = nullptr;
    HXgc::GC* gc = nullptr;
    std::unique_ptr<player::CTGlobals> globals;
    CTPlayer* player = nullptr;
};

// Every query row of the core's table: the core's answer where it is kept,
// the device's where it is replaced; the three rows that read the player
// follow its flags.
TEST_F(PlayerTest, QueryRowsAnswerAsTheTableSays) {
    CTPlayer* p = make();
    const player::CorePlayer& core = *p;
    struct Row {
        const char* name;
        int32_t answer, expected;
    };
    std::vector<Row> rows = {
#define PLAYER_QUERY_REPLACED(type, name, base, platform) {#name, int32_t(core.name()), int32_t(platform)},
#define PLAYER_NOTICE(name, parameter)
#include "player/core/PlayerVirtuals.def"
#undef PLAYER_QUERY_REPLACED
#undef PLAYER_NOTICE
    };
    const std::string live[] = {"isApplicationActive", "mayRunInBackground"};
    for (const Row& row : rows)
        if (std::find(std::begin(live), std::end(live), row.name) == std::end(live)) {
            EXPECT_EQ(row.answer, row.expected) << row.name;
        }

    EXPECT_EQ(core.isApplicationActive(), 1);
    p->isActive = false;
    EXPECT_EQ(core.isApplicationActive(), 0);
    // A bundle without an information list declares no background mode:
    // the script's request decides, and changes to it still count after the
    // list was read.
    const std::string folder = ::testing::TempDir() + "nimbra-player-" + std::to_string(::getpid()) + ".app";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>UIBackgroundModes</key><array><string>voip</string></array></dict></plist>";
    hostfoundation::Bundle::setMainBundlePath(folder);
    BackgroundModes modes(hostfoundation::Bundle::main());
    p->setBackgroundModes(&modes);
    EXPECT_EQ(core.mayRunInBackground(), 0);
    std::filesystem::remove_all(folder);
    p->setExecuteInBackground(true);
    EXPECT_EQ(core.mayRunInBackground(), 1);
    p->setExecuteInBackground(false);
    EXPECT_EQ(core.mayRunInBackground(), 0);
}

TEST_F(PlayerTest, NoticesAndFixedOperations) {
    CTPlayer* p = make();
    player::CorePlayer& core = *p;
    const player::FileDialogHost& dialogs = core.fileReferences().fileDialogs();
    const std::pair<int32_t, int32_t> fixed[] = {{dialogs.answersCreatorCodes(), 1},
                                                 {p->supportsExit(), 0},
                                                 {p->supportsWindowList(), 0},
                                                 {p->supportsAutoExit(), 0},
                                                 {p->supportsDefaultApplication(), 0},
                                                 {p->supportsStartAtLogin(), 0},
                                                 {p->supportsFileBrowse(), 0},
                                                 {p->supportsSocketLocalAddress(), 1},
                                                 {p->isActiveXHost(), 0},
                                                 {p->allowThirdPartySharedObjects(), 0},
                                                 {p->physicalKeyboardType(), 0},
                                                 {p->hasVirtualKeyboard(), 1},
                                                 {p->supportsMouseCursor(), 0},
                                                 {p->touchscreenType(), 1},
                                                 {p->setMouseCursor(3), 0}};
    for (size_t i = 0; i < std::size(fixed); ++i) EXPECT_EQ(fixed[i].first, fixed[i].second) << i;
    EXPECT_EQ(p->minimumSensorInterval(), 15);
    // Policy and console messages read as their identifiers.
    EXPECT_EQ(core.localizedText(58), "IDS_CONSOLE_PREFIX_WARNING");
    EXPECT_EQ(core.localizedText(102), "IDS_<?>");
    EXPECT_EQ(p->filterDepthAndStencil(5), 5);
    EXPECT_EQ(p->confirmDebuggerConnection("127.0.0.1", 7935), -1);
    EXPECT_EQ(p->platformPlayer(), p);
    // Content of API level 13 (the core's default) has no encrypted store.
    EXPECT_FALSE(p->application().isEncryptedLocalStoreSupported());
    p->application().setApiLevel(15);
    EXPECT_TRUE(p->application().isEncryptedLocalStoreSupported());
    p->application().setApiLevel(13);
    // Stopping the background request ends a running background task.
    BackgroundDelegate delegate;
    p->setDelegate(&delegate);
    p->setExecuteInBackground(true);
    EXPECT_EQ(delegate.ends, 0);
    p->setExecuteInBackground(false);
    EXPECT_EQ(delegate.ends, 1);
    delegate.running = false;
    p->setExecuteInBackground(false);
    EXPECT_EQ(delegate.ends, 1);
    p->setDelegate(nullptr);

    p->showAlert("Title", "Message");
    hostuikit::AlertView* alert = hostuikit::AlertView::frontmost();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Title");
    EXPECT_EQ(alert->message(), "Message");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), "Cancel");
    alert->dismiss(0);

    // The parameter string is the player's own copy.
    std::string text = "a=1&b=2";
    p->setParameterString(text.c_str());
    text[0] = 'z';
    EXPECT_STREQ(p->getParameterString(), "a=1&b=2");
    EXPECT_EQ(p->releaseParameterString(), 0);
    EXPECT_EQ(p->getParameterString(), nullptr);
}

// Engines 3 and 4 ask for an OpenGL ES 2 context (Mesa's, headless) and
// draw through it in the GPU render mode; every other configuration, and
// 3 and 4 where no ES 2 context can be had, renders in software with the
// render mode untouched.
TEST_F(PlayerTest, ConstructionAndTheRenderingEngine) {
    for (bool es2Fails : {false, true}) {
        if (es2Fails)
            CTPlayer::setGles2ContextMaker([](std::string* error) {
                *error = "refused";
                return std::unique_ptr<hostgl::GlContext>();
            });
        for (int32_t configured : {0, 1, 2, 3, 4, 7}) {
            CTPlayer* p = make(configured);
            const bool gpu = !es2Fails && (configured == 3 || configured == 4);
            EXPECT_EQ(p->renderingEngine(), gpu ? configured : CTPlayer::kEngineSoftware) << configured;
            EXPECT_EQ(p->gles2Context() != nullptr, gpu) << configured;
            EXPECT_EQ(p->eaglContext(), p->gles2Context());
            EXPECT_EQ(p->glContext(), nullptr);
            EXPECT_EQ(p->renderMode(), gpu ? CTPlayer::kRenderModeGPU : 0);
            EXPECT_EQ(p->inputMode(), 2);
            EXPECT_STREQ(p->decimalSeparatorText(), ".");
            EXPECT_EQ(p->displayQuality(), 1);
            EXPECT_NE(p->componentFactory(), nullptr);
            EXPECT_NE(p->timerGlueObject(), nullptr);
            EXPECT_NE(dynamic_cast<player::sharedobjects::SharedObjectList*>(
                          p->services().get(player::PlayerServiceSlot::sharedObjectManager)),
                      nullptr)
                << "the shared-object store";
            EXPECT_TRUE(p->isActive);
            EXPECT_FALSE(p->executeInBackground);
            EXPECT_EQ(p->hostView(), nullptr);
            EXPECT_EQ(p->getParameterString(), nullptr);
            // Without a stage view there is no surface to draw on.
            player::GpuSurfaceDescription surface;
            EXPECT_FALSE(p->describeSurface(surface));
            CTPlayer::deletePlayer(p);
            player = nullptr;
        }
        CTPlayer::setGles2ContextMaker(nullptr);
    }
}

TEST_F(PlayerTest, InputModesGesturesAndNotifications) {
    CTPlayer* p = make();
    for (auto [mode, accepted] : {std::pair{0, true}, {1, true}, {2, true}, {3, true}, {4, false}}) {
        ASSERT_TRUE(p->setInputMode(1));
        EXPECT_EQ(p->setInputMode(mode), accepted) << mode;
        EXPECT_EQ(p->inputMode(), accepted ? mode : 1) << mode;
    }
    EXPECT_EQ(CTPlayer::supportedInputModes(), 3);
    const std::vector<std::string>& gestures = p->buildSupportedGestureList();
    EXPECT_EQ(gestures.size(), 5u);
    EXPECT_EQ(std::count(gestures.begin(), gestures.end(), "gesturePressAndTap"), 0);
    EXPECT_EQ(&p->buildSupportedGestureList(), &gestures);
    for (auto [idiom, points] : {std::pair{"pad", 11}, {"phone", 5}, {"", 5}}) {
        hostuikit::DeviceProfile profile;
        profile.idiom = idiom;
        hostuikit::Screen::main().setProfile(profile);
        EXPECT_EQ(p->device().platformDevice().maxTouchPoints(), points) << idiom;
    }
    using Styles = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(p->registerRemoteNotifications(std::nullopt));
    EXPECT_TRUE(p->registerRemoteNotifications(Styles{{"sound", "badge"}}));
    EXPECT_FALSE(p->registerRemoteNotifications(Styles{{"alert", "beep"}}));
    p->unregisterRemoteNotifications();
    EXPECT_EQ(calls(), (std::vector<std::string>{"registerForRemoteNotifications 7",
                                                 "registerForRemoteNotifications 3",
                                                 "registerForRemoteNotifications 0"}));
    // Below API level 15 the text is escaped before it is opened (the
    // application records it and lets nothing out to the desktop).
    EXPECT_EQ(p->navigateToUrl(" \thttp://example.com/a b", std::string("x=1")), 1);
    EXPECT_EQ(calls().at(3), "openURL http://example.com/a%20b");
}

// The glue's ticks run inside the core's protocol; loading starts the
// network timer and sizes the host content from the root frame.
TEST_F(PlayerTest, LoadingTicksAndUnloading) {
    CTPlayer* p = make();
    StageView view;
    p->attachHostView(&view);
    p->setRootFrameTwips(0, 6400, 200, 9800);
    const uint32_t entriesBefore = p->entries();
    const std::string url = writeMovie();
    ASSERT_TRUE(p->loadMovieWithUrl(url.c_str()));
    EXPECT_EQ(p->rootUrl(), url);
    EXPECT_EQ(p->loading().loads().movieUrl.url(), url) << "the core loads it";
    // The stream's reports arrive through the player's messages, serviced
    // from the main loop while nothing plays.
    EXPECT_FALSE(p->framesEnabled());
    RunLoop::main().runFor(0.05);
    EXPECT_TRUE(p->framesEnabled());
    EXPECT_EQ(view.content.width, 320);
    EXPECT_EQ(view.content.height, 480);
    EXPECT_TRUE(p->timerGlueObject()->hasNetworkTimer());

    bool insideProtocol = false;
    p->playFromDisplayLink();
    p->playFromDisplayLink();
    EXPECT_EQ(view.loads, 1);
    EXPECT_TRUE(p->didLoadSentFlag);
    EXPECT_GE(p->entries(), entriesBefore + 3);
    p->enterPlayer(TimerGlueHost::Work{
        [](void* flag) { *static_cast<bool*>(flag) = HXgc::GCHeap::currentFrame() != nullptr; },
        &insideProtocol});
    EXPECT_TRUE(insideProtocol);

    EXPECT_TRUE(p->rootPlayer()->isLoadComplete());
    EXPECT_TRUE(p->framesEnabled());

    p->unloadMovie();
    EXPECT_FALSE(p->timerGlueObject()->hasNetworkTimer());
    const uint32_t entries = p->entries();
    p->playFromDisplayLink(); // nothing plays
    EXPECT_EQ(p->entries(), entries);
}

// Another file opened over the one playing, with or without an unload
// first, shows its own first frame each time: its node on the stage and
// the colour it sets.
TEST_F(PlayerTest, EachFileOpenedShowsItsFirstFrame) {
    CTPlayer* p = make();
    StageView view;
    p->attachHostView(&view);
    const uint8_t colours[][3] = {
        {0x33, 0x66, 0x99}, {0x99, 0x44, 0x22}, {0x22, 0x66, 0x33}, {0x33, 0x66, 0x99}};
    for (size_t i = 0; i < std::size(colours); ++i) {
        if (i == 2) p->unloadMovie();
        const std::vector<uint8_t> colour(colours[i], colours[i] + 3);
        ASSERT_TRUE(p->loadMovieWithUrl(writeMovie({{9, colour}}).c_str())) << i;
        RunLoop::main().runFor(0.05);
        EXPECT_TRUE(p->rootPlayer()->isLoadComplete()) << i;
        EXPECT_TRUE(p->framesEnabled()) << i;
        player::ScriptThread* root = p->contentTimelines().root();
        ASSERT_NE(root, nullptr) << i;
        EXPECT_NE(root->node(), nullptr) << i;
        EXPECT_EQ(uint32_t(p->stageDisplayList()->backgroundColor),
                  0xFF000000u | uint32_t(colours[i][0]) << 16 | uint32_t(colours[i][1]) << 8 | colours[i][2])
            << i;
    }
    p->unloadMovie();
}

// A mixer without a device: what it plays is only counted.
struct QuietMix : player::SoundMix {
    bool deviceOpen(int) override { return open = true; }
    void deviceClose(int) override { open = false; }
    void deviceFormat(int* format, int* count, int* bytes) override {
        *format = 0xF;
        *count = 2;
        *bytes = 4096;
    }
    bool deviceIsOpen() override { return open; }
    void submitBuffer(player::SoundBufferRecord*) override {}
    bool open = false;
};

// Unloading the root content (a reset of the player's content) stops every
// sound the player plays through its sound host, those of no content file
// too; the host stays the player's for the content that comes next.
TEST_F(PlayerTest, ResettingTheContentStopsThePlayersSounds) {
    CTPlayer* p = make();
    player::PlatformCriticalSection lock;
    QuietMix mix;
    mix.init(&lock);
    player::PlayerSoundHost host(p, &mix);
    p->setSoundHost(&host);
    std::vector<uint8_t> silence(4 * 4410);
    player::SoundDesc desc(0x3F); // little-endian PCM, 44.1 kHz, 16-bit, stereo
    desc.data = silence.data();
    desc.dataLength = int(silence.size());
    desc.sampleCount = 4410;
    auto play = [&] {
        ASSERT_TRUE(enterPlayer(*p, [&] {
            auto* c = new player::MixerChannel(&host, nullptr);
            c->addRef();
            c->desc = &desc;
            EXPECT_EQ(mix.addChannel(c, 10), 1);
            c->release();
        }));
    };
    play();
    ASSERT_EQ(mix.channelCount(), 1);
    ASSERT_TRUE(enterPlayer(*p, [&] { p->loading().unloadLevel(0); }));
    EXPECT_EQ(mix.channelCount(), 0) << "the unloaded content's sound plays on";
    EXPECT_EQ(player::soundHostOf(p), &host);
    play();
    EXPECT_EQ(mix.channelCount(), 1);
    p->setSoundHost(nullptr);
    host.stopSounds();
    EXPECT_EQ(mix.channelCount(), 0);
}

// Unloading from the shell unloads the root content in the core: its file
// is taken away, with the characters its first frame defined, and the
// sound that frame started stops.
TEST_F(PlayerTest, UnloadingTakesTheRootContentAway) {
    CTPlayer* p = make();
    std::unique_ptr<player::SoundMix> mix(player::PlatformSoundMix::create(globals.get()));
    ASSERT_NE(mix, nullptr);
    auto sound = std::make_unique<player::PlayerSoundHost>(p, mix.get());
    StageView view;
    p->attachHostView(&view);
    // Five seconds of 16-bit mono samples at 44.1 kHz as character 1,
    // started at once.
    const uint32_t samples = 5 * 44100;
    std::vector<uint8_t> define{1, 0, 0x3E};
    for (int shift = 0; shift < 32; shift += 8) define.push_back(uint8_t(samples >> shift));
    define.resize(define.size() + 2 * samples, 0x10);
    ASSERT_TRUE(p->loadMovieWithUrl(writeMovie({{14, define}, {15, {1, 0, 0}}}).c_str()));
    RunLoop::main().runFor(0.05);
    p->playFromDisplayLink();
    p->playFromDisplayLink();
    ASSERT_TRUE(p->rootPlayer()->isLoadComplete());
    ASSERT_TRUE(p->rootPlayer()->headerParsed());
    ASSERT_NE(p->rootPlayer()->findCharacter(1), nullptr);
    ASSERT_GT(mix->channelCount(), 0) << "the content's sound plays";

    p->unloadMovie();
    EXPECT_FALSE(p->rootPlayer()->headerParsed());
    EXPECT_EQ(p->rootPlayer()->bytesPushed(), 0);
    EXPECT_FALSE(p->rootPlayer()->isLoadComplete());
    EXPECT_EQ(p->rootPlayer()->findCharacter(1), nullptr);
    EXPECT_EQ(mix->channelCount(), 0) << "the content's sound stopped";
    EXPECT_FALSE(p->framesEnabled());
    EXPECT_TRUE(p->rootUrl().empty());

    // The host outlives the player, as the shell keeps it.
    sound->stopSounds();
    CTPlayer::deletePlayer(player);
    player = nullptr;
    sound->forgetPlayer();
}

// Not playing, a request hops to the main loop and services the messages
// inside the protocol; while content plays the delegate's pump is told.
TEST_F(PlayerTest, AsyncServiceRequests) {
    CTPlayer* p = make();
    struct Pump : BackgroundDelegate {
        int notified = 0;
        void notifyASyncMessages() override { ++notified; }
    } delegate;
    p->setDelegate(&delegate);
    const uint32_t before = p->entries();
    p->requestAsyncService();
    EXPECT_EQ(p->entries(), before);
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(p->entries(), before + 1);
    EXPECT_EQ(delegate.notified, 0);
    ASSERT_TRUE(p->loadMovieWithUrl(writeMovie().c_str()));
    RunLoop::main().runFor(0.05); // the movie's first frame: it plays
    ASSERT_TRUE(p->framesEnabled());
    p->requestAsyncService();
    EXPECT_EQ(delegate.notified, 1);
    p->unloadMovie();
    p->setDelegate(nullptr);
}

// After a heap abort the next entry closes the player; it is deleted once
// that call has returned, and the call reports that nothing ran.
TEST_F(PlayerTest, AClosedPlayerIsDeletedAfterTheCall) {
    bool deleted = false;
    auto* p = new ObservedPlayer(globals.get(), gc, &deleted);
    bool workRan = false;
    abortHeap();
    const bool ran =
        p->enterPlayer(TimerGlueHost::Work{[](void* flag) { *static_cast<bool*>(flag) = true; }, &workRan});
    EXPECT_FALSE(ran);
    EXPECT_FALSE(workRan);
    EXPECT_TRUE(deleted);
}

// The network timer's own firing closes the player: it is deleted, its
// glue and timers with it, from inside the timer's action.
TEST_F(PlayerTest, ThePlayerClosedFromItsNetworkTimerGoesAway) {
    bool deleted = false;
    auto* p = new ObservedPlayer(globals.get(), gc, &deleted);
    ASSERT_TRUE(p->loadMovieWithUrl("app:/Game.qvf"));
    RunLoop::main().runFor(0.05);
    EXPECT_FALSE(deleted);
    abortHeap();
    RunLoop::main().runFor(0.05);
    EXPECT_TRUE(deleted);
    RunLoop::main().runFor(0.05);
}

TEST_F(PlayerTest, ARefusedEntryLoadsNothing) {
    bool deleted = false;
    auto* p = new ObservedPlayer(globals.get(), gc, &deleted);
    player = p;
    abortHeap();
    EXPECT_FALSE(p->loadMovieWithUrl("app:/Game.qvf"));
    EXPECT_TRUE(deleted);
    player = nullptr;
}

// Shutdown stops the timers and, inside the protocol, gives back the font
// cache's references; a second shutdown does nothing.
// Fields of the platform player draw device text in the application's
// render mode, through one set of device fonts.
TEST_F(PlayerTest, DeviceFontsDrawInTheApplicationsRenderMode) {
    CTPlayer* p = make();
    player::richtext::DeviceFontHost* fonts = p->deviceFontHost();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(p->deviceFontHost(), fonts);
    EXPECT_EQ(fonts->renderMode(), CTAppDescriptor::activeDescriptor().renderMode());
}

TEST_F(PlayerTest, ShutdownReleasesTheTimersAndFonts) {
    CTPlayer* p = make();
    CountedFont fonts[5];
    for (int i = 0; i < 5; ++i) p->cacheFont(&fonts[i], "Font" + std::to_string(i), 12, 0);
    EXPECT_EQ(fonts[0].count, 1); // the fifth evicted the oldest
    CTFontHandle* hit = p->findCachedFont("Font2", 12, 0);
    ASSERT_EQ(hit, &fonts[2]);
    hit->release();
    EXPECT_EQ(p->fonts().entry(0)->font, &fonts[2]);
    p->setParameterString("");
    ASSERT_TRUE(p->loadMovieWithUrl("app:/Game.qvf"));
    p->shutdown();
    EXPECT_TRUE(p->isShutDown());
    EXPECT_EQ(p->timerGlueObject(), nullptr);
    EXPECT_EQ(p->getParameterString(), nullptr);
    EXPECT_EQ(p->fonts().count(), 0);
    for (const CountedFont& font : fonts) EXPECT_EQ(font.count, 1);
    p->shutdown();
    EXPECT_TRUE(p->isShutDown());
}

TEST_F(PlayerTest, HostViewSizesAndTheDisplaySurface) {
    CTPlayer* p = make();
    EXPECT_EQ(p->getHostViewPixelSize(), PixelSize{});
    EXPECT_EQ(p->contentBounds(), CTPlayer::ContentBounds{});
    StageView view;
    view.content = {1024.9, 768.2};
    p->setHostView(&view);
    EXPECT_EQ(p->hostView(), &view);
    EXPECT_EQ(p->contentBounds(), (CTPlayer::ContentBounds{0, 1024, 0, 768}));
    EXPECT_EQ(p->contentRect(), p->contentBounds());
    view.content = {std::numeric_limits<double>::quiet_NaN(), 1e9};
    EXPECT_EQ(p->hostContentRect(), (HostContentRect{0, 0, 32767, 0}));
    p->setContentSize(200, 100, 9);
    EXPECT_EQ(view.content.width, 200);
    EXPECT_EQ(view.content.height, 100);
    EXPECT_FALSE(p->isHostFullScreen());

    DisplaySurfaceDescription out;
    out.width = -7;
    out.gpuFlags[1] = 9;
    EXPECT_FALSE(p->describeDisplaySurface(out));
    EXPECT_EQ(out.width, -7);
    struct Client : DisplayViewClient {
        bool isFullScreen() const override { return true; }
    } client;
    p->setViewClient(&client);
    ASSERT_TRUE(p->describeDisplaySurface(out));
    const PixelSize pixels = p->getHostViewPixelSize();
    EXPECT_EQ(out.hostView, &view);
    EXPECT_EQ(out.width, pixels.width);
    EXPECT_EQ(out.height, pixels.height);
    EXPECT_EQ(out.hasSurface, 1);
    EXPECT_EQ(out.fullScreen, 1);
    EXPECT_EQ(out.redBits + out.greenBits + out.blueBits + out.alphaBits, 32);
    EXPECT_EQ(out.retained, 0);
    // Software render mode: the caller's GPU flags stay.
    EXPECT_EQ(out.gpuFlags[1], 9);
}

// The owner of a record in the download test: nothing it hears matters.
struct QuietOwner : player::FileReferenceOwner {
    void fileEvent(Plain) override {}
    void fileProgress(uint32_t, uint32_t) override {}
    void fileIOError(int32_t, const std::string&) override {}
    void fileSecurityError(int32_t, const std::string&, const std::string&) override {}
    bool loadSetLength(uint32_t) override { return true; }
    void loadAppend(const uint8_t*, uint32_t) override {}
    void loadFinished() override {}
    uint32_t saveLength() override { return 0; }
    uint32_t saveRead(uint8_t*, uint32_t) override { return 0; }
    bool transfersEnabled() override { return true; }
    player::SecurityContext* ownerContext() override { return nullptr; }
    void managerGone() override {}
};

TEST_F(PlayerTest, DownloadsRaiseTheErrorAlert) {
    CTPlayer* p = make();
    hostuikit::AlertView::setPolicy({0, 100}); // nobody presses the button for a while
    inCollector(gc, [&] {
        auto* files =
            dynamic_cast<PlatformFileReferenceManager*>(p->fileReferences().ensureFileReferenceManager());
        ASSERT_NE(files, nullptr);
        QuietOwner owner;
        player::FileReference* record = files->createForScriptObject(&owner, nullptr);
        record->setPath("/tmp/chosen-before.txt");
        EXPECT_EQ(files->download(record, "", nullptr), -2);
        EXPECT_EQ(hostuikit::AlertView::frontmost(), nullptr) << "no alert for a URL that does not resolve";
        EXPECT_EQ(files->download(record, "http://example.com/f.txt", nullptr), 0);
        hostuikit::AlertView* alert = hostuikit::AlertView::frontmost();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Download Error");
        EXPECT_EQ(alert->message(), "File downloads not supported.");
        EXPECT_FALSE(record->hasPath());
        EXPECT_FALSE(files->hasDialog()) << "no dialog, no transfer";
        alert->dismiss(0);
        files->forget(record);
        delete record;
    });
    RunLoop::main().runFor(0.01);
    hostuikit::AlertView::setPolicy({});
}

TEST_F(PlayerTest, ProductsOfLaterFloors) {
    CTPlayer* p = make();
    // The core reaches the shell's contexts and web views through its part.
    EXPECT_EQ(&p->contexts3D().platform(), static_cast<player::Context3DHost*>(p));
    int32_t retry = 7;
    EXPECT_EQ(p->contexts3D().platform().createContext3D(nullptr, 0, 0, &retry, 0), nullptr);
    EXPECT_EQ(retry, 1);
    // No web view until the shell installs the device's.
    EXPECT_EQ(p->contexts3D().platform().createWebView(nullptr, nullptr, false), nullptr);

    CTComponentFactory& factory = *p->componentFactory();
    EXPECT_EQ(factory.createWindow(nullptr, nullptr, 0), nullptr);
    inCollector(gc, [&] {
        player::WindowInitOptions* options = player::WindowInitOptions::create(gc);
        options->systemChrome = player::WindowInitOptions::kNone;
        options->maximizable = false;
        auto* window = static_cast<CTWindow*>(factory.createWindow(p, options, 0));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->platformPlayer(), p);
        EXPECT_EQ(window->systemChrome, player::WindowInitOptions::kNone);
        EXPECT_FALSE(window->maximizable);
        EXPECT_TRUE(window->resizable);
        auto* plain = static_cast<CTWindow*>(factory.createWindow(p, nullptr, 0));
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(plain->maximizable);
        EXPECT_FALSE(plain->closed() || plain->closing());
        // A window onto a display list of the player's own comes from the
        // same factory, over the view the list got.
        std::unique_ptr<player::PlayerDisplayLists::PrivateDisplayList> own =
            p->madeLists().createPrivateDisplayList();
        ASSERT_NE(own, nullptr);
        player::Window* shown = p->createWindowForDisplayList(nullptr, nullptr, options, own->list, nullptr);
        ASSERT_NE(dynamic_cast<CTWindow*>(shown), nullptr);
        EXPECT_EQ(shown->view->displayList(), own->list);
        EXPECT_FALSE(shown->maximizable);
        shown->view->detach();
        shown->view = nullptr;
        p->madeLists().destroyPrivateDisplayList(std::move(own));
    });
    // The player's factory is the one its stages and datagram sockets ask:
    // the device's display states, which turn with the device, and UDP
    // services that bind.
    EXPECT_EQ(&player::ComponentFactory::of(p), &factory);
    EXPECT_NE(&player::ComponentFactory::of(nullptr), &factory);
    EXPECT_EQ(player::ComponentFactory::of(nullptr).createWindow(p, nullptr, nullptr), nullptr);
    std::unique_ptr<player::StageService> classState = factory.createDisplayState(p);
    ASSERT_NE(classState, nullptr);
    EXPECT_TRUE(classState->supportsOrientationChange());
    EXPECT_EQ(classState->displayState(), player::StageService::kNormal);
    struct NoEvents : qvmplus::DatagramSocketEvents {
        void data(const std::string&, int, const std::string&, int, const uint8_t*, int) override {}
        void ioError(int32_t, const char*) override {}
        void close() override {}
    } events;
    std::unique_ptr<qvmplus::DatagramSocketService> udp = factory.createDatagramSocketSupport(
        &events, [](std::function<void()>) {}, 31);
    ASSERT_NE(udp, nullptr);
    EXPECT_TRUE(udp->isSupported());
    EXPECT_EQ(udp->bind(0, "127.0.0.1"), qvmplus::DatagramSocketService::kNone);
    EXPECT_TRUE(udp->bound());
    EXPECT_GT(udp->localPort(), 0);
    EXPECT_EQ(udp->close(), qvmplus::DatagramSocketService::kNone);
    EXPECT_EQ(factory.createDragManager(nullptr), nullptr);
    inCollector(gc, [&] {
        std::unique_ptr<CTDragManager> drag = factory.createDragManager(p);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->player(), p);
        EXPECT_FALSE(drag->isSupported());
        EXPECT_FALSE(drag->isDragging());
        EXPECT_STREQ(drag->dropAction(), "none");
        drag->setDropAction("copy");
        EXPECT_STREQ(drag->dropAction(), "none");
        EXPECT_EQ(drag->dragInitiator(), nullptr);
        int first = 0, second = 0;
        drag->setManagerClass(&first);
        drag->setManagerClass(&second);
        EXPECT_EQ(drag->managerClass(), &first);
    });
}

// A connect asks its connection for the network detector: the shell's is
// made then, once, and started, so that later changes reach the connection.
TEST_F(PlayerTest, AConnectionMakesTheNetworkDetectorOnFirstUse) {
    CTPlayer* p = make();
    EXPECT_EQ(p->services().get(player::PlayerServiceSlot::networkDetector), nullptr);
    inCollector(gc, [&] {
        player::NetConnection connection(p);
        player::NetworkDetector* made = connection.networkDetector();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(static_cast<CTNetworkDetector*>(made)->isStarted());
        EXPECT_EQ(connection.networkDetector(), made);
        EXPECT_EQ(p->networkDetector(), made);
    });
}

// A connection's proxy is the one the platform read from the system's
// settings when the player's globals were set up, so a "CONNECT" or "best"
// connection tunnels through it.
TEST_F(PlayerTest, AConnectionGoesThroughTheSystemsProxy) {
    hostcfnet::setProxySettingsForTesting(hostfoundation::PropertyValue(
        hostfoundation::PropertyValue::Dictionary{{hostcfnet::kProxiesHTTPEnable, 1},
                                                  {hostcfnet::kProxiesHTTPProxy, "proxy.test"},
                                                  {hostcfnet::kProxiesHTTPPort, 3128}}));
    prepareGlobals(globals.get());
    CTPlayer* p = make();
    inCollector(gc, [&] {
        player::NetConnection connection(p);
        player::ProxyServer* proxies = connection.proxyServer();
        ASSERT_NE(proxies, nullptr);
        std::string host;
        int port = 0;
        EXPECT_TRUE(proxies->getProxy("media.example", false, &host, &port));
        EXPECT_EQ(host, "proxy.test");
        EXPECT_EQ(port, 3128);
    });
    hostcfnet::setProxySettingsForTesting(std::nullopt);
    player::ProxyServer::storeSettings({});
}

TEST_F(PlayerTest, ThePlayersDragManagerIsTheDevicesAndIsMadeOnce) {
    CTPlayer* p = make();
    inCollector(gc, [&] {
        player::PlayerDragManager* drag = p->stageInterface().dragManager();
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(p->stageInterface().dragManager(), drag);
        EXPECT_EQ(drag->player(), p);
        EXPECT_FALSE(drag->isSupported());
        EXPECT_FALSE(drag->isDragging());
        drag->setDropAction("move");
        EXPECT_EQ(drag->dropAction(), "none");
        EXPECT_EQ(drag->dragInitiator(), nullptr);
        drag->resetDragState();
        EXPECT_EQ(drag->dropAction(), "none");
    });
    // A factory that makes no device manager leaves the player without one.
    struct NoDrag : CTComponentFactory {
        std::unique_ptr<CTDragManager> createDragManager(CTPlayer*) override { return nullptr; }
    } none;
    EXPECT_EQ(none.createPlayerDragManager(p), nullptr);
}

TEST_F(PlayerTest, ContentCommandsReachTheHandlerWithTheirArgumentAndRunNothing) {
    CTPlayer* p = make();
    hostuikit::Application::shared().clearCallLog();
    ASSERT_TRUE(enterPlayer(*p, [&] {
        auto send = [&](const char* url, const char* argument) {
            auto* request = new player::URLRequest(p, url);
            if (argument) request->target = argument;
            EXPECT_EQ(p->urlRequests().queueUrlRequest(request), 0); // never queued
        };
        send("ZSCommand:allowscale", "false");
        EXPECT_EQ(p->scaleAndAlign(), 3);
        send("ZSCommand:allowscale", "true");
        EXPECT_EQ(p->scaleAndAlign(), 0);
        send("ZSCommand:exec", "/bin/sh -c 'touch /tmp/nimbra-exec'");
        send("ZSCommand:exec", "http://example.com/");
    }));
    EXPECT_EQ(p->platformCommands(), (std::vector<std::string>{"ZSCommand:allowscale", "ZSCommand:allowscale",
                                                               "ZSCommand:exec", "ZSCommand:exec"}));
    EXPECT_EQ(p->urlRequests().queuedUrlRequestCount(), 0);
    // Nothing was opened or run.
    for (const std::string& call : calls()) EXPECT_EQ(call.rfind("openURL", 0), std::string::npos) << call;
}

TEST_F(PlayerTest, LegacyCapabilitiesObject) {
    CTPlayer* p = make();
    hostfoundation::PropertyValue::Array list{std::string("fr-FR"), std::string("en"), std::string("de")};
    hostfoundation::UserDefaults::standard().setOverride("AppleLanguages", list);
    Capabilities values = gatherCapabilities(9, 2.0);
    values.languages = preferredLanguageList();
    ASSERT_TRUE(enterPlayer(*p, [&] {
        player::ScriptObject* object = p->legacy().createScriptObject(4);
        // Held by a root of its own while the test reads it.
        player::ScriptAtom held = player::ScriptAtom::fromObject(object, &p->legacy());
        player::ScriptAtom::retain(held);
        fillLegacyCapabilities(*p, object, values, 9);
        auto text = [&](const char* name) {
            return p->legacy().atomToText(object->findVariableNamed(name)->value);
        };
        EXPECT_EQ(text("manufacturer"), "Corvane iOS");
        EXPECT_EQ(text("screenColor"), "color");
        EXPECT_EQ(text("cpuArchitecture"), "ARM");
        EXPECT_EQ(text("os"), values.os);
        EXPECT_EQ(object->findVariableNamed("screenResolutionX")->value.toNumberFast(),
                  values.screenResolutionX);
        EXPECT_EQ(object->findVariableNamed("screenDPI")->value.toNumberFast(), values.screenDPI);
        EXPECT_FALSE(object->findVariableNamed("hasIME")->value.booleanValue());
        EXPECT_TRUE(object->findVariableNamed("supports32BitProcesses")->value.booleanValue());
        player::ScriptObject* languages = object->findVariableNamed("languages")->value.asObject();
        ASSERT_NE(languages, nullptr);
        ASSERT_EQ(languages->arrayLength(), 3);
        std::vector<std::string> got;
        for (int32_t i = 0; i < 3; ++i) {
            player::ScriptAtom element;
            languages->getElement(i, &element);
            got.push_back(p->legacy().atomToText(element));
        }
        EXPECT_EQ(got, (std::vector<std::string>{"fr-FR", "en", "de"}));
        player::ScriptAtom::release(held);
    }));
    hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
}

} // namespace
} // namespace ctshell

// ---- The native window

namespace ctshell {
namespace {

// Records the window events it would dispatch; one listener prevents a
// cancelable "closing" when asked to.
struct RecordingWindow : CTWindow {
    RecordingWindow(CTPlayer* player, std::vector<std::string>* log)
        : CTWindow(player, nullptr,
                   [](player::Window* w) { static_cast<RecordingWindow*>(w)->log->push_back("call-back"); }),
          log(log) {}
    bool dispatchWindowEvent(const char* type, bool cancelable) override {
        log->push_back(std::string(type) + (cancelable ? " cancelable" : ""));
        return cancelable && preventClosing;
    }
    void activationChanged() override { log->push_back("activationChanged"); }
    std::vector<std::string>* log;
    bool preventClosing = false;
};

struct WindowDelegate : ShellDelegate {
    bool exiting = false;
    std::shared_ptr<hostuikit::Window> window = std::make_shared<hostuikit::Window>();
    std::vector<player::Window*> shown;
    void notifyASyncMessages() override {}
    bool isBackgroundTaskRunning() const override { return false; }
    void endBackgroundTask() override {}
    bool inSystemInitiatedExitSequence() const override { return exiting; }
    std::shared_ptr<hostuikit::Window> applicationWindow() const override { return window; }
    void showFirstWindow(player::Window* w) override { shown.push_back(w); }
};

class WindowTest : public PlayerTest {
protected:
    RecordingWindow* makeWindow() {
        CTPlayer* p = player ? player : make();
        p->setDelegate(&delegate);
        void* memory = gc->allocate(sizeof(RecordingWindow),
                                    HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
        auto* window = new (memory) RecordingWindow(p, &log);
        // Held as the player's windows are, so the collection a close asks
        // for keeps it.
        if (!root) root = std::make_unique<HXgc::GCRoot>(gc, &held, uint32_t(sizeof(held)));
        held = window;
        HXgc::RCObject::incrementRef(window);
        return window;
    }
    void TearDown() override {
        if (held) HXgc::RCObject::decrementRef(held);
        held = nullptr;
        root.reset();
        hostuikit::Application::shared().setStatusBarHidden(false);
        PlayerTest::TearDown();
    }
    WindowDelegate delegate;
    std::vector<std::string> log;
    RecordingWindow* held = nullptr;
    std::unique_ptr<HXgc::GCRoot> root;
};

TEST_F(WindowTest, TwoCloseRequestsGiveOnePairOnALaterPass) {
    RecordingWindow* window = makeWindow();
    window->close();
    window->close();
    EXPECT_TRUE(window->closing());
    EXPECT_TRUE(log.empty());
    // A closing window ignores activation and ordering to the front.
    EXPECT_FALSE(window->activate());
    window->orderToFront();
    EXPECT_TRUE(log.empty());
    gc->policy.fullCollectionRequested = false;
    const uint32_t collections = gc->collectionsCompleted;
    RunLoop::main().runFor(0.01);
    EXPECT_EQ((std::vector<std::string>{"closing", "close", "call-back"}), log);
    EXPECT_TRUE(window->closed());
    // The full collection asked for ran as the close left the player.
    EXPECT_TRUE(gc->policy.fullCollectionRequested || gc->collectionsCompleted > collections);
    // Closed: activate answers the flag, and a further close does nothing.
    EXPECT_TRUE(window->activate());
    window->close();
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(3u, log.size());
}

TEST_F(WindowTest, DuringASystemExitTheCloseHappensAtOnce) {
    RecordingWindow* window = makeWindow();
    delegate.exiting = true;
    window->close();
    EXPECT_EQ((std::vector<std::string>{"closing", "close", "call-back"}), log);
    EXPECT_TRUE(window->closed());
    // An idle close without a window does nothing.
    WindowIdleClose detached(nullptr);
    detached.close();
    EXPECT_EQ(3u, log.size());
}

TEST_F(WindowTest, FixedAnswersAndTheApplicationFrame) {
    hostuikit::DeviceProfile phone;
    phone.width = 320;
    phone.height = 480;
    hostuikit::Screen::main().setProfile(phone);
    RecordingWindow* window = makeWindow();
    EXPECT_EQ(u"NULL", window->title());
    window->setTitle(u"Tiles");
    EXPECT_EQ(u"NULL", window->title());
    int32_t width = 0, height = 0;
    window->fixedWindowSizeInt(&width, &height);
    EXPECT_EQ(320, width);
    EXPECT_EQ(480, height);
    // The status bar is left out; the base's setters change nothing.
    EXPECT_EQ((player::WindowBounds{0, 320, 0, 460}), window->bounds());
    window->setX(100);
    window->setHeight(10);
    EXPECT_EQ((player::WindowBounds{0, 320, 0, 460}), window->bounds());
    hostuikit::Application::shared().setStatusBarHidden(true);
    EXPECT_EQ((player::WindowBounds{0, 320, 0, 480}), window->bounds());
    EXPECT_EQ((player::WindowBounds{5, 6, 7, 8}), window->constrainBounds({5, 6, 7, 8}));
    // Without a script window closing is always confirmed, and nothing is
    // dispatched.
    EXPECT_TRUE(window->confirmClose());
    EXPECT_EQ(nullptr, window->windowObject.get());
}

TEST_F(WindowTest, ActivationOptionsAndTheFirstWindow) {
    RecordingWindow* window = makeWindow();
    player::WindowInitOptions& options = *player::WindowInitOptions::create(gc);
    options.type = player::WindowInitOptions::kUtility;
    options.renderMode = player::WindowInitOptions::kCpu;
    options.transparent = true;
    options.resizable = false;
    window->initFromOptions(options);
    EXPECT_EQ(window->type, player::WindowInitOptions::kUtility);
    EXPECT_EQ(window->renderMode, player::WindowInitOptions::kCpu);
    EXPECT_TRUE(window->transparent);
    EXPECT_FALSE(window->resizable);
    EXPECT_TRUE(window->minimizable);
    EXPECT_EQ(delegate.window, window->uiWindow());
    EXPECT_EQ((std::vector<player::Window*>{window}), delegate.shown);

    EXPECT_FALSE(window->isActive());
    EXPECT_FALSE(window->activate());
    EXPECT_TRUE(window->isActive());
    EXPECT_EQ((std::vector<std::string>{"activate", "activationChanged"}), log);
    // Suppressed: the view client's requests change nothing.
    log.clear();
    window->setSuppressActivation(true);
    window->deactivateUnlessSuppressed();
    window->activateUnlessSuppressed();
    EXPECT_TRUE(log.empty());
    window->setSuppressActivation(false);
    window->deactivateUnlessSuppressed();
    EXPECT_EQ((std::vector<std::string>{"deactivate", "activationChanged"}), log);
    // With the window's events off only activationChanged runs.
    log.clear();
    window->secondFlag = false;
    window->activateUnlessSuppressed();
    EXPECT_EQ((std::vector<std::string>{"activationChanged"}), log);
}

} // namespace
} // namespace ctshell
