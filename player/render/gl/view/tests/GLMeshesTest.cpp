// Shape characters drawn by the compositing context on Mesa: their group
// built once into the mesh cache and drawn from buffers in later frames,
// evicted and cleared with the context's resources, and what the meshes
// paint read back.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/display/CharacterRecord.h"
#include "player/display/FilterList.h"
#include "player/display/tests/ShapeBytes.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "player/render/gl/styles/ShapeMeshes.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/filters/ColorMatrixFilterCore.h"
#include "player/render/soft/raster/EdgeBuilder.h"
#include "player/render/soft/tests/GpuGoldenScenes.h"
#include "player/render/soft/tests/GraphicsWalk.h"
#include "player/render/soft/vector/GpuPathSink.h"
#include "player/render/soft/vector/GpuShape.h"
#include "player/render/soft/vector/GpuStyles.h"
#include "player/render/soft/vector/GraphicsGpu.h"

namespace player::testing {
namespace {

// Shape records as the content format packs them, colours given as ARGB.
struct ShapeBits : ShapeBytes {
    void rgba(uint32_t argb) {
        ShapeBytes::rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    }
    // A square's four edges from where the pen is, clockwise.
    void square(int32_t side) {
        line(side, 0);
        line(0, side);
        line(-side, 0);
        line(0, -side);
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
    s.square(side);
    s.end();
    return s.bytes;
}

// A square of side twips at (x, y), only outlined: a hairline in line.
std::vector<uint8_t> hairlineSquare(int32_t x, int32_t y, int32_t side, uint32_t line) {
    ShapeBits s;
    s.u8(0);
    s.u8(1);
    s.u16(0);
    s.u16(0x0010);
    s.rgba(line);
    s.flush();
    s.bits(1, 4);
    s.bits(1, 4);
    s.bits(0, 1);
    s.bits(0x0B, 5);
    s.bits(16, 5);
    s.sbits(x, 16);
    s.sbits(y, 16);
    s.bits(0, 1); // no fill
    s.bits(1, 1); // line 1
    s.square(side);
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
        s.square(side);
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
    GLCompositingContext* start() { return startSized(64, 48); }
    // The compositing context of a view of width x height, no clears but
    // the frame's, one sample a pixel.
    GLCompositingContext* startSized(int32_t width, int32_t height) {
        load("#000000", kRenderingEngineGPU, {width, height});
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
    // The whole frame as presented (64 x 48 unless the view was resized),
    // row by row.
    std::vector<uint32_t> presentedFrame() {
        gpu->presentFrame();
        const auto& picture = contexts.window()->layer().picture();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < picture.height(); ++y)
            for (int32_t x = 0; x < picture.width(); ++x) pixels.push_back(shown(x, y));
        return pixels;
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

    // Steady frames: nothing built, one draw of the region and one of the
    // stroke. The first frame's stroke program was built between the two
    // draws, which drew the region's batch first: the next frame batches
    // the stroke again (its batch's vertices uploaded once more), and from
    // then on the kept batches are drawn as they are, nothing uploaded.
    for (int32_t i = 0; i < 3; ++i) {
        recorder.clear();
        gl().setRecorder(&recorder);
        const int64_t kept = c->keptDraws();
        frame(c, {&record});
        gl().setRecorder(nullptr);
        EXPECT_EQ(calls("glBufferData"), i == 0 ? 2 : 0);
        EXPECT_EQ(c->keptDraws() - kept, i == 0 ? 1 : 2);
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

// A shape drawn unbatched at the start of a run leaves the kept run there
// to the batched draws after it: steady frames keep them and upload nothing.
TEST_F(GLMeshesTest, AnUnbatchedShapeBeforeARunLeavesTheRunKept) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    const std::vector<uint8_t> lineBytes = hairlineSquare(100, 100, 600, 0xFF0000FF),
                               squareBytes = squareShape(700, 100, 400, 0xFFFF0000, 0xFF00FF00);
    CharacterRecord outline, square;
    shape(outline, lineBytes);
    shape(square, squareBytes);
    frame(c, {&outline, &square});
    const std::vector<uint32_t> first = presentedFrame();
    EXPECT_EQ(presented(45, 15), 0xFFFF0000u);
    EXPECT_NE(presented(5, 15), 0xFF000000u);
    for (int32_t i = 0; i < 2; ++i) frame(c, {&outline, &square});
    for (int32_t i = 0; i < 2; ++i) {
        recorder.clear();
        gl().setRecorder(&recorder);
        const int64_t kept = c->keptDraws();
        frame(c, {&outline, &square});
        gl().setRecorder(nullptr);
        EXPECT_EQ(c->keptDraws() - kept, 2) << "frame " << i;
        EXPECT_EQ(calls("glBufferData"), 0) << "frame " << i;
    }
    EXPECT_EQ(presentedFrame(), first);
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

// A square of side twips at (x, y) filled with a gradient from one colour
// to another across it (type 0x10 linear, 0x12 radial; spread 0 pad, 1
// reflect), unstroked.
std::vector<uint8_t> gradientSquare(int32_t x, int32_t y, int32_t side, uint8_t type, uint32_t from,
                                    uint32_t to, uint8_t spread = 0) {
    ShapeBits s;
    s.u8(1);
    s.u8(type);
    // The gradient square (32768 twips) scaled to the shape, centred on it.
    const int32_t scale = side * 65536 / 32768;
    s.matrix(scale, scale, x + side / 2, y + side / 2);
    s.u8(uint8_t(spread << 6 | 2));
    s.u8(0);
    s.rgba(from);
    s.u8(255);
    s.rgba(to);
    s.u8(0);
    s.flush();
    s.bits(1, 4);
    s.bits(0, 4);
    s.styleChange(0x03, x, y, 1, 0, 0, 1, 0);
    s.square(side);
    s.end();
    return s.bytes;
}

// Solid fills, extruded strokes and gradients of meshes go to the GL in
// batches, apart shapes of one kind together whatever lies between them in
// the painting order, overlapping ones in that order: the picture is the
// one that drawing each as it comes paints, with far fewer draws.
TEST_F(GLMeshesTest, BatchedMeshesPaintWhatDrawingEachAsItComesPaints) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    std::vector<std::vector<uint8_t>> bytes;
    // Eight apart: stroked solid squares, linear, radial and reflected
    // gradients, translucent fills and strokes.
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t x = (i % 4) * 640 + 160, y = (i / 4) * 560 + 120;
        const uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        switch (i % 4) {
        case 0:
            bytes.push_back(squareShape(x + 20, y + 20, 100, colour, 0xFFE0E0E0));
            break;
        case 1:
            bytes.push_back(gradientSquare(x, y, 140, 0x10, colour, 0xFF0000FF));
            break;
        case 2:
            bytes.push_back(gradientSquare(x, y, 140, 0x12, colour, 0x80FFFFFF, i < 4 ? 0 : 1));
            break;
        default:
            bytes.push_back(
                squareShape(x + 20, y + 20, 100, colour & 0x80FFFFFF, i < 7 ? 0xFFFF00FF : 0xA0FF00FF));
            break;
        }
    }
    // Then over each other: a solid square, a gradient over it, a stroked
    // square over both that must not join the first's batch.
    bytes.push_back(squareShape(100, 1320, 400, 0xFFFF0000, 0xFF00FF00));
    bytes.push_back(gradientSquare(300, 1360, 400, 0x10, 0xFF00FFFF, 0xFFFFFF00));
    bytes.push_back(squareShape(500, 1400, 400, 0xFF0000FF, 0xFFFFFFFF));
    std::vector<CharacterRecord> records(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) shape(records[i], bytes[i]);
    auto picture = [&](bool batching) {
        c->setBatching(batching);
        recorder.clear();
        gl().setRecorder(&recorder);
        const SRECT whole{0, 64, 0, 48};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        for (CharacterRecord& r : records)
            EXPECT_TRUE(c->drawShape(&r, MATRIX::floating(0.025f, 0, 0, 0.025f), ColorTransform(), nullptr,
                                     false, 10));
        c->endGpuFrame();
        gl().setRecorder(nullptr);
        return presentedFrame();
    };
    const std::vector<uint32_t> plain = picture(false);
    const int32_t plainDraws = calls("glDrawElements");
    // Nothing built after the first frame: both pictures from the same meshes.
    const std::vector<uint32_t> again = picture(false);
    EXPECT_EQ(plain, again);
    const std::vector<uint32_t> batchedPicture = picture(true);
    const int64_t batched = c->batchedDraws();
    EXPECT_EQ(batchedPicture, plain);
    // Again, with the batched programs built.
    EXPECT_EQ(picture(true), plain);

    // 11 fills and 6 strokes (the one in a translucent colour drawn
    // through a depth layer, which is not batched). The apart ones take
    // seven draws: the opaque and the translucent solids, the linear and
    // the radial gradients, the first stroke, the strokes after the first
    // translucent fill (which they may not pass), the layered stroke; the
    // overlapping ones five, one each.
    EXPECT_EQ(plainDraws, 17);
    EXPECT_EQ(c->batchedDraws() - batched, 16);
    EXPECT_EQ(calls("glDrawElements"), 12);
    EXPECT_EQ(c->openBatches(), 0);
    // The top square's fill shows over the gradient under it.
    EXPECT_EQ(plain[size_t(40 * 64 + 17)], 0xFF0000FFu);
    c->meshCache().clear();
}

// Steady frames redraw their batches as the frame before left them; a
// frame that changes one node (its drawing, matrix, colour transform, a
// clip, mask or filter over it, its place in the order) or the stage's size
// shows the change as drawing each node as it comes shows it, the draws
// before the change still answered by the kept run, and the frame after it
// is kept whole again.
TEST_F(GLMeshesTest, AChangedNodeReachesTheScreenAfterKeptFrames) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // Six nodes in two rows of three (stroked solid squares and linear
    // gradients), a seventh over the third, a replacement drawing and a
    // mask's drawing.
    std::vector<std::vector<uint8_t>> bytes;
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t x = 160 + (i % 3) * 800, y = 160 + (i / 3) * 800;
        const uint32_t colour = 0xFF000000u | uint32_t((i + 1) * 2654435761u >> 8);
        bytes.push_back(i % 2 == 0 ? squareShape(x, y, 400, colour, 0xFFE0E0E0)
                                   : gradientSquare(x, y, 400, 0x10, colour, 0xFF0000FF));
    }
    bytes.push_back(squareShape(1900, 300, 400, 0xFF20C020, 0xFF202020));
    bytes.push_back(squareShape(1760, 160, 400, 0xFFFFFF00, 0xFF8000FF));
    bytes.push_back(squareShape(1700, 100, 260, 0xFFFFFFFF, 0xFFFFFFFF));
    // A node past the first stage's width, shown once the stage is wider.
    bytes.push_back(squareShape(2700, 500, 300, 0xFF4080FF, 0xFFFFFFFF));
    std::vector<CharacterRecord> records(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) shape(records[i], bytes[i]);
    struct Node {
        CharacterRecord* record;
        MATRIX matrix;
        ColorTransform colours;
    };
    const MATRIX pixels = MATRIX::floating(0.025f, 0, 0, 0.025f);
    std::vector<Node> nodes;
    for (size_t i = 0; i < 7; ++i) nodes.push_back({&records[i], pixels, ColorTransform()});
    nodes.push_back({&records[9], pixels, ColorTransform()});
    // The node the changes are made to, and the clip, mask or filter over
    // it (a colour matrix that swaps red and blue).
    constexpr size_t kChanged = 2;
    bool clipped = false, masked = false, filtered = false;
    FilterList filters;
    auto* swap = new ColorMatrixFilterCore();
    const float swapped[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    std::copy(swapped, swapped + 20, swap->m);
    filters.append(new RasterFilterRecord(swap));
    struct Frame {
        std::vector<uint32_t> picture;
        int64_t kept = 0, batched = 0, keptBeforeChanged = 0, batchedBeforeChanged = 0, shapes = 0;
    };
    SRECT whole{0, 64, 0, 48};
    auto draw = [&](bool batching) {
        c->setBatching(batching);
        Frame f;
        const int64_t kept = c->keptDraws(), batched = c->batchedDraws(), shapes = c->keptShapes();
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (i == kChanged) {
                f.keptBeforeChanged = c->keptDraws() - kept;
                f.batchedBeforeChanged = c->batchedDraws() - batched;
            }
            const bool clip = clipped && i == kChanged, mask = masked && i == kChanged,
                       filter = filtered && i == kChanged;
            if (filter) EXPECT_TRUE(c->beginFilters(SRECT{36, 62, 0, 22}));
            if (clip) c->pushClip(SRECT{44, 50, 4, 16}, nullptr);
            if (mask) {
                c->beginMask(whole);
                EXPECT_TRUE(c->drawShape(&records[8], pixels, ColorTransform(), nullptr, false, 10));
                c->endMask();
            }
            EXPECT_TRUE(c->drawShape(nodes[i].record, nodes[i].matrix, nodes[i].colours, nullptr, false, 10));
            if (clip || mask) c->popMask();
            if (filter) c->endFilters(filters, FilterScale{}, nullptr);
        }
        c->endGpuFrame();
        f.kept = c->keptDraws() - kept;
        f.batched = c->batchedDraws() - batched;
        f.shapes = c->keptShapes() - shapes;
        f.picture = presentedFrame();
        return f;
    };
    // Settled: the second batched frame batches what the first frame's
    // program builds split; from the third on every draw is kept.
    draw(true);
    draw(true);
    const Frame steady = draw(true);
    ASSERT_GT(steady.batched, 0);
    EXPECT_EQ(steady.kept, steady.batched);
    // Each node's draws answered whole, its meshes unwalked.
    EXPECT_EQ(steady.shapes, int64_t(nodes.size()));
    EXPECT_EQ(steady.picture, draw(false).picture);

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"drawing", [&] { nodes[kChanged].record = &records[7]; }},
        {"matrix", [&] { nodes[kChanged].matrix = MATRIX::floating(0.025f, 0, 0, 0.025f, 3, 5); }},
        {"colour transform",
         [&] {
             nodes[kChanged].colours.rMul = 64;
             nodes[kChanged].colours.bAdd = 200;
             nodes[kChanged].colours.updateFlags();
         }},
        {"clip", [&] { clipped = true; }},
        {"mask", [&] { masked = true; }},
        {"filter", [&] { filtered = true; }},
        {"order", [&] { std::swap(nodes[kChanged], nodes[6]); }},
    };
    const std::vector<Node> base = nodes;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Kept frames of the first scene, then the one change.
        nodes = base;
        clipped = masked = filtered = false;
        draw(true);
        draw(true);
        ASSERT_EQ(draw(true).kept, steady.batched);
        change();
        const Frame changed = draw(true);
        const Frame after = draw(true);
        const Frame plain = draw(false);
        EXPECT_NE(changed.picture, steady.picture);
        EXPECT_EQ(changed.picture, plain.picture);
        EXPECT_EQ(after.picture, plain.picture);
        // The draws before the changed node came from the kept run.
        EXPECT_GT(changed.batchedBeforeChanged, 0);
        EXPECT_EQ(changed.keptBeforeChanged, changed.batchedBeforeChanged);
        EXPECT_LT(changed.kept, changed.batched);
        // The frame after the change batched the changed run once more
        // (its draws are the plain frame's now); the next is kept whole.
        draw(true);
        const Frame again = draw(true);
        EXPECT_EQ(again.kept, again.batched);
        EXPECT_EQ(again.shapes, int64_t(nodes.size()));
        EXPECT_EQ(again.picture, plain.picture);
    }

    // A wider stage: the node past the old width shows, as drawing each
    // node as it comes shows it. The view's frame after the resize painted
    // the stage at the player's sample factor (its matrices are in
    // subpixels of it); these nodes are placed in whole pixels, so the
    // factor is set back to one, as start() does after the first frame.
    nodes = base;
    clipped = masked = filtered = false;
    draw(true);
    headless->client()->setSize({96, 64});
    EXPECT_EQ(headless->drawFrame(), 1);
    whole = SRECT{0, 96, 0, 64};
    ASSERT_EQ(c, gpu->compositingContext());
    c->setAntiAliasFactor(1);
    const Frame wider = draw(true);
    const Frame widerPlain = draw(false);
    EXPECT_EQ(wider.picture, widerPlain.picture);
    // The inside of the node past the old width, at its place in pixels.
    ASSERT_EQ(widerPlain.picture.size(), size_t(96 * 64));
    EXPECT_EQ(widerPlain.picture[16 * 96 + 71], 0xFF4080FFu);
    draw(true);
    const Frame widerKept = draw(true);
    EXPECT_EQ(widerKept.kept, widerKept.batched);
    EXPECT_EQ(widerKept.picture, widerPlain.picture);

    // The device lost after kept frames: the context made anew builds and
    // draws the whole frame, then keeps it again, and draws what the
    // resized one drew.
    contexts.window()->description.force = 1;
    EXPECT_EQ(headless->drawFrame(), 1);
    contexts.window()->description.force = 0;
    ASSERT_TRUE(gpu->makeCurrent());
    c = gpu->compositingContext();
    ASSERT_NE(c, nullptr);
    gpu->compositingSwitches_.fullClears = 0;
    c->setAntiAliasFactor(1);
    const Frame rebuilt = draw(true);
    const Frame rebuiltPlain = draw(false);
    EXPECT_EQ(rebuilt.kept, 0);
    EXPECT_EQ(rebuilt.picture, rebuiltPlain.picture);
    EXPECT_EQ(rebuiltPlain.picture, widerPlain.picture);
    // The nodes show, over the black stage.
    EXPECT_LT(std::count(rebuilt.picture.begin(), rebuilt.picture.end(), 0xFF000000u),
              std::ptrdiff_t(rebuilt.picture.size()) - 500);
    draw(true);
    draw(true);
    const Frame keptAgain = draw(true);
    EXPECT_GT(keptAgain.batched, 0);
    EXPECT_EQ(keptAgain.kept, keptAgain.batched);
    EXPECT_EQ(keptAgain.picture, rebuiltPlain.picture);
    c->setBatching(true);
    c->meshCache().clear();
}

