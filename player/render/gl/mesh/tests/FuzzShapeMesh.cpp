// Paths of any content through the mesh builder, the sweep, flattening and
// triangulation. The first bytes set the builder's modes, the style counts,
// a coordinate scale and the tolerance; the rest is a stream of commands.
// Every index the mesh leaves must point inside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/ShapeMeshBuilder.h"

namespace {

struct FuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    int32_t s16() {
        const uint32_t lo = u8(), hi = u8();
        return int16_t(uint16_t(lo | hi << 8));
    }
    int32_t s32() {
        uint32_t v = 0;
        for (int32_t i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return int32_t(v);
    }
};

void checkMesh(const player::ShapeMesh& mesh) {
    for (const player::MeshFillRegion* r : mesh.regions) {
        for (const player::MeshTrapezoid& t : r->trapezoids) {
            if (t.predecessor != player::MeshTrapezoid::kNone && t.predecessor >= r->trapezoids.length)
                std::abort();
            if (t.successor != player::MeshTrapezoid::kNone && t.successor >= r->trapezoids.length)
                std::abort();
            if (uint32_t(t.lowerEdge) >= mesh.edges.length || uint32_t(t.upperEdge) >= mesh.edges.length)
                std::abort();
        }
        for (uint32_t i : r->triangles)
            if (i >= mesh.points.length) std::abort();
    }
    for (const player::MeshEdge& e : mesh.edges)
        if (e.pointCount && uint32_t(e.firstPoint) + e.pointCount > mesh.points.length) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1 << 16)) return 0;
    FuzzBytes in{data, size};
    const uint8_t modes = in.u8();
    const int32_t fills = in.u8() % 8, lines = in.u8() % 8;
    const int32_t shift = in.u8() % 20;
    const int32_t tolerance = in.u8();
    player::ShapeMeshBuilder b;
    b.setSingleFill(modes & 1);
    b.setFillRuleOverride(modes & 2, modes & 4);
    b.setWideSplit(modes & 8);
    b.setClientArrays(modes & 16);
    b.begin(fills, lines);
    const auto coord = [&] { return int32_t(int64_t(in.s16()) * (int64_t(1) << shift) / 16); };
    while (in.more()) {
        const uint8_t op = in.u8();
        switch (op % 8) {
        case 0: {
            const int32_t x = coord(), y = coord();
            b.moveTo(x, y);
            break;
        }
        case 1: {
            const int32_t x = coord(), y = coord();
            b.lineTo(x, y);
            break;
        }
        case 2: {
            const int32_t cx = coord(), cy = coord(), x = coord(), y = coord();
            b.curveTo(cx, cy, x, y);
            break;
        }
        case 3:
            b.setFill0(in.u8() % 10, op & 8);
            break;
        case 4:
            b.setFill1(in.u8() % 10, op & 8);
            break;
        case 5:
            b.setLine(in.u8() % 10);
            break;
        case 6: {
            const int32_t x = in.s32(), y = in.s32();
            b.lineTo(x, y);
            break;
        }
        default: {
            // A dense fan of crossing lines.
            const int32_t n = 2 + in.u8() % 40, w = coord(), h = coord();
            for (int32_t i = 0; i < n; ++i) {
                const int32_t y = int32_t(int64_t(h) * i / n);
                b.lineTo(i % 2 ? w : 0, y);
                b.lineTo(i % 2 ? 0 : w, int32_t(int64_t(h) - y));
            }
            break;
        }
        }
    }
    std::unique_ptr<player::ShapeMesh> mesh(b.end());
    if (!mesh) std::abort();
    checkMesh(*mesh);
    mesh->tessellate(tolerance * tolerance);
    checkMesh(*mesh);
    mesh->tessellate(1);
    checkMesh(*mesh);
    return 0;
}
