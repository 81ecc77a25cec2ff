// The window backend over SDL2: one window with a streaming texture that
// frames are presented to at vertical sync, and the window system's events
// turned into the application's messages (focus, minimise, close), touches
// (fingers, and the left mouse button as one touch) and keys.
#pragma once

#include <memory>
#include <string>

#include "platform/host/uikit/PresentationSurface.h"

namespace hostuikit {

class Application;

class SdlWindow : public PresentationSurface {
public:
    // Opens a window of `width`×`height` points at `scale`; null with the
    // reason when there is no display or SDL fails.
    static std::unique_ptr<SdlWindow> open(const std::string& title, int width, int height, double scale,
                                           std::string* error);
    ~SdlWindow() override;

    bool present(const uint32_t* pixels, int width, int height, size_t stride) override;
    uint64_t presentCount() const override { return presents_; }
    // Handles the waiting window-system events, raising them on `app`.
    void pump(Application& app);

private:
    SdlWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint64_t presents_ = 0;
};

} // namespace hostuikit
