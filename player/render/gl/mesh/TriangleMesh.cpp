#include "player/render/gl/mesh/TriangleMesh.h"

#include "player/render/gl/mesh/MeshCompositing.h"

namespace player {

namespace {

TriangleMesh::Vertex vertexOf(const TriangleMeshInput& in, int32_t i) {
    TriangleMesh::Vertex v{in.positions[2 * i], in.positions[2 * i + 1], 0, 0, 1.0f};
    if (in.uvData) {
        const int32_t stride = in.uvtForm ? 3 : 2;
        const float* uv = in.uvData + int64_t(stride) * i;
        v.u = uv[0];
        v.v = uv[1];
        if (in.uvtForm) v.t = uv[2];
    }
    return v;
}

} // namespace

TriangleMesh* buildTriangleMesh(TriangleMeshInput& in) {
    if (in.vertexCount < 1 || !in.positions || !in.sourceFill) {
        in = TriangleMeshInput();
        return nullptr;
    }
    auto* mesh = new TriangleMesh;
    const int32_t indexCount = in.indexData ? in.indexCount : 0;
    auto valid = [&](int32_t index) { return index >= 0 && index < in.vertexCount; };
    if (in.vertexCount < TriangleMesh::kUnrollVertices) {
        if (indexCount > 0) {
            mesh->indices.reserveMore(uint32_t(indexCount));
            for (int32_t i = 0; i < indexCount; ++i) {
                if (!valid(in.indexData[i])) {
                    mesh->indices.length = uint32_t(i - i % 3);
                    break;
                }
                mesh->indices.push(uint16_t(in.indexData[i]));
            }
        }
        mesh->vertices.reserveMore(uint32_t(in.vertexCount));
        for (int32_t i = 0; i < in.vertexCount; ++i) mesh->vertices.push(vertexOf(in, i));
    } else if (indexCount > 0) {
        mesh->vertices.reserveMore(uint32_t(indexCount));
        for (int32_t i = 0; i < indexCount; ++i) {
            if (!valid(in.indexData[i])) {
                mesh->vertices.length = uint32_t(i - i % 3);
                break;
            }
            mesh->vertices.push(vertexOf(in, in.indexData[i]));
        }
    } else {
        mesh->vertices.reserveMore(uint32_t(in.vertexCount));
        for (int32_t i = 0; i < in.vertexCount; ++i) mesh->vertices.push(vertexOf(in, i));
    }

    const GPUBitmapFill& source = *in.sourceFill;
    auto fill = std::make_unique<GPUBitmapFill>();
    fill->texture = source.texture;
    fill->repeat = source.repeat;
    fill->smoothing = source.smoothing;
    fill->hasAlpha = source.hasAlpha;
    fill->translucent = source.translucent;
    fill->cachedMatrixValid = 0;
    if (in.uvData) {
        // The vertices carry their texture coordinates.
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        fill->perVertexUVT = 1;
        fill->setTextureMatrix(kIdentity);
    } else {
        fill->perVertexUVT = 0;
        fill->setMatrix(source.matrix);
    }
    mesh->fill = std::move(fill);
    mesh->culling = in.culling;
    in = TriangleMeshInput();
    return mesh;
}

int32_t TriangleMesh::draw(MeshCompositing* context, const GpuRenderState& state) {
    if (!context || !fill || vertices.empty()) return 0;
    if (state.scale9 && fill->perVertexUVT) {
        // The scale-9 programs take texture coordinates from positions: the
        // vertices go through the grid here and keep their own.
        MeshArray<Vertex> mapped;
        mapped.reserveMore(vertices.length);
        for (const Vertex& v : vertices) {
            Vertex m = v;
            mapThroughScale9(*state.scale9, v.x, v.y, m.x, m.y);
            mapped.push(m);
        }
        GpuRenderState placed = state;
        placed.scale9 = nullptr;
        placed.scale9Mapping = nullptr;
        placed.matrix = MATRIX::identity(true);
        if (!context->prepareFill(placed, nullptr, MeshCompositing::kFill, *fill, nullptr, nullptr)) return 0;
        return context->drawTriangles(&mapped[0].x, int32_t(mapped.length),
                                      indices.empty() ? nullptr : indices.items, int32_t(indices.length),
                                      culling)
                   ? 1
                   : 0;
    }
    if (!context->prepareFill(state, nullptr, MeshCompositing::kFill, *fill, nullptr, nullptr)) return 0;
    return context->drawTriangles(&vertices[0].x, int32_t(vertices.length),
                                  indices.empty() ? nullptr : indices.items, int32_t(indices.length), culling)
               ? 1
               : 0;
}

} // namespace player
