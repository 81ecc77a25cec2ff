// The view: the draw call-back over a headless client and CPU display
// context (content files played into the stage and painted), display
// contexts made, lost, resized and refused, the render mode, the stage
// fitted to the view, and the player's view services.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "player/content/ClipActions.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/SettingsManager.h"
#include "player/core/StreamDecoderRefresh.h"
#include "player/core/View.h"
#include "player/core/Window.h"
#include "player/core/WindowFactory.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/foundation/VantelKey.h"
#include "player/media/VideoCodecHost.h"
#include "player/media/VideoFrameStore.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/telemetry/Telemetry.h"
#include "player/telemetry/TelemetryRecord.h"
#include "player/text/richedit/RichEdit.h"
#include "tests/support/peer/Peer.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"

namespace player::testing {
namespace {

namespace fs = std::filesystem;

// A white 64 × 48 stage (version 10, 24 frames a second) with the given
// tags after the background.
std::string manifest(const std::string& tags, int32_t width = 64, int32_t height = 48, int32_t version = 10) {
    return R"({"version": )" + std::to_string(version) + R"(, "frameRate": 24, "frameSize": [0, )" +
           std::to_string(width * 20) + ", 0, " + std::to_string(height * 20) +
           R"(], "tags": [{"type": "background", "color": "#FFFFFF"}, )" + tags + "]}";
}

// A solid rectangle shape of w × h pixels.
std::string rectShape(int32_t id, int32_t w, int32_t h, const char* color) {
    const std::string W = std::to_string(w * 20), H = std::to_string(h * 20);
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "bounds": [0, )" + W + ", 0, " + H +
           R"(], "fills": [{"solid": ")" + color +
           R"("}], "records": [{"move": [0, 0], "fill0": 1}, {"line": [)" + W + R"(, 0]}, {"line": [0, )" +
           H + R"(]}, {"line": [-)" + W + R"(, 0]}, {"line": [0, -)" + H + "]}]}";
}

std::string place(int32_t depth, int32_t id, int32_t x, int32_t y, bool move = false) {
    return R"({"type": "place", "depth": )" + std::to_string(depth) + (move ? R"(, "move": true)" : "") +
           (id ? R"(, "id": )" + std::to_string(id) : std::string()) + R"(, "matrix": {"tx": )" +
           std::to_string(x * 20) + R"(, "ty": )" + std::to_string(y * 20) + "}}";
}

constexpr const char* kShowFrame = R"({"type": "showFrame"})";

class ViewTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("core-view");
        fs::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        dropRootTimeline();
        CorePlayerTest::TearDown();
        fs::remove_all(directory);
    }
    DisplayList* stage() { return player()->stageDisplayList(); }
    // The root timeline and its tree leave the stage.
    void dropRootTimeline() {
        if (!rootTimeline || !player()) return;
        player()->frameTick().state().frameTimelines.remove(rootTimeline.get());
        enterPlayer(*player(), [&] {
            if (SObject* node = rootTimeline->node())
                stage()->removeAtDepth(stage()->root(), node->depth, nullptr);
            rootTimeline.reset();
        });
    }

    // Loads the content of the manifest and attaches a headless view of
    // the size (frames written to the folder when one is given).
    void load(const std::string& text, ViewSize size = {64, 48}, const std::string& pngFolder = {},
              bool withTimeline = true) {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(text, directory);
        const fs::path path = directory / "movie.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        inCollector(gc, [&] { player()->loading().loadMovie("file://" + path.string()); });
        ASSERT_TRUE(platform->timerFired(100000));
        ASSERT_TRUE(player()->rootPlayer()->headerParsed());
        // The root timeline on the stage, advanced a frame per frame the
        // tick runs.
        if (withTimeline) {
            enterPlayer(*player(), [&] {
                rootTimeline = std::make_unique<ScriptThread>(&player()->contentHost());
                rootTimeline->attachToPlayer(player()->rootPlayer(), stage());
            });
            player()->frameTick().state().timelines = &timelines;
            player()->frameTick().state().frameTimelines.add(rootTimeline.get());
        }
        // The timeline came after the data: the start the arrival step
        // makes, its first frame left to the first tick.
        enterPlayer(*player(), [&] { player()->startPlayer(player()->rootPlayer()); });
        enterPlayer(*player(), [&] { headless = std::make_unique<HeadlessView>(player(), size, pngFolder); });
        ASSERT_NE(headless->view(), nullptr);
    }
    // One frame tick (and the draw it asks for).
    void tick() {
        player()->advanceClock(42);
        ASSERT_TRUE(platform->frameTimerFired());
    }
    View* view() { return headless->view(); }
    // The player shows a frame (which lays the stage-video planes out).
    void showFrame() {
        enterPlayer(*player(), [&] { view()->renderFrame(); });
    }
    CpuDisplayContext* context() { return headless->context(); }
    uint32_t shown(int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(context()->frontSurface()->storageRow(y))[x];
    }
    // The union of the rectangles presented in the last draw.
    SRECT presentedUnion() {
        SRECT u;
        for (const SRECT& r : headless->lastPresented()) SRECT::unionOf(u, u, r);
        return u;
    }
    std::vector<uint32_t> picture() {
        std::vector<uint32_t> out;
        const ViewSize size = context()->size();
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) out.push_back(shown(x, y));
        return out;
    }

    struct AdvancingTimelines : TickTimelines {
        void advanceFrame(ScriptThread* timeline) override { timeline->advanceFrame(1); }
    } timelines;
    std::unique_ptr<ScriptThread> rootTimeline;
    fs::path directory;
    std::unique_ptr<HeadlessView> headless;
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

TEST_F(ViewTest, AViewWithTheDefaultClientNeverDraws) {
    enterPlayer(*player(), [&] {
        View* v = View::create(player(), stage());
        HXgc::RCObject::incrementRef(v);
        EXPECT_EQ(v->updateDisplay(1), 0);
        EXPECT_EQ(v->updateDisplay(0), 0);
        EXPECT_EQ(v->displayContext(), nullptr);
        v->renderFrame();
        EXPECT_EQ(v->displayContext(), nullptr);
        EXPECT_EQ(v->createSurface(8, 8, 2, 0x100), nullptr);
        ViewClient* c = v->client();
        EXPECT_FALSE(c->canDraw());
        EXPECT_EQ(c->finishDraw(), 0);
        EXPECT_EQ(c->getImeConversionMode(), "UNKNOWN");
        EXPECT_TRUE(c->isImeUnavailable());
        EXPECT_TRUE(c->getImeEnabled());
        EXPECT_FALSE(c->isFullScreenInteractive());
        EXPECT_EQ(c->orientation(), nullptr);
        EXPECT_EQ(v->supportedOrientations(), nullptr);
        EXPECT_EQ(v->cursorKind(), 1);
        v->detach();
        EXPECT_EQ(stage()->view, nullptr);
        HXgc::RCObject::decrementRef(v);
    });
}

TEST_F(ViewTest, FramesShowTheStageAndRepaintOnlyWhatChanged) {
    load(manifest(rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame + ", " +
                  place(1, 0, 28, 8, true) + ", " + kShowFrame + ", " + kShowFrame));
    tick();
    ASSERT_NE(context(), nullptr);
    // The first picture is presented whole.
    EXPECT_EQ(presentedUnion(), (SRECT{0, 64, 0, 48}));
    EXPECT_EQ(shown(8, 8), kRed);
    EXPECT_EQ(shown(23, 19), kRed);
    EXPECT_EQ(shown(24, 8), kWhite);
    EXPECT_EQ(shown(40, 30), kWhite);

    tick();
    // Only the old and the new place of the shape are painted and shown.
    const SRECT moved = presentedUnion();
    EXPECT_LE(moved.xmin, 8);
    EXPECT_GE(moved.xmax, 44);
    EXPECT_LE(moved.ymin, 8);
    EXPECT_GE(moved.ymax, 20);
    EXPECT_GE(moved.ymin, 6);
    EXPECT_LE(moved.ymax, 22);
    EXPECT_EQ(shown(8, 8), kWhite);
    EXPECT_EQ(shown(28, 8), kRed);
    EXPECT_EQ(shown(43, 19), kRed);

    // A frame without change presents nothing and keeps the picture.
    const std::vector<uint32_t> before = picture();
    tick();
    EXPECT_TRUE(headless->lastPresented().empty());
    EXPECT_EQ(picture(), before);
}

// The context flips its two surfaces: every picture shown is whole (no
// place from two frames before shows through), and what is painted anew
// is never copied; a frame whose painted area is the one before's copies
// nothing at all.
TEST_F(ViewTest, FlippedFramesShowWholePicturesWithoutCopyingWhatWasPainted) {
    struct Place {
        int32_t x, y;
    };
    const std::vector<Place> places = {{8, 8}, {28, 8}, {28, 30}, {4, 30}, {28, 30}, {4, 30}, {40, 2}};
    std::string tags =
        rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, places[0].x, places[0].y) + ", " + kShowFrame;
    for (size_t i = 1; i < places.size(); ++i)
        tags += ", " + place(1, 0, places[i].x, places[i].y, true) + ", " + kShowFrame;
    load(manifest(tags));
    int64_t copiedBefore = 0, presentedBefore = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        tick();
        ASSERT_NE(context(), nullptr);
        const Place p = places[i];
        std::vector<uint32_t> expected;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                expected.push_back(x >= p.x && x < p.x + 16 && y >= p.y && y < p.y + 12 ? kRed : kWhite);
        EXPECT_EQ(picture(), expected) << "frame " << i + 1;
        int64_t presented = 0;
        for (const SRECT& r : headless->lastPresented())
            presented += int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin);
        // What is copied brings the back surface up to date outside the
        // painted area: never more than the frame before painted.
        const int64_t copied = context()->pixelsCopied() - copiedBefore;
        if (i == 4 || i == 5) {
            EXPECT_EQ(copied, 0) << "frame " << i + 1;
        }
        EXPECT_LE(copied, presentedBefore) << "frame " << i + 1;
        copiedBefore = context()->pixelsCopied();
        presentedBefore = presented;
    }
}

// Only the headless view holds its view: full collections between frames
// keep it, and it goes on drawing what moves.
TEST_F(ViewTest, TheViewLivesThroughFullCollections) {
    load(manifest(rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame + ", " +
                  place(1, 0, 28, 8, true) + ", " + kShowFrame));
    View* before = view();
    tick();
    for (int i = 0; i < 3; ++i) enterPlayer(*player(), [&] { gc->collect(false, true); });
    tick();
    ASSERT_EQ(view(), before);
    EXPECT_EQ(view()->displayList(), stage());
    EXPECT_EQ(stage()->view, view());
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(shown(8, 8), kWhite);
    EXPECT_EQ(shown(28, 8), kRed);
}