// A rectangle after batched meshes in the same frame is drawn with its own
// colour (its own batch, or its own program when drawn as it comes): the
// open batches drawn on its way to the GL keep what it had selected.
TEST_F(GLMeshesTest, APlainDrawAfterBatchedMeshesKeepsItsOwnFill) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    std::vector<std::vector<uint8_t>> bytes{squareShape(160, 120, 400, 0xFFFF0000, 0xFF00FF00),
                                            squareShape(1200, 120, 400, 0xFF0000FF, 0xFFFFFFFF)};
    std::vector<CharacterRecord> records(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) shape(records[i], bytes[i]);
    auto picture = [&](bool batching) {
        c->setBatching(batching);
        const SRECT whole{0, 64, 0, 48};
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        for (CharacterRecord& r : records)
            EXPECT_TRUE(c->drawShape(&r, MATRIX::floating(0.025f, 0, 0, 0.025f), ColorTransform(), nullptr,
                                     false, 10));
        EXPECT_TRUE(c->fillRectWithColor(SRECT{10, 30, 30, 44}, 0xFF112233));
        c->endGpuFrame();
        return presentedFrame();
    };
    const std::vector<uint32_t> plain = picture(false);
    EXPECT_EQ(plain[size_t(36 * 64 + 20)], 0xFF112233u);
    const int64_t batched = c->batchedDraws();
    EXPECT_EQ(picture(true), plain);
    EXPECT_GT(c->batchedDraws(), batched);
    c->meshCache().clear();
}

