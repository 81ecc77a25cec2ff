// Shape characters drawn by the compositing context on Mesa: their group
// built once into the mesh cache and drawn from buffers in later frames,
// evicted and cleared with the context's resources, and what the meshes
// paint read back.
#include <algorithm>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/view/tests/GLViewFixture.h"

namespace player::testing {
namespace {

// Shape records as the content format packs them, colours given as ARGB.
struct ShapeBits : ShapeBytes {
    void rgba(uint32_t argb) {
        ShapeBytes::rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    }
    void moveFill0Line(int32_t x, int32_t y) {
        bits(0, 1);
        bits(0x0B, 5);
        bits(16, 5);
        sbits(x, 16);
        sbits(y, 16);
        bits(1, 1); // fill 1 (one bit)
        bits(1, 1); // line 1 (one bit)
    }
};

// A square of side twips at (x, y), filled with fill and stroked 200 twips
// wide in line (extended line style, bevel joins), as shape code 83 holds it.
std::vector<uint8_t> squareShape(int32_t x, int32_t y, int32_t side, uint32_t fill, uint32_t line) {
    ShapeBits s;
    s.u8(1);
    s.u8(0x00);
    s.rgba(fill);
    s.u8(1);
    s.u16(200);
    s.u16(0x0010);
    s.rgba(line);
    s.flush();
    s.bits(1, 4);
    s.bits(1, 4);
    s.moveFill0Line(x, y);
    s.line(side, 0);
    s.line(0, side);
    s.line(-side, 0);
    s.line(0, -side);
    s.end();
    return s.bytes;
}

// A morph square filled from start to end colour, moving from (x0, y0) to
// (x1, y1), as morph code 46 holds it (from its end-edges offset on).
std::vector<uint8_t> morphSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t side, uint32_t from,
                                 uint32_t to) {
    ShapeBits styles;
    styles.u8(1);
    styles.u8(0x00);
    styles.rgba(from);
    styles.rgba(to);
    styles.u8(0);
    auto square = [side](ShapeBits& s, int32_t x, int32_t y, bool fill) {
        s.bits(0, 1);
        s.bits(fill ? 0x03 : 0x01, 5);
        s.bits(16, 5);
        s.sbits(x, 16);
        s.sbits(y, 16);
        if (fill) s.bits(1, 1);
        s.line(side, 0);
        s.line(0, side);
        s.line(-side, 0);
        s.line(0, -side);
        s.end();
    };
    ShapeBits start = styles;
    start.u8(0x10);
    square(start, x0, y0, true);
    ShapeBits finish;
    finish.u8(0x00);
    square(finish, x1, y1, false);
    std::vector<uint8_t> out;
    const uint32_t offset = uint32_t(start.bytes.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(offset >> shift));
    out.insert(out.end(), start.bytes.begin(), start.bytes.end());
    out.insert(out.end(), finish.bytes.begin(), finish.bytes.end());
    return out;
}

class GLMeshesTest : public GLViewTest {
protected:
    GLCompositingContext* start() {
        load("#000000", kRenderingEngineGPU, {64, 48});
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        if (!gpu || !gpu->makeCurrent()) return nullptr;
        GLCompositingContext* c = gpu->compositingContext();
        if (c) {
            gpu->compositingSwitches_.fullClears = 0;
            c->setAntiAliasFactor(1);
        }
        return c;
    }
    void shape(CharacterRecord& record, const std::vector<uint8_t>& bytes) {
        record.kind = kShapeChar;
        record.definitionCode = 83;
        record.data = bytes.data();
        record.dataLength = int32_t(bytes.size());
    }
    // One frame over black of the records at a scale from twips to pixels.
    void frame(GLCompositingContext* c, std::initializer_list<CharacterRecord*> records,
               float scale = 0.05f) {
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        for (CharacterRecord* r : records)
            EXPECT_TRUE(
                c->drawShape(r, MATRIX::floating(scale, 0, 0, scale), ColorTransform(), nullptr, false, 10));
        c->endGpuFrame();
    }
    void morphFrame(GLCompositingContext* c, CharacterRecord& record, float ratio) {
        const SRECT whole{0, 64, 0, 48};
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        EXPECT_TRUE(c->drawMorphShape(&record, ratio, MATRIX::floating(0.05f, 0, 0, 0.05f), ColorTransform(),
                                      nullptr, false, 10));
        c->endGpuFrame();
    }
    int32_t calls(const char* name) const {
        return int32_t(std::count_if(recorder.calls().begin(), recorder.calls().end(),
                                     [&](const hostgl::GlCall& call) { return call.name == name; }));
    }
    uint32_t presented(int32_t x, int32_t y) {
        gpu->presentFrame();
        return shown(x, y);
    }

