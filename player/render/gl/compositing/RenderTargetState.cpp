#include "player/render/gl/compositing/RenderTargetState.h"

#include <bit>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/compositing/OffscreenLayer.h"

namespace player {

float RenderTargetState::startDepth() {
    return std::bit_cast<float>(kStartDepthBits);
}

float RenderTargetState::startDepthStep() {
    return std::bit_cast<float>(kDepthStepBits);
}

RenderTargetState::RenderTargetState() : currentDepth(startDepth()), depthStep(startDepthStep()) {}

bool RenderTargetState::reset(GLCompositingContext& context, int32_t argument) {
    (void)context;
    (void)argument;
    depthClip = 0;
    scissors.clear();
    clipKinds.clear();
    bounds = SRECT{0, width(), 0, height()};
    return true;
}

bool RenderTargetState::finish(GLCompositingContext& context) {
    (void)context;
    return true;
}

bool RenderTargetState::bind(GLCompositingContext& context) {
    context.owner()->applyScissor(topScissor());
    context.applyDepthStencilState();
    return true;
}

OffscreenLayer::OffscreenLayer(RenderTargetOwner* owner, bool attached)
    : target_(owner), attached_(attached ? 1 : 0) {
    target_.setDepthStencil(true);
}

void OffscreenLayer::setSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    target_.setOffscreen(width, height);
}

void OffscreenLayer::attachTexture(uint32_t name, int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    target_.setTexture(name, width, height, false);
}

bool OffscreenLayer::reset(GLCompositingContext& context, int32_t mode) {
    // Own-texture mode needs a size; attached mode a texture.
    if (width_ <= 0 || height_ <= 0) return false;
    if (mode == kAttachedTexture && !attached_) return false;
    return RenderTargetState::reset(context, mode);
}

bool OffscreenLayer::finish(GLCompositingContext& context) {
    (void)context;
    return target_.present(topScissor()) != 0;
}

bool OffscreenLayer::bind(GLCompositingContext& context) {
    if (!target_.bindForDrawing(nullptr, true)) return false;
    return RenderTargetState::bind(context);
}

bool OffscreenLayer::bindTexture(int32_t unit, int32_t filter) {
    return target_.bindResult(unit, filter) != 0;
}

void OffscreenLayer::unbind(GLCompositingContext& context, int32_t unit) {
    if (hostgl::GlContext* g = context.gl()) {
        g->ActiveTexture(hostgl::kTexture0 + uint32_t(unit));
        g->BindTexture(hostgl::kTexture2D, 0);
    }
}

} // namespace player