TEST_F(ViewTest, TheFramesWrittenMatchAPictureComposedElsewhere) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("pngcheck"), "pngcheck");
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("compare"), "ImageMagick's compare (imagemagick)");
    const fs::path frames = directory / "frames";
    load(manifest(rectShape(1, 16, 12, "#3366CC") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame + ", " +
                  place(1, 0, 30, 20, true) + ", " + kShowFrame + ", " + kShowFrame),
         {64, 48}, frames.string());
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(headless->framesWritten(), 3) << headless->writeError();
    // ImageMagick composes the expected pictures: the background, and the
    // rectangle at its place.
    auto expected = [&](const std::string& name, int x, int y) {
        const fs::path out = directory / name;
        const std::string command = "convert -size 64x48 xc:'#FFFFFF' -fill '#3366CC' -draw 'rectangle " +
                                    std::to_string(x) + "," + std::to_string(y) + " " +
                                    std::to_string(x + 15) + "," + std::to_string(y + 11) +
                                    "' -alpha off 'PNG24:" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return out;
    };
    auto differing = [&](const fs::path& ours, const fs::path& theirs) {
        const std::string command = "compare -metric AE '" + ours.string() + "' '" + theirs.string() +
                                    "' null: 2>" + (directory / "ae.txt").string();
        std::system(command.c_str());
        std::ifstream in(directory / "ae.txt");
        std::string text;
        std::getline(in, text);
        return text;
    };
    for (int i = 1; i <= 3; ++i) {
        const fs::path frame = frames / ("frame-000" + std::to_string(i) + ".png");
        EXPECT_EQ(std::system(("pngcheck -q '" + frame.string() + "'").c_str()), 0) << frame;
    }
    EXPECT_EQ(differing(frames / "frame-0001.png", expected("first.png", 8, 8)), "0");
    EXPECT_EQ(differing(frames / "frame-0002.png", expected("second.png", 30, 20)), "0");
    // The frame without change repeats the last picture.
    EXPECT_EQ(qvfbuild::readFileBytes(frames / "frame-0003.png"),
              qvfbuild::readFileBytes(frames / "frame-0002.png"));
}

TEST_F(ViewTest, APictureTooLargeIsRefusedWithAnError) {
    load(manifest(kShowFrame), {16385, 10}, (directory / "frames").string());
    tick();
    EXPECT_EQ(context(), nullptr);
    EXPECT_EQ(headless->framesWritten(), 0);
    EXPECT_EQ(headless->writeError(), "no picture of 16385 x 10 pixels can be made");
}

TEST_F(ViewTest, AFrameFolderThatCannotBeMadeIsReported) {
    std::ofstream(directory / "blocker") << "a file";
    load(manifest(kShowFrame), {64, 48}, (directory / "blocker" / "frames").string());
    tick();
    EXPECT_EQ(headless->framesWritten(), 0);
    EXPECT_EQ(headless->writeError().rfind(
                  "cannot make the folder " + (directory / "blocker" / "frames").string(), 0),
              0u)
        << headless->writeError();
    EXPECT_NE(context(), nullptr) << "the view still draws";
}

TEST_F(ViewTest, ManyChangesArePaintedInAtMostFourRectangles) {
    std::string tags = rectShape(1, 4, 4, "#FF0000");
    for (int i = 0; i < 6; ++i) tags += ", " + place(i + 1, 1, 2 + 10 * i, 2 + 7 * i);
    tags += std::string(", ") + kShowFrame;
    for (int i = 0; i < 6; ++i) tags += ", " + place(i + 1, 0, 3 + 10 * i, 3 + 7 * i, true);
    tags += std::string(", ") + kShowFrame;
    load(manifest(tags));
    tick();
    ASSERT_NE(context(), nullptr);
    // The frame runs; the player shows it through the view.
    player()->advanceClock(42);
    ASSERT_TRUE(enterPlayer(*player(), [&] { player()->frameTick().doPlay(1); }));
    int32_t count = 0;
    enterPlayer(*player(), [&] {
        SRECT rects[4];
        count = stage()->collectScreenRegions(rects);
        stage()->clearScreenRegions();
        view()->renderFrame();
    });
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 4);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shown(3 + 10 * i, 3 + 7 * i), kRed) << i;
        EXPECT_EQ(shown(6 + 10 * i, 6 + 7 * i), kRed) << i;
        EXPECT_EQ(shown(2 + 10 * i, 2 + 7 * i), kWhite) << i;
    }
}

TEST_F(ViewTest, RepaintsAreAskedForAndHeldFramesWait) {
    load(manifest(rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame));
    tick();
    // A re-fit with mode 2 hands the dirty rectangles to the platform.
    enterPlayer(*player(), [&] {
        headless->client()->invalidated.clear();
        player()->updateViewSize(stage(), 2);
    });
    ASSERT_FALSE(headless->client()->invalidated.empty());
    SRECT asked;
    for (const SRECT& r : headless->client()->invalidated) SRECT::unionOf(asked, asked, r);
    EXPECT_EQ(asked, (SRECT{0, 64, 0, 48}));
    EXPECT_EQ(stage()->screenRegions.count, 0);
    // While rendering is held the player's frames show nothing; released,
    // the next one paints.
    enterPlayer(*player(), [&] {
        context()->takePresented();
        player()->views().holdRendering(0);
        stage()->invalidateStage();
        view()->renderFrame();
        EXPECT_TRUE(context()->presented().empty());
        player()->views().holdRendering(1);
        view()->renderFrame();
        EXPECT_FALSE(context()->presented().empty());
    });
}

TEST_F(ViewTest, ContextsLostResizedOrRefusedAreMadeAgain) {
    load(manifest(rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame));
    HeadlessViewClient* client = headless->client();
    tick();
    ASSERT_EQ(client->creationRequests.size(), 1u);
    EXPECT_EQ(shown(8, 8), kRed);
    // The player's streams rebuild their decoders whenever a context goes.
    struct CountingStream : StreamDecoderRefresh {
        void refreshDecoder() override { ++refreshes; }
        int refreshes = 0;
    } stream;
    const std::shared_ptr<StreamDecoderList> streams = player()->lifecycle().streamDecoders();
    streams->add(&stream);

    // A lost device: the context goes and a new one is made in the same
    // draw, which paints the whole stage again.
    context()->loseDevice();
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(client->creationRequests.size(), 2u);
    EXPECT_EQ(shown(8, 8), kRed);
    EXPECT_EQ(presentedUnion(), (SRECT{0, 64, 0, 48}));
    EXPECT_EQ(stream.refreshes, 1);

    // A new size resizes the context it has.
    client->setSize({80, 60});
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(client->creationRequests.size(), 2u);
    EXPECT_EQ(context()->size(), (ViewSize{80, 60}));
    EXPECT_EQ(shown(79, 59), kWhite);

    // A resize that fails destroys the context; the same draw makes one.
    context()->failNextResize = true;
    client->setSize({100, 70});
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(client->creationRequests.size(), 3u);
    EXPECT_EQ(context()->size(), (ViewSize{100, 70}));
    EXPECT_EQ(stream.refreshes, 2);
    streams->remove(&stream);

    // Refused: nothing is drawn, and the next draw tries again.
    context()->loseDevice();
    client->refuseCreations = 1;
    EXPECT_EQ(headless->drawFrame(), 0);
    EXPECT_EQ(context(), nullptr);
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_NE(context(), nullptr);

    // An empty drawable area leaves the context as it is.
    CpuDisplayContext* kept = context();
    client->setSize({0, 70});
    EXPECT_EQ(headless->drawFrame(), 0);
    EXPECT_EQ(context(), kept);

    // The compositing interface was charged once per context.
    EXPECT_GT(player()->views().gpuResources().categoryCount[GpuResourceRecord::kCategory], 0);
    EXPECT_EQ(player()->views().gpuResources().categoryCount[GpuResourceRecord::kCategory], 1);
}

TEST_F(ViewTest, ContextAttemptsFollowTheRenderModeAndAcceleration) {
    load(manifest(kShowFrame));
    struct Case {
        uint32_t mode;
        bool forceDirect, disableAcceleration, safeFullScreen, fullScreen;
        int32_t refusals;
        std::vector<std::pair<int32_t, uint32_t>> attempts; // preference, mode
        bool made;
    };
    const Case cases[] = {
        {3, false, false, false, false, 1, {{1, 3}, {0, 3}}, true},
        {3, false, false, false, false, 2, {{1, 3}, {0, 3}}, false},
        {2, false, false, false, false, 0, {{1, 3}}, true},
        {0, false, false, false, false, 0, {{0, 0}}, true},
        {0, true, false, false, false, 0, {{1, 3}}, true},
        {0, false, false, false, true, 0, {{1, 0}}, true},
        {1, false, false, false, true, 0, {{0, 1}}, true},
        {3, false, false, true, false, 0, {{0, 3}}, true},
        {3, false, true, false, false, 0, {{0, 3}}, true},
    };
    for (const Case& c : cases) {
        enterPlayer(*player(), [&] {
            HeadlessViewClient* client = headless->client();
            client->creationRequests.clear();
            client->refuseCreations = c.refusals;
            client->setFullScreen(c.fullScreen, false);
            globals->forceDirectRendering = c.forceDirect;
            globals->disableAcceleration = c.disableAcceleration;
            player()->settings().manager()->setBoolSetting("safefullscreen", c.safeFullScreen);
            view()->setRenderMode(c.mode);
            ViewDisplayContext* made = view()->createDisplayContext(SRECT{0, 64, 0, 48});
            EXPECT_EQ(made != nullptr, c.made) << "mode " << c.mode;
            delete made;
            std::vector<std::pair<int32_t, uint32_t>> attempts;
            for (const auto& r : client->creationRequests) attempts.emplace_back(r.preference, r.renderMode);
            EXPECT_EQ(attempts, c.attempts) << "mode " << c.mode;
            EXPECT_EQ(view()->accelerationAllowed(), !c.safeFullScreen && !c.disableAcceleration);
        });
    }
    enterPlayer(*player(), [&] {
        headless->client()->creationRequests.clear();
        EXPECT_EQ(view()->createDisplayContext(SRECT{0, 0, 0, 100}), nullptr);
        EXPECT_TRUE(headless->client()->creationRequests.empty());
    });
    EXPECT_STREQ(View::renderModeName(2), "gpu");
    EXPECT_STREQ(View::renderModeName(5), "transparent");
    EXPECT_STREQ(View::renderModeName(6), "");
}

// The texts of one telemetry metric as a session records them.
struct MetricTexts : TelemetryRecordSink {
    explicit MetricTexts(const char* metric) : name(metric) {}
    void write(const TelemetryRecord& r) override {
        if (r.name && name == r.name && r.value.kind == TelemetryValueKind::kString)
            texts.emplace_back(r.value.text ? r.value.text : "");
    }
    uint32_t bufferLength() const override { return 1024; }
    std::string name;
    std::vector<std::string> texts;
};

TEST_F(ViewTest, TheModeOfEachNewContextIsReported) {
    load(manifest(kShowFrame));
    MetricTexts sink(".rend.display.mode");
    Telemetry session(&sink);
    session.start();
    player()->tracing().setTelemetry(&session);
    enterPlayer(*player(), [&] {
        for (uint32_t mode : {2u, 1u, 6u}) {
            view()->setRenderMode(mode);
            delete view()->createDisplayContext(SRECT{0, 64, 0, 48});
        }
        headless->client()->setFullScreen(true, false);
        delete view()->createDisplayContext(SRECT{0, 64, 0, 48});
    });
    player()->tracing().setTelemetry(nullptr);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"direct", "cpu", "", "fullscreen"}));
}