// A glyph outline as a font holds it: the index widths (one fill bit, no
// line bits), then a square of side units at (x, y) in fill 0 (or, with
// fill false, moves only).
std::vector<uint8_t> squareGlyph(int32_t x, int32_t y, int32_t side, bool fill = true) {
    ShapeBits s;
    s.u8(0x10);
    s.styleChange(fill ? 0x03 : 0x01, x, y, 1, 0, 0, 1, 0);
    if (fill) {
        s.square(side);
    }
    s.end();
    return s.bytes;
}

TEST_F(GLMeshesTest, AGlyphOutlineBuildsOnceIntoItsFontAndFillsInTheColourOfEachDraw) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    CharacterRecord font;
    font.kind = kFontChar;
    const std::vector<uint8_t> square = squareGlyph(100, 100, 600), spaces = squareGlyph(0, 0, 0, false);
    const SRECT whole{0, 64, 0, 48};
    auto draw = [&](uint32_t glyph, const std::vector<uint8_t>& bytes, uint32_t argb, size_t length = 0) {
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        EXPECT_TRUE(c->drawGlyph(&font, glyph, bytes.data(), int32_t(length ? length : bytes.size()),
                                 MATRIX::floating(0.05f, 0, 0, 0.05f), ColorTransform(), nullptr, argb));
        c->endGpuFrame();
    };
    draw(7, square, 0xFF00FF00);
    EXPECT_EQ(presented(20, 20), 0xFF00FF00u);
    EXPECT_EQ(presented(40, 20), 0xFF000000u);
    // The same glyph in another colour: the mesh is the one built.
    draw(7, square, 0xFFFF0000);
    EXPECT_EQ(presented(20, 20), 0xFFFF0000u);
    EXPECT_EQ(c->glyphMeshesBuilt(), 1);
    ASSERT_EQ(font.glyphMeshes.size(), 1u);
    EXPECT_EQ(font.glyphMeshes.begin()->first.glyph, 7u);
    EXPECT_EQ(c->meshCache().head,
              dynamic_cast<MeshCacheEntry*>(static_cast<CachedGpuShape*>(font.glyphMeshes.begin()->second)));
    // An outline of moves only, or cut short, fills nothing and is not kept.
    draw(8, spaces, 0xFF00FF00);
    draw(9, square, 0xFF00FF00, 6);
    EXPECT_EQ(presented(20, 20), 0xFF000000u);
    EXPECT_EQ(font.glyphMeshes.size(), 1u);
    // An evicted mesh leaves the font, and its next draw builds it again.
    c->meshCache().clear();
    EXPECT_TRUE(font.glyphMeshes.empty());
    draw(7, square, 0xFF0000FF);
    EXPECT_EQ(presented(20, 20), 0xFF0000FFu);
    EXPECT_EQ(c->glyphMeshesBuilt(), 2);
    c->meshCache().clear();
}

