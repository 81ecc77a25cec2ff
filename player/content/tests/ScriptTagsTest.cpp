// The tags that reach the VM core and the player's tools: compiled-block
// references and symbol classes at the frame's end, scene data, script
// limits, the telemetry and debugger enables and the debug identifier.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "TimelineWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

using namespace timelinetest;
using player::ScriptThread;

namespace {

std::vector<uint8_t> movie(const std::string& tags, int version = 13, const std::string& extra = "") {
    return qvfbuild::buildFromManifest(
        "{\"version\": " + std::to_string(version) + extra + ", \"tags\": [" + tags + "]}", ".");
}

const std::string kQl3 = R"({"type": "fileAttributes", "ql3": true},)";
const std::string kFrame = R"({"type": "showFrame"})";

// A compiled-block reference: the version word 0 and a 20-byte digest.
std::string reference(int seed) {
    std::string hex = "00000000";
    char byte[3];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(byte, sizeof(byte), "%02x", (seed * 31 + i * 7) & 0xFF);
        hex += byte;
    }
    return hex;
}

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string block72(const std::string& hex) {
    return R"({"type": "bytecode", "code": 72, "hex": ")" + hex + "\"},";
}

std::string block82(int flags, const std::string& hex) {
    return R"({"type": "bytecode", "code": 82, "flags": )" + std::to_string(flags) +
           R"(, "name": "block", "hex": ")" + hex + "\"},";
}

class ScriptTagsTest : public TimelineWorldTest {};

// Blocks go on at the frame's end in tag order, once each, also when a seek
// replays the frame; a lazy block has run-now 0; real bytecode is skipped.
TEST_F(ScriptTagsTest, BlocksAtShowFrameInOrderOnce) {
    const std::string realBytecode = "10002e00" + reference(9).substr(8);
    TimelineWorld& w = load(movie(kQl3 + block72(reference(1)) + block82(1, reference(2)) +
                                  block82(0, reference(3)) + block72(realBytecode) + kFrame + "," + kFrame));
    ASSERT_TRUE(w.player.usesQL3());
    // Up to the show frame nothing is handed on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.root->doTag(), 0);
    EXPECT_TRUE(w.content.blocks.empty());
    EXPECT_EQ(w.root->doTag(), 0);
    ASSERT_EQ(w.content.blocks.size(), 3u);
    EXPECT_EQ(w.content.blocks[0].bytes, bytesOf(reference(1)));
    EXPECT_EQ(w.content.blocks[1].bytes, bytesOf(reference(2)));
    EXPECT_EQ(w.content.blocks[2].bytes, bytesOf(reference(3)));
    EXPECT_TRUE(w.content.blocks[0].runNow);
    EXPECT_FALSE(w.content.blocks[1].runNow);
    EXPECT_TRUE(w.content.blocks[2].runNow);
    EXPECT_EQ(w.content.classInits, 1);

    EXPECT_EQ(w.root->seekFrame(1, false), 0);
    EXPECT_EQ(w.root->seekFrame(0, true), 0);
    EXPECT_EQ(w.content.blocks.size(), 3u);
    EXPECT_EQ(w.content.contentErrors, 0);
}

// A file loaded into a display-list loader binds its classes as the tags
// arrive, and its root timeline plays its frame as any root does.
TEST_F(ScriptTagsTest, LoadedIntoLoaderDecodesAtTheSymbolClassTag) {
    TimelineWorld& w =
        load(movie(kQl3 + block82(1, reference(5)) +
                   R"({"type": "symbolClass", "symbols": [{"id": 0, "name": "Main"}]},)" + kFrame));
    w.player.setLoadedIntoLoader(true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.root->doTag(), 0);
    ASSERT_EQ(w.content.blocks.size(), 1u);
    EXPECT_FALSE(w.content.blocks[0].runNow);
    ASSERT_EQ(w.content.bindings.size(), 1u);
    EXPECT_EQ(w.content.bindings[0].first, "Main");
    EXPECT_EQ(w.root->currentFrame, 0);
}

