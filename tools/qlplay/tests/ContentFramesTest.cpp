// The frames of a played file: its stage drawn in the session's headless
// view after every frame, only the old and new places of what moved
// repainted, the view's size, and the runs whose frames cannot be had.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "player/core/headless/HeadlessView.h"
#include "qlplay_queued_block.h"
#include "tools/qlplay/host/ContentRunner.h"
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
        directory =
            fs::temp_directory_path() / ("content-frames-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    static std::string text(FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
        return s;
    }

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
    ASSERT_TRUE(session->playFrame());
    // The view has the stage's size; the first picture is presented whole.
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

} // namespace
} // namespace player
