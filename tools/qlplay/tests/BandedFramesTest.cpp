// A large stage painted by the player's own path on the background threads,
// in bands, is pixel for pixel the stage painted on one thread (the pool
// turned off, as the DisableMulticoreRenderer setting turns it off).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/DisplayList.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "qlplay_goto_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "tools/qlplay/tests/ViewPicture.h"

namespace player {
namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// A page of gradients and curved, rotated shapes over the whole stage.
std::string pageTimeline() {
    const std::string W = std::to_string(kWidth * 20), H = std::to_string(kHeight * 20);
    const std::string backdrop =
        R"({"type": "shape", "id": 10, "bounds": [0, )" + W + ", 0, " + H +
        R"(], "fills": [{"linear": {"matrix": {"a": 0.4, "d": 0.3, "tx": 6400, "ty": 4800},
             "stops": [[0, "#203060"], [128, "#E0C040"], [255, "#30A050"]]}}],
           "records": [{"move": [0, 0], "fill0": 1}, {"line": [)" +
        W + R"(, 0]}, {"line": [0, )" + H + R"(]}, {"line": [-)" + W + R"(, 0]}, {"line": [0, -)" + H +
        "]}]}";
    const std::string disc =
        R"({"type": "shape", "id": 11, "bounds": [-3000, 3000, -3000, 3000],
           "fills": [{"radial": {"matrix": {"a": 0.18, "d": 0.18},
             "stops": [[0, "#FFFFFF"], [90, "#C02040"], [255, "#101010"]]}}],
           "records": [{"move": [3000, 0], "fill0": 1}, {"curve": [0, 3000, -3000, 0]},
             {"curve": [-3000, 0, 0, -3000]}, {"curve": [0, -3000, 3000, 0]}, {"curve": [3000, 0, 0, 3000]}]})";
    const std::string bar =
        R"({"type": "shape", "id": 12, "bounds": [0, 9000, 0, 1200], "fills": [{"solid": "#2040C0"}],
           "records": [{"move": [0, 0], "fill0": 1}, {"line": [9000, 0]}, {"line": [0, 1200]},
             {"line": [-9000, 0]}, {"line": [0, -1200]}]})";
    std::string tags = backdrop + ", " + disc + ", " + bar + R"(, {"type": "place", "id": 10, "depth": 1})";
    for (int i = 0; i < 6; ++i) {
        const std::string x = std::to_string(1600 + i * 1800), y = std::to_string(2400 + (i % 3) * 2600);
        tags += R"(, {"type": "place", "id": 11, "depth": )" + std::to_string(10 + i) +
                R"(, "matrix": {"a": 0.9, "b": 0.3, "c": -0.3, "d": 0.9, "tx": )" + x + R"(, "ty": )" + y +
                "}}";
        tags += R"(, {"type": "place", "id": 12, "depth": )" + std::to_string(20 + i) +
                R"(, "matrix": {"a": 0.8, "b": -0.55, "c": 0.55, "d": 0.8, "tx": )" +
                std::to_string(600 + i * 1900) + R"(, "ty": )" + std::to_string(1500 + i * 1300) + "}}";
    }
    // Pillars across the page: bars turned upright, enough edge rows that
    // the player's paint splits into bands.
    for (int i = 0; i < 20; ++i)
        tags += R"(, {"type": "place", "id": 12, "depth": )" + std::to_string(40 + i) +
                R"(, "matrix": {"a": 0.1, "b": 1.0, "c": -0.1, "d": 0.1, "tx": )" +
                std::to_string(900 + i * 600) + R"(, "ty": 200}})";
    return "[" + tags + R"(, {"type": "showFrame"}])";
}

class BandedFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::string stem = "banded-" + std::to_string(::getpid());
        const std::string timeline = (dir / (stem + ".json")).string();
        std::ofstream(timeline) << pageTimeline();
        ContentFileOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.timeline = timeline;
        path_ = (dir / (stem + ".qvf")).string();
        std::string error;
        ASSERT_TRUE(
            ContentFileWriter::write(qvmplus::aot::qlplay_goto_block::blockReference, options, path_, error))
            << error;
        std::filesystem::remove(timeline);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // The first frame's picture, painted as the content starts with the
    // background threads on or off; banded tells whether the stage's paint
    // made band contexts.
    std::vector<uint32_t> firstFrame(bool threads, bool& banded) {
        std::vector<uint32_t> picture;
        banded = false;
        FILE* out = std::tmpfile();
        {
            BackgroundThreadManager* pool = nullptr;
            bool wasDisabled = false;
            ContentRunOptions options;
            options.beforeContent = [&](ContentSession& session) {
                pool = session.player()->globals()->backgroundThreads;
                wasDisabled = pool && pool->isDisabled();
                if (pool) pool->setDisabled(!threads);
            };
            ContentSession session(qvmplus::aot::qlplay_goto_block::blockInfo, options, out, out);
            EXPECT_TRUE(session.open(path_, out));
            EXPECT_NE(pool, nullptr);
            EXPECT_EQ(session.errorReports(), 0);
            if (DisplayList* list = session.player()->stageDisplayList(); list && list->raster)
                banded = list->raster->bands[0] != nullptr;
            if (session.view()) picture = viewPicture(*session.view(), kWidth, kHeight);
            if (pool) pool->setDisabled(wasDisabled);
        }
        std::fclose(out);
        return picture;
    }

    std::string path_;
};

TEST_F(BandedFramesTest, TheBandedPaintEqualsTheOneThreadPaint) {
    bool banded = false, single = false;
    const std::vector<uint32_t> inBands = firstFrame(true, banded);
    const std::vector<uint32_t> oneThread = firstFrame(false, single);
    ASSERT_EQ(inBands.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(oneThread.size(), inBands.size());
    EXPECT_TRUE(banded) << "the stage was not painted in bands";
    EXPECT_FALSE(single) << "the pool was off, yet the stage was painted in bands";
    size_t differing = 0;
    for (size_t i = 0; i < inBands.size(); ++i) differing += inBands[i] != oneThread[i];
    EXPECT_EQ(differing, 0u) << "pixels differ between the banded and the one-thread paint";
    // Something was painted: the page is not one colour.
    size_t changes = 0;
    for (size_t i = 1; i < inBands.size(); ++i) changes += inBands[i] != inBands[i - 1];
    EXPECT_GT(changes, size_t(kWidth * kHeight / 4));
}

} // namespace
} // namespace player
