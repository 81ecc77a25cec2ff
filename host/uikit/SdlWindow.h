// The window backend over SDL2: one window with a streaming texture that
// frames are presented to at vertical sync, and the window system's events
// turned into the application's messages (focus, minimise, close), touches
// (fingers, and the left mouse button as one touch) and keys.
#pragma once

#include <memory>
#include <string>

#include "host/uikit/PresentationSurface.h"

namespace hostuikit {

class Application;

class SdlWindow : public PresentationSurface {
public:
    // Opens a window of `width`×`height` points at `scale`; null with the
    // reason when there is no display or SDL fails. softwarePresenter: the
    // pictures are put on the window without GL of its own (a player that
    // draws through its own GL context on this thread presents there).
    static std::unique_ptr<SdlWindow> open(const std::string& title, int width, int height, double scale,
                                           std::string* error, bool softwarePresenter = false);
    // A window a GL context is made on (by the GL stand-in): it has no
    // software presentation, so present answers false.
    static std::unique_ptr<SdlWindow> openForGL(const std::string& title, int width, int height, double scale,
                                                std::string* error);
    ~SdlWindow() override;
    // Whether windows can be shown: SDL's video starts on the display the
    // environment names (X11 or Wayland), or on the offscreen driver when
    // SDL_VIDEODRIVER asks for it. A display that is named but cannot be
    // reached is none: SDL would fall back on a driver that shows nothing.
    // False with the reason.
    static bool displayReachable(std::string* error);

    bool present(const uint32_t* pixels, int width, int height, size_t stride) override;
    // The window system's window, for the GL stand-in.
    void* nativeWindow() const;
    // Its size in pixels, as opened.
    int pixelWidth() const;
    int pixelHeight() const;
    // The size in pixels of what it shows now: the size it was opened at,
    // or another once the window system resized it. The picture is
    // stretched over it, and pointer positions are mapped back.
    void shownPixelSize(int& width, int& height) const;
    uint64_t presentCount() const override { return presents_; }
    // Handles the waiting window-system events, raising them on `app`.
    void pump(Application& app);

private:
    SdlWindow() = default;
    static std::unique_ptr<SdlWindow> create(const std::string& title, int width, int height, double scale,
                                             bool gl, std::string* error, bool softwarePresenter = false);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint64_t presents_ = 0;
};

} // namespace hostuikit
