// Loading content files: the root movie from a file: URL, the limits of
// requests and levels, the reset that loading over level 0 implies, the
// preload files, failed streams and the content file of each request kind.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "player/content/ContentStreamSound.h"
#include "player/content/GatherLoader.h"
#include "player/content/MediaStreamLoader.h"
#include "player/content/PolicyFileLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/SideLoader.h"
#include "player/core/ContentLoads.h"
#include "player/core/ContentTimelines.h"
#include "player/core/PlayerBitmapHost.h"
#include "player/core/SettingsManager.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/IntervalTimer.h"
#include "player/legacy/DisplayScriptObject.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/render/soft/RenderHost.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace player::testing {
namespace {

struct IdleTimer : IntervalTimer {
    explicit IdleTimer(IntervalHost* host, ScriptPlayer* target = nullptr)
        : IntervalTimer(100, true, host, target, nullptr) {}
    void fire() override {}
};

struct StoppableSound : ContentStreamSound {
    const uint8_t* streamData() const override { return nullptr; }
    void setStreamData(const uint8_t*) override {}
    void stopStreamSound() override { ++stops; }
    int stops = 0;
};

struct RecordingFile : ScriptPlayer {
    using ScriptPlayer::ScriptPlayer;
    void loadComplete(bool success, int version) override {
        completions.push_back(success);
        lastVersion = version;
        ScriptPlayer::loadComplete(success, version);
    }
    std::vector<bool> completions;
    int lastVersion = 0;
};

class CoreLoadingTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("core-loading");
        std::filesystem::create_directories(directory);
    }
    void TearDown() override {
        CorePlayerTest::TearDown();
        std::filesystem::remove_all(directory);
    }
    // A 24 fps content file of four frames, written under name; a
    // background (0xRRGGBB) other than 0 is set on its first.
    std::string writeMovie(const std::string& name, uint8_t version = 10, uint32_t background = 0) {
        qvfbuild::QvfBuilder builder;
        builder.setVersion(version);
        builder.setFrameRate(24 << 8);
        if (background)
            builder.addTag(9, std::vector<uint8_t>{uint8_t(background >> 16), uint8_t(background >> 8),
                                                   uint8_t(background)});
        for (int i = 0; i < 4; ++i) builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> bytes = builder.build();
        const std::filesystem::path path = directory / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + path.string();
    }
    ScriptAtom level(int32_t n) { return ScriptAtom::fromInt(n, gc); }
    // The root's timeline on the content of url, as the shell gives it; it
    // goes before the player's nodes do.
    struct PlayedRoot {
        PlayedRoot(HeadlessPlayer* player, HXgc::GC* gc, const std::string& url) : timelines(player), gc(gc) {
            inCollector(gc, [&] {
                player->loading().loadMovie(url);
                EXPECT_TRUE(timelines.attachRoot(player->rootPlayer()));
            });
        }
        ~PlayedRoot() {
            inCollector(gc, [&] { timelines.detachRoot(); });
        }
        ContentTimelines timelines;
        HXgc::GC* gc;
    };
    // Delivers the streams' queued reports.
    void deliver() { ASSERT_TRUE(platform->timerFired(100000)); }
    DisplayList* stage() { return player()->stageDisplayList(); }

    std::filesystem::path directory;
};

TEST_F(CoreLoadingTest, TheRootMovieReachesLevelZeroFromAFileUrl) {
    const std::string url = writeMovie("movie.qvf");
    PlayedRoot played(player(), gc, url);
    ScriptPlayer* root = player()->rootPlayer();
    EXPECT_EQ(player()->loading().loads().movieUrl.url(), url);
    EXPECT_EQ(player()->loading().loads().stageRect.xmin, kRectEmpty);
    EXPECT_FALSE(root->headerParsed()); // the reports arrive through the queue
    deliver();
    EXPECT_TRUE(root->headerParsed());
    EXPECT_DOUBLE_EQ(root->frameRate(), 24.0);
    EXPECT_EQ(root->url().url(), url);
    EXPECT_TRUE(root->isLoadComplete());
    // It started as its first frame arrived, and stands on that frame.
    EXPECT_TRUE(player()->framesEnabled());
    EXPECT_EQ(player()->frameTick().state().movieStartReported, 1);
    EXPECT_EQ(root->rootTimeline()->currentFrame, 0);
    EXPECT_TRUE(player()->loading().loads().started().empty());
    // Paths beside the movie are read from its directory.
    writeMovie("beside.qvf");
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        ASSERT_NE(player()->loading().loadUrl("beside.qvf", level(2), 0, record), nullptr);
    });
    deliver();
    ASSERT_NE(player()->loading().loads().findLevel(2), nullptr);
    EXPECT_TRUE(player()->loading().loads().findLevel(2)->headerParsed());
    // And it plays.
    player()->advanceClock(42);
    ASSERT_TRUE(platform->frameTimerFired());
    EXPECT_EQ(player()->frameTick().state().framesRun, 1);
}

