// The frames of a played file: its stage drawn in the session's headless
// view after every frame, only the old and new places of what moved
// repainted, the view's size, and the runs whose frames cannot be had.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "player/content/ScriptThread.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/SObject.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/glyphs/TextEngineContext.h"
#include "player/fonts/layout/FallbackRegistry.h"
#include "player/fonts/layout/UnicodeData.h"
#include "player/text/device/DeviceFontSet.h"
#include "player/text/richedit/RichEdit.h"
#include "qlplay_queued_block.h"
#include "runner/ContentRunner.h"
#include "tests/support/ExpectedOutput.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"

namespace player {
namespace {

namespace fs = std::filesystem;

// A 40 × 30 stage on a dark background: a 10 × 5 rectangle at (5, 5),
// moved to (20, 15) in the second frame; the third frame changes nothing.
constexpr const char* kMovingRect = R"({"version": 13, "frameRate": 24, "frameSize": [0, 800, 0, 600],
  "tags": [{"type": "fileAttributes", "ql3": true}, {"type": "background", "color": "#204060"},
    {"type": "shape", "id": 1, "bounds": [0, 200, 0, 100], "fills": [{"solid": "#FFCC00"}],
     "records": [{"move": [0, 0], "fill0": 1}, {"line": [200, 0]}, {"line": [0, 100]},
                 {"line": [-200, 0]}, {"line": [0, -100]}]},
    {"type": "place", "depth": 1, "id": 1, "matrix": {"tx": 100, "ty": 100}}, {"type": "showFrame"},
    {"type": "place", "depth": 1, "move": true, "matrix": {"tx": 400, "ty": 300}}, {"type": "showFrame"},
    {"type": "showFrame"}]})";

constexpr uint32_t kBackground = 0xFF204060, kRect = 0xFFFFCC00;

class ContentFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = nimbra::testing::scratchFolderPath("content-frames");
        fs::create_directories(directory);
        path = (directory / "moving.qvf").string();
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(kMovingRect, directory);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out = std::tmpfile();
        err = std::tmpfile();
    }
    void TearDown() override {
        session.reset();
        std::fclose(out);
        std::fclose(err);
        fs::remove_all(directory);
    }
    void open(const ContentRunOptions& options) {
        session =
            std::make_unique<ContentSession>(qvmplus::aot::qlplay_queued_block::blockInfo, options, out, err);
        ASSERT_TRUE(session->open(path, err));
        ASSERT_NE(session->view(), nullptr);
    }
    uint32_t shown(int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(
            session->view()->context()->frontSurface()->storageRow(y))[x];
    }
    SRECT presentedUnion() {
        SRECT u;
        for (const SRECT& r : session->view()->lastPresented()) SRECT::unionOf(u, u, r);
        return u;
    }
    static std::string text(FILE* f) { return nimbra::expected::streamText(f); }

    fs::path directory;
    std::string path;
    FILE* out = nullptr;
    FILE* err = nullptr;
    std::unique_ptr<ContentSession> session;
};

TEST_F(ContentFramesTest, AMoveRepaintsOnlyTheOldAndNewPlaces) {
    ContentRunOptions options;
    options.pngFolder = (directory / "frames").string();
    open(options);
    // The view has the stage's size; the first frame, played as the
    // content started, is presented whole.
    ASSERT_NE(session->view()->context(), nullptr);
    EXPECT_EQ(session->view()->context()->size(), (ViewSize{40, 30}));
    EXPECT_EQ(presentedUnion(), (SRECT{0, 40, 0, 30}));
    EXPECT_EQ(shown(5, 5), kRect);
    EXPECT_EQ(shown(20, 15), kBackground);

    ASSERT_TRUE(session->playFrame());
    // The union of the rectangle's places, (5, 5)-(30, 20), give or take
    // the anti-aliasing margin, and nothing of the rest of the stage.
    const SRECT moved = presentedUnion();
    EXPECT_LE(moved.xmin, 5);
    EXPECT_GE(moved.xmin, 3);
    EXPECT_GE(moved.xmax, 30);
    EXPECT_LE(moved.xmax, 32);
    EXPECT_LE(moved.ymin, 5);
    EXPECT_GE(moved.ymin, 3);
    EXPECT_GE(moved.ymax, 20);
    EXPECT_LE(moved.ymax, 22);
    EXPECT_EQ(shown(5, 5), kBackground);
    EXPECT_EQ(shown(29, 19), kRect);

    ASSERT_TRUE(session->playFrame());
    EXPECT_TRUE(session->view()->lastPresented().empty());
    EXPECT_EQ(session->view()->framesWritten(), 3);
    EXPECT_EQ(session->frameError(), "");
    for (const char* name : {"frame-0001.png", "frame-0002.png", "frame-0003.png"})
        EXPECT_TRUE(fs::is_regular_file(directory / "frames" / name)) << name;
}

