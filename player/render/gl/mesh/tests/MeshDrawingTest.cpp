// Meshes drawn through a recording compositing context: when they flatten
// again, what they upload, which fills and strokes they ask for, and the
// stroke geometry of caps, joins and miters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/render/gl/mesh/MeshCompositing.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/mesh/tests/MeshFixture.h"
#include "player/render/soft/vector/GpuStyles.h"

namespace player {
namespace {

using meshtest::MeshPtr;

struct CountingBuffer : MeshGpuBuffer {
    CountingBuffer(int32_t* uploads, int32_t* indexVertices)
        : uploads_(uploads), indexVertices_(indexVertices) {}
    bool isValid() const override { return valid; }
    void uploadVertices(int32_t, int32_t, int32_t count, const void*) override {
        ++*uploads_;
        this->count = count;
    }
    void uploadIndices(int32_t count, const uint32_t*, int32_t vertices) override {
        ++*uploads_;
        this->count = count;
        if (indexVertices_) *indexVertices_ = vertices;
    }
    bool valid = true;
    int32_t count = 0;
    int32_t* uploads_;
    int32_t* indexVertices_;
};

// Records every set-up and draw; buffers can be lost all at once.
class RecordingCompositing : public MeshCompositing {
public:
    ~RecordingCompositing() override = default;
    int32_t aaFactor() const override { return factor; }
    bool fillsOnly() const override { return masks; }
    bool prepareFill(const GpuRenderState&, const MeshProjection*, int32_t mode, const GPUFill& fill,
                     const MeshStrokeParameters* stroke, const MATRIX* fitted) override {
        prepared.push_back({mode, &fill, stroke ? *stroke : MeshStrokeParameters{}, fitted != nullptr});
        return true;
    }
    MeshGpuBuffer* createBuffer() override {
        auto* b = new CountingBuffer(&uploads, &indexVertices);
        made.push_back(b);
        ++created;
        return b;
    }
    int32_t checkGLError() override {
        const int32_t e = pendingError;
        pendingError = 0;
        return e;
    }
    void drawMeshTriangles(const float*, const float* offsets, int32_t, const uint32_t*, int32_t count,
                           uint64_t, uint64_t) override {
        draws.push_back(std::string(offsets ? "offset triangles " : "triangles ") + std::to_string(count));
    }
    void drawBufferedTriangles(MeshGpuBuffer&, MeshGpuBuffer&, int32_t count, const float*, int32_t,
                               const uint32_t*, uint64_t, uint64_t) override {
        draws.push_back("buffered " + std::to_string(count));
    }
    bool drawStencilFill(const GpuRenderState&, const MeshProjection*, const GPUFill& fill,
                         const MATRIX* fitted, bool evenOdd, const float*, int32_t count, const float* box,
                         uint32_t) override {
        prepared.push_back({kFill, &fill, MeshStrokeParameters{}, fitted != nullptr});
        draws.push_back(std::string(evenOdd ? "stencil even-odd " : "stencil non-zero ") +
                        std::to_string(count) + (box ? " box" : " fan"));
        if (box) lastBox.assign(box, box + 4);
        return true;
    }
    void drawLines(const float*, int32_t, const uint32_t*, int32_t count) override {
        draws.push_back("lines " + std::to_string(count));
    }
    bool drawTriangles(const float*, int32_t vertices, const uint16_t* indices, int32_t count,
                       int32_t culling) override {
        draws.push_back(
            (indices ? "uvt indexed " + std::to_string(count) : "uvt " + std::to_string(vertices)) +
            " cull " + std::to_string(culling));
        return true;
    }
    bool strokesNeedLayers(const GpuRenderState&, bool translucent) override { return translucent; }
    void beginStrokeLayer() override { draws.push_back("layer"); }
    void endStrokeLayer() override { draws.push_back("end layer"); }
    void loseBuffers() {
        for (CountingBuffer* b : made) b->valid = false;
        made.clear();
    }
    void reset() {
        prepared.clear();
        draws.clear();
    }