TEST_F(ViewTest, AnotherRenderModeDestroysTheContextsOfOtherModes) {
    load(manifest(kShowFrame));
    EXPECT_EQ(headless->drawFrame(), 1);
    ASSERT_NE(context(), nullptr);
    enterPlayer(*player(), [&] { player()->views().setRenderMode(0); });
    EXPECT_NE(context(), nullptr) << "the same mode changes nothing";
    enterPlayer(*player(), [&] { player()->views().setRenderMode(1); });
    EXPECT_EQ(context(), nullptr);
    EXPECT_EQ(view()->renderMode(), 1u);
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(headless->client()->creationRequests.back().renderMode, 1u);
}

TEST_F(ViewTest, TheStageIsFittedToTheViewByScaleMode) {
    // 4:3 content in a 16:9 view.
    load(manifest(kShowFrame, 80, 60), {160, 90});
    EXPECT_EQ(headless->drawFrame(), 1);
    struct Case {
        uint16_t mode;
        double xScale, yScale; // view pixels per stage pixel
        double tx, ty;         // view pixels
    };
    const Case cases[] = {
        {DisplayList::kShowAll, 1.5, 1.5, 20, 0},
        {DisplayList::kNoBorder, 2, 2, 0, -15},
        {DisplayList::kExactFit, 2, 1.5, 0, 0},
        {DisplayList::kNoScale, 1, 1, 40, 15},
    };
    for (const Case& c : cases) {
        enterPlayer(*player(), [&] {
            stage()->stageFlags = c.mode;
            player()->updateViewSize(stage(), 0);
            const MATRIX& m = stage()->rootState.matrix;
            const double samples = stage()->raster->aaFactor;
            const double a = m.getA();
            const double d = m.getD();
            EXPECT_NEAR(a * 20 / samples, c.xScale, 1e-3) << "mode " << c.mode;
            EXPECT_NEAR(d * 20 / samples, c.yScale, 1e-3) << "mode " << c.mode;
            EXPECT_NEAR(m.tx / samples, c.tx, 1) << "mode " << c.mode;
            EXPECT_NEAR(m.ty / samples, c.ty, 1) << "mode " << c.mode;
        });
    }
    // Content of version 10 scaled: the stage keeps the content's size; not
    // scaled, it takes the view's.
    enterPlayer(*player(), [&] {
        stage()->stageFlags = DisplayList::kShowAll;
        player()->onResize(stage());
        EXPECT_EQ(stage()->stageWidth, 80);
        EXPECT_EQ(stage()->stageHeight, 60);
        stage()->stageFlags = DisplayList::kNoScale;
        player()->onResize(stage());
        EXPECT_EQ(stage()->stageWidth, 160);
        EXPECT_EQ(stage()->stageHeight, 90);
    });
}

TEST_F(ViewTest, StageViewRectanglesAreLimitedTo2880) {
    enterPlayer(*player(), [&] {
        player()->views().setStageViewRect(SRECT{100, 4100, -50, 3950});
        EXPECT_EQ(player()->views().stageViewRect(), (SRECT{100, 2980, -50, 2830}));
        // Near the top of the range the limit cannot overflow.
        player()->views().setStageViewRect(SRECT{INT32_MAX - 10, INT32_MAX, 0, 10});
        EXPECT_EQ(player()->views().stageViewRect(), (SRECT{INT32_MAX - 10, INT32_MAX, 0, 10}));
    });
}

// A player whose root content has the version given.
class VersionedPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    int32_t rootContentVersion() const override { return version; }
    int32_t version = 10;
};

TEST_F(ViewTest, BitmapSizesFollowTheContentVersion) {
    struct Case {
        int32_t version;
        int32_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {9, 2880, 2880, true},      {9, 2881, 1, false},       {11, 8191, 2048, true},
        {11, 8192, 100, false},     {11, 4096, 4096, false},   {13, 8192, 100, true},
        {13, 107374182, 1, true},   {13, 107374183, 1, false}, {13, 46341, 46341, false},
        {13, 32768, 16383, true},   {13, -1, 10, false},       {11, 10, -1, false},
        {13, 0x40000000, 4, false},
    };
    const int32_t dimensions[] = {2880, 8192, 107374182};
    auto* p = new VersionedPlayer(globals.get(), gc);
    HeadlessPlatform owner(p);
    for (const Case& c : cases) {
        p->version = c.version;
        EXPECT_EQ(p->settings().bitmapSizeAllowed(c.width, c.height), c.allowed)
            << "version " << c.version << ": " << c.width << " x " << c.height;
        EXPECT_EQ(p->settings().maxBitmapDimension(), dimensions[c.version < 10   ? 0
                                                                 : c.version > 12 ? 2
                                                                                  : 1]);
    }
}

TEST_F(ViewTest, PlayerServicesOfTheView) {
    // The paint guard counts the outermost only.
    {
        PaintGuard outer(player());
        EXPECT_EQ(player()->views().paintingCount(), 1);
        {
            PaintGuard inner(player());
            EXPECT_EQ(player()->views().paintingCount(), 1);
        }
        EXPECT_EQ(player()->views().paintingCount(), 1);
    }
    EXPECT_EQ(player()->views().paintingCount(), 0);
    // The render hold never goes below 0, and holds frames back.
    player()->views().holdRendering(1);
    EXPECT_EQ(player()->views().renderHoldCount(), 0);
    player()->views().holdRendering(0);
    player()->views().holdRendering(0);
    EXPECT_TRUE(player()->views().drawingSuspended());
    player()->views().holdRendering(1);
    player()->views().holdRendering(1);
    player()->views().holdRendering(1);
    EXPECT_EQ(player()->views().renderHoldCount(), 0);
    // Hiding the mouse twice: shown before the first time only.
    EXPECT_TRUE(player()->views().showMouse(false));
    EXPECT_FALSE(player()->views().showMouse(false));
    EXPECT_FALSE(player()->views().showMouse(true));
    EXPECT_TRUE(player()->views().showMouse(true));
    // While the mouse is captured hiding only marks a pending change.
    player()->mouseInput().captured = true;
    EXPECT_TRUE(player()->views().showMouse(false));
    EXPECT_FALSE(player()->views().mouseHidden());
    EXPECT_TRUE(player()->views().cursorChangePending());
}

TEST_F(ViewTest, DebuggerSettingsRoundTripThroughTheSettings) {
    enterPlayer(*player(), [&] {
        PlayerSettings::DebuggerSettings read;
        const PlayerSettings::DebuggerSettings written{false, "dbg.example", false, true, 7935};
        player()->settings().saveDebuggerSettings(written);
        player()->settings().loadDebuggerSettings(read);
        EXPECT_FALSE(read.localhost);
        EXPECT_EQ(read.machine, "dbg.example");
        EXPECT_FALSE(read.dontShow);
        EXPECT_TRUE(read.listenForConnection);
        EXPECT_EQ(read.port, 7935);
        EXPECT_FALSE(player()->framesEnabled()) << "restored afterwards";
    });
}

TEST_F(ViewTest, RedrawRegionOutlinesRepaintEveryStageWhenTurnedOff) {
    load(manifest(kShowFrame));
    tick();
    enterPlayer(*player(), [&] {
        player()->views().setRedrawRegionColor(0x00FF00);
        player()->displayHost().setShowsRedrawRegions(true);
        stage()->invalidateStage();
    });
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(shown(0, 0), 0xFF00FF00u) << "the painted region is outlined";
    EXPECT_EQ(shown(30, 20), kWhite);
    enterPlayer(*player(), [&] { player()->displayHost().setShowsRedrawRegions(false); });
    EXPECT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(presentedUnion(), (SRECT{0, 64, 0, 48}));
    EXPECT_EQ(shown(0, 0), kWhite);
}

TEST_F(ViewTest, TheHeapsRequestsReachThePlayer) {
    // A request to release memory while playing: released at the next
    // pause or stop.
    player()->lifecycle().setPlaying(true);
    player()->quitting().memoryStatusChanged(HXgc::kMemReleaseRequest);
    EXPECT_EQ(player()->frameTick().state().memoryReleasePending, 1);
    player()->frameTick().state().memoryReleasePending = 0;
    player()->lifecycle().setPlaying(false);
    player()->quitting().memoryStatusChanged(HXgc::kMemReleaseRequest);
    EXPECT_EQ(player()->frameTick().state().memoryReleasePending, 0);
    // Out of memory: a content error, and the globals know.
    player()->quitting().memoryStatusChanged(HXgc::kMemAbort);
    EXPECT_TRUE(player()->quitting().contentError());
    EXPECT_EQ(globals->outOfMemory.load(), 1);
}

TEST_F(ViewTest, LeavingFullScreenIsMarkedOnce) {
    load(manifest(kShowFrame));
    enterPlayer(*player(), [&] {
        player()->views().fullScreenState = 1;
        headless->client()->setFullScreen(true, true);
        EXPECT_TRUE(view()->isFullScreenInteractive());
        view()->setFullScreen(false, false);
        EXPECT_EQ(player()->views().fullScreenLeft, 1);
        EXPECT_FALSE(view()->isFullScreen());
        player()->views().fullScreenLeft = 0;
        player()->views().fullScreenState = 0;
        view()->setFullScreen(false, false);
        EXPECT_EQ(player()->views().fullScreenLeft, 0) << "not in full screen: nothing to mark";
    });
}

TEST_F(ViewTest, AContentErrorStopsDrawingAndQuitsOnce) {
    load(manifest(kShowFrame + std::string(", ") + kShowFrame + ", " + kShowFrame));
    tick();
    EXPECT_EQ(headless->drawFrame(), 1);
    player()->quitting().flagContentError();
    EXPECT_EQ(headless->drawFrame(), 0);
    tick();
    tick();
    EXPECT_EQ(player()->commands(), std::vector<std::string>{"ZSCommand:quit"});
    // The content was reset.
    EXPECT_EQ(player()->rootPlayer()->bytesPushed(), 0);
}

TEST_F(ViewTest, APlayerClosedAfterAHeapAbortLetsItsViewGo) {
    // No timeline: nodes a heap abort leaves would outlive the player.
    load(manifest(kShowFrame), {64, 48}, {}, false);
    EXPECT_EQ(headless->drawFrame(), 1);
    abortHeap();
    EXPECT_FALSE(platform->timerFired());
    EXPECT_EQ(player(), nullptr);
    EXPECT_EQ(headless->view(), nullptr);
    EXPECT_EQ(headless->drawFrame(), 0);
}

TEST_F(ViewTest, AViewThatGoesBeforeTheNodesTakesBackWhatTheyKeptFromPainting) {
    // A gradient shape: painting it keeps a ramp of the view's render host.
    const std::string shape =
        R"({"type": "shape", "id": 1, "bounds": [0, 640, 0, 480],
            "fills": [{"linear": {"stops": [[0, "#FF0000"], [255, "#0000FF"]]}}],
            "records": [{"move": [0, 0], "fill0": 1}, {"line": [640, 0]}, {"line": [0, 480]},
                        {"line": [-640, 0]}, {"line": [0, -480]}]})";
    load(manifest(shape + ", " + place(1, 1, 4, 4) + ", " + kShowFrame));
    tick();
    ASSERT_NE(context(), nullptr);
    EXPECT_NE(shown(10, 10), kWhite);
    const GradRampHashTable& ramps = headless->renderHost().gradientRamps();
    EXPECT_EQ(ramps.size(), 1u);
    // The view goes while the stage and its nodes stay.
    enterPlayer(*player(), [&] { headless->playerGone(); });
    EXPECT_EQ(ramps.size(), 0u);
    EXPECT_NE(stage()->root()->firstChild, nullptr);
}