TEST_F(GLMeshesTest, AGlyphMeshHoldsTheDevicePointsTheRasterizerRoundsItsOutlineToOneMeshAScale) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    CharacterRecord font;
    font.kind = kFontChar;
    const std::vector<uint8_t> square = squareGlyph(100, 100, 600);
    const SRECT whole{0, 64, 0, 48};
    auto draw = [&](const MATRIX& m) {
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFF000000));
        EXPECT_TRUE(c->drawGlyph(&font, 7, square.data(), int32_t(square.size()), m, ColorTransform(),
                                 nullptr, 0xFF00FF00));
        c->endGpuFrame();
    };
    // 100 and 700 units at 0.0517 lie at 5.17 and 36.19 subpixels: the
    // mesh's sides at 5 and 36, wherever the glyph is moved to.
    draw(MATRIX::floating(0.0517f, 0, 0, 0.0517f));
    draw(MATRIX::floating(0.0517f, 0, 0, 0.0517f, 3, 2));
    EXPECT_EQ(c->glyphMeshesBuilt(), 1);
    ASSERT_EQ(font.glyphMeshes.size(), 1u);
    const int32_t shift = c->glyphShift();
    EXPECT_GE(shift, 0);
    EXPECT_LT(shift, OutlinePlacement::kUnits / 2);
    auto sides = [&](const GlyphMeshKey& key) {
        std::set<int32_t> xs, ys;
        auto* group = dynamic_cast<ShapeMeshGroup*>(static_cast<CachedGpuShape*>(font.findGlyphMesh(key)));
        if (!group || !group->first) return std::make_pair(xs, ys);
        for (const MeshEdge& e : group->first->edges) {
            xs.insert({e.x0, e.x1});
            ys.insert({e.y0, e.y1});
        }
        return std::make_pair(xs, ys);
    };
    const int32_t u = OutlinePlacement::kUnits;
    const auto [xs, ys] = sides(GlyphMeshKey::placed(7, MATRIX::floating(0.0517f, 0, 0, 0.0517f), shift));
    EXPECT_EQ(xs, (std::set<int32_t>{5 * u, 36 * u}));
    EXPECT_EQ(ys, (std::set<int32_t>{5 * u + shift, 36 * u + shift}));
    // The moved draw paints the square where the rounded sides put it.
    EXPECT_EQ(presented(3 + 20, 2 + 20), 0xFF00FF00u);
    EXPECT_EQ(presented(3 + 37, 2 + 20), 0xFF000000u);
    // Another scale builds a mesh of its own, sides at 10 and 72.
    draw(MATRIX::floating(0.1034f, 0, 0, 0.1034f));
    EXPECT_EQ(c->glyphMeshesBuilt(), 2);
    EXPECT_EQ(font.glyphMeshes.size(), 2u);
    EXPECT_EQ(sides(GlyphMeshKey::placed(7, MATRIX::floating(0.1034f, 0, 0, 0.1034f), shift)).first,
              (std::set<int32_t>{10 * u, 72 * u}));
    c->meshCache().clear();
    EXPECT_TRUE(font.glyphMeshes.empty());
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

// A command list's call stream as the conversion sends it: each kept
// group's segments with the fill, rule and line style in force, and the
// styles attached to its result.
class StreamRecorder : public GpuPathSink {
public:
    struct Segment {
        SPOINT from, control, to;
        bool curve, startsPath;
        int32_t fill, evenOdd, line;
    };
    struct Group : GpuTessellation {
        bool isEmpty() const override { return segments.empty(); }
        void attachFill(int32_t index, GPUFill* f) override {
            fills.resize(std::max<size_t>(fills.size(), size_t(index)));
            fills[size_t(index - 1)].reset(f);
        }
        void attachLineStyle(int32_t index, GPULineStyle* style) override {
            lines.resize(std::max<size_t>(lines.size(), size_t(index)));
            lines[size_t(index - 1)].reset(style);
        }
        void release() override { released = true; }
        std::vector<Segment> segments;
        std::vector<std::unique_ptr<GPUFill>> fills;
        std::vector<std::unique_ptr<GPULineStyle>> lines;
        bool released = false;
    };

    void beginGroup(int32_t, int32_t) override { open = std::make_unique<Group>(); }
    GpuTessellation* takeResult() override {
        groups.push_back(std::move(open));
        open = std::make_unique<Group>();
        return groups.back().get();
    }
    void setFill(int32_t index, int32_t rule) override {
        fill = index;
        evenOdd = rule;
    }
    void setLineStyle(int32_t index) override {
        line = index;
        breakPath = true;
    }
    void moveTo(int32_t x, int32_t y) override {
        at = {x, y};
        breakPath = true;
    }
    void lineTo(int32_t x, int32_t y) override { add(at, {x, y}, false); }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override { add({cx, cy}, {x, y}, true); }

