// Making a view's GL display context for a rendering engine: 3 ("gpu")
// makes a GPUDisplayContext, 4 ("direct") a DirectDisplayContext, each over
// a new window target of the platform player given; null when the context
// cannot be set up (the view asks again at a later update).
//
// HeadlessGlContexts is the platform player of views without a display:
// one headless GL window (context and layer, of the view's size) that the
// contexts made one after another draw into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/gl/GlDeviceProfile.h"
#include "player/core/ViewDisplayContext.h"
#include "player/render/gl/device/HeadlessGpuWindow.h"

namespace player {

class GLDisplayContext;
class View;

constexpr int32_t kRenderingEngineGPU = 3;
constexpr int32_t kRenderingEngineDirect = 4;

// Null for another engine, without a platform player or when set-up fails.
GLDisplayContext* makeGlDisplayContext(int32_t engine, View* view, const ViewSize& pixelSize,
                                       EAGLPlatformPlayer* platformPlayer);

class HeadlessGlContexts {
public:
    explicit HeadlessGlContexts(hostgl::GlDeviceProfile profile = hostgl::GlDeviceProfile::mesa());
    ~HeadlessGlContexts();

    // Whether an OpenGL ES 2 context can be had here; the reason in error
    // when not. The window is made on the first call.
    bool available();
    const std::string& error() const { return error_; }
    // What HeadlessViewClient's contextMaker calls.
    ViewDisplayContext* make(int32_t engine, View* view, const ViewSize& size, const ViewSize& pixelSize);
    // Null until available() succeeded.
    HeadlessGpuWindow* window() const { return window_.get(); }
    int32_t made() const { return made_; }
    int32_t failed() const { return failed_; }

private:
    hostgl::GlDeviceProfile profile_;
    std::unique_ptr<HeadlessGpuWindow> window_;
    std::string error_;
    bool tried_ = false;
    int32_t made_ = 0;
    int32_t failed_ = 0;
};

} // namespace player