    GPUDisplayContext* gpu = nullptr;
    hostgl::GlCallRecorder recorder;
};

TEST_F(GLMeshesTest, AShapeBuildsOnceAndDrawsFromBuffers) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->meshCache().budget, 20971520);
    const std::vector<uint8_t> bytes = squareShape(100, 100, 600, 0xFFFF0000, 0xFF00FF00);
    CharacterRecord record;
    shape(record, bytes);
    frame(c, {&record});
    EXPECT_EQ(c->shapeGroupsBuilt(), 1);
    ASSERT_NE(record.meshes[0], nullptr);
    EXPECT_EQ(c->meshCache().head,
              dynamic_cast<MeshCacheEntry*>(static_cast<CachedGpuShape*>(record.meshes[0])));
    // Inside the fill red, on the stroke green (10 pixels a side from 5 to 35).
    EXPECT_EQ(presented(20, 20), 0xFFFF0000u);
    EXPECT_EQ(presented(5, 20), 0xFF00FF00u);
    EXPECT_EQ(presented(50, 20), 0xFF000000u);

    // Steady frames: nothing built or uploaded, one draw of the region and
    // one of the stroke (drawn from the mesh's arrays).
    for (int32_t i = 0; i < 3; ++i) {
        recorder.clear();
        gl().setRecorder(&recorder);
        frame(c, {&record});
        gl().setRecorder(nullptr);
        EXPECT_EQ(calls("glBufferData"), 0);
        EXPECT_EQ(calls("glDrawElements"), 2);
    }
    EXPECT_EQ(c->shapeGroupsBuilt(), 1);
    auto* group = dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(record.meshes[0]));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->first->flattenings, 1u);

    // Releasing the context's resources clears the cache and the record's
    // slot; the next frame builds and uploads again.
    c->releaseResources();
    EXPECT_EQ(record.meshes[0], nullptr);
    EXPECT_EQ(c->meshCache().head, nullptr);
    recorder.clear();
    gl().setRecorder(&recorder);
    frame(c, {&record});
    gl().setRecorder(nullptr);
    EXPECT_EQ(c->shapeGroupsBuilt(), 2);
    EXPECT_GE(calls("glBufferData"), 2);
    EXPECT_EQ(presented(20, 20), 0xFFFF0000u);
    c->meshCache().clear();
}