    std::vector<std::unique_ptr<Group>> groups;

private:
    void add(SPOINT control, SPOINT to, bool curve) {
        if (!open) open = std::make_unique<Group>();
        open->segments.push_back({at, control, to, curve, breakPath, fill, evenOdd, line});
        breakPath = false;
        at = to;
    }
    std::unique_ptr<Group> open;
    SPOINT at{0, 0};
    int32_t fill = 0, evenOdd = 1, line = 0;
    bool breakPath = true;
};

// The software fill of a GPU fill record, drawn through matrix (twips to
// subpixels).
RColor* softwareFill(RasterScene& scene, const GPUFill& f, const MATRIX& matrix, uint16_t order) {
    if (f.kind == GPUFill::kSolid) return scene.solid(static_cast<const GPUSolidFill&>(f).color, order);
    if (f.kind != GPUFill::kGradient) return nullptr;
    const auto& g = static_cast<const GPUGradientFill&>(f);
    GradientRecord stops;
    stops.count = g.gradient.count;
    std::copy(g.gradient.ratios, g.gradient.ratios + stops.count, stops.ratios);
    std::copy(g.gradient.colors, g.gradient.colors + stops.count, stops.colors);
    scene.fills.push_back(std::make_unique<RColor>());
    RColor* fill = scene.fills.back().get();
    const int32_t focal = int32_t(std::lround(g.gradient.focal * 256.0f)) & 0x1FF;
    fill->setGradient(nullptr, g.gradient.type == 0,
                      uint8_t((g.gradient.spread << 2) | (g.gradient.linearRGB ? 1 : 0)), focal,
                      MATRIX::floating(g.matrix.a, g.matrix.b, g.matrix.c, g.matrix.d, int32_t(g.matrix.tx),
                                       int32_t(g.matrix.ty)),
                      stops);
    GraphicsEdges::prepareGradientFillMatrix(*fill, scene.context, matrix, nullptr);
    fill->orderKey = order;
    fill->setup(&scene.context);
    return fill;
}

// Paints the recorded stream: fills through REdge, strokes through
// EdgeBuilder with their line style's width, joins and caps, each group's
// strokes above its fills.
void paintStream(RasterScene& scene, const StreamRecorder& stream, const MATRIX& m) {
    REdge* all = nullptr;
    RColor* fills = nullptr;
    uint16_t order = 1;
    auto link = [&](RColor* f) {
        if (f) {
            f->next = fills;
            fills = f;
        }
        return f;
    };
    for (const auto& group : stream.groups) {
        if (group->released) continue;
        std::vector<RColor*> made, lineFills;
        for (const auto& f : group->fills)
            made.push_back(f ? link(softwareFill(scene, *f, m, order++)) : nullptr);
        std::vector<std::unique_ptr<EdgeBuilder>> strokes;
        for (const auto& style : group->lines) {
            RColor* fill =
                style && style->fill ? link(softwareFill(scene, *style->fill, m, order++)) : nullptr;
            uint16_t flags = 0;
            if (style) {
                flags |= style->joins == GPULineStyle::kJoinBevel   ? EdgeBuilder::kJoinBevel
                         : style->joins == GPULineStyle::kJoinMiter ? EdgeBuilder::kJoinMiter
                                                                    : EdgeBuilder::kJoinRound;
                flags |= style->startCaps == GPULineStyle::kCapNone     ? EdgeBuilder::kStartCapNone
                         : style->startCaps == GPULineStyle::kCapSquare ? EdgeBuilder::kStartCapSquare
                                                                        : 0;
                flags |= style->endCaps == GPULineStyle::kCapNone     ? EdgeBuilder::kEndCapNone
                         : style->endCaps == GPULineStyle::kCapSquare ? EdgeBuilder::kEndCapSquare
                                                                      : 0;
            }
            auto builder = std::make_unique<EdgeBuilder>(&scene.host, nullptr, &all, flags,
                                                         uint16_t(style ? style->miterLimit * 256 : 0));
            builder->minWidth = 4;
            if (fill) builder->setLineStyle(m.transformWidth(style->width), fill);
            strokes.push_back(std::move(builder));
        }
        EdgeBuilder* stroking = nullptr;
        for (const StreamRecorder::Segment& s : group->segments) {
            SPOINT a, c, b;
            m.transformPoint(s.from, a);
            m.transformPoint(s.control, c);
            m.transformPoint(s.to, b);
            SCURVE curve;
            if (s.curve)
                curve.set(a, c, b);
            else
                curve.setLine(a, b);
            if (s.fill >= 1 && size_t(s.fill) <= made.size() && made[size_t(s.fill - 1)]) {
                EdgeSink edges(&scene.host, nullptr, &all);
                edges.fill1 = made[size_t(s.fill - 1)];
                edges.rule = s.evenOdd ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
                REdge::add(edges, curve);
            }
            EdgeBuilder* now =
                s.line >= 1 && size_t(s.line) <= strokes.size() ? strokes[size_t(s.line - 1)].get() : nullptr;
            if (stroking && (s.startsPath || now != stroking)) stroking->finishPath();
            stroking = now && now->strokeFill ? now : nullptr;
            if (stroking) stroking->addSegment(curve);
        }
        if (stroking) stroking->finishPath();
    }
    scene.lists.push_back(all);
    if (all) scene.context.addShape(all, fills, nullptr, nullptr);
    paintBits(scene.context);
}

// The software paints translucent fills over white where it paints and
// leaves the rest clear: its pixel over white.
uint32_t overWhite(uint32_t p) {
    const uint32_t rest = 255 - (p >> 24);
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + rest) << shift;
    return out;
}

// A frame drawn on Mesa beside the software's replay of the same drawing
// (over white, row by row): pixels farther than 2 from an edge of the
// replay within 2 a channel, what the replay paints solidly painted there
// or a pixel beside, and the PSNR over the frame.
struct ReplayComparison {
    int32_t inside = 0, off = 0, painted = 0, missed = 0;
    double psnr = 0;
};
ReplayComparison compareWithReplay(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                   int32_t width, int32_t height) {
    auto rgb = [](uint32_t p, int32_t channel) { return int32_t((p >> (8 * channel)) & 0xFF); };
    auto jump = [&](int32_t x, int32_t y) {
        const uint32_t p = a[size_t(y * width + x)];
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t u = std::clamp(x + dx, 0, width - 1), v = std::clamp(y + dy, 0, height - 1);
                for (int32_t ch = 0; ch < 3; ++ch)
                    if (std::abs(rgb(a[size_t(v * width + u)], ch) - rgb(p, ch)) > 24) return true;
            }
        return false;
    };
    auto fromWhite = [&](uint32_t p) {
        int32_t d = 0;
        for (int32_t ch = 0; ch < 3; ++ch) d = std::max(d, 255 - rgb(p, ch));
        return d;
    };
    ReplayComparison r;
    double squares = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = a[size_t(y * width + x)], q = b[size_t(y * width + x)];
            int32_t d = 0;
            for (int32_t ch = 0; ch < 3; ++ch) {
                const int32_t e = rgb(p, ch) - rgb(q, ch);
                d = std::max(d, std::abs(e));
                squares += double(e) * e;
            }
            r.painted += (q & 0xFFFFFF) != 0xFFFFFF;
            if (fromWhite(p) > 192) {
                bool near = false;
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int32_t u = std::clamp(x + dx, 0, width - 1), v = std::clamp(y + dy, 0, height - 1);
                    near |= fromWhite(b[size_t(v * width + u)]) >= 48;
                }
                r.missed += !near;
            }
            if (!jump(x, y)) {
                ++r.inside;
                r.off += d > 2;
            }
        }
    const double mse = squares / (3.0 * width * height);
    r.psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    return r;
}