    struct Prepared {
        int32_t mode;
        const GPUFill* fill;
        MeshStrokeParameters stroke;
        bool fitted;
    };
    int32_t factor = 4;
    bool masks = false;
    int32_t pendingError = 0;
    int32_t uploads = 0, created = 0;
    // The vertex count the last index upload was given.
    int32_t indexVertices = 0;
    std::vector<CountingBuffer*> made;
    std::vector<Prepared> prepared;
    std::vector<std::string> draws;
    std::vector<float> lastBox;
};

GpuRenderState scaled(float s, float b = 0, float c = 0) {
    GpuRenderState state;
    state.matrix = MATRIX::floating(s, b, c, s, 0, 0);
    return state;
}

// A square of 2000 twips with a curved top, fill 1 and optionally line 1.
MeshPtr curvedSquare(bool stroked, uint32_t fill = 0xFF336699) {
    ShapeMeshBuilder b;
    b.begin(2, 1);
    b.setFill0(1, true);
    if (stroked) b.setLine(1);
    b.moveTo(0, 0);
    b.curveTo(1000, -800, 2000, 0);
    b.lineTo(2000, 2000);
    b.lineTo(0, 2000);
    b.lineTo(0, 0);
    MeshPtr mesh(b.end());
    mesh->setFillStyle(1, new GPUSolidFill(fill));
    if (stroked) {
        auto* line = new GPULineStyle();
        line->width = 200;
        line->joins = GPULineStyle::kJoinBevel;
        line->setFill(new GPUSolidFill(0xFF000000));
        mesh->setLineStyle(1, line);
    }
    return mesh;
}

TEST(MeshDrawing, AnArrayGrowsOnlyPastWhatItHolds) {
    // Room asked for up to the capacity, exactly, keeps the storage; one
    // item past it grows it.
    MeshArray<uint32_t> array;
    array.reserveMore(100);
    const uint32_t capacity = array.capacity;
    ASSERT_GE(capacity, 100u);
    array.pushZeros(capacity - 1);
    const uint32_t* const items = array.items;
    array.reserveMore(1);
    array.push(7);
    EXPECT_EQ(array.items, items);
    EXPECT_EQ(array.capacity, capacity);
    array.reserveMore(1);
    EXPECT_GT(array.capacity, capacity);
    EXPECT_EQ(array.length, capacity);
    EXPECT_EQ(array[capacity - 1], 7u);
}

TEST(MeshDrawing, ACopyTakesRoomForItsCountAndGivesBackWhatItDoesNotNeed) {
    // A region's lists are copied at their count; after a zoom they may be
    // much shorter than the storage the last copy left.
    MeshArray<uint32_t> source;
    for (uint32_t i = 0; i < 1000; ++i) source.push(i);
    MeshArray<uint32_t> copy;
    copy.reserveMore(600);
    copy.assign(source);
    EXPECT_EQ(copy.capacity, 1000u) << "grown exactly, not doubled from 600";
    EXPECT_EQ(copy.length, 1000u);
    EXPECT_EQ(copy[999], 999u);
    // Storage that holds the count and not more than twice it is kept.
    const uint32_t* const items = copy.items;
    copy.assign(source.items + 400, 600);
    EXPECT_EQ(copy.items, items);
    EXPECT_EQ(copy[0], 400u);
    // Past twice, it is replaced by storage of the count.
    copy.assign(source.items + 990, 10);
    EXPECT_EQ(copy.capacity, 10u);
    EXPECT_EQ(copy.length, 10u);
    EXPECT_EQ(copy[9], 999u);
    // Appending keeps growing as pushing does.
    copy.append(source.items, 7);
    EXPECT_EQ(copy.length, 17u);
    EXPECT_EQ(copy[10], 0u);
    EXPECT_EQ(copy[16], 6u);
}

TEST(MeshDrawing, FlattensAgainOnlyPastAFactorOfTwoInScale) {
    MeshPtr mesh = curvedSquare(false);
    RecordingCompositing c;
    // Four samples a pixel: (4 / 2)² / 0.0625².
    ASSERT_EQ(mesh->tessellateShape(&c, scaled(0.0625f), nullptr, nullptr), 1);
    EXPECT_EQ(mesh->flattenings, 1u);
    EXPECT_EQ(mesh->tolerance, 1024);
    const int32_t uploads = c.uploads;
    EXPECT_EQ(uploads, 2); // the points and the region's triangles
    mesh->tessellateShape(&c, scaled(0.0625f * 1.9f), nullptr, nullptr);
    EXPECT_EQ(mesh->flattenings, 1u);
    EXPECT_EQ(c.uploads, uploads);
    mesh->tessellateShape(&c, scaled(0.0625f * 2.1f), nullptr, nullptr);
    EXPECT_EQ(mesh->flattenings, 2u);
    EXPECT_EQ(c.uploads, uploads + 2);
    // Back down by more than two: again.
    mesh->tessellateShape(&c, scaled(0.0625f), nullptr, nullptr);
    EXPECT_EQ(mesh->flattenings, 3u);
    // Every draw after the first is one buffered draw of the region.
    EXPECT_EQ(c.draws.back().rfind("buffered ", 0), 0u);

    EXPECT_EQ(ShapeMesh::toleranceFor(MATRIX::floating(0, 0, 0, 0, 5, 5), 4, 1), 16777216);
    EXPECT_EQ(ShapeMesh::toleranceFor(MATRIX::fixed(0, 0, 0, 0), 1, 1), 16777216);
    EXPECT_EQ(ShapeMesh::toleranceFor(MATRIX::floating(1, 0, 0, 1), 1, 1), 1);
}

TEST(MeshDrawing, OverridesEmptyEntriesAndTheFillsOnlyMode) {
    RecordingCompositing c;
    MeshPtr mesh = curvedSquare(true);
    GPUSolidFill override(0xFFFF00FF);
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, &override);
    ASSERT_EQ(c.prepared.size(), 1u);
    EXPECT_EQ(c.prepared[0].fill, &override);
    EXPECT_EQ(c.prepared[0].mode, MeshCompositing::kFill);