// A legacy file in a loader plays its root itself: the root is a movie
// root under the loader's node, and its frame places its shape and queues
// its action block.
TEST_F(ScriptTagsTest, ALegacyFileInALoaderPlaysItsOwnRoot) {
    TimelineWorld& w = load(movie(R"({"type": "shape", "id": 1, "bounds": [0, 20, 0, 20]},
                                     {"type": "place", "depth": 1, "id": 1},
                                     {"type": "doAction", "hex": "00"},)" +
                                      kFrame,
                                  8));
    w.player.setLoadedIntoLoader(true);
    w.root->setRootParent(w.list->root());
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    EXPECT_EQ(w.root->currentFrame, 0);
    ASSERT_NE(w.rootNode(), nullptr);
    EXPECT_EQ(w.rootNode()->kind, player::kMovieRootChar);
    EXPECT_EQ(w.rootNode()->parent, w.list->root());
    EXPECT_NE(w.childAt(1), nullptr);
    ASSERT_EQ(w.content.calls.size(), 1u);
    EXPECT_EQ(w.content.calls[0].queue, player::ContentHost::kMainActions);
    EXPECT_EQ(w.content.calls[0].timeline, w.root.get());
    EXPECT_EQ(w.content.contentErrors, 0);
}

// Legacy content hands nothing to the VM core.
TEST_F(ScriptTagsTest, LegacyContentHandsNothingOn) {
    TimelineWorld& w =
        load(movie(block72(reference(1)) +
                   R"({"type": "symbolClass", "symbols": [{"id": 0, "name": "Main"}]},)" + kFrame));
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    EXPECT_TRUE(w.content.blocks.empty());
    EXPECT_TRUE(w.content.bindings.empty());
}

// Symbol classes bind after the frame's blocks; id 0 and unknown ids name
// no character. Class initialisations run only when every binding held.
TEST_F(ScriptTagsTest, SymbolClassesBindNamesToCharacters) {
    const std::string tags = kQl3 + R"({"type": "shape", "id": 5, "bounds": [0, 20, 0, 20]},)" +
                             block82(1, reference(4)) +
                             R"({"type": "symbolClass", "symbols": [{"id": 0, "name": "Main"},
                                 {"id": 5, "name": "Tile"}, {"id": 9, "name": "Nobody"}]},)" +
                             kFrame;
    TimelineWorld& ok = load(movie(tags));
    EXPECT_EQ(ok.root->seekFrame(0, false), 0);
    ASSERT_EQ(ok.content.blocks.size(), 1u);
    const std::vector<std::pair<std::string, uint16_t>> expected = {{"Main", 0}, {"Tile", 5}, {"Nobody", 0}};
    EXPECT_EQ(ok.content.bindings, expected);
    EXPECT_EQ(ok.content.classInits, 1);

    TimelineWorld& failing = load(movie(tags));
    failing.content.failingClass = "Tile";
    EXPECT_EQ(failing.root->seekFrame(0, false), 0);
    EXPECT_EQ(failing.content.bindings.size(), 3u);
    EXPECT_EQ(failing.content.classInits, 0);
}

// A symbol-class table that ends inside an entry is a content error; the
// entries before the fault are bound, nothing initialises.
TEST_F(ScriptTagsTest, TruncatedSymbolClassTableIsAContentError) {
    // Count 2, then one whole entry {7, "A"} and a lone id byte.
    TimelineWorld& w =
        load(movie(kQl3 + R"({"type": "raw", "code": 76, "hex": "02000700410009"},)" + kFrame));
    EXPECT_EQ(w.root->seekFrame(0, false), ScriptThread::kContentError);
    EXPECT_EQ(w.content.bindings.size(), 1u);
    EXPECT_EQ(w.content.classInits, 0);
    EXPECT_GT(w.content.contentErrors, 0);
}

// The game-shaped file hands on its block reference and its seven symbol
// classes (Main the main class) at the first frame's end.
TEST_F(ScriptTagsTest, GameShapedFileAtFirstShowFrame) {
    std::ifstream in(std::string(NIMBRA_QVFBUILD_FIXTURES) + "/game.json");
    nlohmann::json manifest = nlohmann::json::parse(in);
    // The assets stand in as raw definitions of their ids: the tags that
    // matter here are the reference and the symbol classes.
    for (auto& tag : manifest["tags"]) {
        if (tag["type"] == "sound")
            tag = {{"type", "raw"}, {"code", 14}, {"bytes", {int(tag["id"]), 0, 0x0E, 0, 0, 0, 0}}};
        if (tag["type"] == "bitmap")
            tag = {{"type", "raw"}, {"code", 36}, {"bytes", {1, 0, 5, 8, 0, 8, 0, 0, 0, 0, 0, 0}}};
        if (tag["type"] == "bytecode") {
            tag.erase("ref");
            tag["hex"] = reference(7);
        }
    }
    TimelineWorld& w = load(qvfbuild::buildFromManifest(manifest.dump(), "."));
    ASSERT_TRUE(w.player.usesQL3());
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    ASSERT_EQ(w.content.blocks.size(), 1u);
    EXPECT_EQ(w.content.blocks[0].bytes, bytesOf(reference(7)));
    EXPECT_FALSE(w.content.blocks[0].runNow);
    ASSERT_EQ(w.content.bindings.size(), 7u);
    EXPECT_EQ(w.content.bindings[0], std::make_pair(std::string("Main"), uint16_t(0)));
    EXPECT_EQ(w.content.bindings[1], std::make_pair(std::string("TilesBitmap"), uint16_t(1)));
    // The sound definitions now fill the dictionary: the class binds to its sound.
    EXPECT_EQ(w.content.bindings[6], std::make_pair(std::string("Music"), uint16_t(14)));
    EXPECT_EQ(w.content.classInits, 1);
    EXPECT_EQ(w.content.recursionDepth, 1000);
    EXPECT_EQ(w.content.timeoutMs, 15000);
}