// A player with localized texts whose log lines are kept.
class PolicyPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    std::string localizedText(int32_t number) const override {
        switch (number) {
        case 57:
            return "Warning: ";
        case 58:
            return "Error: ";
        case 59:
            return "OK: ";
        case 300:
            return "policy file %s refused for %s";
        default:
            return {};
        }
    }
    void traceOutput(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

TEST_F(ViewTest, PolicyMessagesGoToTheTraceAndTheirLog) {
    ::setenv("NIMBRA_USER_ROOT", directory.c_str(), 1);
    auto* p = new PolicyPlayer(globals.get(), gc);
    HeadlessPlatform owner(p);
    globals->settings.errorReportingEnable = 1;
    const std::vector<std::string> values = {"http://a.example/crossdomain.xml", "http://b.example/"};
    p->scriptPolicy().logPolicyMessage(1, 300, true, values);
    EXPECT_TRUE(p->lines.empty()) << "type 1 writes nothing";
    p->scriptPolicy().logPolicyMessage(0, 300, false, values);
    EXPECT_TRUE(p->lines.empty()) << "type 0 is for the log only";
    p->scriptPolicy().logPolicyMessage(2, 300, false, values);
    p->scriptPolicy().logPolicyMessage(3, 300, false, {"one"});
    EXPECT_EQ(p->lines,
              (std::vector<std::string>{
                  "Error: policy file http://a.example/crossdomain.xml refused for http://b.example/\n",
                  "OK: policy file one refused for \n"}));
    p->lines.clear();
    globals->settings.errorReportingEnable = 0;
    p->scriptPolicy().logPolicyMessage(0, 300, true, values);
    EXPECT_TRUE(p->lines.empty());
    std::string logged;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.path().filename() == "policyfiles.txt") {
            const std::vector<uint8_t> bytes = qvfbuild::readFileBytes(entry.path());
            logged.assign(bytes.begin(), bytes.end());
        }
    EXPECT_EQ(logged,
              "Warning: policy file http://a.example/crossdomain.xml refused for http://b.example/\n");
    ::unsetenv("NIMBRA_USER_ROOT");
}

// The descriptor's initial window settings, read once.
class DescriptorPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    std::string applicationDescriptorText() const override { return descriptor; }
    std::string descriptor;
};

TEST_F(ViewTest, TheRenderModeComesFromTheDescriptor) {
    struct Case {
        const char* renderMode;      // null: no element
        const char* depthAndStencil; // null: no element
        uint32_t mode;
        bool depthKnown, depth;
    };
    const Case cases[] = {
        {"gpu", "true", 2, false, false},    {"direct", "TRUE", 3, true, true},
        {"direct", "TrUeX", 3, true, true},  {"direct", "tru", 3, true, false},
        {"direct", nullptr, 3, true, false}, {"cpu", nullptr, 1, false, false},
        {"fast", nullptr, 0, false, false},  {nullptr, nullptr, 0, false, false},
    };
    for (const Case& c : cases) {
        auto* p = new DescriptorPlayer(globals.get(), gc);
        HeadlessPlatform owner(p);
        std::string window;
        if (c.renderMode) window += std::string("<renderMode>") + c.renderMode + "</renderMode>";
        if (c.depthAndStencil)
            window += std::string("<depthAndStencil>") + c.depthAndStencil + "</depthAndStencil>";
        p->descriptor = "<?xml version=\"1.0\"?><application xmlns=\"x\"><id>t</id><initialWindow>" + window +
                        "</initialWindow></application>";
        EXPECT_EQ(p->views().renderModeIndex(), c.mode) << (c.renderMode ? c.renderMode : "none");
        EXPECT_EQ(p->views().depthAndStencilKnown(), c.depthKnown)
            << (c.depthAndStencil ? c.depthAndStencil : "none");
        EXPECT_EQ(p->views().depthAndStencil(), c.depth) << (c.depthAndStencil ? c.depthAndStencil : "none");
        // Read once: a later change of the descriptor is not seen.
        p->descriptor =
            "<application><initialWindow><renderMode>cpu</renderMode></initialWindow></application>";
        EXPECT_EQ(p->views().renderModeIndex(), c.mode);
    }
}

// A cached shape with an opaque background keeps its surface in the
// opaque format (over the stage's 32-bit surface) unless the player's render
// mode is gpu, where every new render record asks for the alpha format.
class RenderModeRecordTest : public ViewTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RenderModeRecordTest, GpuModeGivesNewRenderRecordsTheAlphaFormat) {
    const uint32_t mode = GetParam();
    player()->views().setRenderMode(mode);
    EXPECT_EQ(player()->renderMode(), int32_t(mode));
    load(manifest(rectShape(1, 16, 12, "#FF0000") +
                      R"(, {"type": "place", "form": 3, "depth": 1, "id": 1, "cacheAsBitmap": 1,
                            "backgroundColor": "#40A060FF", "matrix": {"tx": 160, "ty": 160}}, )" +
                      kShowFrame,
                  64, 48, 11));
    tick();
    SObject* cached = rootTimeline->node() ? rootTimeline->node()->firstChild : nullptr;
    ASSERT_NE(cached, nullptr);
    const SObjectAuxiliaryData* aux = cached->auxRead();
    ASSERT_TRUE(aux && aux->surfaceState && aux->surfaceState->surface);
    EXPECT_EQ(aux->surfaceState->surface->format(),
              mode == 2 ? player::kSurfaceArgb32 : player::kSurfaceOpaque32);
    EXPECT_EQ(shown(9, 9), kRed);
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, RenderModeRecordTest, ::testing::Values(1u, 2u));

// A legacy clip that a removal outside the frame's action step keeps for
// its unload handler goes when the next URL processing ends, not a frame
// later.
TEST_F(ViewTest, AClipKeptForItsUnloadHandlerGoesAfterTheNextUrlProcessing) {
    player()->makeSpriteTimelines();
    load(manifest(rectShape(1, 16, 12, "#FF0000") + R"(, {"type": "sprite", "id": 2, "tags": [)" +
                      place(1, 1, 0, 0) + ", " + kShowFrame + "]}, " +
                      R"({"type": "place", "depth": 3, "id": 2, "matrix": {"tx": 160, "ty": 160},
                          "clipActions": [{"events": 4, "actions": "00"}]}, )" +
                      kShowFrame + ", " + kShowFrame,
                  64, 48, 8));
    tick();
    EXPECT_EQ(shown(9, 9), kRed);
    SObject* root = rootTimeline->node();
    ASSERT_NE(root, nullptr);
    enterPlayer(*player(), [&] { EXPECT_EQ(stage()->removeAtDepth(root, 3, nullptr), nullptr); });
    SObject* clip = root->firstChild;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->depth, -4);
    EXPECT_TRUE(player()->legacy().unloadPending());

    enterPlayer(*player(), [&] { player()->urlRequests().processUrlRequests(false); });
    EXPECT_FALSE(player()->legacy().unloadPending());
    EXPECT_EQ(root->firstChild, nullptr);
    showFrame();
    EXPECT_EQ(shown(9, 9), kWhite);
}

// A placed legacy clip with mouse-down and key-down event actions: a mouse
// down or key down through the view is broadcast to it, its blocks go on
// the player's list, and since it handled the event the player runs its
// pending actions and one frame step at once. A key press naming another
// key, or content of QL3, hears nothing.
TEST_F(ViewTest, MouseAndKeyClipEventsRunAFrameStepAtOnce) {
    load(manifest(std::string(kShowFrame) + ", " + kShowFrame + ", " + kShowFrame));
    tick();
    ASSERT_EQ(rootTimeline->currentFrame, 0);
    // Header, all events (MouseDown | KeyDown), then the two records.
    static const uint8_t actions[] = {0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x00, 0x00, 0xA1, 0x40, 0x00, 0x00, 0x00, 0x01,
                                      0x00, 0x00, 0x00, 0xB2, 0x00, 0x00, 0x00, 0x00};
    std::unique_ptr<ScriptThread> clip;
    enterPlayer(*player(), [&] {
        clip = std::make_unique<ScriptThread>(&player()->contentHost());
        clip->setOwnerPlayer(player()->rootPlayer());
        PlacementRecord record;
        record.clipActions = actions;
        record.clipActionsLength = int32_t(sizeof(actions));
        record.clipActionsVersion = 10;
        clip->attachClipActions(record);
        player()->contentHost().timelineMade(clip.get());
    });
    ASSERT_TRUE(clip->hasClipActions());
    EXPECT_EQ(player()->timelineRegistry().liveCount(), 1);

    EXPECT_TRUE(view()->onMouseDown(10, 10, 1));
    EXPECT_EQ(rootTimeline->currentFrame, 1);
    EXPECT_TRUE(player()->actionQueues()->actionList->empty());
    view()->onMouseUp(10, 10, 1);
    EXPECT_EQ(rootTimeline->currentFrame, 1);

    const VantelKey down(65, false, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(view()->onKeyDown(down, nullptr));
    EXPECT_EQ(rootTimeline->currentFrame, 2);
    view()->onKeyUp(down);
    EXPECT_EQ(rootTimeline->currentFrame, 2);

    // Queued without running: the block, its owner and its file's context.
    enterPlayer(*player(), [&] {
        EXPECT_TRUE(clip->clipActions.dispatch(clipevent::kMouseDown, 0, ClipActions::kNormalList, nullptr));
        QueuedAction* queued = player()->actionQueues()->actionList->head;
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(queued->code[0], 0xA1);
        EXPECT_EQ(queued->target, clip.get());
        EXPECT_EQ(queued->length, 1);
        EXPECT_EQ(queued->securityContext, player()->rootPlayer()->securityContext());
        player()->legacy().runPendingActions();
    });
    // A timeline that goes leaves the registry.
    enterPlayer(*player(), [&] { clip.reset(); });
    EXPECT_EQ(player()->timelineRegistry().liveCount(), 0);
    EXPECT_FALSE(view()->onMouseDown(10, 10, 1));
    EXPECT_EQ(rootTimeline->currentFrame, 2);
}

// A legacy button whose condition actions name the Enter key takes an Enter
// press before focus navigation and text input; another key it does not.
TEST_F(ViewTest, ALegacyButtonsKeyConditionTakesItsKeyPress) {
    // One condition record (the last): key 13 in the high byte's upper
    // seven bits, then its action bytes.
    load(manifest(
        rectShape(1, 16, 12, "#FF0000") +
        R"(, {"type": "button", "id": 2, "records": [{"states": ["up", "hitTest"], "id": 1, "depth": 1}],
                        "actions": "0000001AAA00"}, )" +
        place(1, 2, 8, 8) + ", " + kShowFrame));
    tick();
    const VantelKey enter(13, true, false, 0, 0, 0, 0, 0, 0, 0);
    const VantelKey letter(97, false, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(view()->onKeyPress(enter, false));
    EXPECT_FALSE(view()->onKeyPress(letter, false));
    EXPECT_TRUE(player()->actionQueues()->actionList->empty());
    // The records are bounded by the character's data.
    SObject* button = nullptr;
    for (SObject* c = rootTimeline->node()->firstChild; c; c = c->nextSibling)
        if (c->depth == 1) button = c;
    ASSERT_NE(button, nullptr);
    enterPlayer(*player(), [&] {
        EXPECT_TRUE(view()->queueButtonKeyActions(button, 13));
        QueuedAction* queued = player()->actionQueues()->actionList->head;
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(queued->code[0], 0xAA);
        EXPECT_EQ(queued->length, 2);
        EXPECT_FALSE(view()->queueButtonKeyActions(button, 12));
        player()->legacy().runPendingActions();
    });
}

