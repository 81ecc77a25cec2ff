#include "host/uikit/Application.h"
#include "host/uikit/SoftKeyboard.h"
#include "host/uikit/TextInput.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "bytes/AsciiCase.h"
#include "host/foundation/HostClock.h"
#include "host/foundation/HostLog.h"
#include "host/foundation/NotificationCenter.h"
#include "host/foundation/PropertyList.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/AlertView.h"
#include "host/uikit/Screen.h"
#include "host/uikit/SdlWindow.h"

extern char** environ;

namespace hostuikit {

using hostfoundation::RunLoop;

Application& Application::shared() {
    static Application app;
    return app;
}

Application::Application() : touches_([this](const Event& e) { dispatchTouches(e); }) {}

// A run that returns has closed its window. One still open here is the
// process ending inside a run (the window system's connection was lost and
// its error handler exits): closing it would wait on that connection for
// ever, so it is left to the process's end.
Application::~Application() {
    (void)window_.release();
}

void Application::reset() {
    delegate_ = nullptr;
    state_ = ApplicationState::Inactive;
    terminated_ = false;
    arguments_.clear();
    touches_.cancelAll(0);
    scripted_.reset();
    window_.reset();
    memory_ = MemorySurface();
    callLog_.clear();
    SoftKeyboard::shared().reset();
    backgroundTasks_.clear();
    nextTask_ = 1;
    statusBarHidden_ = false;
    interfaceOrientation_ = 0;
    openExternally_ = false;
    opener_ = "xdg-open";
}

int Application::run(int argc, char** argv, ApplicationDelegate& delegate) {
    DeviceProfile profile;
    std::string size;
    std::string title = "Nimbra";
    bool wantWindow = false;
    bool softwarePresenter = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                hostfoundation::logf("%s needs a value", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--size") {
            const char* v = value("--size");
            if (!v) return 2;
            size = v;
        } else if (a == "--profile") {
            const char* v = value("--profile");
            if (!v) return 2;
            std::string error;
            auto plist = hostfoundation::PropertyList::readFile(v, &error);
            auto read = plist ? DeviceProfile::fromPropertyList(*plist, &error) : std::nullopt;
            if (!read) {
                hostfoundation::logf("%s: %s", v, error.c_str());
                return 2;
            }
            profile = *read;
        } else if (a == "--events") {
            const char* v = value("--events");
            if (!v) return 2;
            std::string error;
            auto input = ScriptedInput::parseFile(v, &error);
            if (!input) {
                hostfoundation::logf("%s", error.c_str());
                return 2;
            }
            scripted_ = std::make_unique<ScriptedInput>(std::move(*input));
        } else if (a == "--window") {
            wantWindow = true;
        } else if (a == "--software-presenter") {
            softwarePresenter = true;
        } else if (a == "--title") {
            const char* v = value("--title");
            if (!v) return 2;
            title = v;
        } else if (a == "--open-urls") {
            openExternally_ = true;
        } else {
            arguments_.push_back(a);
        }
    }
    if (!size.empty() && !profile.applySize(size)) {
        hostfoundation::logf("bad --size '%s' (want WxH points)", size.c_str());
        return 2;
    }
    Screen::main().setProfile(profile);
    if (wantWindow) {
        std::string error;
        auto window = SdlWindow::open(title, int(profile.width), int(profile.height), profile.scale, &error,
                                      softwarePresenter);
        if (window) {
            window_ = std::move(window);
            // The window system's events are looked at 120 times a second.
            auto pump = std::make_shared<std::function<void()>>();
            *pump = [this, weak = std::weak_ptr<std::function<void()>>(pump)] {
                if (!window_ || terminated_) return;
                static_cast<SdlWindow&>(*window_).pump(*this);
                if (auto next = weak.lock()) RunLoop::main().perform(1.0 / 120, *next);
            };
            pumpTask_ = pump;
            RunLoop::main().perform(0, *pump);
        } else {
            hostfoundation::logf("no window (%s); running headless", error.c_str());
        }
    }
    delegate_ = &delegate;
    terminated_ = false;
    state_ = ApplicationState::Inactive;
    if (!delegate.didFinishLaunching(*this, {})) {
        terminate();
        delegate_ = nullptr;
        return 1;
    }
    if (!terminated_) {
        state_ = ApplicationState::Active;
        delegate.didBecomeActive(*this);
    }
    if (!terminated_) RunLoop::main().run();
    delegate_ = nullptr;
    pumpTask_.reset();
    window_.reset();
    return 0;
}

