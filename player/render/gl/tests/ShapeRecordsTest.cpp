// Shape and morph-shape records replayed into the mesh builder: what the
// walks hand the builder, one mesh per style segment, the morph recording's
// commands and its replay at a ratio.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/display/tests/ShapeBytes.h"
#include "player/render/gl/mesh/MeshPathSink.h"
#include "player/render/gl/mesh/MorphMesh.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"
#include "player/render/gl/mesh/ShapeMeshGroup.h"
#include "player/render/gl/mesh/TriangleMesh.h"
#include "player/render/gl/styles/MorphMeshes.h"
#include "player/render/gl/styles/ShapeMeshes.h"

namespace player {
namespace {

// Records as the content format packs them, colours given as ARGB.
struct Bits : ShapeBytes {
    void rgb(uint32_t argb) { ShapeBytes::rgb(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)); }
    void rgba(uint32_t argb) {
        ShapeBytes::rgba(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    }
    // A style change: flags (move 1, fill0 2, line 8, new styles 16), then
    // the move and the indices at the widths given.
    void change(uint32_t flags, int32_t x, int32_t y, uint32_t fill0, int fillBits, uint32_t line = 0,
                int lineBits = 0) {
        styleChange(int32_t(flags), x, y, int32_t(fill0), 0, int32_t(line), fillBits, lineBits);
    }
    // Appends a finished record stream.
    void append(const Bits& other) {
        flush();
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    }
};

// The builder, its calls written down as text.
class RecordingBuilder : public ShapeMeshBuilder {
public:
    void setFill0(int32_t index, bool evenOdd) override {
        log("fill0 " + std::to_string(index) + (evenOdd ? " eo" : " nz"));
        ShapeMeshBuilder::setFill0(index, evenOdd);
    }
    void setLine(int32_t index) override {
        log("line " + std::to_string(index));
        ShapeMeshBuilder::setLine(index);
    }
    void moveTo(int32_t x, int32_t y) override {
        log("move " + std::to_string(x) + " " + std::to_string(y));
        ShapeMeshBuilder::moveTo(x, y);
    }
    void lineTo(int32_t x, int32_t y) override {
        log("line to " + std::to_string(x) + " " + std::to_string(y));
        ShapeMeshBuilder::lineTo(x, y);
    }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override {
        log("curve " + std::to_string(cx) + " " + std::to_string(cy) + " " + std::to_string(x) + " " +
            std::to_string(y));
        ShapeMeshBuilder::curveTo(cx, cy, x, y);
    }
    int32_t edgeCalls() const {
        int32_t n = 0;
        for (const std::string& c : calls) n += c.rfind("line to", 0) == 0 || c.rfind("curve", 0) == 0;
        return n;
    }
    void log(std::string call) { calls.push_back(std::move(call)); }
    std::vector<std::string> calls;
};

// Solid fill tables: a count byte (255 and a 16-bit count past 254) and
// the RGB colours; no line styles.
void solidTable(Bits& b, const std::vector<uint32_t>& colors) {
    if (colors.size() >= 255) {
        b.u8(0xFF);
        b.u16(uint16_t(colors.size()));
    } else {
        b.u8(uint8_t(colors.size()));
    }
    for (uint32_t c : colors) {
        b.u8(0x00);
        b.rgb(c);
    }
    b.u8(0);
}

// Edges of a closed right triangle from the pen: right, down, back.
void triangle(Bits& b, int32_t side) {
    b.line(side, 0);
    b.line(0, side);
    b.line(-side, -side);
}

std::unique_ptr<ShapeMeshGroup> replay(const Bits& b, ShapeMeshBuilder& builder) {
    ShapeMeshSource source;
    source.data = b.bytes.data();
    source.length = int32_t(b.bytes.size());
    return std::unique_ptr<ShapeMeshGroup>(buildShapeMeshes(source, builder));
}

int32_t meshCount(const ShapeMeshGroup& group) {
    int32_t n = 0;
    for (const ShapeMesh* m = group.first; m; m = m->next) ++n;
    return n;
}

uint32_t solidColor(const GPUFill* fill) {
    const auto* solid = dynamic_cast<const GPUSolidFill*>(fill);
    return solid ? solid->color : 0;
}

TEST(ShapeRecords, IndexWidthsOfZeroIssueMovesOnly) {
    Bits b;
    solidTable(b, {0xFF0000});
    b.u8(0x00);
    b.change(0x01, 100, 100, 0, 0);
    b.line(400, 0);
    b.line(0, 400);
    b.end();
    RecordingBuilder builder;
    std::unique_ptr<ShapeMeshGroup> group = replay(b, builder);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(builder.edgeCalls(), 0);
    EXPECT_EQ(builder.calls, std::vector<std::string>({"move 100 100"}));
    EXPECT_TRUE(group->first->isEmpty());
}

TEST(ShapeRecords, StyleCountsAndSegments) {
    // 255 then 0x0100: 256 fills; index 256 needs 9 bits.
    Bits wide;
    std::vector<uint32_t> many(256, 0x102030);
    many.back() = 0xABCDEF;
    solidTable(wide, many);
    wide.u8(0x90);
    wide.change(0x03, 0, 0, 256, 9);
    triangle(wide, 400);
    wide.end();
    RecordingBuilder builder;
    std::unique_ptr<ShapeMeshGroup> group = replay(wide, builder);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->first->fillStyleCount(), 257u) << "index 0 and 256 styles";
    EXPECT_EQ(solidColor(group->first->fillStyles[256]), 0xFFABCDEFu);
    EXPECT_EQ(builder.calls.front(), "fill0 256 eo");