// A window of a view; its bounds are no concern here.
class ViewOnlyWindow : public Window {
public:
    ViewOnlyWindow(CorePlayer* player, View* view) : Window(player, view, nullptr) {}
    WindowBounds bounds() override { return {}; }
    void setBounds(const WindowBounds&) override {}
};

class WindowActivationTest : public ViewTest {
protected:
    // Content of the version with the keyboard focus on its root timeline,
    // in a window that becomes active, then inactive.
    void activateThenDeactivate(int32_t version) {
        std::string text =
            manifest(rectShape(1, 16, 12, "#FF0000") + ", " + place(1, 1, 8, 8) + ", " + kShowFrame);
        const std::string given = "\"version\": 10";
        text.replace(text.find(given), given.size(), "\"version\": " + std::to_string(version));
        load(text);
        tick();
        ASSERT_EQ(player()->rootContentVersion(), version);
        ViewOnlyWindow* window = nullptr;
        enterPlayer(*player(), [&] {
            void* p = gc->allocate(sizeof(ViewOnlyWindow),
                                   HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
            window = new (p) ViewOnlyWindow(player(), view());
            HXgc::RCObject::incrementRef(window);
        });
        node = rootTimeline->node();
        ASSERT_NE(node, nullptr);
        enterPlayer(*player(), [&] { stage()->setTabFocus(node, 0); });

        player()->keyboard().setWindowActive(window, true);
        EXPECT_EQ(player()->currentWindow(), window);
        EXPECT_EQ(player()->keyboard().activeWindowDisplayList(), stage());
        EXPECT_EQ(stage()->tabFocusNode(), node);

        player()->keyboard().setWindowActive(window, false);
        EXPECT_EQ(player()->currentWindow(), nullptr);
        EXPECT_EQ(stage()->savedTabFocus, node);
        enterPlayer(*player(), [&] {
            window->view = nullptr;
            HXgc::RCObject::decrementRef(window);
        });
    }
    SObject* node = nullptr;
};

TEST_F(WindowActivationTest, ContentOfVersion10KeepsTheFocus) {
    activateThenDeactivate(10);
    EXPECT_EQ(stage()->tabFocusNode(), node);
}

TEST_F(WindowActivationTest, ContentAboveVersion10LosesTheFocusItSaved) {
    activateThenDeactivate(11);
    EXPECT_EQ(stage()->tabFocusNode(), nullptr);
}

// A later window's list that closes takes with it what the player kept of
// it: the current window it was and the list input last came to; the stage
// and its window are left as they were.
TEST_F(WindowActivationTest, AClosedWindowsListLeavesNoCurrentWindowOrInputListBehind) {
    load(manifest(kShowFrame));
    tick();
    DisplayList* later = player()->madeLists().createWindowDisplayList();
    ASSERT_NE(later, nullptr);
    ViewOnlyWindow* window = nullptr;
    ViewOnlyWindow* first = nullptr;
    View* laterView = nullptr;
    enterPlayer(*player(), [&] {
        laterView = View::create(player(), later);
        for (auto [made, shown] : {std::pair{&window, laterView}, std::pair{&first, view()}}) {
            void* p = gc->allocate(sizeof(ViewOnlyWindow),
                                   HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
            *made = new (p) ViewOnlyWindow(player(), shown);
            HXgc::RCObject::incrementRef(*made);
        }
    });
    ASSERT_TRUE(player()->displayLists().contains(later));

    // Another window's list going leaves the stage's window current.
    player()->keyboard().setWindowActive(first, true);
    enterPlayer(*player(), [&] { player()->madeLists().removeDisplayList(later); });
    EXPECT_EQ(player()->currentWindow(), first);
    EXPECT_FALSE(player()->displayLists().contains(later));
    EXPECT_TRUE(player()->displayLists().contains(stage()));

    // Its own window current and input last to it: both forgotten, and a
    // second removal changes nothing.
    player()->keyboard().setWindowActive(window, true);
    player()->mouseInput().targets().lastInputList = later;
    ASSERT_EQ(player()->keyboard().activeWindowDisplayList(), later);
    for (int i = 0; i < 2; ++i) {
        enterPlayer(*player(), [&] { player()->madeLists().removeDisplayList(later); });
        EXPECT_EQ(player()->currentWindow(), nullptr);
        EXPECT_EQ(player()->mouseInput().targets().lastInputList.get(), nullptr);
        EXPECT_EQ(player()->keyboard().activeWindowDisplayList(), stage());
    }
    enterPlayer(*player(), [&] {
        laterView->detach();
        player()->madeLists().destroyWindowDisplayList(later);
        window->view = nullptr;
        first->view = nullptr;
        HXgc::RCObject::decrementRef(window);
        HXgc::RCObject::decrementRef(first);
    });
    EXPECT_TRUE(player()->displayLists().contains(stage()));
}

// A window still open when the player frees its list (the player's end
// frees every later window's list) leaves a view that the collector may
// finalize much later: the view has let go of the list by then, so its
// teardown touches nothing that is gone.
TEST_F(WindowActivationTest, AViewWhoseListThePlayerFreesLetsGoOfIt) {
    load(manifest(kShowFrame));
    tick();
    DisplayList* later = player()->madeLists().createWindowDisplayList();
    ASSERT_NE(later, nullptr);
    View* laterView = nullptr;
    enterPlayer(*player(), [&] {
        laterView = View::create(player(), later);
        HXgc::RCObject::incrementRef(laterView);
    });
    ASSERT_EQ(laterView->displayList(), later);
    ASSERT_EQ(later->view, laterView);

    enterPlayer(*player(), [&] { player()->madeLists().destroyWindowDisplayList(later); });
    EXPECT_EQ(laterView->displayList(), nullptr);
    EXPECT_FALSE(player()->displayLists().contains(later));
    EXPECT_EQ(stage()->view, view());
    EXPECT_EQ(view()->displayList(), stage());
    enterPlayer(*player(), [&] {
        HXgc::RCObject::decrementRef(laterView);
        gc->collect(false, true);
    });
}

// One frame's legacy actions run on demand: the answer tells whether the
// frame exists.
TEST_F(ViewTest, FrameActionsRunForFramesThatExist) {
    std::string text = manifest(R"({"type": "doAction", "bytes": [0]}, )" + std::string(kShowFrame) +
                                R"(, {"type": "doAction", "bytes": [1, 0]}, )" + kShowFrame);
    text.replace(text.find("\"version\": 10"), 13, "\"version\": 6");
    load(text);
    enterPlayer(*player(), [&] {
        EXPECT_TRUE(player()->runFrameActions(rootTimeline.get(), 0));
        EXPECT_TRUE(player()->runFrameActions(rootTimeline.get(), 1));
        EXPECT_FALSE(player()->runFrameActions(rootTimeline.get(), 2));
        EXPECT_FALSE(player()->runFrameActions(rootTimeline.get(), -1));
        EXPECT_FALSE(player()->runFrameActions(nullptr, 0));
        // What was queued ran (and was taken off the list).
        EXPECT_TRUE(player()->actionQueues()->actionList->empty());
    });
}

// A platform window onto a display list of the player's own: the factory
// makes the list's view and then the window over it, which takes the
// options; with no factory, and none by default, there is no window, and a
// factory that makes no window leaves the list without a view.
TEST_F(ViewTest, AWindowOntoADisplayListGetsTheListsViewFromItsFactory) {
    struct Factory : WindowFactory {
        Window* createWindow(CorePlayer* player, View* view, const WindowInitOptions* options) override {
            ++asked;
            if (refuse) return nullptr;
            void* p = player->legacy().collector()->allocate(
                sizeof(ViewOnlyWindow), HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
            auto* window = new (p) ViewOnlyWindow(player, view);
            if (options) window->transparent = options->transparent;
            return window;
        }
        bool refuse = false;
        int asked = 0;
    } factory;
    std::unique_ptr<PlayerDisplayLists::PrivateDisplayList> own =
        player()->madeLists().createPrivateDisplayList();
    ASSERT_NE(own, nullptr);
    DisplayList* list = own->list;
    enterPlayer(*player(), [&] {
        EXPECT_EQ(player()->createWindowForDisplayList(nullptr, nullptr, nullptr, list, nullptr), nullptr);
        EXPECT_EQ(player()->createWindowForDisplayList(&factory, nullptr, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(factory.asked, 0);
        factory.refuse = true;
        EXPECT_EQ(player()->createWindowForDisplayList(&factory, nullptr, nullptr, list, nullptr), nullptr);
        EXPECT_EQ(list->view, nullptr);
        factory.refuse = false;
        WindowInitOptions* options = WindowInitOptions::create(gc);
        options->transparent = true;
        Window* window = player()->createWindowForDisplayList(&factory, nullptr, options, list, nullptr);
        ASSERT_NE(window, nullptr);
        HXgc::RCObject::incrementRef(window);
        EXPECT_EQ(factory.asked, 2);
        EXPECT_EQ(window->player, player());
        ASSERT_NE(window->view.get(), nullptr);
        EXPECT_EQ(window->view->displayList(), list);
        EXPECT_EQ(list->view, window->view.get());
        EXPECT_TRUE(window->transparent);
        window->view->detach();
        window->view = nullptr;
        HXgc::RCObject::decrementRef(window);
    });
    player()->madeLists().destroyPrivateDisplayList(std::move(own));
}

// An editable text field asks for the soft keyboard: once it is shown the
// player is told the field's stage bounds (pixels) and its caret's
// rectangle in the view (twips); a field that cannot be edited, or a device
// without a soft keyboard, asks nothing.
TEST_F(ViewTest, AnEditableFieldAsksForTheSoftKeyboardAndKeepsItsCaretInView) {
    struct Field : RichEdit {
        void checkScrollChange(uint32_t, uint8_t*) override {}
        void updateGlyphCache() override {}
        void freeLineCaches() override {}
        void setOwner(SObject*) override {}
        bool isStyleLocked() const override { return locked; }
        bool caretRect(SRECT& out) const override {
            out = SRECT{200, 240, 100, 400};
            return true;
        }
        bool locked = false;
    } engine;
    CharacterRecord character;
    character.kind = kEditTextChar;
    character.shapeBounds = character.edgeBounds = SRECT{0, 2000, 0, 600};
    load(manifest(kShowFrame));
    tick();
    enterPlayer(*player(), [&] {
        SObject* field = SObject::construct(gc, &player()->displayHost());
        field->setCharacter(&character);
        field->setRichEdit(&engine);
        field->flags |= kNodeVisible;
        field->matrix = MATRIX::fixed(1 << 16, 0, 0, 1 << 16, 400, 200); // (20, 10) pixels
        DisplayList::addChild(field, stage()->root(), 0, false);
        EXPECT_FALSE(view()->requestSoftKeyboardForField(field)) << "the device has no soft keyboard";
        headless->client()->softKeyboard = true;
        engine.locked = true;
        EXPECT_FALSE(view()->requestSoftKeyboardForField(field));
        EXPECT_EQ(player()->keepAboveRequests, 0);
        engine.locked = false;
        EXPECT_TRUE(view()->requestSoftKeyboardForField(field));
        EXPECT_EQ(headless->client()->keyboardShows, 1);
        EXPECT_EQ(player()->keepAboveRequests, 1);
        EXPECT_EQ(player()->keptAbove.first, (SRECT{20, 120, 10, 40}));
        EXPECT_EQ(player()->keptAbove.second, (SRECT{600, 640, 300, 600}));
        DisplayList::removeChild(field, false);
        field->setRichEdit(nullptr);
        field->setCharacter(nullptr);
    });
}

// After a key the focused field takes, the player is told to keep it in
// view: its stage bounds (pixels) and its caret's rectangle on the stage
// (twips), the caret after the new character. A field whose text cannot be
// edited, and a key with no field focused, tell it nothing.
TEST_F(ViewTest, AKeyTypedIntoTheFocusedFieldKeepsItsCaretInView) {
    load(manifest(R"({"type": "editText", "id": 1, "bounds": [0, 1000, 0, 300], "initialText": "ab"}, )"
                  R"({"type": "editText", "id": 2, "bounds": [0, 1000, 0, 300], "readOnly": true, )"
                  R"("initialText": "fixed"}, )" +
                      place(1, 1, 6, 10) + ", " + place(2, 2, 6, 30) + ", " + kShowFrame,
                  64, 48, 9));
    tick();
    SObject* editable = rootTimeline->node() ? rootTimeline->node()->firstChild : nullptr;
    SObject* fixed = editable ? editable->nextSibling : nullptr;
    ASSERT_NE(fixed, nullptr);
    auto* field = dynamic_cast<richtext::RichEdit*>(editable->richEdit());
    ASSERT_NE(field, nullptr);
    const VantelKey letter('x', false, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(view()->onKeyPress(letter, false));
    EXPECT_EQ(player()->keepAboveRequests, 0) << "no field has the focus";

    enterPlayer(*player(), [&] { player()->legacy().setFocus(stage(), editable, false); });
    ASSERT_EQ(player()->displayHost().focusedTextField(), editable);
    field->setSelection(field->textLength, field->textLength);
    EXPECT_TRUE(view()->onKeyPress(letter, false));
    ASSERT_EQ(field->wideText(), u"abx");
    EXPECT_EQ(player()->keepAboveRequests, 1);
    EXPECT_EQ(player()->keptAbove.first, (SRECT{6, 56, 10, 25}));
    SRECT caret;
    ASSERT_TRUE(field->caretRect(caret));
    ASSERT_FALSE(caret.isEmpty());
    EXPECT_GT(caret.xmin, 0) << "the caret follows the characters";
    const SRECT onStage{caret.xmin + 120, caret.xmax + 120, caret.ymin + 200, caret.ymax + 200};
    EXPECT_EQ(player()->keptAbove.second, onStage);

    enterPlayer(*player(), [&] { player()->legacy().setFocus(stage(), fixed, false); });
    ASSERT_EQ(player()->displayHost().focusedTextField(), fixed);
    view()->onKeyPress(letter, false);
    EXPECT_EQ(player()->keepAboveRequests, 1) << "the fixed field is not kept in view";
}

// Keys typed into a focused word-wrapped field of version 6 content go
// through that generation's layout of an edit: the edited line is laid out
// again and the line before it refitted, so a word that shrinks enough goes
// back up.
TEST_F(ViewTest, KeysTypedIntoAVersionSixFieldRefitTheLineBefore) {
    load(manifest(R"({"type": "editText", "id": 1, "bounds": [0, 1000, 0, 900], "multiline": true, )"
                  R"("wordWrap": true, "initialText": "aa bb ccccccc"}, )" +
                      place(1, 1, 0, 0) + ", " + kShowFrame,
                  64, 48, 6));
    tick();
    SObject* node = rootTimeline->node() ? rootTimeline->node()->firstChild : nullptr;
    ASSERT_NE(node, nullptr);
    auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->contentVersion(), 6);
    auto lines = [&] {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < field->lineCount(); ++i) {
            std::u16string text;
            field->getLineText(i, text);
            out.push_back(text);
        }
        return out;
    };
    enterPlayer(*player(), [&] { player()->legacy().setFocus(stage(), node, false); });
    ASSERT_EQ(player()->displayHost().focusedTextField(), node);
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"aa bb ", u"ccccccc"}));
    field->setSelection(field->textLength, field->textLength);
    const VantelKey backspace(8, true, false, 0, 0, 0, 0, 0, 0, 0);
    auto press = [&](int times) {
        for (int i = 0; i < times; ++i) EXPECT_TRUE(view()->onKeyPress(backspace, false));
    };
    // Short enough, the word goes back up beside "bb".
    press(4);
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"aa bb ccc"}));
    press(2);
    EXPECT_EQ(field->wideText(), u"aa bb c");
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"aa bb c"}));
}