    c.reset();
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    ASSERT_EQ(c.prepared.size(), 2u);
    EXPECT_EQ(c.prepared[0].fill, mesh->fillStyles[1]);
    EXPECT_EQ(c.prepared[1].mode, MeshCompositing::kThickStroke);
    EXPECT_EQ(c.prepared[1].stroke.width, 200.0f);

    c.reset();
    c.masks = true;
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    EXPECT_EQ(c.prepared.size(), 1u);
    c.masks = false;

    // Flattened again while its strokes are not drawn, the mesh does not
    // keep stroke indices into the points it had.
    c.masks = true;
    mesh->tessellateShape(&c, scaled(0.05f), nullptr, nullptr);
    c.masks = false;
    mesh->tessellateShape(&c, scaled(0.05f), nullptr, nullptr);
    for (uint32_t i : mesh->strokes[1]->triangles) ASSERT_LT(i, mesh->points.length);
    for (uint32_t i : mesh->strokes[1]->lineIndices) ASSERT_LT(i, mesh->points.length);
    EXPECT_FALSE(mesh->strokes[1]->triangles.empty() && mesh->strokes[1]->lineIndices.empty());

    // An empty entry is not drawn; the stroke still is.
    c.reset();
    mesh->setFillStyle(1, nullptr);
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    ASSERT_EQ(c.prepared.size(), 1u);
    EXPECT_EQ(c.prepared[0].mode, MeshCompositing::kThickStroke);