// A movie or an image that content loads into a level runs in the context
// of its own URL, not in the one of the content that asked for it; the
// root keeps its.
TEST_F(CoreLoadingTest, WhatIsLoadedIntoALevelRunsInItsOwnUrlsContext) {
    const std::string url = writeMovie("movie.qvf");
    inCollector(gc, [&] { player()->loading().loadMovie(url); });
    deliver();
    SecurityContext* root = player()->rootPlayer()->securityContext();
    ASSERT_NE(root, nullptr);
    const std::string movie = writeMovie("beside.qvf");
    std::filesystem::copy_file(LEGACY_BITMAP_PNG, directory / "picture.png");
    const struct {
        const char* name;
        std::string url;
        int32_t level;
    } loads[] = {{"beside.qvf", movie, 2},
                 {"picture.png", "file://" + (directory / "picture.png").string(), 3}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        inCollector(gc, [&] {
            SecurityContextScope asked(&player()->security(), root);
            std::unique_ptr<RequestRecord> record;
            ASSERT_NE(player()->loading().loadUrl(load.name, level(load.level), 0, record), nullptr);
        });
        deliver();
        ScriptPlayer* file = player()->loading().loads().findLevel(load.level);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(file->dataKind(), ScriptPlayer::kUndecided);
        ASSERT_NE(file->securityContext(), nullptr);
        EXPECT_NE(file->securityContext(), root);
        EXPECT_EQ(file->securityContext()->urlText(), load.url);
        if (file->dataKind() != ScriptPlayer::kPng) continue;
        // The whole image becomes the level's content: one frame of the
        // picture's 96 by 72 pixels.
        EXPECT_EQ(file->frameCount(), 1);
        EXPECT_EQ(file->frameRect().xmax - file->frameRect().xmin, 96 * 20);
        EXPECT_EQ(file->frameRect().ymax - file->frameRect().ymin, 72 * 20);
    }
    EXPECT_EQ(player()->rootPlayer()->securityContext(), root);
    EXPECT_EQ(root->urlText(), url);
}

// A legacy movie that imports characters from a library beside it: the
// import tag loads the library into a level of its own (above the levels a
// request may name, found again by its depth and, by a second import tag,
// by its URL); the movie's timeline waits until the library is whole, then
// places the exported characters under the ids it gave them. Its own
// definition of an imported id stays; a name nobody exports gives nothing.
TEST_F(CoreLoadingTest, AnImportWaitsForItsLibraryThenShowsItsCharacters) {
    const auto write = [&](const std::string& name, const std::string& manifest) {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, directory);
        std::ofstream(directory / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return "file://" + (directory / name).string();
    };
    // Shapes 1 (60 by 30 pixels) and 2, exported as "piece" and "rock".
    const std::string square =
        R"("records": [{"move": [0, 0], "fill0": 1}, {"line": [200, 0]}, {"line": [0, 200]},
        {"line": [-200, 0]}, {"line": [0, -200]}], "fills": [{"solid": "#00FF00"}])";
    write("library.qvf", R"({"version": 8, "frameSize": [0, 2000, 0, 2000], "tags": [
        {"type": "shape", "id": 1, "bounds": [0, 1200, 0, 600], )" +
                             square + R"(},
        {"type": "shape", "id": 2, "bounds": [0, 400, 0, 400], )" +
                             square + R"(},
        {"type": "raw", "code": 56, "hex": "0200 0100 706965636500 0200 726f636b00"},
        {"type": "showFrame"}]})");
    // Import form 2 of "library.qvf" (load it), ids 5 "piece", 7 "rock", 6
    // "ghost"; the movie defines 7 itself. A second import tag finds the
    // library by its URL, whole by then, and takes "rock" as 9.
    const std::string first = "6c6962726172792e71766600 0100 0300 0500 706965636500 0700 726f636b00 "
                              "0600 67686f737400";
    const std::string second = "6c6962726172792e71766600 0100 0100 0900 726f636b00";
    const std::string url = write("movie.qvf", R"({"version": 8, "frameSize": [0, 2000, 0, 2000], "tags": [
        {"type": "shape", "id": 7, "bounds": [0, 200, 0, 200], )" +
                                                   square + R"(},
        {"type": "raw", "code": 71, "hex": ")" + first +
                                                   R"("},
        {"type": "raw", "code": 71, "hex": ")" + second +
                                                   R"("},
        {"type": "place", "id": 5, "depth": 1}, {"type": "place", "id": 7, "depth": 2},
        {"type": "place", "id": 6, "depth": 3}, {"type": "place", "id": 9, "depth": 4},
        {"type": "showFrame"}]})");
    PlayedRoot played(player(), gc, url);
    deliver();
    ScriptPlayer* movie = player()->rootPlayer();
    ASSERT_TRUE(movie->headerParsed());
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            player()->advanceClock(42);
            platform->frameTimerFired();
        }
    };
    // The movie started as its data arrived: its first frame waits for the
    // library.
    const int32_t depth = movie->pendingImportId();
    ASSERT_GT(depth, ContentLoads::kHighestLevel);
    ScriptPlayer* library = player()->contentHost().contentAtDepth(depth);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->url().url(), "file://" + (directory / "library.qvf").string());
    EXPECT_EQ(player()->contentHost().findLoadedContent(movie, "library.qvf"), library);
    EXPECT_EQ(player()->loading().loads().findLevel(depth), nullptr);
    // Nothing is placed while the library is on its way.
    SObject* root = movie->rootTimeline() ? movie->rootTimeline()->rootNode() : nullptr;
    EXPECT_TRUE(!root || !root->firstChild);
    deliver();
    EXPECT_TRUE(library->isLoadComplete());
    EXPECT_NE(library->findExport("piece"), nullptr);
    frames(2);
    EXPECT_EQ(movie->pendingImportId(), -1);
    root = movie->rootTimeline()->rootNode();
    ASSERT_NE(root, nullptr);
    std::vector<std::pair<int32_t, const CharacterRecord*>> shown;
    for (SObject* child = root->firstChild; child; child = child->nextSibling)
        shown.emplace_back(child->depth, child->character);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::make_pair(1, static_cast<const CharacterRecord*>(library->findCharacter(1))));
    EXPECT_EQ(shown[1].first, 2);
    EXPECT_EQ(shown[1].second->owner, movie);
    EXPECT_EQ(shown[2], std::make_pair(4, static_cast<const CharacterRecord*>(library->findCharacter(2))));
    // The placeholders are the movie's own exports of the names.
    for (const char* name : {"piece", "rock"}) {
        ASSERT_NE(movie->findExport(name), nullptr) << name;
        EXPECT_EQ(movie->findExport(name)->kind, kPlaceholderChar) << name;
    }
    // Only one load was started for the two imports.
    EXPECT_EQ(player()->loading().loads().importLevels().size(), 1u);
}