// The cursor over text fields: a hand over a link, a beam over text that
// can be selected, an arrow over a field whose text cannot be and away
// from every field.
TEST_F(ViewTest, TheCursorShowsLinksAndSelectableText) {
    load(manifest(
        R"({"type": "editText", "id": 1, "bounds": [0, 1200, 0, 300], "readOnly": true, "html": true, )"
        R"("initialText": "<a href='http://link.invalid/'>link</a>"}, )"
        R"({"type": "editText", "id": 2, "bounds": [0, 1200, 0, 300], "readOnly": true, )"
        R"("initialText": "plain"}, )"
        R"({"type": "editText", "id": 3, "bounds": [0, 1200, 0, 300], "readOnly": true, )"
        R"("noSelect": true, "initialText": "fixed"}, )" +
        place(1, 1, 0, 0) + ", " + place(2, 2, 0, 16) + ", " + place(3, 3, 0, 32) + ", " + kShowFrame));
    tick();
    const struct {
        int32_t x, y, kind;
        const char* what;
    } cases[] = {{6, 7, kCursorHand, "a link"},
                 {6, 23, kCursorBeam, "selectable text"},
                 {6, 39, kCursorArrow, "fixed text"},
                 {6, 7, kCursorHand, "the link again"},
                 {62, 46, kCursorArrow, "no field"}};
    for (const auto& c : cases) {
        view()->onMouseMove(c.x, c.y, true, false);
        EXPECT_EQ(view()->cursorKind(), c.kind) << c.what;
    }
}

// Tab through the view moves the focus to an input field, which shows its
// initial text selected whole; a read-only field is passed over.
TEST_F(ViewTest, TabFocusesAnInputFieldWithItsTextSelected) {
    load(manifest(
        R"({"type": "editText", "id": 1, "bounds": [0, 600, 0, 300], "readOnly": true, "initialText": "ro"}, )"
        R"({"type": "editText", "id": 2, "bounds": [0, 600, 0, 300], "initialText": "hello"}, )" +
        place(1, 1, 0, 0) + ", " + place(2, 2, 0, 20) + ", " + kShowFrame));
    tick();
    SObject* input = nullptr;
    for (SObject* c = rootTimeline->node()->firstChild; c; c = c->nextSibling)
        if (c->depth == 2) input = c;
    ASSERT_NE(input, nullptr);
    auto* field = dynamic_cast<richtext::RichEdit*>(input->richEdit());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->wideText(), u"hello");
    EXPECT_FALSE(stage()->hasActiveTextFocus());
    const VantelKey tab(18, true, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(view()->onKeyPress(tab, false));
    EXPECT_EQ(stage()->tabFocusNode(), input);
    EXPECT_EQ(player()->displayHost().focusedTextField(), input);
    EXPECT_TRUE(stage()->hasActiveTextFocus());
    EXPECT_EQ(field->selectionBegin, 0);
    EXPECT_EQ(field->selectionEnd, 5);
    // The focus leaving collapses the selection; it comes back restored.
    enterPlayer(*player(), [&] { stage()->setTabFocus(nullptr, 2); });
    EXPECT_EQ(player()->displayHost().focusedTextField(), nullptr);
    EXPECT_EQ(field->selectionEnd, 0);
    field->restoreSelection();
    EXPECT_EQ(field->selectionEnd, 5);
    // The legacy focus gives and takes the text focus too.
    enterPlayer(*player(), [&] { player()->legacy().setFocus(stage(), input, false); });
    EXPECT_EQ(player()->displayHost().focusedTextField(), input);
    enterPlayer(*player(), [&] { player()->legacy().setFocus(stage(), nullptr, false); });
    EXPECT_EQ(player()->displayHost().focusedTextField(), nullptr);
}

// A field of legacy content bound to the root's variable v: without a
// value it shows its initial text and writes it into v; a new value of v
// reaches the field at the next frame.
TEST_F(ViewTest, AFieldBoundToALegacyVariableFollowsIt) {
    load(manifest(R"({"type": "editText", "id": 1, "bounds": [0, 600, 0, 300], "variable": "v", )"
                  R"("initialText": "init"}, )" +
                  place(1, 1, 0, 0) + ", " + kShowFrame));
    tick();
    SObject* node = rootTimeline->node() ? rootTimeline->node()->firstChild : nullptr;
    ASSERT_NE(node, nullptr);
    auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->variableName, "_level0/:v");
    EXPECT_EQ(field->wideText(), u"init");
    std::string value;
    enterPlayer(*player(), [&] {
        EXPECT_TRUE(player()->legacy().getVariableTextNamed(rootTimeline.get(), "v", value));
    });
    EXPECT_EQ(value, "init");
    enterPlayer(*player(), [&] { player()->legacy().setVariableTextNamed(rootTimeline.get(), "v", "next"); });
    tick();
    EXPECT_EQ(field->wideText(), u"next");
    // Text typed into the field stays while the variable keeps its value.
    field->setSelection(4, 4);
    field->typeChar(u'!');
    tick();
    EXPECT_EQ(field->wideText(), u"next!");
}

// Content of the application sandbox takes no images from HTML text: the
// element leaves neither record nor placeholder.
TEST_F(ViewTest, HtmlTextOfApplicationContentHasNoImages) {
    load(manifest(R"({"type": "editText", "id": 1, "bounds": [0, 600, 0, 300], "html": true, )"
                  R"("initialText": "a<img src=\"p.jpg\">b"}, )" +
                  place(1, 1, 0, 0) + ", " + kShowFrame));
    SecurityContext* original = nullptr;
    enterPlayer(*player(), [&] {
        original = player()->rootPlayer()->securityContext();
        SecurityContext* application = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("app:/main.qvf"), 10, false, kCreateLocalWithFile, nullptr, 0, nullptr, true);
        ASSERT_EQ(application->sandboxType(), kSandboxApplication);
        player()->rootPlayer()->setSecurityContext(application);
    });
    tick();
    SObject* node = rootTimeline->node() ? rootTimeline->node()->firstChild : nullptr;
    ASSERT_NE(node, nullptr);
    auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->wideText(), u"ab");
    EXPECT_TRUE(field->imageTags().empty());
    // The same text where images are allowed keeps one.
    field->setHtmlText(std::string(), true);
    enterPlayer(*player(), [&] { player()->rootPlayer()->setSecurityContext(original); });
    field->setHtmlText("a<img src=\"p.jpg\">b", true);
    EXPECT_EQ(field->textLength, 3);
    EXPECT_EQ(field->imageTags().size(), 1u);
}