    // No context, or a mesh that cannot be drawn: 0.
    EXPECT_EQ(mesh->tessellateShape(nullptr, scaled(0.2f), nullptr, nullptr), 0);
}

TEST(MeshDrawing, LostBuffersAreMadeAgainWithoutFlattening) {
    RecordingCompositing c;
    MeshPtr mesh = curvedSquare(true);
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    const int32_t created = c.created, uploads = c.uploads;
    EXPECT_EQ(created, 3); // points, normals, the region's indices
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    EXPECT_EQ(c.created, created);
    c.loseBuffers();
    mesh->tessellateShape(&c, scaled(0.2f), nullptr, nullptr);
    EXPECT_EQ(c.created, 2 * created);
    EXPECT_EQ(c.uploads, 2 * uploads);
    EXPECT_EQ(mesh->flattenings, 1u);

    // Out of memory at the upload ends the draw with 0x0505; the buffers
    // made stay, and the next draw does not upload them again.
    MeshPtr other = curvedSquare(false);
    RecordingCompositing full;
    full.pendingError = MeshCompositing::kOutOfMemory;
    EXPECT_EQ(other->tessellateShape(&full, scaled(0.2f), nullptr, nullptr), MeshCompositing::kOutOfMemory);
    EXPECT_TRUE(full.draws.empty());
    const int32_t before = full.uploads;
    EXPECT_EQ(other->tessellateShape(&full, scaled(0.2f), nullptr, nullptr), 1);
    EXPECT_EQ(full.uploads, before + 1); // only the region's indices, made now

    // Client arrays make no buffer and draw from memory.
    MeshPtr client = curvedSquare(false);
    client->useClientArrays();
    RecordingCompositing memory;
    client->tessellateShape(&memory, scaled(0.2f), nullptr, nullptr);
    EXPECT_EQ(memory.created, 0);
    ASSERT_EQ(memory.draws.size(), 1u);
    EXPECT_EQ(memory.draws[0].rfind("triangles ", 0), 0u);
}

// Points past what 16-bit indices name are drawn all the same: the region's
// whole index list goes to its buffer with the points it indexes.
TEST(MeshDrawing, PastSixteenBitIndicesTheMeshIsDrawnWhole) {
    ShapeMeshBuilder b;
    b.begin(1, 0);
    b.setFill0(1, true);
    // 300 curves flattened at the finest tolerance pass 65,536 points.
    b.moveTo(0, 0);
    for (int32_t i = 0; i < 300; ++i)
        b.curveTo(i * 20000 + 10000, (i & 1) ? 400000 : -400000, (i + 1) * 20000, 0);
    b.lineTo(0, 0);
    MeshPtr mesh(b.end());
    mesh->setFillStyle(1, new GPUSolidFill(0xFF000000));
    RecordingCompositing c;
    c.factor = 1;
    EXPECT_EQ(mesh->tessellateShape(&c, scaled(50), nullptr, nullptr), 1);
    EXPECT_TRUE(mesh->drawable());
    ASSERT_GT(mesh->points.length, 65536u);
    const MeshArray<uint32_t>& t = mesh->regions[0]->triangles;
    ASSERT_FALSE(t.empty());
    EXPECT_GE(*std::max_element(t.items, t.items + t.length), 65536u);
    EXPECT_EQ(c.indexVertices, int32_t(mesh->points.length));
    ASSERT_EQ(c.draws.size(), 1u);
    EXPECT_EQ(c.draws[0], "buffered " + std::to_string(t.length));
}

// A stroked star whose curves cross their neighbours: its fill goes to
// the stencil, cleared and covered over its edges' box, or through a grid
// over its fan; its stroke is drawn from the mesh's points, which hold the
// stroked edges alone.
TEST(MeshDrawing, AStencilFillIsCoveredOverItsBoxOrThroughAGridItsFan) {
    for (const bool stroked : {false, true}) {
        ShapeMeshBuilder b;
        b.begin(1, 1);
        b.setFill0(1, false);
        if (stroked) b.setLine(1);
        meshtest::starPath(b, 2000, 4400, 4400, 4000, 4);
        MeshPtr mesh(b.end());
        mesh->setFillStyle(1, new GPUSolidFill(0xFF336699));
        if (stroked) {
            auto* line = new GPULineStyle();
            line->width = 20;
            line->setFill(new GPUSolidFill(0xFF000000));
            mesh->setLineStyle(1, line);
        }
        const MeshFillRegion& region = *mesh->regions[0];
        ASSERT_TRUE(region.drawnByStencil());
        RecordingCompositing c;
        c.factor = 1;
        EXPECT_EQ(mesh->tessellateShape(&c, scaled(0.05f), nullptr, nullptr), 1);
        ASSERT_FALSE(c.draws.empty());
        EXPECT_EQ(c.draws[0], "stencil non-zero " + std::to_string(region.fan.length) + " box");
        // The box of a star of radius 4000 about (4400, 4400).
        ASSERT_EQ(c.lastBox.size(), 4u);
        EXPECT_NEAR(c.lastBox[0], 400, 2);
        EXPECT_NEAR(c.lastBox[1], 400, 2);
        EXPECT_NEAR(c.lastBox[2], 8400, 2);
        EXPECT_NEAR(c.lastBox[3], 8400, 2);
        EXPECT_EQ(c.draws.size(), stroked ? 2u : 1u);
        // Only stroked edges take the mesh's points.
        EXPECT_EQ(mesh->points.empty(), !stroked);

        Scale9Record grid;
        grid.inner = SRECT{1000, 7000, 1000, 7000};
        for (MATRIX& m : grid.slices) m.setIdentity(false);
        // Twips to pixels on the way to the root, as the draw's matrix.
        grid.toRoot = MATRIX::floating(0.05f, 0, 0, 0.05f);
        grid.composite.setIdentity(false);
        GpuRenderState through = scaled(0.05f);
        through.scale9 = &grid;
        c.reset();
        EXPECT_EQ(mesh->tessellateShape(&c, through, nullptr, nullptr), 1);
        ASSERT_FALSE(c.draws.empty());
        EXPECT_EQ(c.draws[0], "stencil non-zero " + std::to_string(region.fan.length) + " fan");
    }
}

// One line style of the given caps and joint over the path.
struct StrokeCase {
    MeshPtr mesh;
    GPULineStyle* style;
};
StrokeCase strokedPath(const std::vector<meshtest::Vertex>& path, uint8_t caps, uint8_t joint,
                       float width = 100, float miter = 4) {
    ShapeMeshBuilder b;
    b.begin(0, 1);
    b.setLine(1);
    b.moveTo(path[0].x, path[0].y);
    for (size_t i = 1; i < path.size(); ++i) b.lineTo(path[i].x, path[i].y);
    StrokeCase out{MeshPtr(b.end()), new GPULineStyle()};
    out.style->width = int32_t(width);
    out.style->startCaps = out.style->endCaps = caps;
    out.style->joins = joint;
    out.style->miterLimit = miter;
    out.style->setFill(new GPUSolidFill(0xFF000000));
    out.mesh->setLineStyle(1, out.style);
    return out;
}

uint32_t flattenedPoints(const ShapeMesh& mesh) {
    uint32_t n = 0;
    for (const MeshEdge& e : mesh.edges) n += 2u * e.pointCount;
    return n;
}

TEST(StrokeGeometry, ThinStrokesAndScaleModes) {
    StrokeCase s =
        strokedPath({{0, 0}, {2000, 0}, {2000, 2000}}, GPULineStyle::kCapNone, GPULineStyle::kJoinBevel, 20);
    s.style->scaleFlags = 6;
    RecordingCompositing c;
    c.factor = 1;
    // Whatever the scale, no-scale 6 at width 20 is 0.05 × 20 = 1 ≤ 2.
    for (float scale : {0.05f, 1.0f, 40.0f}) {
        c.reset();
        s.mesh->tessellateShape(&c, scaled(scale), nullptr, nullptr);
        ASSERT_EQ(c.prepared.size(), 1u) << scale;
        EXPECT_EQ(c.prepared[0].mode, MeshCompositing::kThinStroke) << scale;
        EXPECT_EQ(c.prepared[0].stroke.noScale, 6) << scale;
        ASSERT_EQ(c.draws.size(), 1u);
        EXPECT_EQ(c.draws[0].rfind("lines ", 0), 0u);
    }
    // Scaled normally: thick at 1, thin at 1/100.
    s.style->scaleFlags = 0;
    c.reset();
    s.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
    EXPECT_EQ(c.prepared[0].mode, MeshCompositing::kThickStroke);
    c.reset();
    s.mesh->tessellateShape(&c, scaled(0.01f), nullptr, nullptr);
    EXPECT_EQ(c.prepared[0].mode, MeshCompositing::kThinStroke);
    // A zero determinant draws no stroke.
    c.reset();
    s.mesh->tessellateShape(&c, scaled(1, 1, 1), nullptr, nullptr);
    EXPECT_TRUE(c.prepared.empty());
}

TEST(StrokeGeometry, TranslucentStrokesDrawInsideTheLayerBracket) {
    RecordingCompositing c;
    c.factor = 1;
    StrokeCase s =
        strokedPath({{0, 0}, {2000, 0}, {2000, 2000}}, GPULineStyle::kCapNone, GPULineStyle::kJoinBevel);
    s.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
    EXPECT_EQ(std::count(c.draws.begin(), c.draws.end(), "layer"), 0);
    // A translucent line fill, or a colour transform that lowers alpha.
    s.style->setFill(new GPUSolidFill(0x80000000));
    c.reset();
    s.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
    ASSERT_GE(c.draws.size(), 3u);
    EXPECT_EQ(c.draws.front(), "layer");
    EXPECT_EQ(c.draws.back(), "end layer");
    s.style->setFill(new GPUSolidFill(0xFF000000));
    GpuRenderState faded = scaled(1);
    faded.colorTransform.aMul = 128;
    faded.colorTransform.updateFlags();
    c.reset();
    s.mesh->tessellateShape(&c, faded, nullptr, nullptr);
    EXPECT_EQ(std::count(c.draws.begin(), c.draws.end(), "layer"), 1);
}

TEST(StrokeGeometry, CapsAndJoinsOfOpenAndClosedPaths) {
    RecordingCompositing c;
    c.factor = 1;
    const std::vector<meshtest::Vertex> open = {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}};
    std::vector<meshtest::Vertex> closed = open;
    closed.push_back({0, 0});
    // Bevels add four vertices a join (the ends of both sides); a square cap
    // four scratch vertices.
    for (const bool isClosed : {false, true}) {
        StrokeCase s =
            strokedPath(isClosed ? closed : open, GPULineStyle::kCapSquare, GPULineStyle::kJoinBevel);
        s.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
        MeshStroke& stroke = *s.mesh->strokes[1];
        EXPECT_EQ(stroke.joins.length, isClosed ? 4u : 2u);
        EXPECT_EQ(s.mesh->points.length - flattenedPoints(*s.mesh), 4 * stroke.joins.length);
        StrokeScratch scratch;
        const FMATRIX one;
        stroke.squareCapsAndMiters(*s.style, one, one, 50, scratch);
        EXPECT_EQ(scratch.positions.length, isClosed ? 0u : 8u);
        EXPECT_EQ(scratch.indices.length, isClosed ? 0u : 12u);
        if (!isClosed) {
            // The start cap reaches 50 units back from (0, 0) along −x.
            EXPECT_FLOAT_EQ(scratch.positions[2].x, -50);
            EXPECT_FLOAT_EQ(scratch.positions[2].y, 0);
        }
    }
    // Round caps fan out: more than the three vertices of each cap.
    StrokeCase round = strokedPath(open, GPULineStyle::kCapRound, GPULineStyle::kJoinBevel);
    round.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
    EXPECT_GT(round.mesh->points.length - flattenedPoints(*round.mesh), 6u + 6u);
}

