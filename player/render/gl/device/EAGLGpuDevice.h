// The GL device of a window on this platform: it renders into a colour
// renderbuffer whose storage comes from the host view's layer, presents it
// through the view's context, tells the generic code which pixel formats
// exist, answers the three optional entry points the platform offers and
// overrides capability switches after the generic probe.
#pragma once

#include <cstdint>

#include "player/render/gl/device/GpuDevice.h"

namespace hostgl {
class DrawableLayer;
}

namespace player {

// What the device needs of the platform player whose stage view it draws
// into: the view's GL context and the layer of its host view (neither
// owned), the system version, and the surface description of its view.
class EAGLPlatformPlayer : public GpuViewClient {
public:
    virtual hostgl::GlContext* eaglContext() = 0;
    virtual hostgl::DrawableLayer* hostViewLayer() = 0;
    // "6.1" as 6.1.
    virtual double systemVersion() = 0;
    // The view is now width × height pixels: a window without a display
    // takes that size (a real window reports its own).
    virtual void followViewSize(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
};

// A window pixel format.
struct EAGLPixelFormat {
    int32_t red, green, blue, alpha;
    int32_t colorBits;
    int32_t depthBits, stencilBits;
    int32_t samples;
    int32_t coverageSamples;
    int32_t retainedBacking;
    int32_t index;
};

// What takes the colour renderbuffer: the window's render target.
class ColorRenderbufferTarget {
public:
    virtual ~ColorRenderbufferTarget() = default;
    // force: the renderbuffer's storage changed since it was last attached.
    virtual void attachColourRenderbuffer(uint32_t renderbuffer, bool force) = 0;
};

class EAGLGpuDevice : public GpuDevice {
public:
    static constexpr int32_t kFormatCount = 32;
    static constexpr int32_t kSlots = 3;

    explicit EAGLGpuDevice(EAGLPlatformPlayer* platformPlayer);
    ~EAGLGpuDevice() override;

    // The 32 window formats, with the count in count.
    static const EAGLPixelFormat* pixelFormats(int32_t* count);
    // Whether a format index has an RGB565 colour format (else RGBA8) and a
    // retained backing; false for indices out of the table.
    static bool formatIsRGB565(int32_t index);
    static bool formatIsRetained(int32_t index);

    int32_t configureDrawable(int32_t slot, int32_t formatIndex);
    int32_t updateRenderbuffer();
    void releaseRenderbuffer() override;
    bool makeCurrent();
    void attachRenderbuffer(ColorRenderbufferTarget& target);
    int32_t present();
    int32_t renderbufferSize(int32_t* width, int32_t* height) override;
    int32_t attachToView() override;
    int32_t applyPlatformCapabilities() override;
    hostgl::GlProc lookupProcedure(const char* name) override;
    hostgl::GlContext* gl() const override { return eaglContext; }

    EAGLPlatformPlayer* platformPlayer;
    int32_t formatIndex[kSlots] = {-1, -1, -1};
    hostgl::GlContext* eaglContext = nullptr;
    hostgl::DrawableLayer* layer = nullptr;
    uint8_t needsStorage = 0;
    uint32_t colorRenderbuffer = 0;
    uint8_t storageChanged = 0;
    uint8_t discardBeforePresent = 0;
    // What the display contexts read of their window: the colour a frame is
    // cleared to without a stage colour, whether the window may keep its
    // backing between frames, and whether frames must be drawn offscreen
    // and resolved into the window's renderbuffer.
    uint32_t defaultClearColor = 0xFFFFFFFF;
    uint8_t allowRetainedBacking = 1;
    uint8_t needsResolveTarget = 0;
};

} // namespace player