// A picture that cannot be made ends a run that writes frames (2, said on
// the error stream) and goes unseen in one that does not.
TEST_F(ContentFramesTest, APictureThatCannotBeMadeFailsOnlyARunThatWritesFrames) {
    struct Case {
        bool writes;
        int32_t width;
        int status;
        const char* report;
    } cases[] = {
        {true, 64, 0, ""},
        {false, 64, 0, ""},
        {true, 20000, 2, "qlplay: no picture of 20000 x 36 pixels can be made\n"},
        {false, 20000, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.writes ? " written" : " not written"));
        const fs::path frames = directory / ("frames-" + std::to_string(c.width) + (c.writes ? "w" : ""));
        ContentRunOptions options;
        options.frames = 2;
        options.viewWidth = c.width;
        options.viewHeight = 36;
        if (c.writes) options.pngFolder = frames.string();
        std::rewind(err);
        (void)::ftruncate(::fileno(err), 0);
        EXPECT_EQ(ContentRunner::run(qvmplus::aot::qlplay_queued_block::blockInfo, path, options, out, err),
                  c.status);
        EXPECT_EQ(text(err), c.report);
        EXPECT_EQ(fs::exists(frames / "frame-0002.png"), c.writes && c.status == 0);
    }
}

// On the real clock the sound goes on by the time that passed, as a
// device plays it: a stall of the main thread between two frames does not
// hold it back to the frames' own times (a stream's sound begun in a late
// frame lost the lateness from its buffer once the frames were on time).
TEST_F(ContentFramesTest, OnTheRealClockTheSoundFollowsTheTimeThatPassed) {
    const fs::path wav = directory / "sound.wav";
    ContentRunOptions options;
    options.realClock = true;
    options.wavFile = wav.string();
    open(options);
    ASSERT_TRUE(session->playFrame());
    // Twelve frames' time (24 a second) without a frame.
    ::usleep(500000);
    ASSERT_TRUE(session->playFrame());
    // The file holds what was rendered up to the frame, its header kept up
    // to date: at least the half second that passed, not two frames' time.
    const auto bytes = fs::file_size(wav);
    ASSERT_GT(bytes, 44u);
    EXPECT_GE(double(bytes - 44) / 4 / 44.1, 500.0);
    EXPECT_TRUE(session->finishSound());
}

// The same stage with a 3 × 2 image (a PNG in an image tag) filling a shape
// of its size, clipped and unsmoothed, at (5, 5) and then at (20, 15); and
// a file whose image bytes are no image, beside a fill of a character that
// does not exist.
constexpr const char* kTilePng =
    "89504e470d0a1a0a0000000d49484452000000030000000208060000009d74661a0000001a49444154789c63f8cfc0f01f"
    "0c19feff072320f1bfc141e13f00a7750dd48104b0ba0000000049454e44ae426082";
constexpr uint32_t kTile[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFF804020};

std::string bitmapShape(int id, int fillId) {
    return R"({"type": "shape", "form": 3, "id": )" + std::to_string(id) +
           R"(, "bounds": [0, 60, 0, 40], "fills": [{"bitmap": )" + std::to_string(fillId) +
           R"(, "matrix": {"a": 20, "d": 20}, "clipped": true, "smooth": false}],
     "records": [{"move": [0, 0], "fill0": 1}, {"line": [60, 0]}, {"line": [0, 40]},
                 {"line": [-60, 0]}, {"line": [0, -40]}]})";
}