PresentationSurface& Application::surface() {
    if (window_) return *window_;
    return memory_;
}

void Application::terminate() {
    if (terminated_) return;
    terminated_ = true;
    if (delegate_) delegate_->willTerminate(*this);
    record("terminate");
    RunLoop::main().stop();
}

void Application::simulateResignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    touches_.cancelAll(hostfoundation::HostClock::now());
    if (delegate_) delegate_->willResignActive(*this);
    hostfoundation::NotificationCenter::defaultCenter().post(kWillResignActiveNotification, this);
}

void Application::simulateBecomeActive() {
    if (state_ != ApplicationState::Inactive) return;
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
}

void Application::simulateEnterBackground() {
    simulateResignActive();
    if (state_ == ApplicationState::Background) return;
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
    hostfoundation::NotificationCenter::defaultCenter().post(kDidEnterBackgroundNotification, this);
}

void Application::simulateEnterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    simulateBecomeActive();
}

void Application::simulateMemoryWarning() {
    if (delegate_) delegate_->didReceiveMemoryWarning(*this);
    hostfoundation::NotificationCenter::defaultCenter().post(kDidReceiveMemoryWarningNotification, this);
}

bool Application::simulateOpenURL(const std::string& url) {
    return delegate_ ? delegate_->handleOpenURL(*this, url) : false;
}

void Application::expireBackgroundTasks() {
    auto tasks = std::move(backgroundTasks_);
    backgroundTasks_.clear();
    for (auto& [id, expiry] : tasks) {
        record("backgroundTask expired " + std::to_string(id));
        if (expiry) expiry();
    }
}

void Application::sendKey(const KeyEvent& key) {
    // An alert on screen takes keys 1-9 as its buttons.
    if (key.down && key.character.size() == 1 && key.character[0] >= '1' && key.character[0] <= '9') {
        if (AlertView* alert = AlertView::frontmost()) {
            alert->pressButton(key.character[0] - '1');
            return;
        }
    }
    // A text control that edits takes the keys.
    if (TextInput::typeKey(key, key.typedSeparately)) return;
    if (delegate_) delegate_->keyEvent(*this, key);
}

void Application::apply(const ScriptedEvent& e, double t) {
    using K = ScriptedEvent::Kind;
    switch (e.kind) {
    // The device has no mouse: the mouse lines are the primary touch,
    // which the shell turns into the mouse again.
    case K::Down:
    case K::MouseDown:
        touches_.down(e.finger, {e.x, e.y}, t, Window::keyWindow());
        break;
    case K::Move:
    case K::MouseMove:
        touches_.move(e.finger, {e.x, e.y}, t);
        break;
    case K::Up:
    case K::MouseUp:
        touches_.up(e.finger, {e.x, e.y}, t);
        break;
    case K::Key:
        sendKey({e.code, e.text, true});
        break;
    case K::KeyUp:
        sendKey({e.code, "", false});
        break;
    case K::Resign:
    case K::Deactivate:
        simulateResignActive();
        break;
    case K::Activate:
        simulateBecomeActive();
        break;
    case K::Background:
        simulateEnterBackground();
        break;
    case K::Foreground:
        simulateEnterForeground();
        break;
    case K::Memory:
        simulateMemoryWarning();
        break;
    case K::Url:
        simulateOpenURL(e.text);
        break;
    case K::Quit:
        terminate();
        break;
    case K::Orientation:
        Device::current().setOrientation(DeviceOrientation(e.code));
        break;
    }
}

void Application::dispatchTouches(const Event& event) {
    for (const auto& touch : event.touches) {
        View* view = touch->view();
        if (!view) continue;
        switch (touch->phase()) {
        case TouchPhase::Began:
            view->touchesBegan(event);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            view->touchesMoved(event);
            break;
        case TouchPhase::Ended:
            view->touchesEnded(event);
            break;
        case TouchPhase::Cancelled:
            view->touchesCancelled(event);
            break;
        }
    }
}