// ---- Stage video

TEST(StageVideoPlaneTest, SettersCheckTheirValuesAndKeepWhatTheyHadOnAnError) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct ViewportCase {
        double x, y, w, h;
        int32_t error;
    };
    const ViewportCase viewports[] = {
        {8191, 0, 1, 1, 0},    {-8192, -8192, 8191, 8191, 0}, {8192, 0, 1, 1, 2006}, {0, -8193, 1, 1, 2006},
        {0, 0, 8192, 1, 2006}, {0, 0, 1, 8192, 2006},         {0, 0, -1, 1, 2004},   {0, 0, 1, -1, 2004},
        {nan, 0, 1, 1, 2004},  {0, 0, inf, 1, 2004},
    };
    for (const ViewportCase& c : viewports) {
        StageVideoPlane plane;
        bool changed = false;
        ASSERT_EQ(plane.setViewport(1, 2, 3, 4, changed), 0);
        EXPECT_EQ(plane.setViewport(c.x, c.y, c.w, c.h, changed), c.error) << c.x << " " << c.w;
        double got[4];
        plane.viewportRect(got);
        if (c.error) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(got[0], 1);
            EXPECT_EQ(got[3], 4) << "an error keeps the stored viewport";
        } else {
            EXPECT_TRUE(changed);
            EXPECT_EQ(got[0], c.x);
            EXPECT_EQ(got[2], c.w);
        }
        // The same rectangle again is no change.
        if (!c.error) {
            EXPECT_EQ(plane.setViewport(c.x, c.y, c.w, c.h, changed), 0);
            EXPECT_FALSE(changed);
        }
    }
    struct PointCase {
        bool zoom;
        double x, y;
        int32_t error;
    };
    const PointCase points[] = {
        {false, 1, -1, 0}, {false, 1.5, 0, 2006}, {false, 0, -1.01, 2006}, {false, nan, 0, 2004},
        {true, 1, 16, 0},  {true, 0.5, 1, 2006},  {true, 1, 16.5, 2006},   {true, 1, inf, 2004},
    };
    for (const PointCase& c : points) {
        StageVideoPlane plane;
        bool changed = false;
        const int32_t error = c.zoom ? plane.setZoom(c.x, c.y, changed) : plane.setPan(c.x, c.y, changed);
        EXPECT_EQ(error, c.error) << (c.zoom ? "zoom " : "pan ") << c.x << ", " << c.y;
        EXPECT_EQ(changed, c.error == 0);
        EXPECT_EQ(c.zoom ? plane.zoomX() : plane.panX(), c.error ? (c.zoom ? 1 : 0) : c.x);
    }
    StageVideoPlane plane;
    EXPECT_FALSE(plane.setDepth(0));
    EXPECT_TRUE(plane.setDepth(3));
    EXPECT_EQ(plane.depth(), 3);
}

TEST(StageVideoPlaneTest, ColourSpaceAndStatusNames) {
    EXPECT_STREQ(stageVideoColorSpaceName(0), "BT.601");
    EXPECT_STREQ(stageVideoColorSpaceName(6), "RGB");
    EXPECT_STREQ(stageVideoColorSpaceName(7), "Unknown");
    EXPECT_STREQ(stageVideoColorSpaceName(20), "Custom full range");
    EXPECT_EQ(stageVideoColorSpaceName(21), nullptr);
    EXPECT_STREQ(stageVideoColorSpaceName(22), "Unknown");
    const std::vector<std::string> names = StageVideoPlane::colorSpaceNames({1, 21, 16, 40});
    EXPECT_EQ(names, (std::vector<std::string>{"BT.709", "BT.601 full range", "Unknown"}));
    EXPECT_STREQ(stageVideoStatusName(1), "software");
    EXPECT_STREQ(stageVideoStatusName(2), "accelerated");
    EXPECT_STREQ(stageVideoStatusName(0), "unavailable");
}

// A video renderer whose output records the regions it was given.
struct RecordingRenderer : VideoSlot {
    bool hasOutput() const override { return output; }
    int32_t frameWidth() const override { return 640; }
    int32_t frameHeight() const override { return 480; }
    void setOutputRects(const SRECT& destination, const SRECT& source) override {
        regions.push_back({destination, source});
    }
    bool output = true;
    std::vector<std::pair<SRECT, SRECT>> regions;
};

// The surface a stream's texture frames go to: the plane keeps its texture
// alive, and a texture and colour it already has make no change.
TEST(StageVideoPlaneTest, TheSurfaceHoldsItsTextureAndChangesOnlyForAnotherSetup) {
    struct Texture : VideoTexture {
        explicit Texture(bool* gone) : gone(gone) {}
        ~Texture() override { *gone = true; }
        int32_t width() const override { return 16; }
        int32_t height() const override { return 8; }
        bool resize(int32_t, int32_t) override { return true; }
        void uploadColourMatrix(const float*, float, int32_t) override {}
        bool uploadPlanes(const uint8_t* const*, const int32_t*, int32_t, int32_t) override { return true; }
        bool* gone;
    };
    bool aGone = false, bGone = false;
    auto* a = new Texture(&aGone);
    auto* b = new Texture(&bGone);
    {
        StageVideoPlane plane;
        const PlaneColourState video = PlaneColourState::of(1, false), full = PlaneColourState::of(1, true);
        EXPECT_EQ(video.blackLevel, 16.0f);
        EXPECT_EQ(video.colourSpace, 1);
        EXPECT_EQ(full.blackLevel, 0.0f);
        EXPECT_EQ(full.colourSpace, 17);
        EXPECT_EQ(PlaneColourState::of(7, true).colourSpace, 5);
        plane.setSurface(a, video, false);
        a->dropRef();
        EXPECT_FALSE(aGone);
        const uint32_t first = plane.surfaceGeneration();
        plane.setSurface(a, video, false);
        EXPECT_EQ(plane.surfaceGeneration(), first);
        plane.setSurface(a, full, false);
        EXPECT_EQ(plane.surfaceGeneration(), first + 1);
        EXPECT_EQ(plane.surfaceColour().colourSpace, 17);
        plane.setSurface(b, full, true);
        EXPECT_TRUE(aGone);
        EXPECT_EQ(plane.surfaceTexture(), b);
        EXPECT_TRUE(plane.surfacePlatformDecoded());
        b->dropRef();
        EXPECT_FALSE(bGone);
    }
    EXPECT_TRUE(bGone);
}

TEST(StageVideoPlaneTest, ZoomAndPanChooseThePartOfTheVideoShown) {
    struct Case {
        double pan;
        int32_t left;
    };
    for (const Case& c : {Case{0, 160}, Case{-1, 0}, Case{1, 320}}) {
        StageVideoPlane plane;
        bool changed = false;
        ASSERT_EQ(plane.setZoom(2, 2, changed), 0);
        ASSERT_EQ(plane.setPan(c.pan, 0, changed), 0);
        plane.setPlaneRect(SRECT{0, 320, 0, 240});
        RecordingRenderer renderer;
        plane.updateSourceRect(nullptr, &renderer, 1);
        EXPECT_EQ(plane.lastSource()[0], c.left) << "pan " << c.pan;
        EXPECT_EQ(plane.lastSource()[1], c.left + 320);
        EXPECT_EQ(plane.lastSource()[2], 120);
        EXPECT_EQ(plane.lastSource()[3], 360);
        ASSERT_EQ(renderer.regions.size(), 1u);
        EXPECT_EQ(renderer.regions[0].first, (SRECT{0, 320, 0, 240}));
        EXPECT_EQ(renderer.regions[0].second, (SRECT{c.left, c.left + 320, 120, 360}));
        // Nothing changed: the output is not told again.
        plane.updateSourceRect(nullptr, &renderer, 1);
        EXPECT_EQ(renderer.regions.size(), 1u);
    }
    // Other plane modes scale by how much of the plane the clip keeps; a
    // clip that keeps nothing, or a renderer without output, changes nothing.
    StageVideoPlane plane;
    plane.setPlaneRect(SRECT{0, 320, 0, 240});
    RecordingRenderer renderer;
    const SRECT half{0, 160, 0, 240};
    plane.updateSourceRect(&half, &renderer, 0);
    EXPECT_EQ(plane.lastSource()[1] - plane.lastSource()[0], 1280);
    EXPECT_TRUE(renderer.regions.empty());
    const SRECT outside{1000, 1100, 0, 10};
    plane.updateSourceRect(&outside, &renderer, 0);
    EXPECT_EQ(plane.lastSource()[1] - plane.lastSource()[0], 640);
    renderer.output = false;
    plane.setPlaneRect(SRECT{0, 10, 0, 10});
    plane.updateSourceRect(&half, &renderer, 0);
    EXPECT_EQ(plane.lastSource()[1] - plane.lastSource()[0], 640);
}

TEST_F(ViewTest, AHeadlessContextOffersNoStageVideoPlanes) {
    load(manifest(kShowFrame));
    EXPECT_EQ(headless->drawFrame(), 1);
    enterPlayer(*player(), [&] {
        EXPECT_FALSE(view()->ensureStagePlanes());
        EXPECT_EQ(view()->stagePlaneCount(), 0);
        EXPECT_EQ(view()->stagePlaneAt(0), nullptr);
        view()->markDivorEviviDirty(false);
        view()->layoutStagePlanes();
        EXPECT_EQ(view()->stagePlanesLaidOut(), 0);
        EXPECT_FALSE(view()->divorEviviDirty());
    });
}

TEST_F(ViewTest, EachPlaneHasAHiddenVideoNodeOnTheStageThatGoesWithIt) {
    struct PictureSlot : VideoSlot {
        bool isStream() const override { return false; }
    } slot;
    load(manifest(kShowFrame, 80, 60), {80, 60});
    EXPECT_EQ(headless->drawFrame(), 1);
    context()->offerPlanes(2);
    enterPlayer(*player(), [&] {
        ASSERT_TRUE(view()->ensureStagePlanes());
        SObject* nodes[2] = {view()->stagePlaneAt(0)->videoNode(), view()->stagePlaneAt(1)->videoNode()};
        ASSERT_TRUE(nodes[0] && nodes[1] && nodes[0] != nodes[1]);
        for (SObject* node : nodes) {
            EXPECT_EQ(node->parent, stage()->root());
            EXPECT_EQ(node->kind, kVideoChar);
            ASSERT_NE(node->character, nullptr);
            EXPECT_EQ(node->character->id, CharacterRecord::kStageVideoId);
            EXPECT_EQ(node->character->shapeBounds, (SRECT{0, 6400, 0, 4800}));
            EXPECT_TRUE(node->character->flags & CharacterRecord::kStageVideo);
            EXPECT_NE(player()->displayHost().stageVideoPlaneFor(node), nullptr);
        }
        // A picture on the node is neither drawn in the list nor hit there.
        auto* store = new VideoFrameStore();
        const std::vector<uint32_t> green(16 * 16, 0xFF00FF00u);
        ASSERT_TRUE(store->takeRgb32(green.data(), 16, 16, 16, false));
        VideoFrameStore::bind(nodes[0], store, &slot);
        store->dropRef();
        EXPECT_EQ(stage()->root()->hitTestShapes(SPOINT{200, 200}, nullptr), nullptr);
        // Each at a depth of its own below what content gives, the later
        // one deeper in the count.
        EXPECT_NE(nodes[0]->depth, nodes[1]->depth);
        EXPECT_LT(nodes[0]->depth, DisplayList::kScriptDepth);
        // The same planes asked for again keep their nodes; planes that go
        // take theirs off the stage.
        EXPECT_TRUE(view()->ensureStagePlanes());
        EXPECT_EQ(view()->stagePlaneAt(0)->videoNode(), nodes[0]);
        context()->offerPlanes(0);
        EXPECT_FALSE(view()->ensureStagePlanes());
        for (SObject* node : nodes) EXPECT_EQ(node->parent, nullptr);
        VideoFrameStore::bind(nodes[0], nullptr, nullptr);
        EXPECT_EQ(player()->displayHost().stageVideoPlaneFor(nodes[0]), nullptr);
    });
}