TEST_F(GLMeshesTest, GoldenCallStreamsDrawThroughTheMeshSinkWhatTheirReplayPaints) {
    constexpr int32_t kWidth = 112, kHeight = 72;
    GLCompositingContext* c = startSized(kWidth, kHeight);
    ASSERT_NE(c, nullptr);
    const SRECT whole{0, kWidth, 0, kHeight};
    for (const GoldenScene& scene : goldenScenes()) {
        GraphicsCommandList list;
        scene.draw(list);
        // The software replay of the stream at 4 × 4 samples a pixel.
        StreamRecorder stream;
        GpuShape* recorded = GraphicsGpu::buildShape(list, stream, nullptr);
        RasterScene soft(kWidth, kHeight, 4);
        // Both drawn 4 pixels in from the frame's corner.
        MATRIX samples = twipsToSamples(4);
        samples.tx = samples.ty = 16;
        paintStream(soft, stream, samples);
        if (recorded) recorded->release();
        // The real sink's meshes drawn on Mesa.
        ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF));
        EXPECT_TRUE(
            c->drawGraphics(list, MATRIX::floating(0.05f, 0, 0, 0.05f, 4, 4), ColorTransform(), nullptr));
        c->endGpuFrame();
        gpu->presentFrame();

        std::vector<uint32_t> a(size_t(kWidth * kHeight)), b(a.size());
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                a[size_t(y * kWidth + x)] = overWhite(soft.pixel(x, y));
                b[size_t(y * kWidth + x)] = shown(x, y);
            }
        const ReplayComparison r = compareWithReplay(a, b, kWidth, kHeight);
        std::printf("%s: %d of %d inside pixels off, PSNR %.2f dB, %d pixels painted, %d missed\n",
                    scene.name, r.off, r.inside, r.psnr, r.painted, r.missed);
        EXPECT_GT(r.painted, 40) << scene.name;
        EXPECT_EQ(r.off, 0) << scene.name;
        EXPECT_EQ(r.missed, 0) << scene.name;
        // One-pixel strokes go to GL as lines, which cover half of two rows
        // where the software's stroker covers one: the two scenes of
        // hairlines alone are held at 27 dB.
        const bool hairlines =
            std::string(scene.name) == "path_stroked" || std::string(scene.name) == "triangles";
        EXPECT_GE(r.psnr, hairlines ? 27.0 : 30.0) << scene.name;
    }
    c->meshCache().clear();
}

