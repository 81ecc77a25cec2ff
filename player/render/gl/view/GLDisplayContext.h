// The OpenGL ES 2 display contexts of a view. GLDisplayContext owns the GL
// device of one window: the window's GL target (made current, configured
// with a framebuffer configuration and anti-aliasing level), the state
// caches for framebuffer, viewport and scissor, the background clear, the
// reset of GL state, the pool of offscreen render targets, error checks and
// the device's loss and restoration. GPUDisplayContext ("gpu") and
// DirectDisplayContext ("direct") are its two forms; a frame here is the
// background cleared and presented on the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/ViewDisplayContext.h"
#include "player/media/VideoCodecHost.h"
#include "player/render/gl/compositing/CompositingOwner.h"
#include "player/render/gl/device/EAGLGpuDevice.h"
#include "player/render/gl/device/GLBlitter.h"
#include "player/render/gl/device/GLRenderTarget.h"
#include "player/render/gl/device/GLSurfaceHost.h"
#include "player/render/gl/device/GLTextureSurface.h"
#include "player/render/gl/device/GLVideoTexture.h"
#include "player/render/gl/device/GpuDeviceEvents.h"
#include "player/render/gl/view/FramebufferConfig.h"
#include "player/render/soft/filters/GPUResource.h"

namespace player {

class GLPlaneOutput;
class StagePlaneTextureSet;

class CorePlayer;
class View;

using GLWindowTarget = EAGLGpuDevice;
class Zeziz3ADisplayPlane;

// The format the host asks the window's drawable for.
struct DrawableFormat {
    int32_t width = 0, height = 0;
    uint8_t onScreen = 1, fullScreen = 0;
    int32_t red = 8, green = 8, blue = 8, alpha = 8;
    uint8_t wantsDepthAndStencil = 0;
    uint8_t forceReconfigure = 0;
    uint8_t allowRetainedBacking = 1;
    uint8_t allowMultisampling = 1;
    uint8_t allowSecondMultisampleKind = 0;
};

// The side of a display context that GPU resources, the blitter and the
// compositing hold: its resource list, released and restored with the
// device.
class GLContextResources : public GPUResourceOwner {
public:
    // The device's loss and return: releasing every resource tears the
    // device down, restoring sets it up again.
    void releaseAll() override { destroyDevice(); }
    bool restoreAll() override { return initDevice(); }
    virtual bool initDevice() = 0;
    virtual void destroyDevice() = 0;
    virtual bool makeCurrent() = 0;
    virtual GLWindowTarget* windowTarget() const = 0;
    virtual const float* projection() const = 0;
};

class GLCompositingContext;

class GLDisplayContext : public ViewDisplayContext,
                         public GLContextResources,
                         public RenderTargetOwner,
                         public GLSurfaceHost,
                         public SurfaceOwner,
                         public CompositingOwner {
public:
    // Lock codes of this context's users.
    static constexpr int32_t kLockDevice = 0, kLockRender = 1, kLockPresent = 4, kLockDriver = 14,
                             kLockScratch = 16, kLockView = 20;
    // dirtyBits.
    static constexpr uint32_t kDirtyFramebuffer = 1, kDirtyViewportScale = 2, kDirtyViewport = 4,
                              kDirtyScissor = 8, kDirtyAll = 15;
    // Display modes of a view.
    static constexpr uint32_t kModeTransparent = 5;

    // target: the window's GL target, null when the window offers none (the
    // device then cannot be set up). A target that cannot attach to its
    // window is released.
    GLDisplayContext(View* view, int32_t width, int32_t height, std::unique_ptr<GLWindowTarget> target);
    ~GLDisplayContext() override;

    // ---- Kind
    // 2 "gpu", 1 "direct".
    virtual int32_t renderKind() const = 0;

    // ---- The device
    bool initDevice() override;
    void destroyDevice() override;
    bool makeCurrent() override;
    GLWindowTarget* windowTarget() const override { return target_.get(); }
    const float* projection() const override { return projection_; }
    // Anti-aliasing from a render quality (below 2: none; 2: level 1; 3 or
    // more: level 2), clamped to the window's highest level; apply: the
    // configuration follows at once.
    bool setAntialiasLevel(int32_t quality, bool apply) override;
    bool setupContext(bool reselect, bool destroyFirst);
    bool chooseConfigs();
    bool applyConfig();
    bool resizeDevice(const ViewSize& size);
    // "OpenGLES2," then the renderer and version; false (text left at the
    // prefix) when the context cannot be made current.
    bool describeDriver(std::string& text);
    // The first GL error pending, reading a bounded number of them; an
    // out-of-memory error tells the player once.
    uint32_t checkGLErrors();
    bool hasNoGLError();
    static bool hasExtension(const char* list, const char* name);

    // ---- State caches
    void bindFramebuffer(uint32_t name) override;
    void setViewport(const SRECT& rect, float scale) override;
    // rect null: no scissor.
    void applyScissor(const SRECT* rect) override;
    void setScissorScale(int32_t width, int32_t height, bool enable) override;
    void invalidateStateCache() override;
    void onFramebufferDeleted(uint32_t name) override;
    void clearBackground();
    void clearBuffers(float red, float green, float blue, float alpha, bool withDepth, float depth,
                      bool withStencil, int32_t stencil) override;
    void resetGLState();
    bool bindDefaultTarget(bool resize, const SRECT* rect, bool setViewport);
    bool setPlane(GLVideoPlane* plane);

    // ---- Offscreen targets: one of depthStencil and at least w × h, and
    // back into the pool when done.
    GLRenderTarget* acquireRenderTarget(bool depthStencil, int32_t width, int32_t height);
    void releaseRenderTarget(GLRenderTarget* target);

    // ---- RenderTargetOwner
    GpuDevice* gpuDevice() const override { return target_.get(); }
    GPUResourceOwner* renderResources() override { return this; }
    uint32_t windowFramebuffer() const override;
    bool wantsDepthAndStencil() const override;

    // ---- GLSurfaceHost
    hostgl::GlContext* surfaceGL() const override { return target_ ? target_->gl() : nullptr; }
    GpuDevice* surfaceDevice() const override { return target_.get(); }
    int32_t surfaceRenderKind() const override { return renderKind(); }
    bool makeSurfaceCurrent() override { return makeCurrent(); }
    uint32_t checkSurfaceErrors() override { return checkGLErrors(); }
    bool playerStopping() const override;
    GPUResourceOwner* surfaceResources() override { return this; }
    Telemetry* surfaceTelemetry() const override;
    GLRenderTarget* takeRenderTarget(bool depthStencil, int32_t width, int32_t height) override {
        return acquireRenderTarget(depthStencil, width, height);
    }
    void giveBackRenderTarget(GLRenderTarget* target) override { releaseRenderTarget(target); }
    bool bindScreenTarget(const SRECT* rect) override { return bindDefaultTarget(true, rect, true); }
    const float* surfaceProjection() const override { return projection_; }

    // ---- SurfaceOwner
    CTGlobals* globals() const override;

    // ---- CompositingOwner
    hostgl::GlContext* compositingGL() const override { return target_ ? target_->gl() : nullptr; }
    GpuDevice* compositingDevice() const override { return target_.get(); }
    const CompositingSwitches& compositingSwitches() const override { return compositingSwitches_; }
    SRECT appliedScissor() const override { return scissor_; }
    // Another user of the lock since (a 3D context) leaves GL state the
    // frame does not expect: it is reset first.
    void lockForFrame() override;
    void unlockAfterFrame() override { dropLock(); }
    RenderTargetState* screenTarget() override { return nullptr; }
    RenderTargetOwner* layerTargetOwner() override { return this; }
    void reportGpuOutOfMemory() override { reportOutOfMemory(); }
    // The switches of the device the compositing follows.
    CompositingSwitches compositingSwitches_;

    // ---- The blitter, video planes and snapshots
    GLBlitter& blitter() { return *blitter_; }
    // Draws a video or 3D plane's frame into the bound target; false when
    // the plane has nothing to draw or its provider failed.
    bool drawVideoPlane(GLVideoPlane* plane);
    // Draws the planes under the frame; true when one was drawn.
    bool drawAllPlanes();
    // Stage-video planes this context draws itself (a window without video
    // hardware): offered when the maker asks, each attached one's picture
    // drawn under what the frame left transparent at its rectangle.
    void offerStagePlanes(int32_t count) override;
    int32_t planeCount() const override { return int32_t(planeOutputs_.size()); }
    StagePlaneSink* planeSink(int32_t index) override;
    void attachPlane(int32_t position, StagePlaneSink* sink) override;
    void detachPlane(int32_t position) override;
    void planeHoles(std::vector<SRECT>& holes) const override;
    // The holes no background goes under: the platform's video, and on a
    // direct context the planes it draws under the frame itself.
    void platformVideoHoles(std::vector<SRECT>& holes) const override;
    // A plane began or stopped showing the platform's video: the window's
    // layer keeps its alpha while one does, so that the picture behind the
    // stage shows through the plane's transparent rectangle.
    void platformVideoChanged();
    // True when a picture was drawn: under what the window holds (the
    // frame the list drew into it), or over it (the background).
    bool drawStagePlanesUnder(bool under = true);
    bool showsStagePlanes() const;
    // The alpha of the window's framebuffer made opaque in area (pixels
    // from the top left).
    void coverPlaneArea(const SRECT& area);
    // The texture set of a stage plane this context fills itself.
    std::unique_ptr<StagePlaneTextureSet> createPlaneSet();
    // A video texture of width × height for the flags (0x1000 needed); null
    // when it cannot be made.
    VideoFrameTarget* createVideoTexture(int32_t width, int32_t height, uint32_t flags);
    // The video side of this context: the platform's H.264 decoder for a
    // stream shown on one of its planes.
    VideoDisplayContext* videoContext() override;
    // A copy of surface's pixels in rect for the caller (owned by it): read
    // back from the GPU when the surface has a GPU side, else a view of its
    // CPU pixels; a surface whose pixels cannot be read gives a surface
    // whose every lock fails. Null without a surface.
    BitmapSurface* createSnapshot(BitmapSurface* surface, const SRECT& rect);

    // ---- ViewDisplayContext
    BitmapSurface* pixelSurface() const override { return nullptr; }
    ContextCompositing* compositingInterface() const override;
    bool needsResize(const ViewSize& size, const ViewSize& pixelSize) override;
    using ViewDisplayContext::needsResize;
    ViewSize currentSurface() const override { return {width_, height_}; }
    void presentRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool keepsContents() const override { return retainedBacking_ != 0; }
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    bool describe(std::string& out) const override;
    bool presentedPicture(PresentedPicture& out) const override;
    // A frame: made current, the default target bound and the background
    // cleared; at its end presented on the window.
    bool beginFrame(int32_t sampleFactor) override;
    void endFrame() override;
    // Presents what was drawn: through msTarget's passes when frames go
    // through it, then the window's renderbuffer.
    bool presentFrame();
    // Between the state reset and the swap of a present: the background and
    // the planes (true when a plane was drawn), then the frame itself.
    virtual bool beginPresent() { return false; }
    virtual void drawFrame() {}
    // The whole frame over what the window shows, blended when planes lie
    // under it (a 3D back buffer's present).
    virtual void drawFrameOver(bool planesUnder) { (void)planesUnder; }
    // Whether the last present reset GL state (another user had the lock).
    bool lastPresentResetState() const { return lastPresentReset_ != 0; }

    // ---- What tests and the view read.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t configKind() const { return configKind_; }
    int32_t configIndex(int32_t slot) const { return configIndex_[slot]; }
    int32_t appliedAALevel() const { return appliedAALevel_; }
    bool drawingThroughTarget() const { return drawingThroughTarget_ != 0; }
    bool retainedBacking() const { return retainedBacking_ != 0; }
    GLRenderTarget* msTarget() const { return msTarget_.get(); }
    uint32_t dirtyBits() const { return dirtyBits_; }
    bool scissorOn() const override { return scissorOn_ != 0; }
    bool scissorEmpty() const override { return scissorEmpty_ != 0; }
    const SRECT& scissor() const { return scissor_; }
    size_t pooledTargets() const { return targetPool_.size(); }
    int32_t videoPlaneCount() const { return videoPlaneCount_; }
    int32_t presents() const { return presents_; }
    // While a 3D context's plane presents the frame (from its first
    // present on), presentFrame does nothing.
    bool zeziz3APresenting() const { return zeziz3APresenting_ != 0; }
    int32_t zeziz3APlaneCount() const { return zeziz3APlaneCount_; }
    Zeziz3ADisplayPlane* zeziz3APlane() const { return zeziz3APlane_; }
    CorePlayer* player() const;
    // Who hears of this context's device (its loss and restoration, and
    // running out of memory): the view's player unless another receiver
    // is given; null without either.
    GpuDeviceEvents* deviceEvents() const;
    void setDeviceEvents(GpuDeviceEvents* events) { deviceEvents_ = events; }
    // Test hook: the next this many presents of a 3D context's plane fail
    // as on a device whose display path is unavailable, so that the frame
    // shows the software copy of the back buffer through this context's
    // own present.
    int32_t failingZeziz3APresents = 0;

protected:
    // The configuration rules of this window for a level.
    ConfigRules configRules(bool resolve) const;
    void takeLock(int32_t code);
    // The lock for drawing: GL state another user left (a 3D context) is
    // reset first.
    void takeLockForDrawing(int32_t code);
    void dropLock();
    // The notifications of the two forms.
    void tellDeviceLost();
    void reportOutOfMemory();
    void updateSizeFromRenderbuffer();
    bool pollDrawable(int32_t* changes);

    std::unique_ptr<GLWindowTarget> target_;
    DrawableFormat drawableFormat_;
    std::unique_ptr<GLRenderTarget> msTarget_;
    // The framebuffer of the window's colour renderbuffer: what binding the
    // window means on this platform.
    std::unique_ptr<GLRenderTarget> screenTarget_;
    uint8_t needsResolveTarget_ = 0;
    uint8_t drawingThroughTarget_ = 0;
    int32_t configKind_ = -1;
    int32_t configIndex_[5] = {-1, -1, -1, -1, -1};
    GLConfig configCopy_[5] = {};
    uint8_t targetDirty_ = 0;
    int32_t aaLevel_ = 0;
    int32_t appliedAALevel_ = 0;
    uint8_t retainedBacking_ = 0;
    float projection_[4] = {0, 0, -1, 1};
    int32_t width_ = 0, height_ = 0;
    int32_t scissorBaseWidth_ = 0, scissorBaseHeight_ = 0;
    uint8_t scissorRescale_ = 0;
    uint32_t dirtyBits_ = kDirtyAll;
    uint32_t boundFramebuffer_ = 0;
    float viewportScale_ = 1.0f;
    SRECT viewport_{0, 0, 0, 0};
    SRECT scissor_{0, 0, 0, 0};
    uint8_t scissorOn_ = 0;
    uint8_t scissorEmpty_ = 0;
    std::vector<GLRenderTarget*> targetPool_;
    GLVideoPlane* videoPlane_ = nullptr;
    int32_t videoPlaneCount_ = 0;
    std::vector<std::unique_ptr<GLPlaneOutput>> planeOutputs_;
    std::unique_ptr<VideoDisplayContext> videoContext_;
    std::vector<StagePlaneSink*> attachedPlanes_;
    int32_t presents_ = 0;
    friend class Zeziz3ADisplayPlane;
    uint8_t zeziz3APresenting_ = 0;
    int32_t zeziz3APlaneCount_ = 0;
    Zeziz3ADisplayPlane* zeziz3APlane_ = nullptr;
    uint8_t inFrame_ = 0;
    uint8_t lastPresentReset_ = 0;
    std::unique_ptr<GLBlitter> blitter_;
    GpuDeviceEvents* deviceEvents_ = nullptr;

private:
    class Compositing;
    void setSize(int32_t width, int32_t height);
    std::unique_ptr<Compositing> compositing_;
};

class GPUDisplayContext : public GLDisplayContext {
public:
    GPUDisplayContext(View* view, int32_t width, int32_t height, std::unique_ptr<GLWindowTarget> target);
    ~GPUDisplayContext() override;
    int32_t renderKind() const override { return 2; }
    void destroyDevice() override;
    bool resize(const ViewSize& size, const ViewSize& pixelSize) override;
    // With full clears every frame clears the whole screen first, so every
    // frame must paint all of it: the picture of one frame is not kept for
    // the next, though the drawable keeps its pixels.
    bool keepsPicture() const override { return keepsContents() && !compositingSwitches_.fullClears; }

