// A clip sent to its third frame by script shows, pixel for pixel, what a
// clip placed with that frame's contents shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "qlplay_goto_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "tools/qlplay/tests/ViewPicture.h"

namespace player {
namespace {

// A solid rectangle shape of w × h pixels.
std::string rectangle(int32_t id, int32_t w, int32_t h, const char* color) {
    const std::string W = std::to_string(w * 20), H = std::to_string(h * 20);
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "bounds": [0, )" + W + ", 0, " + H +
           R"(], "fills": [{"solid": ")" + color +
           R"("}], "records": [{"move": [0, 0], "fill0": 1}, {"line": [)" + W + R"(, 0]}, {"line": [0, )" +
           H + R"(]}, {"line": [-)" + W + R"(, 0]}, {"line": [0, -)" + H + "]}]}";
}

std::string place(int32_t depth, int32_t id, int32_t x, int32_t y, const char* name = nullptr) {
    return R"({"type": "place", "depth": )" + std::to_string(depth) + R"(, "id": )" + std::to_string(id) +
           (name ? std::string(R"(, "name": ")") + name + "\"" : std::string()) + R"(, "matrix": {"tx": )" +
           std::to_string(x * 20) + R"(, "ty": )" + std::to_string(y * 20) + "}}";
}

constexpr const char* kShowFrame = R"({"type": "showFrame"})";
constexpr int32_t kWidth = 64, kHeight = 48;

class MovieClipPictureTest : public ::testing::Test {
protected:
    // The picture of the first frame of content whose root timeline has
    // the given tags after the three rectangles.
    std::vector<uint32_t> firstFrame(const std::string& tags) {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::string stem = "goto-picture-" + std::to_string(::getpid()) + "-" + std::to_string(++made_);
        const std::string timeline = (dir / (stem + ".json")).string();
        std::ofstream(timeline) << "[" << rectangle(10, 16, 16, "#CC2200") << ", "
                                << rectangle(11, 16, 16, "#22AA44") << ", " << rectangle(12, 8, 8, "#2244DD")
                                << ", " << tags << "]";
        ContentFileOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.timeline = timeline;
        const std::string path = (dir / (stem + ".qvf")).string();
        std::string error;
        EXPECT_TRUE(
            ContentFileWriter::write(qvmplus::aot::qlplay_goto_block::blockReference, options, path, error))
            << error;
        std::filesystem::remove(timeline);

        std::vector<uint32_t> picture;
        FILE* out = std::tmpfile();
        {
            ContentSession session(qvmplus::aot::qlplay_goto_block::blockInfo, ContentRunOptions{}, out, out);
            EXPECT_TRUE(session.open(path, out));
            std::unique_ptr<HeadlessView> view;
            enterPlayer(*session.player(), [&] {
                view = std::make_unique<HeadlessView>(session.player(), ViewSize{kWidth, kHeight});
            });
            EXPECT_TRUE(session.playFrame());
            EXPECT_EQ(session.errorReports(), 0);
            picture = viewPicture(*view, kWidth, kHeight);
            enterPlayer(*session.player(), [&] { view.reset(); });
        }
        std::fclose(out);
        std::filesystem::remove(path);
        return picture;
    }

    int made_ = 0;
};

TEST_F(MovieClipPictureTest, GotoAndStopShowsTheFrameItWentTo) {
    // Frame 1 shows the red square, frame 2 replaces it by the green one,
    // frame 3 adds the blue one beside it.
    const std::string clip = R"({"type": "sprite", "id": 2, "tags": [)" + place(1, 10, 0, 0) + ", " +
                             kShowFrame + R"(, {"type": "remove", "depth": 1}, )" + place(1, 11, 0, 0) +
                             ", " + kShowFrame + ", " + place(2, 12, 20, 4) + ", " + kShowFrame + "]}";
    const std::string sent = clip + ", " + place(1, 2, 8, 8, "kid") + ", " + kShowFrame;
    // A clip of one frame holding what frame 3 holds.
    const std::string still = R"({"type": "sprite", "id": 3, "tags": [)" + place(1, 11, 0, 0) + ", " +
                              place(2, 12, 20, 4) + ", " + kShowFrame + "]}, " + place(1, 3, 8, 8, "other") +
                              ", " + kShowFrame;
    const std::string unsent = clip + ", " + place(1, 2, 8, 8, "other") + ", " + kShowFrame;

    const std::vector<uint32_t> afterGoto = firstFrame(sent);
    const std::vector<uint32_t> placed = firstFrame(still);
    const std::vector<uint32_t> firstOfClip = firstFrame(unsent);
    ASSERT_EQ(afterGoto.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(placed.size(), afterGoto.size());
    EXPECT_TRUE(afterGoto == placed) << "the pictures differ";
    EXPECT_FALSE(afterGoto == firstOfClip) << "the clip did not move";
    // The blue square of frame 3 is there.
    EXPECT_EQ(afterGoto[size_t(14 * kWidth + 32)] & 0xFFFFFFu, 0x2244DDu);
}

} // namespace
} // namespace player