// A star of 1,000 segments whose curves bow across their neighbours: its
// edges cross far more often than they are many, so its fill is drawn by
// stencil then cover, in a translucent colour (a pixel painted twice would
// show). Under each rule it paints what the software's replay paints at 4 ×
// 4 samples a pixel, the GL frame drawn four times as large and taken 4 × 4
// pixels a pixel: alone, inside a clip the stencil holds, inside six and
// seven (the stencil's bits but one or none left for the count, which its
// windings need more of: counted in a layer of its own), inside a mask, as
// the mask of a fill over the whole frame, and after a batched fill. So do
// crossing strips whose non-zero count fits the bits under one clip or a
// mask, counted there with no layer.
TEST_F(GLMeshesTest, AStarThatCrossesItselfFillsByStencilAsTheSoftwarePaintsIt) {
    constexpr int32_t kWidth = 160, kHeight = 160, kScale = 4;
    GLCompositingContext* c = startSized(kWidth * kScale, kHeight * kScale);
    ASSERT_NE(c, nullptr);
    const SRECT whole{0, kWidth * kScale, 0, kHeight * kScale};
    // Lines and curves in turn, in pixels.
    const std::vector<meshtest::Vertex> v = meshtest::starVertices(1000, 1600, 1600, 1500);
    PathData star{{1}, {v[0].x / 20.0, v[0].y / 20.0}};
    for (size_t i = 1; i < v.size(); ++i) {
        if (i % 2 == 0) {
            const meshtest::Vertex control = meshtest::bowedControl(v[i - 1], v[i], 2);
            star.commands.push_back(3);
            star.data.insert(star.data.end(), {control.x / 20.0, control.y / 20.0});
        } else {
            star.commands.push_back(2);
        }
        star.data.insert(star.data.end(), {v[i].x / 20.0, v[i].y / 20.0});
    }
    // 150 thin strips leaning either way in turn, each crossing a dozen of
    // the others: crossing-heavy too, but a vertical line meets some 36 of
    // their edges, half counting +1 and half -1, so that under one clip, two
    // or a mask the bits below the clips' hold the count (six deep they do
    // not).
    PathData strips;
    for (int32_t i = 0; i < 150; ++i) {
        const double x = 3 + 0.9 * i, lean = i % 2 ? 12 : 0, width = 3;
        const double corners[8] = {x + lean,      130, x + lean + width, 130, x + 12 - lean + width, 30,
                                   x + 12 - lean, 30};
        for (int32_t k = 0; k < 4; ++k) {
            strips.commands.push_back(k == 0 ? 1 : 2);
            strips.data.insert(strips.data.end(), {corners[2 * k], corners[2 * k + 1]});
        }
        strips.commands.push_back(2);
        strips.data.insert(strips.data.end(), {corners[0], corners[1]});
    }
    constexpr uint32_t kColour = 0x2050A0;
    constexpr float kAlpha = 60;
    const SRECT box{30, 120, 25, 140};
    const SRECT boxOnScreen{box.xmin * kScale, box.xmax * kScale, box.ymin * kScale, box.ymax * kScale};
    GraphicsCommandList inBox, all;
    inBox.beginFill(nullptr, kColour, 100, false);
    rect(inBox, box.xmin * 20, box.ymin * 20, box.xmax * 20, box.ymax * 20);
    inBox.endFill(nullptr);
    all.beginFill(nullptr, kColour, kAlpha, false);
    rect(all, 0, 0, kWidth * 20, kHeight * 20);
    all.endFill(nullptr);
    const MATRIX onScreen = MATRIX::floating(0.05f * kScale, 0, 0, 0.05f * kScale);

    for (const bool leaning : {false, true})
        for (const int32_t winding : {1, 2}) {
            // Even-odd takes one bit whatever the windings: the strips are
            // filled non-zero only.
            if (leaning && winding == 1) continue;
            const PathData& shape = leaning ? strips : star;
            GraphicsCommandList list, opaque;
            list.beginFill(nullptr, kColour, kAlpha, false);
            drawPath(list, shape, winding);
            list.endFill(nullptr);
            opaque.beginFill(nullptr, kColour, 100, false);
            drawPath(opaque, shape, winding);
            opaque.endFill(nullptr);
            StreamRecorder stream;
            GpuShape* recorded = GraphicsGpu::buildShape(list, stream, nullptr);
            RasterScene soft(kWidth, kHeight, 4);
            paintStream(soft, stream, twipsToSamples(4));
            if (recorded) recorded->release();
            // Alone, inside the box, and over the box filled opaque in the
            // same colour first.
            std::vector<uint32_t> alone(size_t(kWidth * kHeight)), boxed(alone.size()), over(alone.size());
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const size_t i = size_t(y * kWidth + x);
                    const bool in = x >= box.xmin && x < box.xmax && y >= box.ymin && y < box.ymax;
                    alone[i] = overWhite(soft.pixel(x, y));
                    boxed[i] = in ? alone[i] : 0xFFFFFFFF;
                    over[i] = in ? 0xFF000000 | kColour : alone[i];
                }

            for (const char* form : {"alone", "clipped", "clipped two deep", "clipped six deep",
                                     "clipped seven deep", "masked", "as a mask", "after a batched fill"}) {
                const std::string name = std::string(leaning ? "strips " : "star ") + form +
                                         (winding == 1 ? ", even-odd" : ", non-zero");
                const std::string_view f = form;
                const bool clipped = f.starts_with("clipped"), masked = f.starts_with("masked"),
                           asMask = f.starts_with("as a mask"), after = f.starts_with("after");
                const int32_t clips = !clipped                          ? 0
                                      : name.find("two") != name.npos   ? 2
                                      : name.find("six") != name.npos   ? 6
                                      : name.find("seven") != name.npos ? 7
                                                                        : 1;
                gpu->compositingSwitches_.stencilClipRects = clipped ? 1 : 0;
                recorder.clear();
                gl().setRecorder(&recorder);
                const int64_t layers = c->stencilFillLayers();
                ASSERT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF));
                for (int32_t k = 0; k < clips; ++k) c->pushClip(boxOnScreen, nullptr);
                if (masked || asMask) {
                    c->beginMask(whole);
                    EXPECT_TRUE(
                        c->drawGraphics(masked ? inBox : opaque, onScreen, ColorTransform(), nullptr));
                    c->endMask();
                }
                // The box's fill waits in a batch until the stencil fill's
                // first use of the GL draws it.
                if (after) EXPECT_TRUE(c->drawGraphics(inBox, onScreen, ColorTransform(), nullptr));
                EXPECT_TRUE(c->drawGraphics(asMask ? all : list, onScreen, ColorTransform(), nullptr));
                for (int32_t k = 0; k < clips; ++k) c->popMask();
                if (masked || asMask) c->popMask();
                c->endGpuFrame();
                // Counted in a layer where the bits under the clips may not hold
                // the count: the star's edges on one vertical line pass the 63
                // that six bits hold, the strips' only the one bit six deep
                // leaves, and even-odd's parity needs one bit.
                const bool layered = winding == 1 ? clips == 7 : leaning ? clips >= 6 : clips > 0 || masked;
                EXPECT_EQ(c->stencilFillLayers() - layers, layered ? 1 : 0) << name;
                gl().setRecorder(nullptr);
                gpu->compositingSwitches_.stencilClipRects = 0;
                // The fill counted in the stencil: by face, or inverted.
                const std::vector<hostgl::GlCall>& made = recorder.calls();
                const bool counted = std::any_of(made.begin(), made.end(), [&](const hostgl::GlCall& call) {
                    return winding == 1
                               ? call.name == "glStencilOp" && call.arguments == "0x1E00, 0x1E00, 0x150A"
                               : call.name == "glStencilOpSeparate";
                });
                EXPECT_TRUE(counted) << name;
                // The large frame, 4 × 4 pixels a pixel.
                const std::vector<uint32_t> large = presentedFrame();
                ASSERT_EQ(large.size(), size_t(kWidth * kHeight * kScale * kScale));
                std::vector<uint32_t> drawn(alone.size());
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x) {
                        uint32_t sums[3] = {0, 0, 0};
                        for (int32_t dy = 0; dy < kScale; ++dy)
                            for (int32_t dx = 0; dx < kScale; ++dx) {
                                const uint32_t p =
                                    large[size_t((y * kScale + dy) * kWidth * kScale + x * kScale + dx)];
                                for (int32_t ch = 0; ch < 3; ++ch) sums[ch] += (p >> (8 * ch)) & 0xFF;
                            }
                        uint32_t p = 0xFF000000u;
                        for (int32_t ch = 0; ch < 3; ++ch)
                            p |= ((sums[ch] + kScale * kScale / 2) / (kScale * kScale)) << (8 * ch);
                        drawn[size_t(y * kWidth + x)] = p;
                    }
                const ReplayComparison r = compareWithReplay(clipped || masked ? boxed
                                                             : after           ? over
                                                                               : alone,
                                                             drawn, kWidth, kHeight);
                std::printf("%s: %d of %d inside pixels off, PSNR %.2f dB, %d pixels painted, %d missed\n",
                            name.c_str(), r.off, r.inside, r.psnr, r.painted, r.missed);
                EXPECT_GT(r.painted, 3000) << name;
                EXPECT_EQ(r.missed, 0) << name;
                if (winding == 2) {
                    EXPECT_EQ(r.off, 0) << name;
                    EXPECT_GE(r.psnr, 30.0) << name;
                } else {
                    // Between the crossing curves the odd parts form a pattern
                    // finer than a pixel, where the replay's 16 samples and the
                    // large frame's fall apart (29 dB here, 28.7-30.6 dB for
                    // stars of 600 to 1,200 segments, less with the frame moved
                    // by a quarter pixel either way; the sweep cannot cut this
                    // shape within a mesh's limits to compare): a parity or a
                    // count gone wrong shows as thousands of pixels off.
                    EXPECT_LE(r.off, r.inside / 1000) << name;
                    EXPECT_GE(r.psnr, 28.0) << name;
                }
            }
        }
    c->meshCache().clear();
}