void Application::setIdleTimerDisabled(bool disabled) {
    record(std::string("idleTimerDisabled ") + (disabled ? "1" : "0"));
}

void Application::setApplicationIconBadgeNumber(int number) {
    record("badge " + std::to_string(number));
}

int Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    int id = nextTask_++;
    backgroundTasks_[id] = std::move(expirationHandler);
    record("beginBackgroundTask " + std::to_string(id));
    return id;
}

void Application::endBackgroundTask(int task) {
    if (backgroundTasks_.erase(task)) record("endBackgroundTask " + std::to_string(task));
}

void Application::registerForRemoteNotifications(int types) {
    record("registerForRemoteNotifications " + std::to_string(types));
}

void Application::setStatusBarStyle(int style) {
    record("statusBarStyle " + std::to_string(style));
}

void Application::setStatusBarHidden(bool hidden) {
    statusBarHidden_ = hidden;
    record(std::string("statusBarHidden ") + (hidden ? "1" : "0"));
}

int Application::interfaceOrientation() const {
    if (interfaceOrientation_) return interfaceOrientation_;
    const hostcg::Rect screen = Screen::main().bounds();
    return screen.size.width > screen.size.height ? 3 : 1;
}

bool Application::rotateToDeviceOrientation(DeviceOrientation orientation) {
    int to = 0;
    switch (orientation) {
    case DeviceOrientation::Portrait:
        to = 1;
        break;
    case DeviceOrientation::PortraitUpsideDown:
        to = 2;
        break;
    // The device turned left shows the interface turned right.
    case DeviceOrientation::LandscapeLeft:
        to = 3;
        break;
    case DeviceOrientation::LandscapeRight:
        to = 4;
        break;
    default:
        return false;
    }
    const int from = interfaceOrientation();
    if (to == from) return false;
    Window* window = Window::keyWindow();
    ViewController* controller = window ? window->rootViewController() : nullptr;
    if (!controller || !(controller->supportedInterfaceOrientations() & (1 << to)) ||
        !controller->shouldAutorotateToInterfaceOrientation(to))
        return false;
    const bool quarter = (from <= 2) != (to <= 2);
    const double duration = Screen::main().profile().statusBarRotationDuration * (quarter ? 1 : 2);
    record("rotate " + std::to_string(from) + " to " + std::to_string(to));
    controller->willRotateToInterfaceOrientation(to, duration);
    SoftKeyboard::shared().interfaceWillTurn();
    turnInterface(to);
    // The root view follows the window's turned bounds.
    if (quarter && controller->isViewLoaded()) {
        View& root = controller->view();
        Rect bounds = root.bounds();
        std::swap(bounds.size.width, bounds.size.height);
        root.setBounds(bounds);
    }
    controller->willAnimateRotationToInterfaceOrientation(to, duration);
    controller->didRotateFromInterfaceOrientation(from);
    SoftKeyboard::shared().interfaceDidTurn();
    return true;
}

bool Application::turnInterface(int to) {
    const int from = interfaceOrientation();
    interfaceOrientation_ = to;
    const bool quarter = (from <= 2) != (to <= 2);
    if (quarter) {
        DeviceProfile profile = Screen::main().profile();
        std::swap(profile.width, profile.height);
        Screen::main().setProfile(std::move(profile));
    }
    return quarter;
}

void Application::setStatusBarOrientation(int orientation) {
    if (orientation < 1 || orientation > 4) return;
    record("statusBarOrientation " + std::to_string(orientation));
    turnInterface(orientation);
}

hostcg::Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    return {{0, 0}, {Screen::main().bounds().size.width, kStatusBarHeight}};
}

namespace {

bool allowedScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "mailto:"}) {
        size_t n = std::strlen(scheme);
        if (url.size() > n && bytes::asciiStartsIgnoringCase(url, scheme)) return true;
    }
    return false;
}

bool hasControlCharacters(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

bool Application::openURL(const std::string& url) {
    record("openURL " + url);
    if (!allowedScheme(url) || hasControlCharacters(url)) {
        record("openURL refused");
        return false;
    }
    if (!openExternally_) return true;
    std::vector<char*> argv = {opener_.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        record("openURL failed");
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) record("openURL failed");
    return ok;
}

} // namespace hostuikit