TEST_F(CoreLoadingTest, UrlsLongerThan4094CharactersAreRefused) {
    inCollector(gc, [&] {
        const std::string prefix = "file://" + (directory / "").string();
        std::unique_ptr<RequestRecord> record;
        const std::string longest = prefix + std::string(4094 - prefix.size(), 'a');
        EXPECT_EQ(player()->loading().loadUrl(longest + "a", level(2), 0, record), nullptr);
        EXPECT_NE(player()->loading().loadUrl(longest, level(2), 0, record), nullptr);
        // A target path is kept as text: the clip it names takes the content
        // when the stream opens.
        UrlStreamLoader* clip = player()->loading().loadUrl(
            writeMovie("m.qvf"), player()->legacy().nameToAtom("_root.clip"), 0, record);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->targetText(), "_root.clip");
        EXPECT_EQ(clip->level(), -1);
    });
}

TEST_F(CoreLoadingTest, LevelsAboveTheHighestAreRefusedUnlessForced) {
    inCollector(gc, [&] {
        EXPECT_NE(player()->loading().levelPlayer(stage(), ContentLoads::kHighestLevel, false, false),
                  nullptr);
        EXPECT_EQ(player()->loading().levelPlayer(stage(), ContentLoads::kHighestLevel + 1, false, false),
                  nullptr);
        ScriptPlayer* forced =
            player()->loading().levelPlayer(stage(), ContentLoads::kHighestLevel + 1, false, true);
        ASSERT_NE(forced, nullptr);
        EXPECT_EQ(player()->loading().loads().findLevel(ContentLoads::kHighestLevel + 1), forced);
        // New levels go right after level 0.
        ScriptPlayer* three = player()->loading().levelPlayer(stage(), 3, false, false);
        ASSERT_GE(player()->loading().loads().levels().size(), 2u);
        EXPECT_EQ(player()->loading().loads().levels()[0].file, three);
        EXPECT_EQ(player()->loading().levelPlayer(stage(), 3, true, false), three);
        EXPECT_EQ(three->displayList(), player()->rootPlayer()->displayList());
    });
}

TEST_F(CoreLoadingTest, UnloadingLevels) {
    inCollector(gc, [&] {
        ScriptPlayer* three = player()->loading().levelPlayer(stage(), 3, false, false);
        player()->loading().unloadLevel(7); // not there: ignored
        EXPECT_NE(player()->loading().loads().findLevel(3), nullptr);
        // The level's timer goes with it; another content's stays.
        double id = 0, otherId = 0;
        ASSERT_TRUE(player()->intervals().add(new IdleTimer(player()->intervalHost(), three), id));
        ASSERT_TRUE(player()->intervals().add(new IdleTimer(player()->intervalHost()), otherId));
        // An empty URL aimed at a level unloads it.
        std::unique_ptr<RequestRecord> record;
        EXPECT_EQ(player()->loading().loadUrl("", level(3), 0, record), nullptr);
        EXPECT_EQ(player()->loading().loads().findLevel(3), nullptr);
        EXPECT_EQ(player()->intervals().find(id), nullptr);
        EXPECT_NE(player()->intervals().find(otherId), nullptr);
    });
}

// A level reused while a load still fills it (a second load into it opens)
// is reset, and the first load with it: none of its bytes land in what the
// level holds next.
TEST_F(CoreLoadingTest, ResettingALevelCancelsTheLoadStillFillingIt) {
    UrlStreamLoader* first = nullptr;
    ScriptPlayer* three = nullptr;
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        first = player()->loading().loadUrl(writeMovie("first.qvf"), level(3), 0, record);
        ASSERT_NE(first, nullptr);
        // Its stream opened: the level's file is its target.
        player()->loading().urlStreamOpened(*first);
        three = player()->loading().loads().findLevel(3);
        ASSERT_NE(three, nullptr);
        ASSERT_EQ(first->target(), three);
        EXPECT_EQ(player()->loading().levelPlayer(stage(), 3, false, false), three);
    });
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(first->target(), nullptr);
    EXPECT_TRUE(player()->loading().loads().started().empty());
    deliver();
    ASSERT_EQ(player()->loading().loads().findLevel(3), three);
    EXPECT_FALSE(three->headerParsed());
    EXPECT_EQ(three->bytesPushed(), 0);
}