TEST_F(ScriptTagsTest, SceneDataGivesSceneLengths) {
    std::string frames;
    for (int i = 0; i < 25; ++i) frames += std::string(i ? "," : "") + kFrame;
    TimelineWorld& w = load(movie(
        kQl3 +
        R"({"type": "sceneData", "scenes": [{"frame": 0, "name": "intro"}, {"frame": 10, "name": "play"}],
                        "labels": [{"frame": 3, "name": "ready"}]},)" +
        frames));
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    ASSERT_TRUE(w.root->sceneInfo);
    const player::SceneInfo& info = *w.root->sceneInfo;
    ASSERT_EQ(info.scenes.size(), 2u);
    EXPECT_EQ(info.scenes[0].name, "intro");
    EXPECT_EQ(info.scenes[0].frameCount, 10);
    EXPECT_EQ(info.scenes[1].startFrame, 10);
    EXPECT_EQ(info.scenes[1].frameCount, 15);
    ASSERT_EQ(info.labels.size(), 1u);
    EXPECT_EQ(info.labels[0].frame, 3);
    EXPECT_EQ(info.labels[0].name, "ready");
}

// A count larger than the bytes left, or a name without its end, is a
// content error and leaves no scene record; no scenes leave none either.
TEST_F(ScriptTagsTest, BadOrEmptySceneData) {
    for (const char* hex : {"32", "010061", "0000"}) {
        SCOPED_TRACE(hex);
        TimelineWorld& w =
            load(movie(kQl3 + R"({"type": "raw", "code": 86, "hex": ")" + hex + "\"}," + kFrame));
        w.root->seekFrame(0, false);
        EXPECT_FALSE(w.root->sceneInfo);
        EXPECT_EQ(w.content.contentErrors > 0, std::string(hex) != "0000");
    }
}

TEST_F(ScriptTagsTest, ScriptLimits) {
    struct Case {
        int recursion, timeout;
        int32_t depth, ms;
    };
    for (const Case& c : {Case{1000, 30, 1000, 30000}, Case{0, 90, 0, 60000}, Case{256, 0, 256, 0}}) {
        SCOPED_TRACE(c.timeout);
        TimelineWorld& w =
            load(movie(R"({"type": "scriptLimits", "recursion": )" + std::to_string(c.recursion) +
                       R"(, "timeout": )" + std::to_string(c.timeout) + "}," + kFrame));
        EXPECT_EQ(w.root->seekFrame(0, false), 0);
        EXPECT_EQ(w.content.recursionDepth, c.depth);
        EXPECT_EQ(w.content.timeoutMs, c.ms);
    }
    // Without the timeout the platform default (0) is set.
    TimelineWorld& w = load(movie(R"({"type": "raw", "code": 65, "hex": "e803"},)" + kFrame));
    w.root->seekFrame(0, false);
    EXPECT_EQ(w.content.recursionDepth, 1000);
    EXPECT_EQ(w.content.timeoutMs, 0);
}