TEST(StrokeGeometry, StraightContinuationsReversalsAndMiters) {
    RecordingCompositing c;
    c.factor = 1;
    const FMATRIX one;
    // Straight on: a bevel of no area and no miter.
    StrokeCase straight =
        strokedPath({{0, 0}, {1000, 0}, {2000, 0}}, GPULineStyle::kCapNone, GPULineStyle::kJoinMiter);
    straight.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
    const MeshArray<MeshPoint>& normals = straight.mesh->normals;
    const uint32_t bevel = straight.mesh->points.length - 4;
    EXPECT_FLOAT_EQ(normals[bevel].x * normals[bevel + 1].y - normals[bevel].y * normals[bevel + 1].x, 0);
    StrokeScratch none;
    straight.mesh->strokes[1]->squareCapsAndMiters(*straight.style, one, one, 50, none);
    EXPECT_TRUE(none.indices.empty());

    // Turning back: a round cap at the corner under round joins only.
    for (const uint8_t joint :
         {GPULineStyle::kJoinRound, GPULineStyle::kJoinBevel, GPULineStyle::kJoinMiter}) {
        StrokeCase back = strokedPath({{0, 0}, {1000, 0}, {0, 0}}, GPULineStyle::kCapNone, joint);
        back.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
        const uint32_t added = back.mesh->points.length - flattenedPoints(*back.mesh);
        if (joint == GPULineStyle::kJoinRound)
            EXPECT_GT(added, 3u);
        else
            EXPECT_EQ(added, 0u) << int(joint);
    }

    // A right angle: limit 1 clips the miter (two points, two triangles),
    // limit 10 keeps the tip √2 × 50 out along the diagonal.
    for (const float limit : {1.0f, 10.0f}) {
        StrokeCase corner = strokedPath({{0, 0}, {1000, 0}, {1000, 1000}}, GPULineStyle::kCapNone,
                                        GPULineStyle::kJoinMiter, 100, limit);
        corner.mesh->tessellateShape(&c, scaled(1), nullptr, nullptr);
        StrokeScratch miter;
        corner.mesh->strokes[1]->squareCapsAndMiters(*corner.style, one, one, 50, miter);
        if (limit == 1.0f) {
            EXPECT_EQ(miter.positions.length, 4u);
            EXPECT_EQ(miter.indices.length, 6u);
            for (uint32_t i = 2; i < 4; ++i) {
                const float dx = miter.positions[i].x - 1000, dy = miter.positions[i].y;
                // Clipped at 50 (limit × half width) along the diagonal.
                EXPECT_NEAR((dx - dy) / std::sqrt(2.0f), 50, 0.01) << i;
            }
        } else {
            ASSERT_EQ(miter.positions.length, 3u);
            EXPECT_EQ(miter.indices.length, 3u);
            // The outer corner of the stroke.
            EXPECT_NEAR(miter.positions[2].x, 1050, 0.01);
            EXPECT_NEAR(miter.positions[2].y, -50, 0.01);
        }
    }
}

