// Where the renderer draws: the window's back buffer, an offscreen buffer
// or a texture another pass samples. A render target builds, lazily after
// any change of its request, a chain of up to three framebuffers with the
// renderbuffers and intermediate textures that multisampling and
// supersampling need, picks storage formats with fallbacks, and records the
// passes (blit, resolve, copy, draw) that present brings the image to its
// destination with. It is a resource of its owner's list: a lost context
// releases it and the next use rebuilds it.
#pragma once

#include <cstdint>
#include <vector>

#include "player/geometry/SRECT.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/soft/filters/GPUResource.h"

namespace player {

class GpuDevice;

// The display context a target draws for.
class RenderTargetOwner {
public:
    virtual ~RenderTargetOwner() = default;
    virtual GpuDevice* gpuDevice() const = 0;
    // The list the owner's targets live on.
    virtual GPUResourceOwner* renderResources() = 0;
    // Binds a framebuffer through the owner's state cache.
    virtual void bindFramebuffer(uint32_t name) = 0;
    // A framebuffer of a target is about to be deleted.
    virtual void onFramebufferDeleted(uint32_t name) = 0;
    // Bindings, viewport and scissor were changed behind the owner's cache.
    virtual void invalidateStateCache() = 0;
    virtual void setViewport(const SRECT& rect, float scale) = 0;
    // The framebuffer that shows on the window (what passes that end on the
    // window write to).
    virtual uint32_t windowFramebuffer() const { return 0; }
    // This frame's dirty rectangles in target pixels; null when the owner
    // keeps none, and only what they cover is copied.
    virtual const std::vector<SRECT>* dirtyRegions() const { return nullptr; }
    // Whether the owner wants depth and stencil in its targets.
    virtual bool wantsDepthAndStencil() const { return false; }
};

// A pass of present: what it does, the framebuffers it reads and writes and
// the texture it uses (-1: none; the count of framebuffers means the
// window's framebuffer, the count of textures the target texture).
struct ResolvePass {
    enum Kind : int32_t { kBlit = 0, kResolve = 1, kCopy = 2, kDraw = 3 };
    int32_t kind = kBlit;
    int32_t source = -1;
    int32_t destination = -1;
    int32_t texture = -1;
};

class GLRenderTarget : public GPUResource, public ColorRenderbufferTarget {
public:
    // The renderbuffer slots.
    enum Slot : int32_t {
        kColourSlot = 0,
        kWindowSlot = 1, // the window's colour renderbuffer, attached from outside
        kDepthSlot = 2,
        kStencilSlot = 3,
        kPackedSlot = 4,
        kCoverageSlot = 5,
        kTextureColourSlot = 6, // colour when the target texture cannot be attached
        kSlots = 7,
    };
    static constexpr int32_t kMaxFramebuffers = 3;

    // The copy program's shaders, as they are compiled.
    static const char* const kCopyVertexShader;
    static const char* const kCopyFragmentShader;

    explicit GLRenderTarget(RenderTargetOwner* owner);
    ~GLRenderTarget() override;

    // ---- The request; a change rebuilds at the next use.
    void setWindow(int32_t width, int32_t height);
    void setOffscreen(int32_t width, int32_t height);
    void setTexture(uint32_t texture, int32_t width, int32_t height, bool direct);
    void setAntiAlias(int32_t level);
    void setSimple(bool simple);
    void setDepthStencil(bool depthStencil);
    // Drawn for the direct display context (its own texture filtering).
    void setDirectMode(bool direct) { directMode_ = direct ? 1 : 0; }

    // ---- Use. Each rebuilds first when the request changed; 0 when the
    // rebuild fails (everything is released and the next use tries again).
    // Binds the first framebuffer; region null: the viewport covers the
    // internal size at the target's scale.
    int32_t bindForDrawing(const SRECT* region, bool setViewport);
    // Binds the result texture on unit; filter 2 is linear, else nearest.
    int32_t bindResult(int32_t unit, int32_t filter);
    // The window's colour renderbuffer becomes the last framebuffer's colour.
    void attachColourRenderbuffer(uint32_t renderbuffer, bool force) override;
    int32_t attachWindowRenderbuffer(uint32_t renderbuffer, bool force);
    // Runs the passes for rect in target pixels (null: the whole target).
    int32_t present(const SRECT* rect);
    // Unbinds the target texture from every framebuffer drawing into it.
    void detachTexture();

    // ---- The resource.
    int32_t release() override { return releaseGPU(); }
    bool restore() override { return true; }
    int32_t releaseGPU();