// A plane shows its node's picture only once the node's source lets it (a
// stream whose decoder waits for its first frame holds it back).
TEST_F(ViewTest, APlaneShowsItsNodesPictureOnceItsSourceLetsIt) {
    struct HeldSlot : VideoSlot {
        bool planeReady() const override { return ready; }
        bool ready = false;
    } slot;
    load(manifest(kShowFrame, 80, 60), {80, 60});
    EXPECT_EQ(headless->drawFrame(), 1);
    context()->offerPlanes(1);
    SObject* node = nullptr;
    enterPlayer(*player(), [&] {
        ASSERT_TRUE(view()->ensureStagePlanes());
        node = view()->stagePlaneAt(0)->videoNode();
        auto* store = new VideoFrameStore();
        const std::vector<uint32_t> green(16 * 16, 0xFF00FF00u);
        ASSERT_TRUE(store->takeRgb32(green.data(), 16, 16, 16, false));
        VideoFrameStore::bind(node, store, &slot);
        store->dropRef();
        view()->markDivorEviviDirty(false);
    });
    ASSERT_NE(node, nullptr);
    showFrame();
    RecordingPlaneSink* sink = context()->recordingSink(0);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->picture(), nullptr);
    slot.ready = true;
    showFrame();
    ASSERT_NE(sink->picture(), nullptr);
    EXPECT_EQ(sink->picture()->width(), 16);
    enterPlayer(*player(), [&] { VideoFrameStore::bind(node, nullptr, nullptr); });
}

TEST_F(ViewTest, OfferedPlanesAreLaidOutInDepthOrderAndFollowTheView) {
    // 80 × 60 content shown all in 160 × 90: 1.5 view pixels a stage pixel,
    // 20 pixels of border left.
    load(manifest(kShowFrame, 80, 60), {160, 90});
    EXPECT_EQ(headless->drawFrame(), 1);
    context()->offerPlanes(2);
    enterPlayer(*player(), [&] {
        ASSERT_TRUE(view()->ensureStagePlanes());
        ASSERT_EQ(view()->stagePlaneCount(), 2);
        StageVideoPlane* first = view()->stagePlaneAt(0);
        StageVideoPlane* second = view()->stagePlaneAt(1);
        ASSERT_TRUE(first && second && first != second);
        EXPECT_EQ(view()->stagePlaneAt(2), nullptr);
        // Each plane has its output and is shown.
        EXPECT_EQ(first->sink(), context()->planeSink(0));
        EXPECT_EQ(view()->stagePlaneForSink(context()->planeSink(1)), second);
        EXPECT_TRUE(first->shown() && second->shown());
        // Asking again keeps the same planes.
        EXPECT_TRUE(view()->ensureStagePlanes());
        EXPECT_EQ(view()->stagePlaneAt(0), first);

        bool changed = false;
        ASSERT_EQ(first->setViewport(10, 10, 20, 20, changed), 0);
        ASSERT_EQ(first->setZoom(2, 1, changed), 0);
        first->setDepth(2);
        second->setDepth(1);
        view()->markDivorEviviDirty(false);
    });
    showFrame();
    RecordingPlaneSink* sink0 = context()->recordingSink(0);
    RecordingPlaneSink* sink1 = context()->recordingSink(1);
    EXPECT_EQ(sink0->plane, (SRECT{35, 65, 15, 45}));
    EXPECT_EQ(sink0->viewport, (SRECT{10, 30, 10, 30}));
    EXPECT_EQ(sink0->zoom[0], 2.0f);
    // The second plane (depth 1) is stacked under the first (depth 2).
    EXPECT_EQ(sink1->order, 0);
    EXPECT_EQ(sink0->order, 1);
    ASSERT_EQ(context()->attached.size(), 2u);
    EXPECT_EQ(context()->attached[0], sink1);
    EXPECT_EQ(context()->attached[1], sink0);
    EXPECT_EQ(view()->stagePlanesLaidOut(), 2);
    EXPECT_FALSE(view()->divorEviviDirty());

    // Equal depths keep the order of the list.
    enterPlayer(*player(), [&] {
        view()->stagePlaneAt(0)->setDepth(0);
        view()->stagePlaneAt(1)->setDepth(0);
        view()->markDivorEviviDirty(false);
    });
    showFrame();
    EXPECT_EQ(context()->attached[0], sink0);
    EXPECT_EQ(context()->attached[1], sink1);

    // A bigger view: the layout is redone with the new mapping (3 pixels a
    // stage pixel, 40 of border).
    const int32_t placed = sink0->placements;
    headless->client()->setSize({320, 180});
    EXPECT_EQ(headless->drawFrame(), 1);
    showFrame();
    EXPECT_GT(sink0->placements, placed);
    EXPECT_EQ(sink0->plane, (SRECT{70, 130, 30, 90}));

    // A plane that loses its output is no longer shown and leaves its
    // position.
    enterPlayer(*player(), [&] {
        view()->setStagePlaneSink(view()->stagePlaneAt(0), nullptr);
        EXPECT_FALSE(view()->stagePlaneAt(0)->shown());
        EXPECT_EQ(context()->attached[0], nullptr);
        EXPECT_TRUE(view()->divorEviviDirty());
    });
    showFrame();
    EXPECT_EQ(context()->attached[0], sink1);
    EXPECT_EQ(context()->attached[1], nullptr);

    // A context offering another number of planes makes new ones.
    context()->offerPlanes(1);
    enterPlayer(*player(), [&] {
        EXPECT_TRUE(view()->ensureStagePlanes());
        EXPECT_EQ(view()->stagePlaneCount(), 1);
        EXPECT_EQ(view()->stagePlaneAt(0)->sink(), context()->planeSink(0));
        EXPECT_EQ(view()->stagePlaneAt(0)->depth(), 0);
        context()->offerPlanes(0);
        EXPECT_FALSE(view()->ensureStagePlanes());
        EXPECT_EQ(view()->stagePlaneAt(0), nullptr);
    });
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// The operations every display context shares, on the CPU context a
// headless view makes.
TEST_F(ViewTest, AFullScreenStageIsFittedIntoTheHostWithBars) {
    load(manifest(kShowFrame), {1024, 768});
    EXPECT_EQ(headless->drawFrame(), 1);
    ViewDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->view(), view());
    SRECT content, stageRect, bars[2];
    ViewSize host;
    // Not full screen: the whole surface, no bars.
    EXPECT_EQ(c->fitViewport(content, stageRect, bars, &host), 0);
    EXPECT_EQ(content, (SRECT{0, 1024, 0, 768}));
    EXPECT_EQ(stageRect, content);
    EXPECT_EQ(host, (ViewSize{1024, 768}));

    struct Case {
        SRECT stage;
        int32_t count;
        SRECT content, first, second;
    } cases[] = {
        // 1024 / 480 < 768 / 320: the full width, 683 rows at a margin of 42.
        {{0, 480, 0, 320}, 2, {0, 1024, 42, 725}, {0, 1024, 0, 42}, {0, 1024, 725, 768}},
        // Wider than the stage's aspect: the full height, bars left and right.
        {{0, 320, 0, 480}, 2, {256, 768, 0, 768}, {0, 256, 0, 768}, {768, 1024, 0, 768}},
        // The host's own aspect: no bars.
        {{0, 512, 0, 384}, 0, {0, 1024, 0, 768}, {}, {}},
        // No stage rectangle (or one without area): the host.
        {SRECT{}, 0, {0, 1024, 0, 768}, {}, {}},
        {{10, 10, 0, 320}, 0, {0, 1024, 0, 768}, {}, {}},
    };
    headless->client()->setFullScreen(true, false);
    for (const Case& k : cases) {
        enterPlayer(*player(), [&] { player()->views().setStageViewRect(k.stage); });
        c = context();
        ASSERT_NE(c, nullptr);
        bars[0] = bars[1] = SRECT{};
        EXPECT_EQ(c->fitViewport(content, stageRect, bars, nullptr), k.count);
        EXPECT_EQ(content, k.content);
        EXPECT_EQ(bars[0], k.first);
        EXPECT_EQ(bars[1], k.second);
        // Without a bars output the count is the same.
        EXPECT_EQ(c->fitViewport(content, stageRect, nullptr, &host), k.count);
        EXPECT_EQ(host, (ViewSize{1024, 768}));
    }
    headless->client()->setFullScreen(false, false);
}

TEST_F(ViewTest, DisplayContextsShareResizeTestsAndColourSpaceCodes) {
    load(manifest(kShowFrame));
    EXPECT_EQ(headless->drawFrame(), 1);
    ViewDisplayContext* c = context();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->needsResize(64, 48));
    EXPECT_TRUE(c->needsResize(65, 48));
    EXPECT_TRUE(c->needsResize(64, 47));
    c->setForceFlags(1, 0);
    EXPECT_TRUE(c->needsResize(64, 48));
    c->resetAfterResize();
    EXPECT_FALSE(c->needsResize(64, 48));

    const int32_t codes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (int32_t kind = 0; kind <= 8; ++kind) {
        int32_t code = -1;
        EXPECT_TRUE(ViewDisplayContext::colorSpaceCode(kind, code));
        EXPECT_EQ(code, codes[kind]) << kind;
    }
    for (int32_t kind : {9, -1, 100}) {
        int32_t code = 77;
        EXPECT_FALSE(ViewDisplayContext::colorSpaceCode(kind, code));
        EXPECT_EQ(code, 77);
    }
    EXPECT_EQ(ViewDisplayContext::videoColorSpaceCode(2, false), 2);
    EXPECT_EQ(ViewDisplayContext::videoColorSpaceCode(3, true), 19);
    EXPECT_EQ(ViewDisplayContext::videoColorSpaceCode(4, true), 5);
    EXPECT_EQ(ViewDisplayContext::videoColorSpaceCode(-1, false), 5);

    const SRECT r{1, 2, 3, 4};
    c->setSecondaryTarget(nullptr, 7, &r);
    EXPECT_EQ(c->secondaryTarget().value, 7);
    EXPECT_EQ(c->secondaryTarget().rect, r);
    EXPECT_EQ(c->secondaryTarget().hasRect, 1);
    c->setSecondaryTarget(nullptr, 8, nullptr);
    EXPECT_EQ(c->secondaryTarget().hasRect, 0);
    EXPECT_EQ(c->gpuLock().owner, c);
    EXPECT_EQ(c->gpuLock().lastOperation, 9);
    EXPECT_EQ(c->gpuLock().lastPerformer, nullptr);
}

} // namespace
} // namespace player::testing
