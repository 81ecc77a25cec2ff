#include "shell/player/CTWindow.h"

#include <cmath>
#include <limits>
#include <new>

#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "host/uikit/View.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "shell/player/CTPlayer.h"
#include "shell/support/HostView.h"
#include "shell/support/ShellDelegate.h"
#include "vm/core/QvmCore.h"

namespace ctshell {

namespace {

// A frame edge in whole points: truncated, NaN as 0, the rest clamped to
// the field's range.
int32_t truncatedEdge(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

} // namespace

void WindowIdleClose::close() {
    CTWindow* window = window_;
    if (!window) return;
    CTPlayer* player = window->platformPlayer();
    auto body = [window] {
        window->dispatchWindowEvent("closing", false);
        window->closeNow();
    };
    if (!player) {
        body();
        return;
    }
    (void)enterPlayer(*player, body);
}

CTWindow* CTWindow::create(CTPlayer* player, player::View* view, player::WindowCloseCallback closeCallback) {
    void* memory = player->legacy().collector()->allocate(
        sizeof(CTWindow), HXgc::GC::kZero | HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted);
    return new (memory) CTWindow(player, view, closeCallback);
}

CTWindow::CTWindow(CTPlayer* owner, player::View* windowView, player::WindowCloseCallback callback)
    : player::Window(owner, windowView, callback), idleClose_(std::make_unique<WindowIdleClose>(this)) {}

CTWindow::~CTWindow() {
    if (idleClose_) idleClose_->setWindow(nullptr);
    idleClose_.reset();
    isClosed_ = isClosing_ = suppressActivation_ = false;
    uiWindow_.reset();
}

CTPlayer* CTWindow::platformPlayer() const {
    return static_cast<CTPlayer*>(player);
}

void CTWindow::close() {
    if (isClosed_ || isClosing_) return;
    isClosing_ = true;
    CTPlayer* owner = platformPlayer();
    ShellDelegate* delegate = owner ? owner->shellDelegate() : nullptr;
    if (delegate && delegate->inSystemInitiatedExitSequence()) {
        idleClose_->close();
        return;
    }
    // The run loop's work may outlive the window: it goes through the idle
    // close object, which the destructor detaches, held by a weak handle.
    std::weak_ptr<int> alive = alive_;
    WindowIdleClose* idle = idleClose_.get();
    hostfoundation::RunLoop::main().perform(0, [alive, idle] {
        if (!alive.expired()) idle->close();
    });
}

bool CTWindow::activate() {
    if (isClosed_) return true;
    if (isClosing_) return false;
    setActivated(true);
    if (uiWindow_) uiWindow_->makeKeyAndVisible();
    return false;
}

bool CTWindow::isActive() const {
    return uiWindow_ && uiWindow_->isKeyWindow();
}

void CTWindow::fixedWindowSizeInt(int32_t* width, int32_t* height) const {
    const hostcg::Size size = fixedWindowSize();
    if (width) *width = truncatedEdge(size.width);
    if (height) *height = truncatedEdge(size.height);
}

void CTWindow::orderToFront() {
    if (isClosed_ || isClosing_) return;
    if (uiWindow_) uiWindow_->makeKeyAndVisible();
}

void CTWindow::setSize(double width, double height) {
    if (!uiWindow_) return;
    CTPlayer* owner = platformPlayer();
    if (owner && owner->hostView() && dynamic_cast<HostView*>(uiWindow_.get()) == owner->hostView()) return;
    uiWindow_->setFrame({{0, 0}, {width, height}});
}

player::WindowBounds CTWindow::bounds() {
    hostcg::Size size = hostuikit::Screen::main().bounds().size;
    size.height -= hostuikit::Application::shared().statusBarFrame().size.height;
    player::WindowBounds b;
    b.right = truncatedEdge(size.width);
    b.bottom = truncatedEdge(size.height);
    return b;
}

void CTWindow::copyOptions(const player::WindowInitOptions& options) {
    type = options.type;
    systemChrome = options.systemChrome;
    renderMode = options.renderMode;
    transparent = options.transparent;
    minimizable = options.minimizable;
    maximizable = options.maximizable;
    resizable = options.resizable;
}

void CTWindow::initFromOptions(const player::WindowInitOptions& options) {
    copyOptions(options);
    CTPlayer* owner = platformPlayer();
    ShellDelegate* delegate = owner ? owner->shellDelegate() : nullptr;
    if (!delegate) return;
    uiWindow_ = delegate->applicationWindow();
    delegate->showFirstWindow(this);
}

void CTWindow::setActivated(bool active) {
    CTPlayer* owner = platformPlayer();
    auto body = [&] {
        if (secondFlag) dispatchWindowEvent(active ? "activate" : "deactivate", false);
        activationChanged();
    };
    if (!owner) {
        body();
        return;
    }
    // The player's active window (and on deactivation the saved focus)
    // first, inside the player.
    owner->keyboard().setWindowActive(this, active);
    (void)enterPlayer(*owner, body);
}

bool CTWindow::confirmClose() {
    if (!windowObject.get()) return true;
    return !dispatchWindowEvent("closing", true);
}

void CTWindow::closeNow() {
    isClosed_ = true;
    dispatchWindowEvent("close", false);
    if (closeCallback) closeCallback(this);
    if (CTPlayer* owner = platformPlayer())
        if (HXgc::GC* gc = owner->legacy().collector()) gc->policy.fullCollectionRequested = true;
}

void CTWindow::activateUnlessSuppressed() {
    if (!suppressActivation_) setActivated(true);
}

void CTWindow::deactivateUnlessSuppressed() {
    if (!suppressActivation_) setActivated(false);
}

bool CTWindow::dispatchWindowEvent(const char* type, bool cancelable) {
    auto* target = dynamic_cast<qvmplus::EventDispatcherObject*>(windowObject.get());
    if (!target) return false;
    qvmplus::String* name = target->core()->internStaticLatin1(type);
    return qvmplus::dispatchTypedEvent(target, qvmplus::EventArgs{.type = name, .cancelable = cancelable});
}

} // namespace ctshell