// A file of version 5 keeps the URL it was loaded from as it came (UTF-8):
// its code-page texts are for legacy code, which never runs, while its
// security context and the loader information read the URL as UTF-8.
TEST_F(CoreLoadingTest, AVersionFiveFileKeepsItsUrlInUtf8) {
    const std::string url = writeMovie("caf\xC3\xA9.qvf", 5);
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        ASSERT_NE(player()->loading().loadUrl(url, level(3), 0, record), nullptr);
    });
    deliver();
    ScriptPlayer* three = player()->loading().loads().findLevel(3);
    ASSERT_NE(three, nullptr);
    ASSERT_TRUE(three->headerParsed());
    EXPECT_EQ(three->contentVersion(), 5);
    EXPECT_EQ(three->url().url(), url);
    ASSERT_NE(three->securityContext(), nullptr);
    EXPECT_EQ(three->securityContext()->urlText(), url);
}

// A movie's file buffer is script memory of the player's bitmap cache while
// the file holds it: never purged by age, gone with the file.
TEST_F(CoreLoadingTest, AMoviesFileBufferIsCountedAsScriptMemoryUntilItGoes) {
    BitmapCache& cache = bitmapHostOf(player())->bitmapCache();
    const uint64_t before = cache.bytes(15);
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        ASSERT_NE(player()->loading().loadUrl(writeMovie("three.qvf"), level(3), 0, record), nullptr);
    });
    deliver();
    ScriptPlayer* three = player()->loading().loads().findLevel(3);
    ASSERT_NE(three, nullptr);
    ASSERT_TRUE(three->headerParsed());
    const uint64_t buffer = uint64_t(three->expectedLength()) + 1;
    EXPECT_EQ(cache.bytes(15), before + buffer);
    cache.setNow(cache.now() + BitmapCache::kMaxAge + 10);
    cache.tick();
    EXPECT_EQ(cache.bytes(15), before + buffer);
    inCollector(gc, [&] { player()->loading().unloadLevel(3); });
    EXPECT_EQ(cache.bytes(15), before);
}

// QL3 is refused for every file while a level stands beside the root,
// unless it is at one of the player's own reserved depths; allowed again
// once the level goes.
TEST_F(CoreLoadingTest, Ql3IsRefusedBesideALevel) {
    inCollector(gc, [&] {
        ScriptPlayer* root = player()->rootPlayer();
        EXPECT_FALSE(player()->contentHost().isQl3Refused(root));
        ScriptPlayer* reserved = player()->loading().levelPlayer(stage(), 0x7EFFFFFE, false, true);
        ASSERT_NE(reserved, nullptr);
        EXPECT_FALSE(player()->contentHost().isQl3Refused(root));
        ScriptPlayer* three = player()->loading().levelPlayer(stage(), 3, false, false);
        ASSERT_NE(three, nullptr);
        EXPECT_TRUE(player()->contentHost().isQl3Refused(three));
        EXPECT_TRUE(player()->contentHost().isQl3Refused(root));
        player()->loading().unloadLevel(3);
        EXPECT_FALSE(player()->contentHost().isQl3Refused(root));
    });
}

TEST_F(CoreLoadingTest, LoadingOverLevelZeroResetsThePlayer) {
    const std::string url = writeMovie("movie.qvf");
    inCollector(gc, [&] { player()->loading().loadMovie(url); });
    deliver();
    ASSERT_TRUE(player()->rootPlayer()->headerParsed());

    StoppableSound sound;
    CharacterRecord shape;
    UrlStreamLoader* pending = nullptr;
    inCollector(gc, [&] {
        double id = 0;
        ASSERT_TRUE(player()->intervals().add(new IdleTimer(player()->intervalHost()), id));
        player()->settings().manager()->getIntSetting("gain"); // makes the store
        ASSERT_TRUE(player()->settings().manager()->hasStore());
        player()->rootPlayer()->setStreamSound(&sound);
        player()->loading().levelPlayer(stage(), 5, false, false);
        PlacementRecord placement;
        placement.depth = 1;
        placement.character = &shape;
        ASSERT_NE(stage()->placeObject(stage()->root(), placement), nullptr);
        std::unique_ptr<RequestRecord> record;
        pending = player()->loading().loadUrl(writeMovie("other.qvf"), level(6), 0, record);
        ASSERT_NE(pending, nullptr);

        // Level 0 holds content: asking for it resets everything first.
        ScriptPlayer* root = player()->loading().levelPlayer(stage(), 0, false, false);
        EXPECT_EQ(root, player()->rootPlayer());
        player()->rootPlayer()->setStreamSound(nullptr);
    });
    struct Row {
        const char* what;
        bool cleared;
    };
    const Row rows[] = {
        {"interval timers", player()->intervals().count() == 0},
        {"settings store", !player()->settings().manager()->hasStore()},
        {"sounds", sound.stops >= 1},
        {"URL streams", pending->isCancelled() && player()->loading().loads().started().empty()},
        {"levels", player()->loading().loads().findLevel(5) == nullptr},
        {"stage content", stage()->root()->firstChild == nullptr},
        {"root content", !player()->rootPlayer()->headerParsed()},
        {"frames enabled", !player()->framesEnabled()},
    };
    for (const Row& row : rows) EXPECT_TRUE(row.cleared) << row.what;
    // The cancelled stream's reports are not delivered.
    deliver();
    EXPECT_EQ(player()->loading().loads().findLevel(6), nullptr);
}