std::string stageWith(const std::string& tags) {
    return R"({"version": 13, "frameRate": 24, "frameSize": [0, 800, 0, 600],
  "tags": [{"type": "fileAttributes", "ql3": true}, {"type": "background", "color": "#204060"}, )" +
           tags + "]}";
}

class BitmapFramesTest : public ContentFramesTest {
protected:
    void write(const std::string& manifest) {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, directory);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void expectTileAt(int32_t x, int32_t y) {
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t column = 0; column < 3; ++column)
                EXPECT_EQ(shown(x + column, y + row), kTile[row * 3 + column]) << column << ", " << row;
    }
};

TEST_F(BitmapFramesTest, AMovedBitmapShowsItsPixelsAndRepaintsOnlyItsPlaces) {
    write(stageWith(R"({"type": "bitmap", "code": 21, "id": 1, "hex": ")" + std::string(kTilePng) +
                    R"("}, )" + bitmapShape(2, 1) +
                    R"(, {"type": "place", "depth": 1, "id": 2, "matrix": {"tx": 100, "ty": 100}},
    {"type": "showFrame"},
    {"type": "place", "depth": 1, "move": true, "matrix": {"tx": 400, "ty": 300}}, {"type": "showFrame"},
    {"type": "showFrame"})"));
    open(ContentRunOptions{});
    expectTileAt(5, 5);
    EXPECT_EQ(shown(4, 5), kBackground);
    EXPECT_EQ(shown(8, 5), kBackground);
    EXPECT_EQ(shown(5, 7), kBackground);

    ASSERT_TRUE(session->playFrame());
    // The union of (5, 5)-(8, 7) and (20, 15)-(23, 17), give or take the
    // anti-aliasing margin.
    const SRECT moved = presentedUnion();
    EXPECT_LE(moved.xmin, 5);
    EXPECT_GE(moved.xmin, 3);
    EXPECT_GE(moved.xmax, 23);
    EXPECT_LE(moved.xmax, 25);
    EXPECT_LE(moved.ymin, 5);
    EXPECT_GE(moved.ymin, 3);
    EXPECT_GE(moved.ymax, 17);
    EXPECT_LE(moved.ymax, 19);
    expectTileAt(20, 15);
    EXPECT_EQ(shown(5, 5), kBackground);

    ASSERT_TRUE(session->playFrame());
    EXPECT_TRUE(session->view()->lastPresented().empty());
}

// Image bytes that decode to no pixels fill with the opaque red placeholder,
// as a fill of a character that does not exist does; a tag too short for
// its header is a content error: nothing is drawn. Nothing crashes.
TEST_F(BitmapFramesTest, BadImageBytesShowThePlaceholder) {
    constexpr uint32_t kRed = 0xFFFF0000;
    struct Case {
        const char* name;
        const char* hex;
        uint32_t bitmap, missing;
    } cases[] = {
        {"not an image", "00112233445566778899", kRed, kRed},
        {"a cut PNG", "89504e470d0a1a0a0000000d4948445200000003", kRed, kRed},
        {"a PNG with a broken header", "89504e470d0a1a0a0000000d49484452ffffffff0000000208060000009d74661a",
         kRed, kRed},
        {"a JPEG start alone", "ffd8ffe000104a464946", kRed, kRed},
        {"a GIF screen without an image", "474946383961030002000000", kRed, kRed},
        {"a GIF of a huge screen", "4749463839610000ffff0000002c000000000300020000020144003b", kRed, kRed},
        // Too short for its header: the file's definitions end, nothing is drawn.
        {"no bytes", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.reset();
        write(stageWith(R"({"type": "bitmap", "code": 21, "id": 1, "hex": ")" + std::string(c.hex) +
                        R"("}, )" + bitmapShape(2, 1) + ", " + bitmapShape(3, 9) +
                        R"(, {"type": "place", "depth": 1, "id": 2, "matrix": {"tx": 100, "ty": 100}},
    {"type": "place", "depth": 2, "id": 3, "matrix": {"tx": 400, "ty": 300}}, {"type": "showFrame"},
    {"type": "showFrame"})"));
        open(ContentRunOptions{});
        if (c.bitmap == 0) {
            EXPECT_TRUE(!session->view()->context() || shown(6, 6) == kBackground);
            continue;
        }
        ASSERT_NE(session->view()->context(), nullptr);
        EXPECT_EQ(shown(6, 6), c.bitmap);
        EXPECT_EQ(shown(21, 16), c.missing);
        ASSERT_TRUE(session->playFrame());
    }
}