    // ---- What was built.
    bool isDirty() const { return dirty_ != 0; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t drawWidth() const { return drawWidth_; }
    int32_t internalWidth() const { return internalWidth_; }
    int32_t internalHeight() const { return internalHeight_; }
    float scale() const { return scale_; }
    int32_t antiAlias() const { return antiAlias_; }
    int32_t appliedAntiAlias() const { return appliedAntiAlias_; }
    bool depthStencil() const { return depthStencil_ != 0; }
    int32_t framebufferCount() const { return framebufferCount_; }
    int32_t textureCount() const { return textureCount_; }
    // The storage of the texture bindResult binds (a target made smaller
    // keeps a larger one); 0 × 0 before there is one.
    int32_t resultStorageWidth() const {
        return textureCount_ > 0 ? textureSizes_[textureCount_ - 1].width : 0;
    }
    int32_t resultStorageHeight() const {
        return textureCount_ > 0 ? textureSizes_[textureCount_ - 1].height : 0;
    }
    uint32_t framebuffer(int32_t index) const;
    uint32_t texture(int32_t index) const;
    uint32_t renderbuffer(int32_t slot) const { return renderbuffers_[slot]; }
    // The format slot's storage took; 0 when it has none.
    uint32_t renderbufferFormat(int32_t slot) const { return renderbufferFormats_[slot]; }
    int32_t renderbufferSamples(int32_t slot) const { return renderbufferSamples_[slot]; }
    const std::vector<ResolvePass>& passes() const { return passes_; }
    // The framebuffer the result can be read from (the last one).
    uint32_t resultFramebuffer() const;
    int32_t rebuildCount() const { return rebuilds_; }
    uint32_t copyProgram() const { return copy_.program; }
    int32_t copyProgramBuilds() const { return copyBuilds_; }

private:
    struct Size {
        int32_t width = 0, height = 0;
    };
    struct CopyProgram {
        uint32_t program = 0, vertexShader = 0, fragmentShader = 0;
        int32_t posAttr = -1, texAttr = -1, img = -1;
    };

    bool rebuild();
    bool rebuildSteps();
    bool attachTargetTexture();
    bool textureAttachable() const;
    uint32_t framebufferName(int32_t index) const;
    uint32_t textureName(int32_t index) const;
    Size textureSize(int32_t index) const;
    // windowSamples: the storage matches a multisampled window
    // renderbuffer's samples, whatever the device's multisample entries.
    bool makeRenderbuffer(int32_t slot, Size size, int32_t samples, int32_t coverage, bool exact,
                          bool windowSamples = false);
    bool makeTexture(int32_t index, Size size, bool exact);
    bool buildCopyProgram();
    void copyRegions(const SRECT& scaled);
    void deleteFramebuffer(int32_t index);
    hostgl::GlContext* gl() const;

    RenderTargetOwner* owner_;
    GpuDevice* device_;
    uint8_t dirty_ = 1;
    uint8_t isWindow_ = 0;
    uint8_t directTexture_ = 0;
    uint8_t directMode_ = 0;
    uint32_t targetTexture_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t drawWidth_ = 0, drawHeight_ = 0;
    int32_t internalWidth_ = 0, internalHeight_ = 0;
    float scale_ = 1.0f;
    int32_t antiAlias_ = 0, appliedAntiAlias_ = 0;
    uint8_t simple_ = 1, appliedSimple_ = 1;
    uint8_t depthStencil_ = 0, appliedDepthStencil_ = 0;
    int32_t framebufferCount_ = 0, textureCount_ = 0;
    // Per framebuffer: its colour texture's index, or -1 for a renderbuffer
    // (then colourSlot names it; -1 for none yet).
    int32_t framebufferTexture_[kMaxFramebuffers] = {-1, -1, -1};
    int32_t colourSlot_[kMaxFramebuffers] = {-1, -1, -1};
    uint32_t framebuffers_[kMaxFramebuffers] = {};
    uint32_t textures_[kMaxFramebuffers] = {};
    Size textureSizes_[kMaxFramebuffers];
    uint32_t renderbuffers_[kSlots] = {};
    uint32_t renderbufferFormats_[kSlots] = {};
    Size renderbufferSizes_[kSlots];
    int32_t renderbufferSamples_[kSlots] = {};
    int32_t renderbufferCoverage_[kSlots] = {};
    std::vector<ResolvePass> passes_;
    int32_t filter_ = 0;
    CopyProgram copy_;
    uint8_t attaching_ = 0;
    // The samples of the window renderbuffer attached last (0 for one a
    // pixel): depth and stencil drawn beside it must have as many.
    int32_t windowSamples_ = 0;
    int32_t rebuilds_ = 0;
    int32_t copyBuilds_ = 0;
};

} // namespace player