// Doubles about (10, 20), or leaves the plane as it is.
struct Doubling : MeshProjection {
    explicit Doubling(float k) : k(k) {}
    void project(float x, float y, float* ox, float* oy) const override {
        *ox = 10 + k * (x - 10);
        *oy = 20 + k * (y - 20);
    }
    float k;
};

TEST(MeshDrawing, ProjectedNodesDrawWithFittedMatrices) {
    RecordingCompositing c;
    MeshPtr mesh = curvedSquare(true);
    const Doubling twice(2), flat(1);
    mesh->tessellateShape(&c, scaled(0.5f), &flat, nullptr);
    ASSERT_EQ(c.prepared.size(), 2u);
    EXPECT_FALSE(c.prepared[0].fitted);
    EXPECT_FALSE(c.prepared[1].fitted);
    c.reset();
    mesh->tessellateShape(&c, scaled(0.5f), &twice, nullptr);
    ASSERT_EQ(c.prepared.size(), 2u);
    EXPECT_TRUE(c.prepared[0].fitted);
    EXPECT_TRUE(c.prepared[1].fitted);

    // The fill's fit maps the region's corners where the projection puts
    // them: scale 0.5 then doubled about (10, 20).
    MATRIX fitted;
    ASSERT_TRUE(mesh->fitFillMatrix(*mesh->regions[0], MATRIX::floating(0.5f, 0, 0, 0.5f), twice, fitted));
    FMATRIX f;
    fitted.toFloat(f);
    EXPECT_FLOAT_EQ(f.a, 1.0f);
    EXPECT_FLOAT_EQ(f.d, 1.0f);
    EXPECT_EQ(fitted.tx, -10);
    EXPECT_EQ(fitted.ty, -20);
    // The stroke's: its end points' box grown by half the width.
    ASSERT_TRUE(mesh->strokes[1]->fitMatrix(MATRIX::floating(0.5f, 0, 0, 0.5f), twice, 200, true, fitted));
    fitted.toFloat(f);
    EXPECT_NEAR(f.a, 1.0f, 0.2f);
    EXPECT_GT(f.a, 0.5f);
}

TEST(MeshDrawing, GroupsDrawTheirMeshesAndMoveToTheHead) {
    MeshCache cache;
    cache.setBudget(1 << 30);
    auto* older = new ShapeMeshGroup;
    auto* newer = new ShapeMeshGroup;
    older->add(curvedSquare(false).release());
    newer->add(curvedSquare(false, 0x80FF0000).release());
    cache.insert(older);
    cache.insert(newer);
    ASSERT_EQ(cache.head, newer);
    RecordingCompositing c;
    EXPECT_EQ(older->draw(&c, scaled(0.2f), nullptr), 1);
    EXPECT_EQ(cache.head, older);
    EXPECT_EQ(c.prepared.size(), 1u);
    cache.clear();
}

} // namespace
} // namespace player