TEST_F(ScriptTagsTest, TelemetryEnable) {
    std::string right(64, '0');
    for (size_t i = 0; i < right.size(); i += 2) right[i] = "0123456789abcdef"[(i / 2) % 16];
    std::string wrong = right;
    wrong[63] = wrong[63] == '1' ? '2' : '1';
    struct Case {
        std::string hex;
        int enabled;
        bool wrongPassword;
    };
    for (const Case& c : {Case{"0000", 1, false}, Case{"0000" + right, 1, false},
                          Case{"0000" + wrong, 0, true}, Case{"0000" + right.substr(0, 32), 0, false}}) {
        SCOPED_TRACE(c.hex);
        TimelineWorld& w = load(movie(R"({"type": "raw", "code": 93, "hex": ")" + c.hex + "\"}," + kFrame));
        w.content.telemetry = true;
        w.content.passwordDigest = {};
        const std::vector<uint8_t> digest = bytesOf(right);
        std::copy(digest.begin(), digest.end(), w.content.passwordDigest.begin());
        EXPECT_EQ(w.root->seekFrame(0, false), 0);
        EXPECT_EQ(w.content.detailedMetrics, c.enabled);
        EXPECT_EQ(w.content.texts.size(), c.wrongPassword ? 1u : 0u);
        if (c.wrongPassword) {
            EXPECT_EQ(w.content.texts[0].second, "Wrong password");
        }
    }

    // In a file that is not the player's root the tag is ignored, with the
    // metric while the telemetry connection is active.
    TimelineWorld& child = load(movie(R"({"type": "raw", "code": 93, "hex": "0000"},)" + kFrame));
    player::ScriptPlayer other(&child.content);
    child.content.root = &other;
    child.content.telemetry = true;
    child.root->seekFrame(0, false);
    EXPECT_EQ(child.content.detailedMetrics, 0);
    ASSERT_EQ(child.content.texts.size(), 1u);
    EXPECT_EQ(child.content.texts[0].first, ".tlm.detailedMetrics.error");
    EXPECT_EQ(child.content.texts[0].second, "EnableTelemetry tag on child QVF was ignored");
}

TEST_F(ScriptTagsTest, DebuggerEnableAndDebugId) {
    for (bool allowed : {true, false}) {
        TimelineWorld& w =
            load(movie(R"({"type": "raw", "code": 64, "hex": "000073656372657400"},)" + kFrame));
        w.content.debugging = allowed;
        EXPECT_EQ(w.root->seekFrame(0, false), 0);
        EXPECT_EQ(w.content.debuggerEnables, allowed ? 1 : 0);
        EXPECT_EQ(std::count(w.content.metrics.begin(), w.content.metrics.end(),
                             std::make_pair(std::string(".qvf.debug"), int64_t(1))),
                  1);
        // The first honoured tag decides the kind the debugger serves.
        EXPECT_EQ(w.content.debuggerScriptKind(), 0);
    }

    TimelineWorld& w =
        load(movie(R"({"type": "raw", "code": 63, "hex": "000102030405060708090a0b0c0d0e0f"},)" + kFrame));
    EXPECT_EQ(w.root->seekFrame(0, false), 0);
    EXPECT_EQ(w.content.debugIdChanges, 1);
    EXPECT_EQ(std::vector<uint8_t>(w.player.debugId(), w.player.debugId() + 16),
              bytesOf("000102030405060708090a0b0c0d0e0f"));
}

// The arrival step starts the root movie once, at frame 0; afterwards it
// posts the first frame once.
TEST_F(ScriptTagsTest, ArrivalStartsTheRootOnce) {
    TimelineWorld& w = load(movie(R"({"type": "shape", "id": 1, "bounds": [0, 20, 0, 20]},
                                     {"type": "place", "depth": 1, "id": 1},)" +
                                  kFrame + "," + kFrame));
    w.content.root = &w.player;
    w.content.started = false;
    w.player.afterData();
    EXPECT_EQ(w.content.starts, 1);
    EXPECT_EQ(w.root->currentFrame, 0);
    EXPECT_NE(w.childAt(1), nullptr);
    EXPECT_FALSE(w.player.firstFramePosted());
    w.player.afterData();
    w.player.afterData();
    EXPECT_EQ(w.content.starts, 1);
    EXPECT_TRUE(w.player.firstFramePosted());
    EXPECT_EQ(w.root->currentFrame, 0);
}

// A root whose first frame has not arrived is not started; only the view
// size is recomputed. (The debugger tag ends the scan for debugging tags,
// which otherwise holds the step until the first frame is in.)
TEST_F(ScriptTagsTest, ArrivalWaitsForTheFirstFrame) {
    std::vector<uint8_t> file = movie(R"({"type": "raw", "code": 64, "hex": "000000"},
                                         {"type": "shape", "id": 1, "bounds": [0, 20, 0, 20]},)" +
                                      kFrame);
    // Without the show frame and the end tag.
    worlds.push_back(std::make_unique<TimelineWorld>(gc, std::vector<uint8_t>(file.begin(), file.end() - 4)));
    TimelineWorld& w = *worlds.back();
    w.content.root = &w.player;
    w.content.started = false;
    w.player.afterData();
    EXPECT_EQ(w.content.starts, 0);
    EXPECT_EQ(w.content.viewSizeUpdates, 1);
}

} // namespace