    // Two new-styles records: three meshes, each with the table of its
    // segment, and a fresh index-width header after each table.
    Bits segments;
    solidTable(segments, {0x110000});
    segments.u8(0x10);
    segments.change(0x03, 0, 0, 1, 1);
    triangle(segments, 200);
    for (uint32_t color : {0x002200u, 0x000033u}) {
        segments.change(0x10, 0, 0, 0, 0);
        solidTable(segments, {color, 0x444444});
        segments.u8(0x20);
        segments.change(0x03, 0, 0, 2, 2);
        triangle(segments, 200);
    }
    segments.end();
    RecordingBuilder second;
    group = replay(segments, second);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(meshCount(*group), 3);
    const ShapeMesh* middle = group->first->next;
    EXPECT_EQ(solidColor(group->first->fillStyles[1]), 0xFF110000u);
    EXPECT_EQ(solidColor(middle->fillStyles[1]), 0xFF002200u) << "index 1 is the second table's first fill";
    EXPECT_EQ(solidColor(middle->next->fillStyles[1]), 0xFF000033u);
    EXPECT_EQ(middle->fillStyleCount(), 3u);
    EXPECT_EQ(second.edgeCalls(), 9);

    // A segment naming a fill its table lacks gives no group.
    Bits bad;
    solidTable(bad, {0x110000});
    bad.u8(0x20);
    bad.change(0x03, 0, 0, 3, 2);
    bad.line(200, 0);
    bad.end();
    RecordingBuilder third;
    EXPECT_EQ(replay(bad, third), nullptr);
}

// A morph definition from its offset: one solid morph fill, no lines, and
// the two edge streams.
std::vector<uint8_t> morphDefinition(const Bits& start, const Bits& end) {
    Bits tables;
    tables.u8(1);
    tables.u8(0x00);
    tables.rgba(0xFFFF0000);
    tables.rgba(0xFF0000FF);
    tables.u8(0);
    tables.append(start);
    const uint32_t offset = uint32_t(tables.bytes.size());
    std::vector<uint8_t> out;
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(offset >> shift));
    out.insert(out.end(), tables.bytes.begin(), tables.bytes.end());
    out.insert(out.end(), end.bytes.begin(), end.bytes.end());
    return out;
}

std::unique_ptr<MorphMeshGroup> record(const std::vector<uint8_t>& bytes, MorphMeshRecorder& recorder) {
    MorphMeshSource source;
    source.data = bytes.data();
    source.length = int32_t(bytes.size());
    return std::unique_ptr<MorphMeshGroup>(buildMorphMeshes(source, recorder));
}