// A movie loaded over the one level 0 shows replaces it, and plays: the
// reset that the new load makes leaves that load going. Each way a root
// movie is loaded again, several times over (every second load was lost).
TEST_F(CoreLoadingTest, AMovieLoadedOverLevelZeroShowsEveryTime) {
    const uint32_t colours[] = {0x336699, 0x994422, 0x226633, 0x884488};
    std::vector<std::string> urls;
    for (uint32_t colour : colours)
        urls.push_back(writeMovie("movie" + std::to_string(colour) + ".qvf", 10, colour));
    // The root shows the movie at url, alone on the stage in its colour,
    // and is done with its stream.
    auto shows = [&](ScriptThread* timeline, const std::string& url, const std::string& how) {
        ScriptPlayer* root = player()->rootPlayer();
        const size_t at = size_t(std::find(urls.begin(), urls.end(), url) - urls.begin());
        EXPECT_EQ(uint32_t(stage()->backgroundColor), 0xFF000000u | colours[at]) << how;
        EXPECT_EQ(root->url().url(), url) << how;
        EXPECT_TRUE(root->headerParsed() && root->isLoadComplete()) << how;
        EXPECT_EQ(root->rootTimeline(), timeline) << how;
        ASSERT_NE(timeline->node(), nullptr) << how;
        EXPECT_EQ(stage()->root()->firstChild, timeline->node()) << how;
        EXPECT_EQ(timeline->node()->nextSibling, nullptr) << how;
        EXPECT_TRUE(player()->framesEnabled()) << how;
        EXPECT_EQ(player()->frameTick().state().movieStartReported, 1) << how;
        EXPECT_TRUE(player()->loading().loads().started().empty()) << how;
    };
    {
        // The shell opening another file: its root timeline stays.
        PlayedRoot played(player(), gc, urls[0]);
        deliver();
        ScriptThread* timeline = played.timelines.root();
        shows(timeline, urls[0], "shell, first");
        for (size_t i = 1; i < urls.size(); ++i) {
            inCollector(gc, [&] { player()->loading().loadMovie(urls[i]); });
            deliver();
            shows(timeline, urls[i], "shell, load " + std::to_string(i + 1));
        }
        // Content loading a movie into level 0, over itself.
        for (size_t i = 0; i < 2; ++i) {
            inCollector(gc, [&] {
                std::unique_ptr<RequestRecord> record;
                ASSERT_NE(player()->loading().loadUrl(urls[i], level(0), 0, record), nullptr);
            });
            deliver();
            shows(timeline, urls[i], "content, load " + std::to_string(i + 1));
        }
    }
    // A new root timeline for each movie, the last one's node dropped.
    for (size_t i = 0; i < urls.size(); ++i) {
        std::unique_ptr<ScriptThread> timeline = attachRootAndLoad(urls[i]);
        deliver();
        shows(timeline.get(), urls[i], "new timeline, load " + std::to_string(i + 1));
        enterPlayer(*player(), [&] {
            if (SObject* node = timeline->node())
                stage()->removeAtDepth(stage()->root(), node->depth, nullptr);
            timeline.reset();
        });
    }
}

