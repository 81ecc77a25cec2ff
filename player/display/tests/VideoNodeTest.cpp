// Video nodes in the render walk: the stream's output object told where
// the frame shows, the frame drawn in software as a bitmap-filled
// rectangle, and what a stage-video plane or a designated display node
// leaves to be drawn.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/display/RenderSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {
namespace {

constexpr uint32_t kTeal = 0xFF008080, kWhite = 0xFFFFFFFF;

struct RecordingStream : VideoSlot {
    int32_t status() const override { return state; }
    bool hasOutput() const override { return true; }
    void setOutputRects(const SRECT& destination, const SRECT& source) override {
        told.push_back({destination, source});
    }
    int32_t frameWidth() const override { return 8; }
    int32_t frameHeight() const override { return 4; }
    bool frameReady() const override { return true; }
    SBitmapCore* frameImage() override { return image; }
    SObject* displayNode() const override { return display; }
    uint32_t frameShownWord() const override { return shown; }

    int32_t state = 1;
    std::vector<std::pair<SRECT, SRECT>> told;
    SBitmapCore* image = nullptr;
    SObject* display = nullptr;
    uint32_t shown = 0;
};

class VideoNodeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        frame = std::make_unique<BitmapDataCore>(&renderHost, 8, 4, false, kTeal, false);
        stream.image = frame.get();
        video.kind = kVideoChar;
        // 32 × 16 pixels at (8, 8).
        video.shapeBounds = SRECT{160, 800, 160, 480};
        video.edgeBounds = video.shapeBounds;
        node = place(&video, 3);
        node->setVideoStream(&stream);
    }
    void TearDown() override {
        node->setVideoStream(nullptr);
        stream.releaseFrameEdges();
        RenderTest::TearDown();
    }
    RasterContext* paintArea() {
        RasterContext* raster = list->raster;
        const SRECT all{0, kWidth, 0, kHeight};
        raster->setup(&surface, &all, 1);
        raster->reset();
        return raster;
    }
    static DrawState pixels() {
        DrawState state;
        state.matrix = MATRIX::floating(0.05f, 0, 0, 0.05f);
        return state;
    }

    std::unique_ptr<BitmapDataCore> frame;
    RecordingStream stream;
    CharacterRecord video;
    SObject* node = nullptr;
};

TEST_F(VideoNodeTest, APlayingStreamIsToldWhereItShowsOnceAndItsFrameIsDrawnInSoftware) {
    RasterContext* raster = paintArea();
    EXPECT_FALSE(node->renderVideoNode(raster, pixels(), nullptr, true));
    ASSERT_EQ(stream.told.size(), 1u);
    EXPECT_EQ(stream.told[0].first, (SRECT{8, 40, 8, 24}));
    EXPECT_EQ(stream.told[0].second, (SRECT{0, 8, 0, 4}));
    EXPECT_NE(stream.frameEdges, nullptr);
    // The same destination is not given again.
    EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    EXPECT_EQ(stream.told.size(), 1u);
}

TEST_F(VideoNodeTest, AStageVideoPlaneOrAStoppedStreamDrawsNothing) {
    host->planeNode = node;
    EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    EXPECT_TRUE(stream.told.empty());
    EXPECT_EQ(stream.frameEdges, nullptr);
    host->planeNode = nullptr;
    for (int32_t status : {0, 2, 3}) {
        stream.state = status;
        EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    }
    stream.state = 1;
    // A node faded out keeps its stream's state and draws nothing.
    EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, false));
    EXPECT_TRUE(stream.told.empty());
    EXPECT_EQ(stream.frameEdges, nullptr);
}

TEST_F(VideoNodeTest, ADesignatedDisplayNodeAnswersWhetherTheStreamShowedAFrame) {
    SObject* elsewhere = place(nullptr, 7);
    stream.display = elsewhere;
    EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    stream.shown = 1;
    EXPECT_TRUE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    EXPECT_TRUE(stream.told.empty()) << "the output belongs to the display node";
    host->planeNode = node;
    EXPECT_FALSE(node->renderVideoNode(paintArea(), pixels(), nullptr, true));
    host->planeNode = nullptr;
}

TEST_F(VideoNodeTest, ARectangularClipCutsTheDestinationAndTheSourceAlike) {
    RasterContext* raster = paintArea();
    // A mask over the video's left half (pixels 8..24).
    SObject* mask = place(rect(8, 0, 24, 40, kTeal), 9);
    node->setMask(mask);
    RColor* clip = nullptr;
    node->applyMask(raster, mask, clip, nullptr);
    node->renderVideoNode(raster, pixels(), clip, true);
    ASSERT_EQ(stream.told.size(), 1u);
    EXPECT_EQ(stream.told[0].first, (SRECT{8, 24, 8, 24}));
    EXPECT_EQ(stream.told[0].second, (SRECT{0, 4, 0, 4}));
    node->setMask(nullptr);
}

TEST_F(VideoNodeTest, TheRenderWalkPaintsTheFrameOverTheVideosBounds) {
    list->render();
    EXPECT_EQ(pixel(20, 15), kTeal);
    EXPECT_EQ(pixel(4, 4), kWhite);
    EXPECT_EQ(pixel(45, 15), kWhite);
    // On a stage-video plane the frame is not painted.
    host->planeNode = node;
    node->invalidate(kNodeChanged);
    fillSurface(kWhite);
    list->render();
    EXPECT_EQ(pixel(20, 15), kWhite);
}

} // namespace
} // namespace player