TEST(MorphRecords, AStraightStartEdgeAgainstACurvedEndEdgeIsACurveThroughItsMidpoint) {
    Bits start, end;
    start.u8(0x10);
    start.change(0x03, 100, 100, 1, 1);
    start.line(400, 200);
    start.end();
    end.u8(0x00);
    end.change(0x01, 50, 50, 0, 0);
    end.curve(300, 0, 100, 300);
    end.end();
    RecordingBuilder builder;
    MorphMeshRecorder recorder(&builder);
    std::unique_ptr<MorphMeshGroup> group = record(morphDefinition(start, end), recorder);
    ASSERT_NE(group, nullptr);
    MorphMesh* mesh = group->first;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(group->size, int32_t(mesh->memorySize()));
    const std::vector<uint8_t> commands(mesh->commands().begin(), mesh->commands().end());
    EXPECT_EQ(commands, std::vector<uint8_t>({0, 3, 1, 0, 2}));
    const std::vector<int32_t> coordinates(mesh->coordinates().begin(), mesh->coordinates().end());
    // The initial move, the move to both starts, then the curve: the start
    // edge's midpoint as its control, the end edge's own control.
    EXPECT_EQ(coordinates,
              std::vector<int32_t>({0, 0, 0, 0, 100, 100, 50, 50, 300, 200, 500, 300, 350, 50, 450, 350}));
    ASSERT_TRUE(mesh->ensureMesh(0));
    EXPECT_EQ(builder.calls.back(), "curve 300 200 500 300");
    ASSERT_TRUE(mesh->ensureMesh(1));
    EXPECT_EQ(builder.calls.back(), "curve 350 50 450 350");
    EXPECT_EQ(builder.calls[builder.calls.size() - 2], "move 50 50");
    EXPECT_EQ(solidColor(mesh->mesh()->fillStyles[1]), 0xFF0000FFu) << "the fill at the end ratio";

    // End edges that would start inside the fill table, or past the data:
    // nothing.
    const std::vector<uint8_t> whole = morphDefinition(start, end);
    std::vector<uint8_t> overlapping = whole;
    overlapping[0] = 0;
    std::vector<uint8_t> farOffset = whole;
    farOffset[1] = 0x40;
    for (const std::vector<uint8_t>* bad : {&overlapping, &farOffset}) {
        MorphMeshRecorder again(&builder);
        EXPECT_EQ(record(*bad, again), nullptr);
    }
}

TEST(MorphMeshes, ReplayAtARatio) {
    RecordingBuilder builder;
    MorphMeshRecorder recorder(&builder);
    recorder.begin(300, 0);
    recorder.setFill0(300);
    recorder.moveTo(0, 0, 101, 101);
    recorder.lineTo(0, -10, -101, 90);
    const int32_t startCurve[4] = {10, 10, 20, 20}, endCurve[4] = {30, 30, 40, -20};
    recorder.curveTo(startCurve, endCurve);
    std::unique_ptr<MorphMesh> mesh(recorder.end());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(recorder.end(), nullptr) << "the recorder forgets the recording";
    // Index 300: code 6 and its four bytes, low first.
    const std::vector<uint8_t> commands(mesh->commands().begin(), mesh->commands().end());
    EXPECT_EQ(commands, std::vector<uint8_t>({6, 0x2C, 0x01, 0x00, 0x00, 0, 1, 2}));

    auto* fill = new GPUMorphSolidFill(0xFF000000, 0xFFFFFFFF);
    ASSERT_TRUE(mesh->setFillStyle(1, fill));
    EXPECT_FALSE(mesh->setFillStyle(301, nullptr)) << "past the table";

    ASSERT_TRUE(mesh->ensureMesh(0));
    ASSERT_TRUE(mesh->ensureMesh(0));
    EXPECT_EQ(mesh->builds(), 1) << "ratio 0 twice builds once";
    EXPECT_EQ(mesh->mesh()->fillStyles[1], fill);
    EXPECT_EQ(fill->color, 0xFF000000u);
    EXPECT_EQ(builder.calls,
              std::vector<std::string>({"fill0 300 eo", "move 0 0", "line to 0 -10", "curve 10 10 20 20"}));

    builder.calls.clear();
    ASSERT_TRUE(mesh->ensureMesh(0.5f));
    EXPECT_EQ(mesh->builds(), 2);
    // 0 → 101 at one half is 50 (50.5 truncated), −101 is −50, 20 → −20 is 0.
    EXPECT_EQ(builder.calls,
              std::vector<std::string>({"fill0 300 eo", "move 50 50", "line to -50 40", "curve 20 20 30 0"}));
    // The same style object, now at the new ratio.
    EXPECT_EQ(mesh->mesh()->fillStyles[1], fill);
    EXPECT_NEAR(int(fill->color & 0xFF), 127, 1);
    EXPECT_TRUE(mesh->mesh()->clientArrays) << "a mesh that changes with the ratio keeps no buffers";
}