TEST_F(CoreLoadingTest, AMissingPreloadPathIsLogged) {
    const std::string missing = (directory / "missing.qvf").string();
    const std::string present = writeMovie("preload.qvf");
    globals->settings.preloadList.pushFront(missing.c_str());
    globals->settings.preloadList.pushFront(present.c_str());
    const std::string url = writeMovie("movie.qvf");
    ::testing::internal::CaptureStderr();
    inCollector(gc, [&] { player()->loading().loadMovie(url); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("PreloadQvf paths did not exist: " + missing), std::string::npos) << log;
    EXPECT_EQ(log.find("preload.qvf"), std::string::npos) << log;
    ASSERT_EQ(player()->loading().loads().detached().size(), 1u);
    EXPECT_TRUE(player()->loading().loads().detached()[0]->headerParsed());
    // The movie still loads; the list is taken once.
    deliver();
    EXPECT_TRUE(player()->rootPlayer()->headerParsed());
    ::testing::internal::CaptureStderr();
    inCollector(gc, [&] { player()->loading().loadPreloadFiles(); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(CoreLoadingTest, AFailedStreamCompletesTheLoadWithFailure) {
    RecordingFile file(&player()->contentHost());
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        UrlStreamLoader* loader =
            player()->loading().loadUrl("file://" + (directory / "absent.qvf").string(), level(4), 0, record);
        ASSERT_NE(loader, nullptr);
        loader->setTarget(&file);
    });
    deliver();
    EXPECT_EQ(file.completions, (std::vector<bool>{false}));
    EXPECT_EQ(file.lastVersion, player()->rootContentVersion());
    EXPECT_TRUE(player()->loading().loads().started().empty());
    // A scheme the local provider does not serve does not start.
    inCollector(gc, [&] {
        std::unique_ptr<RequestRecord> record;
        UrlStreamLoader* loader =
            player()->loading().loadUrl("http://example.com/m.qvf", level(4), 0, record);
        ASSERT_NE(loader, nullptr);
        EXPECT_TRUE(loader->isCancelled());
    });
}

TEST_F(CoreLoadingTest, EachRequestFlagPicksItsFactory) {
    inCollector(gc, [&] {
        using L = UrlStreamLoader;
        struct Case {
            uint32_t flags;
            const char* kind;
        };
        const Case cases[] = {
            {L::kSideLoad | L::kRootPlayer, "side"},
            {L::kRootPlayer | L::kMediaStream, "root"},
            {L::kMediaStream | L::kGatherMode0, "media"},
            {L::kGatherMode0, "gather0"},
            {L::kGatherMode1 | L::kTargetPlayer, "gather1"},
            {L::kTargetPlayer | L::kPolicyFile, "target"},
            {L::kPolicyFile | L::kDetachedLevel, "policy"},
            {L::kDetachedLevel, "detached"},
            {0, "level"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            // The manager owns the loader; cancelled, its reaper deletes it.
            auto* loader = new L(player()->async().asyncManager(), &player()->async(), nullptr);
            std::unique_ptr<RequestRecord> record;
            loader->startRequest(nullptr, UrlResolution("file:///x.qvf"), c.flags, 9, record, "");
            const size_t detachedBefore = player()->loading().loads().detached().size();
            ScriptPlayer* file = player()->loading().contentFileFor(*loader);
            ASSERT_NE(file, nullptr);
            const std::string kind = c.kind;
            if (kind == "side") {
                EXPECT_NE(dynamic_cast<SideLoader*>(file), nullptr);
            }
            if (kind == "root") {
                EXPECT_EQ(file, player()->rootPlayer());
            }
            if (kind == "media") {
                EXPECT_NE(dynamic_cast<MediaStreamLoader*>(file), nullptr);
            }
            if (kind == "gather0" || kind == "gather1") {
                EXPECT_NE(dynamic_cast<GatherLoader*>(file), nullptr);
            }
            if (kind == "policy") {
                EXPECT_NE(dynamic_cast<PolicyFileLoader*>(file), nullptr);
            }
            if (kind == "target" || kind == "detached") {
                EXPECT_EQ(player()->loading().loads().detached().size(), detachedBefore + 1);
                EXPECT_EQ(file->url().url(), "file:///x.qvf");
            }
            if (kind == "detached") {
                EXPECT_EQ(file->depth(), 9);
            }
            if (kind == "level") {
                EXPECT_EQ(player()->loading().loads().findLevel(9), file);
            }
            // The variants are finished here (their completion deletes them).
            if (kind == "side" || kind == "media" || kind == "gather0" || kind == "gather1" ||
                kind == "policy")
                file->loadComplete(true, 10);
            loader->cancel();
        }
    });
}

// What the class of an attached clip found set when it ran.
int32_t gScoreSeenByClass = -1;
void scoreReadingClass(LegacyPlayer&, LegacyNativeCall& call) {
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    ScriptVariable* score = self ? self->findVariableNamed("score") : nullptr;
    gScoreSeenByClass = score ? score->value.unboxed().intValue() : 0;
}

// A clip attached by a legacy file's timeline with an initialisation
// object takes its values as it is constructed: before its registered
// class runs (which finds them set) and, without a class, after its
// construct event; display properties through their setters, other names
// as variables, hidden ones not at all.
TEST_F(CoreLoadingTest, AttachedClipsTakeTheirInitialisationValues) {
    const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(
        R"({"version": 8, "frameSize": [0, 2000, 0, 2000], "tags": [
        {"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
        {"type": "sprite", "id": 4, "tags": [{"type": "showFrame"}]},
        {"type": "raw", "code": 56, "hex": "0200 0300 62616c6c00 0400 706c61696e00"},
        {"type": "showFrame"}, {"type": "showFrame"}]})",
        directory);
    std::ofstream(directory / "clips.qvf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    player()->makeSpriteTimelines();
    PlayedRoot played(player(), gc, "file://" + (directory / "clips.qvf").string());
    deliver();
    player()->advanceClock(42);
    platform->frameTimerFired();
    ScriptPlayer* movie = player()->rootPlayer();
    ScriptThread* root = movie ? movie->rootTimeline() : nullptr;
    ASSERT_NE(root, nullptr);
    gScoreSeenByClass = -1;
    inCollector(gc, [&] {
        SecurityContextScope scope(&player()->security(), movie->securityContext());
        ScriptObject* klass = player()->legacy().createScriptObject(4);
        RCScriptAtom heldClass(ScriptAtom::fromObjectPointer(klass));
        klass->setNativeFunction(scoreReadingClass);
        ASSERT_TRUE(player()->legacy().registerClass("ball", klass));
        for (const char* symbol : {"ball", "plain"}) {
            ScriptObject* values = player()->legacy().createScriptObject(4);
            RCScriptAtom heldValues(ScriptAtom::fromObjectPointer(values));
            values->setVariable(player()->legacy().nameToAtom("score"), ScriptAtom::fromInt(7, gc), 0);
            values->setVariable(player()->legacy().nameToAtom("_x"), ScriptAtom::fromInt(50, gc), 0);
            values->setVariable(player()->legacy().nameToAtom("secret"), ScriptAtom::fromInt(1, gc),
                                kVarHidden);
            ScriptAtom arguments[4] = {
                player()->legacy().nameToAtom(symbol), player()->legacy().nameToAtom(symbol),
                ScriptAtom::fromInt(symbol[0] == 'b' ? 1 : 2, gc), ScriptAtom::fromObjectPointer(values)};
            LegacyNativeCall call;
            call.caller = root;
            call.argumentCount = 4;
            call.arguments = arguments;
            attachOrCreateClip(*player(), call, root, true);
            ScriptAtom::release(&call.result);
        }
    });
    player()->advanceClock(42);
    platform->frameTimerFired();
    EXPECT_EQ(gScoreSeenByClass, 7) << "the class runs on the values";
    inCollector(gc, [&] {
        LegacyDisplayView* view = player()->legacy().displayView();
        int found = 0;
        for (SObject* child = root->rootNode()->firstChild; child; child = child->nextSibling) {
            auto* line = dynamic_cast<ScriptThread*>(child->timeline);
            ScriptObject* object = line ? view->objectOf(line) : nullptr;
            ASSERT_NE(object, nullptr);
            ++found;
            ScriptVariable* score = object->findVariableNamed("score");
            ASSERT_NE(score, nullptr) << child->depth;
            EXPECT_EQ(score->value.unboxed().intValue(), 7);
            EXPECT_EQ(object->findVariableNamed("secret"), nullptr) << "hidden values stay behind";
            EXPECT_EQ(object->findVariableNamed("_x"), nullptr) << "a display property is no variable";
            EXPECT_EQ(child->matrix.tx, 50 * 20) << "_x moves the clip";
        }
        EXPECT_EQ(found, 2);
    });
}

TEST_F(CoreLoadingTest, AMovieLoadedOverTheRootKeepsNothingOfTheOldOnesScript) {
    const std::string first = writeMovie("first.qvf");
    const std::string second = writeMovie("second.qvf");
    LegacyPlayer& legacy = player()->legacy();
    // The shell's way (same root timeline) and content's (into level 0).
    for (const bool byContent : {false, true}) {
        SCOPED_TRACE(byContent ? "content" : "shell");
        PlayedRoot played(player(), gc, first);
        deliver();
        ScriptThread* timeline = played.timelines.root();
        RCScriptAtom held, handler, values;
        inCollector(gc, [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            ASSERT_NE(legacy.displayView(), nullptr);
            // The old movie's root: a variable, an enter-frame handler and
            // init values still waiting.
            ScriptObject* old = legacy.displayView()->objectOf(timeline);
            ASSERT_NE(old, nullptr);
            EXPECT_EQ(timeline->legacyObject, old);
            held = ScriptAtom::fromObjectPointer(old);
            ScriptObject* function = legacy.createScriptObject(4);
            handler = ScriptAtom::fromObjectPointer(function);
            function->setNativeFunction(scoreReadingClass);
            old->setVariable(legacy.nameToAtom("score"), ScriptAtom::fromInt(5, gc), 0);
            old->setVariable(legacy.nameToAtom("onEnterFrame"), handler.get(), 0);
            ScriptObject* initial = legacy.createScriptObject(4);
            values = ScriptAtom::fromObjectPointer(initial);
            initial->setVariable(legacy.nameToAtom("lives"), ScriptAtom::fromInt(3, gc), 0);
            player()->contentHost().keepInitObject(timeline, initial);
            player()->timelineRegistry().add(timeline);
            if (byContent) {
                std::unique_ptr<RequestRecord> record;
                ASSERT_NE(player()->loading().loadUrl(second, level(0), 0, record), nullptr);
            } else {
                player()->loading().loadMovie(second);
            }
        });
        deliver();
        ASSERT_EQ(player()->rootPlayer()->url().url(), second);
        inCollector(gc, [&] {
            auto* old = static_cast<DisplayScriptObject*>(held.get().asObject());
            EXPECT_EQ(old->displayTimeline(), nullptr) << "the old object is told its timeline went";
            EXPECT_EQ(timeline->legacyObject, nullptr);
            EXPECT_TRUE(player()->timelineRegistry().contains(timeline)) << "registered as before";
            player()->applyInitialValues(timeline);
            ScriptObject* made = legacy.displayView()->objectOf(timeline);
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made, old);
            EXPECT_EQ(made->securityContext(), player()->rootPlayer()->securityContext());
            EXPECT_EQ(made->findVariableNamed("score"), nullptr);
            EXPECT_EQ(made->findVariableNamed("onEnterFrame"), nullptr);
            EXPECT_EQ(made->findVariableNamed("lives"), nullptr) << "the old init values went";
            player()->timelineRegistry().remove(timeline);
            held = ScriptAtom::undefined();
            handler = ScriptAtom::undefined();
            values = ScriptAtom::undefined();
        });
    }
}

// Serves movies of the network from memory, as a web server would.
struct ServedMovies : UrlStreamProvider {
    bool start(UrlStreamLoader& stream) override {
        const auto found = movies.find(stream.url().url());
        if (found == movies.end()) return false;
        const std::vector<uint8_t>& bytes = found->second;
        stream.postResponse(200, stream.url().url(), "Content-Type: application/octet-stream");
        stream.postOpened();
        stream.postSizeKnown(int32_t(bytes.size()));
        stream.postData(bytes.data(), int32_t(bytes.size()));
        stream.postFinished();
        return true;
    }
    std::map<std::string, std::vector<uint8_t>> movies;
};

// A movie that content loads over the root runs in its own URL's context,
// as one loaded into another level does: another origin's movie gets that
// origin's sandbox, never the rights of the content that loaded it; one of
// the same origin (an application's too) shares its domain. Both ways
// content loads over the root, its stream's reports coming while the
// asking code runs or after it returned.
TEST_F(CoreLoadingTest, AMovieThatContentLoadsOverTheRootRunsInItsOwnUrlsContext) {
    ServedMovies network;
    writeMovie("served.qvf");
    std::ifstream in(directory / "served.qvf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const struct {
        const char* what;
        std::string from;
        std::string url;
        bool sameOrigin;
        uint32_t sandbox;
        bool byLoadMovie;
    } loads[] = {
        {"another origin, loadMovie", "http://a.example.com/first.qvf", "http://b.example.net/second.qvf",
         false, kSandboxRemote, true},
        {"another origin, into level 0", "http://a.example.com/first.qvf", "http://b.example.net/third.qvf",
         false, kSandboxRemote, false},
        {"the same origin, loadMovie", "http://a.example.com/first.qvf",
         "http://a.example.com/more/second.qvf", true, kSandboxRemote, true},
        {"the same origin, into level 0", "http://a.example.com/first.qvf", "http://a.example.com/third.qvf",
         true, kSandboxRemote, false},
        {"the application, into level 0", "app:/Main.qvf", "app:/Other.qvf", true, kSandboxApplication,
         false},
    };
    for (const auto& load : loads) network.movies[load.from] = network.movies[load.url] = bytes;
    player()->loading().loads().setProvider(&network);
    for (const bool whileAsking : {true, false})
        for (const auto& load : loads) {
            SCOPED_TRACE(std::string(load.what) + (whileAsking ? ", reports while it asks" : ""));
            // The host opens the first movie: no content asked for it.
            inCollector(gc, [&] { player()->loading().loadMovie(load.from); });
            deliver();
            SecurityContext* caller = player()->rootPlayer()->securityContext();
            ASSERT_NE(caller, nullptr);
            ASSERT_EQ(caller->urlText(), load.from);
            ASSERT_EQ(caller->sandboxType(), load.sandbox);
            // Its code loads the next over itself.
            inCollector(gc, [&] {
                SecurityContextScope asked(&player()->security(), caller);
                if (load.byLoadMovie) {
                    player()->loading().loadMovie(load.url);
                } else {
                    std::unique_ptr<RequestRecord> record;
                    ASSERT_NE(player()->loading().loadUrl(load.url, level(0), 0, record), nullptr);
                }
                if (whileAsking) deliver();
            });
            if (!whileAsking) deliver();
            ScriptPlayer* root = player()->rootPlayer();
            ASSERT_EQ(root->url().url(), load.url);
            ASSERT_TRUE(root->headerParsed());
            SecurityContext* loaded = root->securityContext();
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->urlText(), load.url);
            EXPECT_EQ(loaded->sandboxType(), load.sandbox);
            EXPECT_EQ(loaded->domain() == caller->domain(), load.sameOrigin);
            EXPECT_EQ(SecurityContext::canAccess(loaded, caller, 0), load.sameOrigin);
            EXPECT_EQ(SecurityContext::canAccess(caller, loaded, 0), load.sameOrigin);
        }
    player()->loading().loads().setProvider(nullptr);
}

