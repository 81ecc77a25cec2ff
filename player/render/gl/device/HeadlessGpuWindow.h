// A window for the GPU device with no display: a headless GL context, the
// host view's layer (of the window's pixel size) that presents into a
// memory presentation surface, and the system version of the device
// profile. It is the platform player an EAGLGpuDevice draws into when the
// player runs headless.
#pragma once

#include <memory>
#include <string>

#include "host/gl/DrawableLayer.h"
#include "host/gl/GlContext.h"
#include "host/uikit/PresentationSurface.h"
#include "player/render/gl/device/EAGLGpuDevice.h"

namespace player {

class HeadlessGpuWindow : public EAGLPlatformPlayer {
public:
    // Null with the reason when no GL context can be made or the size is
    // not positive.
    static std::unique_ptr<HeadlessGpuWindow>
    create(int32_t width, int32_t height, std::string* error,
           hostgl::GlDeviceProfile profile = hostgl::GlDeviceProfile::mesa());

    bool describeSurface(GpuSurfaceDescription& out) override;
    hostgl::GlContext* eaglContext() override { return context_.get(); }
    hostgl::DrawableLayer* hostViewLayer() override { return &layer_; }
    double systemVersion() override;

    // The view's new pixel size: the layer follows, and the next surface
    // refresh reports it.
    void resize(int32_t width, int32_t height);
    void followViewSize(int32_t width, int32_t height) override {
        if (width > 0 && height > 0 && (width != description.width || height != description.height))
            resize(width, height);
    }
    // Without a surface (minimised, say), describeSurface fails.
    void setSurfaceAvailable(bool available) { available_ = available; }
    GpuSurfaceDescription description;
    // Empty: the device profile's.
    std::string systemVersionOverride;

    hostgl::GlContext& context() { return *context_; }
    hostgl::DrawableLayer& layer() { return layer_; }
    const hostuikit::MemorySurface& surface() const { return surface_; }

private:
    HeadlessGpuWindow(std::unique_ptr<hostgl::GlContext> context, int32_t width, int32_t height);
    std::unique_ptr<hostgl::GlContext> context_;
    hostgl::DrawableLayer layer_;
    hostuikit::MemorySurface surface_;
    bool available_ = true;
};

} // namespace player
