// An offscreen target of the compositing context: a render target of the
// display context with its own texture (a pushed layer, a filter's scratch
// layer) or drawing into a texture it is given (rendering into an existing
// texture). The pool it returns to is named by its attached flag.
#pragma once

#include <cstdint>

#include "player/render/gl/compositing/GPUTextureSource.h"
#include "player/render/gl/compositing/RenderTargetState.h"
#include "player/render/gl/device/GLRenderTarget.h"

namespace player {

class OffscreenLayer : public RenderTargetState, public GPUTextureSource {
public:
    // Modes of reset.
    static constexpr int32_t kOwnTexture = 0;
    static constexpr int32_t kAttachedTexture = 1;

    OffscreenLayer(RenderTargetOwner* owner, bool attached);
    ~OffscreenLayer() override = default;

    bool reset(GLCompositingContext& context, int32_t mode) override;
    bool finish(GLCompositingContext& context) override;
    bool bind(GLCompositingContext& context) override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }

    // The size of its own texture.
    void setSize(int32_t width, int32_t height);
    // Draws into name (of width × height) from the next reset on.
    void attachTexture(uint32_t name, int32_t width, int32_t height);
    void setMultisampleLevel(int32_t level) { target_.setAntiAlias(level); }
    // Binds what was drawn for sampling on unit (filter 2 linear).
    bool bindTexture(int32_t unit, int32_t filter);
    // ---- As a texture source: what was drawn, with alpha.
    bool bind(GLCompositingContext&, int32_t unit, int32_t, int32_t filter) override {
        return bindTexture(unit, filter);
    }
    void unbind(GLCompositingContext& context, int32_t unit) override;
    uint32_t flags(const GLCompositingContext&) const override { return kHasAlpha; }
    // Drops its GL objects.
    void releaseGL() { target_.releaseGPU(); }
    bool attached() const { return attached_ != 0; }
    GLRenderTarget& target() { return target_; }

private:
    GLRenderTarget target_;
    uint8_t attached_;
    int32_t width_ = 0, height_ = 0;
};

} // namespace player
