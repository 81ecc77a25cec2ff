// The compositing context as the meshes draw through it: fills and strokes
// set up for a mesh's triangles or lines, the draws from client memory and
// buffer objects, and the GL error check of the uploads.
#include "platform/host/gl/GlConstants.h"
#include "platform/host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"

namespace player {

bool GLCompositingContext::prepareFill(const GpuRenderState& state, const MeshProjection*, int32_t mode,
                                       const GPUFill& fill, const MeshStrokeParameters* stroke,
                                       const MATRIX* fitted) {
    GpuStrokeStyle style;
    if (stroke) {
        style.width = stroke->width;
        style.miterLimit = stroke->miterLimit;
        style.scaleMode = stroke->noScale;
    }
    const int32_t kind = mode == kThickStroke  ? ProgramKey::kExtruded
                         : mode == kThinStroke ? ProgramKey::kHairline
                                               : 0;
    if (!fitted) return setFill(state, kind, fill, stroke ? &style : nullptr, 0);
    GpuRenderState placed = state;
    placed.matrix = *fitted;
    return setFill(placed, kind, fill, stroke ? &style : nullptr, 0);
}

int32_t GLCompositingContext::checkGLError() {
    hostgl::GlContext* g = gl();
    if (!g) return 0;
    uint32_t first = hostgl::kNoError;
    for (int32_t guard = 0; guard < 32; ++guard) {
        const uint32_t e = g->GetError();
        if (e == hostgl::kNoError) break;
        if (first == hostgl::kNoError) first = e;
        if (e == hostgl::kOutOfMemory && !reportedOutOfMemory_) {
            // The player's low-memory handling runs once.
            reportedOutOfMemory_ = 1;
            reportOutOfMemory();
        }
    }
    return int32_t(first);
}

void GLCompositingContext::drawMeshTriangles(const float* positions, const float* offsets, int32_t,
                                             const uint16_t* indices, int32_t indexCount) {
    drawIndexedTriangles(positions, offsets, indices, indexCount);
}

void GLCompositingContext::drawBufferedTriangles(MeshGpuBuffer& vertices, MeshGpuBuffer& indices,
                                                 int32_t indexCount) {
    auto& positions = static_cast<VertexBuffer&>(vertices);
    auto& list = static_cast<VertexBuffer&>(indices);
    if (list.count() != indexCount) return;
    drawVertexBuffers(positions, nullptr, nullptr, list);
}

void GLCompositingContext::drawLines(const float* positions, int32_t, const uint16_t* indices,
                                     int32_t indexCount) {
    drawIndexedLines(positions, indices, indexCount);
}

} // namespace player
