#include "player/render/gl/device/HeadlessGpuWindow.h"

#include <cstdlib>

#include "host/uikit/Screen.h"

namespace player {

std::unique_ptr<HeadlessGpuWindow> HeadlessGpuWindow::create(int32_t width, int32_t height,
                                                             std::string* error,
                                                             hostgl::GlDeviceProfile profile) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "a GPU window needs a positive size";
        return nullptr;
    }
    auto context = hostgl::GlContext::createHeadless(error, nullptr, std::move(profile));
    if (!context) return nullptr;
    return std::unique_ptr<HeadlessGpuWindow>(new HeadlessGpuWindow(std::move(context), width, height));
}

HeadlessGpuWindow::HeadlessGpuWindow(std::unique_ptr<hostgl::GlContext> context, int32_t width,
                                     int32_t height)
    : context_(std::move(context)), layer_(width, height) {
    layer_.setPresentationSurface(&surface_);
    description.width = width;
    description.height = height;
    description.multisample = 1;
}

bool HeadlessGpuWindow::describeSurface(GpuSurfaceDescription& out) {
    if (!available_) return false;
    out = description;
    return true;
}

double HeadlessGpuWindow::systemVersion() {
    const std::string& v =
        systemVersionOverride.empty() ? hostuikit::Device::current().systemVersion() : systemVersionOverride;
    return std::strtod(v.c_str(), nullptr);
}

void HeadlessGpuWindow::resize(int32_t width, int32_t height) {
    layer_.setSize(width, height);
    description.width = width;
    description.height = height;
}

} // namespace player
