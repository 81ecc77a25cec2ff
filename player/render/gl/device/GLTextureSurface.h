// Surfaces of a GL display context with a texture behind them.
//
// GLTextureSurface: a player surface whose pixels live in a texture. Its
// texture is sized up to a multiple of 32 texels (a power of two first when
// the device requires it), made by restore and deleted by release, both with
// the device; CPU writes go through a lock, which hands out a staging buffer,
// and the last unlock, which uploads the locked rectangle.
//
// GLRenderSurface: a texture surface the GPU also draws into, through a
// render target taken from the context's pool while it is drawn into, read
// back into CPU pixels on request and, for render targets, sampled through
// a second texture. It is its own GpuSurfaceMirror, and a target of the
// compositing context (the screen surface of a "gpu" context is one).
//
// DirectFrameSurface: the frame of direct drawing. The software renderer
// paints into its CPU buffer (the whole frame, kept between frames); the
// last unlock uploads the locked rectangle into the texture that the
// present then draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gl/compositing/RenderTargetState.h"
#include "player/render/soft/filters/GPUResource.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/GpuSurfaceMirror.h"

namespace player {

class BitmapStoreInfo;
class GLRenderTarget;
class GLSurfaceHost;

class GLTextureSurface : public BitmapSurface, public GPUResource {
public:
    // Flags of the surfaces made here.
    static constexpr uint32_t kPrefer4444 = 0x08;
    static constexpr uint32_t kNoCpuPixels = 0x10;
    static constexpr uint32_t kOutsidePixels = 0x40;
    static constexpr uint32_t kCpuOnly = 0x100;
    static constexpr uint32_t kScreen = 0x800;
    static constexpr uint32_t kVideo = 0x1000;
    static constexpr uint32_t kSampleOwnTexture = 0x2000;
    static constexpr uint32_t kRenderTarget = 0x4000;

    // Linked into the host's resource list; no texture until restore.
    GLTextureSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width, int32_t height, int32_t format,
                     uint32_t flags);
    ~GLTextureSurface() override;

    // ---- BitmapSurface
    bool hasPixels() const override;
    bool acquirePixels() override;
    void commit(int32_t discard) override;

    // ---- The texture
    // Makes the texture; an empty surface succeeds with none.
    bool restore() override;
    // Deletes the texture and empties the surface (0 × 0): it restores to
    // nothing until its owner replaces it.
    int32_t release() override;
    int64_t gpuBytes() const override { return int64_t(textureWidth_) * textureHeight_ * 4; }
    // mode 2: linear filtering, else nearest.
    bool bind(int32_t unit, int32_t mode);
    void unbind(int32_t unit);
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    // 4 when the texture is the surface's size, else 68.
    int32_t textureFlags() const;
    uint32_t texture() const { return texture_; }
    uint32_t textureFormat() const { return textureFormat_; }
    uint32_t filter() const { return filter_; }
    GLSurfaceHost* host() const { return host_; }

protected:
    // Steps of restore shared with the render surface.
    bool createTexture();
    void deleteTexture();

    GLSurfaceHost* host_;
    uint32_t texture_ = 0;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    uint32_t textureFormat_;
    uint32_t filter_;
    std::vector<uint8_t> uploadBuffer_;
};

class GLRenderSurface : public GLTextureSurface, public GpuSurfaceMirror, public RenderTargetState {
public:
    GLRenderSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width, int32_t height, int32_t format,
                    uint32_t flags);
    ~GLRenderSurface() override;

    // ---- RenderTargetState: argument is the depth-and-stencil wish.
    bool reset(GLCompositingContext& context, int32_t argument) override;
    bool finish(GLCompositingContext& context) override;
    bool bind(GLCompositingContext& context) override;
    int32_t width() const override { return BitmapSurface::width(); }
    int32_t height() const override { return BitmapSurface::height(); }
    bool rescaleFlag() const override { return (flags() & kScreen) != 0; }

    bool hasPixels() const override;
    uint64_t byteSize() const override { return uint64_t(uint32_t(width())) * uint32_t(height()) * 4; }
    GpuSurfaceMirror* gpuMirror() override { return mirrorOff_ ? nullptr : this; }
    void setMirrorOff(bool off) { mirrorOff_ = off ? 1 : 0; }

    bool restore() override;
    int32_t release() override;

    // ---- Drawing into it
    // Binds it as the target of drawing: the window for the screen, else a
    // pooled render target with the texture attached; rect null: the whole
    // surface as viewport.
    bool bindAsTarget(const SRECT* rect, bool depthStencil);
    // Resolves the held target for rect and gives it back to the pool.
    bool finishTarget(const SRECT* rect);
    // Draws into rect (top-down pixels; null: the whole surface) from now on.
    bool setRenderTarget(int32_t mode, const SRECT* rect);
    const float* projection() const { return projection_; }
    GLRenderTarget* heldTarget() const { return renderTarget_; }

    // ---- Reading it back
    // width × height pixels at (x, y) (GL rows) into destination as
    // premultiplied BGRA bytes, GL's first row stored last.
    bool readPixels(uint8_t* destination, int64_t stride, int32_t x, int32_t y, int32_t width,
                    int32_t height);
    // Brings pixels up to date from the texture when it holds drawing the
    // CPU copy lacks: a surface of the same size with pixels, locked here.
    bool getPixelInfo(BitmapSurface& pixels);
    bool gpuNewer() const { return gpuNewer_ != 0; }
    // Copies rect (top-down, cut to the surface) into the context's scratch
    // texture; false without one.
    bool copyToScratch(const SRECT& rect);
    // Drawn through the compositing context, which this renderer does not
    // have yet: nothing is drawn, the answer is true as the caller expects.
    bool scroll(int32_t dx, int32_t dy, int32_t height, int32_t width);

    // ---- Sampling it
    void samplingScale(float& u, float& v) const;

    // ---- GpuSurfaceMirror: the texture is the GPU's own copy.
    void uploadRect(int32_t, const SRECT&, int64_t, int32_t, int32_t, int32_t) override {}

private:
    float projection_[4] = {0, 0, -1, 1};
    uint8_t gpuNewer_ = 0;
    float targetScaleU_ = 0, targetScaleV_ = 0;
    int32_t targetMode_ = 0;
    uint8_t mirrorOff_ = 0;
    GLRenderTarget* renderTarget_ = nullptr;
    uint8_t renderTargetDepthStencil_ = 0;
    float textureScaleU_ = 0, textureScaleV_ = 0;
    uint32_t samplingTexture_ = 0;
    uint8_t ownSampling_ = 0;
    uint8_t depthStencilWish_ = 0;
};

class DirectFrameSurface : public GLTextureSurface {
public:
    static constexpr uint32_t kFrameFlags = 0x4840;

    DirectFrameSurface(GLSurfaceHost* host, SurfaceOwner* owner, int32_t width, int32_t height);
    ~DirectFrameSurface() override;

    bool hasPixels() const override { return !cpuBuffer_.empty(); }
    bool acquirePixels() override;
    void commit(int32_t discard) override;
    uint64_t byteSize() const override { return cpuBuffer_.size(); }

    // The texture and the pixel buffer; an empty frame has neither.
    bool restore() override;
    int32_t release() override;
    // A frame of another size (the view was resized, or the device came
    // back after a loss emptied it); false when it cannot be made.
    bool resizeFrame(int32_t width, int32_t height);

    // What the unlocks uploaded since the counter was last cleared.
    int32_t uploads() const { return uploads_; }

private:
    std::vector<uint8_t> cpuBuffer_;
    std::vector<uint8_t> packed_;
    int32_t uploads_ = 0;
};

} // namespace player
