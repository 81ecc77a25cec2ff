// What the player floor asks of the application delegate (a floor above):
// the pump of asynchronous completion messages, the background task, the
// exit sequence, and the application's one window with the first content
// window shown on it.
#pragma once

#include <memory>

namespace hostuikit {
class Window;
}
namespace player {
class Window;
}

namespace ctshell {

class ShellDelegate {
public:
    virtual ~ShellDelegate() = default;
    // Delivers queued completion messages on the main thread.
    virtual void notifyASyncMessages() = 0;
    virtual bool isBackgroundTaskRunning() const = 0;
    virtual void endBackgroundTask() = 0;
    // True while the system ends the application: windows close at once.
    virtual bool inSystemInitiatedExitSequence() const { return false; }
    // The application's window (null before launch).
    virtual std::shared_ptr<hostuikit::Window> applicationWindow() const { return nullptr; }
    // Puts the first content window on the application's window: the stage
    // view handed to the window's player and back, the view client made for
    // the window's view, the launch image kept until the stage has loaded.
    virtual void showFirstWindow(player::Window* window) { (void)window; }
};

} // namespace ctshell
