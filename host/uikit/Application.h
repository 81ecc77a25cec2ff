// The application: one per process. `run` reads the command line, sets up
// the screen, tells the delegate that launching finished, and runs the main
// run loop until the application terminates. The life-cycle messages come
// from the window system when a window is open, or from the test hooks
// (and scripted input), which raise exactly the same messages. What has no
// effect on this machine (idle timer, badge, background tasks,
// remote-notification registration, status-bar style) is recorded in the
// call log that tests read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/coregraphics/Geometry.h"
#include "host/uikit/Event.h"
#include "host/uikit/PresentationSurface.h"
#include "host/uikit/Screen.h"
#include "host/uikit/ScriptedInput.h"

namespace hostuikit {

class Application;

using LaunchOptions = std::map<std::string, std::string>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual void willResignActive(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual bool handleOpenURL(Application&, const std::string&) { return false; }
    // Keys go to the delegate (the key window has no responder chain here).
    virtual void keyEvent(Application&, const KeyEvent&) {}
};

enum class ApplicationState { Active, Inactive, Background };

class Application {
public:
    static constexpr const char* kDidReceiveMemoryWarningNotification =
        "ApplicationDidReceiveMemoryWarningNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification =
        "UIApplicationDidEnterBackgroundNotification";
    static constexpr double kStatusBarHeight = 20;

    static Application& shared();

    // Runs the application; returns the exit status once it terminated
    // (2 for a bad command line). Options: --size WxH, --profile FILE
    // (device profile), --events FILE (scripted input), --window (asks for
    // an SDL2 window; without a display the run stays headless), --title
    // NAME (the window's title, "Nimbra" unless given),
    // --open-urls (lets http, https and mailto URLs go to the desktop
    // opener). Other arguments are left to the application (arguments()).
    int run(int argc, char** argv, ApplicationDelegate& delegate);
    const std::vector<std::string>& arguments() const { return arguments_; }
    bool isRunning() const { return delegate_ != nullptr; }
    ApplicationState state() const { return state_; }

    // Ends the run: will-terminate (once), then the main loop stops.
    void terminate();

    // Test hooks; each raises what the window system would.
    void simulateResignActive();
    void simulateBecomeActive();
    void simulateEnterBackground(); // resigns active first
    void simulateEnterForeground(); // becomes active after
    void simulateMemoryWarning();
    bool simulateOpenURL(const std::string& url);
    void expireBackgroundTasks();

    // Input, in window points: from the window system or scripted input.
    TouchTracker& touches() { return touches_; }
    // Hands a touch event to the view each changed touch began in.
    static void dispatchTouches(const Event& event);
    void sendKey(const KeyEvent& key);
    // Applies one line of scripted input.
    void apply(const ScriptedEvent& event, double timestamp);
    // The scripted input given with --events, if any.
    ScriptedInput* scriptedInput() { return scripted_.get(); }
    // Where frames are presented: the window, or the memory surface.
    PresentationSurface& surface();
    MemorySurface& memorySurface() { return memory_; }
    bool hasWindow() const { return window_ != nullptr; }

    // Recorded no-ops.
    void setIdleTimerDisabled(bool disabled);
    void setApplicationIconBadgeNumber(int number);
    int beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(int task);
    void registerForRemoteNotifications(int types);
    void setStatusBarStyle(int style);
    void setStatusBarHidden(bool hidden);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    hostcg::Rect statusBarFrame() const;
    // The interface's orientation (1 portrait, 2 upside down, 3 landscape
    // right, 4 landscape left); until the interface turns, the screen's
    // shape gives it (3 for a wide screen).
    int interfaceOrientation() const;
    // The device turned: the key window's root controller is asked whether
    // its interface follows (its supported orientations, then its
    // should-rotate answer); if so it gets the three rotation messages
    // with the profile's status-bar duration (twice that for a half turn),
    // and between them the logical screen turns (its width and height swap
    // for a quarter turn) and the root controller's view, once loaded, has
    // its width and height swapped too. Face up, face down and unknown turn
    // nothing. Whether the interface turned.
    bool rotateToDeviceOrientation(DeviceOrientation orientation);
    // The application turns its status bar, and with it the interface, to
    // an orientation (1 to 4) itself: recorded, and the logical screen turns
    // as for the device's turn; the views are the application's to turn.
    // Other values change nothing.
    void setStatusBarOrientation(int orientation);
    const std::vector<std::string>& callLog() const { return callLog_; }
    void clearCallLog() { callLog_.clear(); }

    // Hands a URL to the system: it is recorded; only when external opening
    // is enabled, an http, https or mailto URL is passed to the opener
    // program as one argument (no shell). Other schemes are refused.
    bool openURL(const std::string& url);
    void setExternalURLOpening(bool enabled) { openExternally_ = enabled; }
    void setURLOpener(std::string program) { opener_ = std::move(program); }

    // Back to the state before run (between tests).
    void reset();

private:
    Application();
    ~Application();
    void record(std::string entry) { callLog_.push_back(std::move(entry)); }
    // The interface's orientation becomes `to`; whether that was a quarter
    // turn (the logical screen's width and height swapped).
    bool turnInterface(int to);

    ApplicationDelegate* delegate_ = nullptr;
    ApplicationState state_ = ApplicationState::Inactive;
    bool terminated_ = false;
    std::vector<std::string> arguments_;
    TouchTracker touches_;
    std::unique_ptr<ScriptedInput> scripted_;
    MemorySurface memory_;
    std::unique_ptr<PresentationSurface> window_;
    std::shared_ptr<std::function<void()>> pumpTask_;
    std::vector<std::string> callLog_;
    std::map<int, std::function<void()>> backgroundTasks_;
    int nextTask_ = 1;
    bool statusBarHidden_ = false;
    int interfaceOrientation_ = 0;
    bool openExternally_ = false;
    std::string opener_ = "xdg-open";
};

} // namespace hostuikit