// Whichever code runs as the stream's reports come, the asking content's
// context decides whether it may load a movie into a level, the root too:
// local content that may reach the network loads no local content that
// reads files.
TEST_F(CoreLoadingTest, LocalContentOfOneSandboxLoadsNoMovieOfTheOtherIntoALevel) {
    ASSERT_TRUE(player()->settings().localSecurityEnforced());
    qvfbuild::QvfBuilder builder;
    builder.setVersion(10);
    builder.addTag(69, std::vector<uint8_t>{0x01, 0, 0, 0}); // may reach the network
    builder.addTag(1, std::vector<uint8_t>{});
    const std::vector<uint8_t> bytes = builder.build();
    std::ofstream(directory / "networked.qvf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string networked = "file://" + (directory / "networked.qvf").string();
    const std::string reading = writeMovie("reading.qvf");
    for (const int32_t into : {2, 0}) {
        SCOPED_TRACE(into);
        inCollector(gc, [&] { player()->loading().loadMovie(networked); });
        deliver();
        SecurityContext* caller = player()->rootPlayer()->securityContext();
        ASSERT_NE(caller, nullptr);
        ASSERT_EQ(caller->sandboxType(), uint32_t(kSandboxLocalWithNetwork));
        inCollector(gc, [&] {
            SecurityContextScope asked(&player()->security(), caller);
            std::unique_ptr<RequestRecord> record;
            ASSERT_NE(player()->loading().loadUrl(reading, level(into), 0, record), nullptr);
        });
        deliver();
        ScriptPlayer* file = into ? player()->loading().loads().findLevel(into) : player()->rootPlayer();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->url().url(), reading);
        EXPECT_FALSE(file->parseStarted()) << "refused content never runs";
    }
}

} // namespace
} // namespace player::testing