    // ---- The compositing context: made on first request (null when the
    // device is not set up or its initialisation fails), gone with the
    // device.
    GLCompositingContext* compositing();
    GLCompositingContext* compositingContext() const { return compositor_.get(); }
    IGPUCompositing* gpuInterface() const override;
    bool hasCompositingContext() const override { return compositor_ != nullptr; }
    // The screen surface the display list paints into, drawn by the
    // compositing context.
    BitmapSurface* pixelSurface() const override { return screen_.get(); }
    GLRenderSurface* screenSurface() const { return screen_.get(); }
    RenderTargetState* screenTarget() override { return screen_.get(); }
    // A frame: made current and the window bound; the compositing clears
    // what the frame paints, the rest is kept.
    bool beginFrame(int32_t sampleFactor) override;
    // The list painted the window directly: a 3D context's back buffer
    // and, further down, the stage-video planes' pictures go under it.
    void drawFrame() override;
    // Texture surfaces the GPU draws into; CPU surfaces for 0x100 or when
    // the texture cannot be had; null for video surfaces.
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    uint32_t ensureScratchTexture(int32_t width, int32_t height) override;
    int32_t scratchWidth() const { return scratchWidth_; }
    int32_t scratchHeight() const { return scratchHeight_; }
    uint32_t scratchTexture() const { return scratchTexture_; }

private:
    void replaceScreen();
    uint32_t scratchTexture_ = 0;
    int32_t scratchWidth_ = 0, scratchHeight_ = 0;
    float scratchScale_[2] = {0, 0};
    std::unique_ptr<GLRenderSurface> screen_;
    std::unique_ptr<GLCompositingContext> compositor_;
};

class DirectDisplayContext : public GLDisplayContext {
public:
    DirectDisplayContext(View* view, int32_t width, int32_t height, std::unique_ptr<GLWindowTarget> target);
    ~DirectDisplayContext() override;
    int32_t renderKind() const override { return 1; }
    bool initDevice() override;
    void destroyDevice() override;
    bool resize(const ViewSize& size, const ViewSize& pixelSize) override;
    // The software renderer paints into the frame surface.
    BitmapSurface* pixelSurface() const override;
    // Every surface the software renderer asks for is a CPU one; null for
    // video surfaces.
    BitmapSurface* createSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    bool beginFrame(int32_t sampleFactor) override;
    bool beginPresent() override;
    void drawFrame() override;
    void drawFrameOver(bool planesUnder) override;
    // Draws source of the frame texture at destination (both in frame
    // pixels) with projection.
    void drawFrameTexture(bool blend, const float projection[4], const SRECT& source,
                          const SRECT& destination);
    DirectFrameSurface* frameSurface() const { return frame_.get(); }
    // What the last present drew: the frame quads.
    int32_t quadsDrawn() const { return quadsDrawn_; }

private:
    bool ensureFrame();
    std::unique_ptr<DirectFrameSurface> frame_;
    uint8_t blendOverPlanes_ = 0;
    int32_t quadsDrawn_ = 0;
};

} // namespace player
