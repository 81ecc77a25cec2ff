#include "player/render/gl/view/GlViewContexts.h"

#include "player/core/View.h"
#include "player/render/gl/view/GLDisplayContext.h"

namespace player {

GLDisplayContext* makeGlDisplayContext(int32_t engine, View* view, const ViewSize& pixelSize,
                                       EAGLPlatformPlayer* platformPlayer) {
    if (!platformPlayer || (engine != kRenderingEngineGPU && engine != kRenderingEngineDirect))
        return nullptr;
    platformPlayer->followViewSize(pixelSize.width, pixelSize.height);
    auto target = std::make_unique<EAGLGpuDevice>(platformPlayer);
    std::unique_ptr<GLDisplayContext> context;
    if (engine == kRenderingEngineGPU)
        context =
            std::make_unique<GPUDisplayContext>(view, pixelSize.width, pixelSize.height, std::move(target));
    else
        context = std::make_unique<DirectDisplayContext>(view, pixelSize.width, pixelSize.height,
                                                         std::move(target));
    if (!context->initDevice()) return nullptr;
    return context.release();
}

HeadlessGlContexts::HeadlessGlContexts(hostgl::GlDeviceProfile profile) : profile_(std::move(profile)) {}

HeadlessGlContexts::~HeadlessGlContexts() = default;

bool HeadlessGlContexts::available() {
    if (!tried_) {
        tried_ = true;
        window_ = HeadlessGpuWindow::create(1, 1, &error_, profile_);
    }
    return window_ != nullptr;
}

ViewDisplayContext* HeadlessGlContexts::make(int32_t engine, View* view, const ViewSize& size,
                                             const ViewSize& pixelSize) {
    (void)size;
    if (!available()) {
        ++failed_;
        return nullptr;
    }
    GLDisplayContext* context = makeGlDisplayContext(engine, view, pixelSize, window_.get());
    if (context)
        ++made_;
    else
        ++failed_;
    return context;
}

} // namespace player