struct TriangleMeshes {
    std::unique_ptr<TriangleMesh, void (*)(TriangleMesh*)> build(TriangleMeshInput input) {
        input.sourceFill = &fill;
        return {buildTriangleMesh(input), [](TriangleMesh* m) {
                    if (m) m->release();
                }};
    }
    GPUBitmapFill fill;
};

TEST(TriangleMeshes, IndicesAreCutAtTheLastWholeTriangleBeforeABadOne) {
    TriangleMeshes meshes;
    const std::vector<float> six(12, 1.0f);
    struct Case {
        std::vector<int32_t> indices;
        uint32_t kept;
    };
    for (const Case& c : {Case{{0, 1, 2, 3, 4, 9}, 3}, Case{{0, 1, 7}, 0}, Case{{0, 1, 2, 3, -1, 5}, 3},
                          Case{{5, 4, 3, 2, 1, 0}, 6}}) {
        TriangleMeshInput in;
        in.positions = six.data();
        in.vertexCount = 6;
        in.indexData = c.indices.data();
        in.indexCount = int32_t(c.indices.size());
        auto mesh = meshes.build(in);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->indices.length, c.kept) << c.indices.size();
        EXPECT_EQ(mesh->vertices.length, 6u);
        EXPECT_EQ(mesh->memorySize(), 120u + 2 * c.kept);
    }
    TriangleMeshInput none;
    none.vertexCount = 3;
    EXPECT_EQ(meshes.build(none), nullptr) << "no positions";
}

TEST(TriangleMeshes, ManyVerticesUnrollAndTextureCoordinatesFollowTheirForm) {
    TriangleMeshes meshes;
    meshes.fill.repeat = 1;
    meshes.fill.smoothing = 1;
    std::vector<float> positions(2 * 70000);
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = float(i);
    std::vector<float> uvt(3 * 70000);
    for (size_t i = 0; i < uvt.size(); ++i) uvt[i] = float(i) / 1000.0f;
    const std::vector<int32_t> indices{69999, 1, 2, 3, 4, 5, 6, 7, 8};
    TriangleMeshInput in;
    in.positions = positions.data();
    in.vertexCount = 70000;
    in.indexData = indices.data();
    in.indexCount = 9;
    in.uvData = uvt.data();
    in.uvtForm = 1;
    in.culling = -1;
    auto mesh = meshes.build(in);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.length, 9u) << "one vertex an index";
    EXPECT_TRUE(mesh->indices.empty());
    EXPECT_EQ(mesh->vertices[0].x, 139998.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].t, 209.999f);
    EXPECT_EQ(mesh->culling, -1);
    ASSERT_NE(mesh->fill, nullptr);
    EXPECT_EQ(mesh->fill->perVertexUVT, 1);
    EXPECT_EQ(mesh->fill->projective, 1);
    EXPECT_EQ(mesh->fill->repeat, 1);
    EXPECT_EQ(mesh->fill->textureMatrix[0], 1.0f);
    EXPECT_EQ(mesh->fill->textureMatrix[15], 1.0f);

    // Through the sink: five values for two vertices is no form at all, so
    // the vertices take u = v = 0, t = 1 and the fill's own matrix.
    ShapeMeshBuilder builder;
    MeshPathSink sink(builder);
    meshes.fill.setMatrix(FMATRIX{2, 0, 0, 2, 10, 20});
    const float two[4] = {0, 0, 100, 0};
    GpuMesh* plain = sink.buildTriangles(two, 2, nullptr, 0, uvt.data(), 0, 0, meshes.fill);
    ASSERT_NE(plain, nullptr);
    auto* triangles = static_cast<TriangleMesh*>(plain);
    EXPECT_EQ(triangles->vertices[1].u, 0.0f);
    EXPECT_EQ(triangles->vertices[1].t, 1.0f);
    EXPECT_EQ(triangles->fill->perVertexUVT, 0);
    EXPECT_EQ(triangles->fill->matrix.tx, 10.0f);
    plain->release();
}

} // namespace
} // namespace player
