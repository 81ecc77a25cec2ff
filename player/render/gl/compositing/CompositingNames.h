// The names the mesh builders, fills and filters call the compositing
// context by, each the context's own operation under another name.
#pragma once

#include "player/render/gl/compositing/GLCompositingContext.h"

namespace player::compositing {

// Stroke kinds of prepareFill's mode: 0 plain geometry, 2 hairline, 3
// extruded along normals.
inline bool prepareFill(GLCompositingContext& c, const GpuRenderState& state, int32_t mode,
                        const GPUFill& fill, const GpuStrokeStyle* stroke, int32_t defaultBlend) {
    return c.setFill(state, mode, fill, stroke, defaultBlend);
}
inline bool strokesNeedLayers(const BlendModeList* list, int32_t defaultBlend, bool force) {
    return GLCompositingContext::blendNeedsLayer(list, defaultBlend, force);
}
inline void beginStrokeLayer(GLCompositingContext& c) {
    c.beginDepthLayer();
}
inline void endStrokeLayer(GLCompositingContext& c) {
    c.endDepthLayer();
}
inline void beginClipMask(GLCompositingContext& c, const SRECT& bounds) {
    c.beginMask(bounds);
}
inline void endClipMask(GLCompositingContext& c) {
    c.endMask();
}
inline void popClipMask(GLCompositingContext& c) {
    c.popMask();
}
inline void clearRect(GLCompositingContext& c, const SRECT* rect, uint32_t argb) {
    c.clearTargetRect(rect, argb);
}

} // namespace player::compositing