TEST_F(GLMeshesTest, TheCacheEvictsTheLeastRecentlyDrawnShape) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const std::vector<uint8_t> a = squareShape(0, 0, 400, 0xFFFF0000, 0xFFFFFFFF),
                               b = squareShape(400, 0, 400, 0xFF0000FF, 0xFFFFFFFF);
    CharacterRecord first, second;
    shape(first, a);
    shape(second, b);
    frame(c, {&first, &second});
    ASSERT_NE(first.meshes[0], nullptr);
    ASSERT_NE(second.meshes[0], nullptr);
    // Drawing the first again moves it to the head; with room for two
    // groups a third insertion evicts the second, whose record forgets it.
    frame(c, {&first});
    ASSERT_EQ(c->meshCache().head,
              dynamic_cast<MeshCacheEntry*>(static_cast<CachedGpuShape*>(first.meshes[0])));
    c->meshCache().setBudget(2 * c->meshCache().head->size + 1);
    CharacterRecord third;
    const std::vector<uint8_t> t = squareShape(800, 0, 400, 0xFF00FF00, 0xFFFFFFFF);
    shape(third, t);
    frame(c, {&third});
    EXPECT_EQ(second.meshes[0], nullptr);
    EXPECT_NE(first.meshes[0], nullptr);
    EXPECT_NE(third.meshes[0], nullptr);
    // A record whose group went is built again at its next draw.
    const int32_t built = c->shapeGroupsBuilt();
    frame(c, {&second});
    EXPECT_EQ(c->shapeGroupsBuilt(), built + 1);
    EXPECT_NE(second.meshes[0], nullptr);
    c->meshCache().clear();
    EXPECT_EQ(second.meshes[0], nullptr);

    // Records cut short or naming a fill type no renderer knows draw nothing
    // and keep no group.
    std::vector<uint8_t> cut(a.begin(), a.begin() + 12);
    std::vector<uint8_t> unknown = a;
    unknown[1] = 0x07;
    for (const std::vector<uint8_t>* bad : {&cut, &unknown}) {
        CharacterRecord broken;
        shape(broken, *bad);
        frame(c, {&broken});
        EXPECT_EQ(broken.meshes[0], nullptr);
    }
}

TEST_F(GLMeshesTest, AMorphIsRecordedOnceAndRebuiltWhenItsRatioChanges) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // From red at 100..500 twips to blue at 500..900 (pixels 5..25, 25..45).
    const std::vector<uint8_t> bytes = morphSquare(100, 100, 500, 100, 400, 0xFFFF0000, 0xFF0000FF);
    CharacterRecord record;
    record.kind = kMorphShapeChar;
    record.definitionCode = 46;
    record.data = bytes.data();
    record.dataLength = int32_t(bytes.size());
    morphFrame(c, record, 0);
    morphFrame(c, record, 0);
    EXPECT_EQ(c->morphGroupsBuilt(), 1);
    auto* group = dynamic_cast<MorphMeshGroup*>(static_cast<CachedGpuShape*>(record.meshes[0]));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->first, nullptr);
    EXPECT_EQ(group->first->builds(), 1) << "the same ratio keeps the mesh";
    EXPECT_EQ(presented(10, 10), 0xFFFF0000u);
    EXPECT_EQ(presented(35, 10), 0xFF000000u);

    // Half way: 300..700 twips, the colour half way; the recording stays.
    morphFrame(c, record, 0.5f);
    EXPECT_EQ(group->first->builds(), 2);
    EXPECT_EQ(c->morphGroupsBuilt(), 1);
    const uint32_t middle = presented(25, 10);
    EXPECT_NEAR(int((middle >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(int(middle & 0xFF), 127, 2);
    EXPECT_EQ(presented(10, 10), 0xFF000000u);
    // The end shape.
    morphFrame(c, record, 1);
    EXPECT_EQ(presented(40, 10), 0xFF0000FFu);
    EXPECT_EQ(presented(20, 10), 0xFF000000u);

    // Mask geometry keeps its own group beside the drawing one.
    c->tessellatorSettings().maskMode = 1;
    morphFrame(c, record, 1);
    c->tessellatorSettings().maskMode = 0;
    EXPECT_EQ(c->morphGroupsBuilt(), 2);
    EXPECT_NE(record.meshes[1], nullptr);
    EXPECT_EQ(static_cast<CachedGpuShape*>(record.meshes[0]), static_cast<CachedGpuShape*>(group));

    // Evicted, the record forgets its group and records again when drawn.
    c->meshCache().clear();
    EXPECT_EQ(record.meshes[0], nullptr);
    EXPECT_EQ(record.meshes[1], nullptr);
    morphFrame(c, record, 0.5f);
    EXPECT_EQ(c->morphGroupsBuilt(), 3);
    c->meshCache().clear();
}

} // namespace
} // namespace player::testing