// 110 polygons of 640 sides each, one fill: 70,400 edges and some 140,000
// points, more than 16-bit indices name. Drawn on Mesa as the device has
// it (one draw of 32-bit indices from the region's buffer), and held to
// 16-bit draws (the region's triangles split into draws of at most 65,536
// vertices, in order), it paints what the software's replay paints, and
// both paint the same frame. Joined into one path and stroked, by
// hairlines (lines) and 4 pixels wide (triangles with their normals), both
// ways paint the same.
TEST_F(GLMeshesTest, AShapeOfMoreEdgesThanSixteenBitIndicesNameDrawsWhole) {
    constexpr int32_t kWidth = 320, kHeight = 340, kSides = 640;
    GLCompositingContext* c = startSized(kWidth, kHeight);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->wideIndices()) << "the device draws 32-bit indices";
    const SRECT whole{0, kWidth, 0, kHeight};
    const auto polygonsOf = [&](GraphicsCommandList& list, int32_t stroke) {
        if (stroke) list.lineStyle(nullptr, stroke, 0x802010, 100, false, 0, 0);
        list.beginFill(nullptr, 0x3060C0, 100, false);
        for (int32_t row = 0; row < 11; ++row)
            for (int32_t column = 0; column < 10; ++column) {
                // Centres and radius in twips: 14 pixels across 30.
                const double cx = 20.0 * (20 + 30 * column), cy = 20.0 * (20 + 30 * row), r = 20.0 * 14;
                for (int32_t i = 0; i <= kSides; ++i) {
                    const double a = 2 * M_PI * (i % kSides) / kSides;
                    const int32_t x = int32_t(std::lround(cx + r * std::cos(a))),
                                  y = int32_t(std::lround(cy + r * std::sin(a)));
                    // Stroked, the polygons are one path: one stroke of
                    // more triangles than a batch takes.
                    if (i == 0 && (!stroke || (row == 0 && column == 0)))
                        list.moveTo(nullptr, x, y);
                    else
                        list.lineTo(nullptr, x, y);
                }
            }
        list.endFill(nullptr);
    };
    std::vector<uint32_t> replay(size_t(kWidth * kHeight));
    {
        GraphicsCommandList fill;
        polygonsOf(fill, 0);
        StreamRecorder stream;
        GpuShape* recorded = GraphicsGpu::buildShape(fill, stream, nullptr);
        RasterScene soft(kWidth, kHeight, 4);
        paintStream(soft, stream, twipsToSamples(4));
        if (recorded) recorded->release();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) replay[size_t(y * kWidth + x)] = overWhite(soft.pixel(x, y));
    }

    // A frame of the list, its draws by index type and count.
    struct IndexDraws {
        int64_t wideIndices = 0, shortIndices = 0;
        int32_t wideDraws = 0, shortDraws = 0;
    };
    const auto drawCounted = [&](GraphicsCommandList& list) {
        IndexDraws d;
        recorder.clear();
        gl().setRecorder(&recorder);
        EXPECT_TRUE(c->beginGpuFrameWithClear(&whole, 1, 0xFFFFFFFF));
        EXPECT_TRUE(c->drawGraphics(list, MATRIX::floating(0.05f, 0, 0, 0.05f), ColorTransform(), nullptr));
        c->endGpuFrame();
        gl().setRecorder(nullptr);
        for (const hostgl::GlCall& call : recorder.calls()) {
            long mode = 0, count = 0, type = 0;
            if (call.name != "glDrawElements" ||
                std::sscanf(call.arguments.c_str(), "%li, %li, %li", &mode, &count, &type) != 3)
                continue;
            (type == hostgl::kUnsignedInt ? d.wideIndices : d.shortIndices) += count;
            ++(type == hostgl::kUnsignedInt ? d.wideDraws : d.shortDraws);
        }
        return d;
    };

    std::vector<uint32_t> filled;
    for (const int32_t stroke : {0, 1, 4}) {
        GraphicsCommandList list;
        polygonsOf(list, stroke);
        std::vector<uint32_t> frames[2];
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(wide ? "32-bit indices" : "split into 16-bit draws") + ", stroke " +
                         std::to_string(stroke));
            c->setWideIndices(wide);
            // The mesh built again, its index list uploaded at this width.
            list.dropGpuCache(nullptr);
            c->meshCache().clear();
            const IndexDraws d = drawCounted(list);
            const int64_t wideIndices = d.wideIndices, shortIndices = d.shortIndices;
            const int32_t wideDraws = d.wideDraws, shortDraws = d.shortDraws;
            if (wide) {
                // The fill's, and the stroke's.
                EXPECT_EQ(wideDraws, stroke ? 2 : 1);
                EXPECT_GT(wideIndices, 3 * 65536);
            } else {
                EXPECT_EQ(wideDraws, 0);
                // At most 65,536 vertices a draw: two draws or more each.
                EXPECT_GE(shortDraws, stroke ? 4 : 2);
                EXPECT_GT(shortIndices, 3 * 65536);
            }
            frames[wide ? 0 : 1] = presentedFrame();
            if (stroke) continue;
            const ReplayComparison r = compareWithReplay(replay, frames[wide ? 0 : 1], kWidth, kHeight);
            std::printf("%s: %d of %d inside pixels off, PSNR %.2f dB, %d pixels painted, %d missed\n",
                        wide ? "wide" : "split", r.off, r.inside, r.psnr, r.painted, r.missed);
            EXPECT_GT(r.painted, 50000);
            EXPECT_EQ(r.off, 0);
            EXPECT_EQ(r.missed, 0);
            EXPECT_GE(r.psnr, 30.0);
        }
        EXPECT_EQ(frames[0], frames[1]) << "stroke " << stroke;
        if (!stroke) filled = frames[0];
        // The strokes paint over the fill's edges.
        int32_t stroked = 0;
        for (size_t i = 0; i < filled.size() && stroke; ++i) stroked += frames[0][i] != filled[i];
        std::printf("stroke %d: %d pixels stroked\n", stroke, stroked);
        if (stroke) EXPECT_GT(stroked, 10000) << stroke;
        list.dropGpuCache(nullptr);
    }

    // Switched with the mesh and its 32-bit buffer kept: held to 16-bit
    // draws, the buffer is dropped and the fill splits from client memory;
    // given back, the device's 32-bit draws come again. Each way paints the
    // same frame.
    {
        GraphicsCommandList list;
        polygonsOf(list, 0);
        int64_t indices = 0;
        for (const bool wide : {true, false, true}) {
            SCOPED_TRACE(wide ? "32-bit indices" : "held to 16-bit draws");
            c->setWideIndices(wide);
            EXPECT_EQ(c->wideIndices(), wide);
            const IndexDraws d = drawCounted(list);
            EXPECT_EQ(presentedFrame(), filled);
            EXPECT_EQ(d.wideDraws, wide ? 1 : 0);
            if (wide)
                EXPECT_EQ(d.shortDraws, 0);
            else
                EXPECT_GE(d.shortDraws, 2);
            // Every index drawn each way.
            if (indices == 0) indices = d.wideIndices;
            EXPECT_EQ(d.wideIndices + d.shortIndices, indices);
        }
        EXPECT_GT(indices, 3 * 65536);
        list.dropGpuCache(nullptr);
    }
    c->setWideIndices(true);
    c->meshCache().clear();
}
} // namespace
} // namespace player::testing