// A played file's edit-text nodes get the player's own field engines, read
// from their definition tags; a node that goes takes its field with it.
TEST_F(BitmapFramesTest, EditTextNodesGetFieldsReadFromTheirTags) {
    write(stageWith(R"({"type": "editText", "id": 1, "bounds": [0, 2000, 0, 400], "border": true,
      "maxLength": 5, "color": "#10203040", "variable": "v"},
    {"type": "place", "depth": 1, "id": 1}, {"type": "showFrame"}, {"type": "remove", "depth": 1},
    {"type": "showFrame"})"));
    open(ContentRunOptions{});
    SObject* node = session->rootTimeline()->node()->firstChild;
    ASSERT_NE(node, nullptr);
    const auto* field = dynamic_cast<const player::richtext::RichEdit*>(node->richEdit());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->owner(), node);
    // The field's script object keeps its HTML text (0x200).
    EXPECT_EQ(field->flags, 0x200A06u);
    EXPECT_EQ(field->maxChars, 5);
    EXPECT_EQ(field->variableSpec, "v");
    EXPECT_EQ(field->defaultCharFormat.font().name(), "Times New Roman");
    EXPECT_EQ(field->defaultCharFormat.color.argb, 0x40102030u);
    // A device-font field lays out in pixels: its 2000 twips, less the
    // 40-twip gutter, end at 98.
    EXPECT_EQ(field->bounds.xmax, 98);
    ASSERT_TRUE(session->playFrame());
    EXPECT_EQ(session->rootTimeline()->node()->firstChild, nullptr);
}

// Fields without embedded fonts measure their text with the device's
// fonts: a wider text is wider, and a field's width is no stub's 0.
TEST_F(BitmapFramesTest, DeviceFontFieldsMeasureWithTheDevicesFonts) {
    write(stageWith(R"({"type": "editText", "id": 1, "bounds": [0, 8000, 0, 800], "initialText": "iiii"},
    {"type": "editText", "id": 2, "bounds": [0, 8000, 0, 800], "initialText": "WWWW"},
    {"type": "place", "depth": 1, "id": 1}, {"type": "place", "depth": 2, "id": 2}, {"type": "showFrame"})"));
    open(ContentRunOptions{});
    ASSERT_TRUE(session->playFrame());
    SObject* first = session->rootTimeline()->node()->firstChild;
    ASSERT_TRUE(first && first->nextSibling);
    auto* narrow = dynamic_cast<player::richtext::RichEdit*>(first->richEdit());
    auto* wide = dynamic_cast<player::richtext::RichEdit*>(first->nextSibling->richEdit());
    ASSERT_TRUE(narrow && wide);
    EXPECT_FALSE(narrow->flags & player::richtext::TextDeviceOwner::kEmbeddedFonts);
    EXPECT_GT(narrow->textWidth(), 0);
    EXPECT_GT(wide->textWidth(), 2 * narrow->textWidth());
}

// A played file's text engine reads the device's fonts: its font set is the
// device font set, whose fallback chains give a Thai letter a device face.
TEST_F(BitmapFramesTest, TheTextEngineFallsBackToDeviceFonts) {
    write(stageWith(R"({"type": "showFrame"})"));
    open(ContentRunOptions{});
    TextEngineContext* context = getTextEngineContext(session->player()->globals(), nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(dynamic_cast<richtext::DeviceFontSet*>(context->fontSet()), nullptr);
    int32_t err = 0;
    ::fonts::FallbackIteration* it = context->fallbackRegistry()->begin(
        ::fonts::scriptOf(0x0E01), 0x0E01, ::fonts::parseLocale("", 0), nullptr, &err);
    ASSERT_NE(it, nullptr);
    ::fonts::FontFace* face = it->next();
    it->release();
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(context->fontSet()->isDeviceFace(face));
    EXPECT_NE(::fonts::faceGlyphForChar(&err, face, 0x0E01), 0);
    EXPECT_EQ(err, 0);
}

} // namespace
} // namespace player
