// This device's native window. There is one application window, so every
// content window wraps it: most window operations give fixed answers, and
// the window implements activation, the hand-over of the first window's
// stage view (through the delegate) and an orderly close carried out on a
// later pass of the main run loop (at once during a system-initiated exit)
// by its WindowIdleClose. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/coregraphics/Geometry.h"
#include "player/core/Window.h"

namespace hostuikit {
class Window;
}

namespace ctshell {

class CTPlayer;
class CTWindow;

// Closes its window outside the call that asked for it; the window's
// destructor detaches it, so a close that arrives after the window has gone
// does nothing.
class WindowIdleClose {
public:
    explicit WindowIdleClose(CTWindow* window) : window_(window) {}
    void setWindow(CTWindow* window) { window_ = window; }
    CTWindow* window() const { return window_; }
    // Inside the window's player: a "closing" that cannot be cancelled, then
    // closeNow. Nothing when the player refuses entry (the window stays
    // closing).
    void close();

private:
    CTWindow* window_;
};

class CTWindow : public player::Window {
public:
    // A window on the player's collector (zeroed, finalized, counted).
    static CTWindow* create(CTPlayer* player, player::View* view, player::WindowCloseCallback closeCallback);
    CTWindow(CTPlayer* player, player::View* view, player::WindowCloseCallback closeCallback);
    ~CTWindow() override;

    CTPlayer* platformPlayer() const;
    const std::shared_ptr<hostuikit::Window>& uiWindow() const { return uiWindow_; }

    // ---- The window's operations
    // Ignored once closing or closed; otherwise the window is closing and
    // its WindowIdleClose runs now (system exit) or on a later loop pass.
    void close() override;
    // Answers the closed flag when closed; nothing while closing; else
    // activation and the application window made key.
    bool activate();
    bool isActive() const;
    std::u16string title() const { return u"NULL"; }
    void setTitle(const std::u16string&) {}
    hostcg::Size fixedWindowSize() const { return {320.0, 480.0}; }
    void fixedWindowSizeInt(int32_t* width, int32_t* height) const;
    // The application window made key, without activation events.
    void orderToFront();
    bool closed() const override { return isClosed_; }
    bool closing() const { return isClosing_; }
    // Sizes the application window unless it is the player's host view.
    void setSize(double width, double height);
    // The main screen's application frame (status bar excluded).
    player::WindowBounds bounds() override;
    void setBounds(const player::WindowBounds&) override {}
    player::WindowBounds constrainBounds(const player::WindowBounds& bounds) const { return bounds; }
    // The record's seven options, in record order.
    void copyOptions(const player::WindowInitOptions& options);
    // Copies the options, takes the application window, and has the
    // delegate show this window's content on it.
    void initFromOptions(const player::WindowInitOptions& options);
    // Inside the player: the player's active window, "activate" or
    // "deactivate" when the window's events are on, activationChanged.
    void setActivated(bool active);
    virtual void activationChanged() {}
    void setSuppressActivation(bool suppress) { suppressActivation_ = suppress; }
    // True without a script window; otherwise a cancelable "closing" that
    // no listener prevented.
    bool confirmClose();
    // Closed: "close", the close call-back, and a full collection asked of
    // the player's collector.
    void closeNow();
    void activateUnlessSuppressed();
    void deactivateUnlessSuppressed();

    // "closing", "close", "activate" and "deactivate" on the script window
    // when there is one; answers whether a listener prevented the default.
    virtual bool dispatchWindowEvent(const char* type, bool cancelable);

private:
    std::shared_ptr<hostuikit::Window> uiWindow_;
    bool isClosed_ = false;
    bool isClosing_ = false;
    std::unique_ptr<WindowIdleClose> idleClose_;
    bool suppressActivation_ = false;
    // Expires with the window, so a close still waiting on the run loop
    // does nothing once the window has gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace ctshell
