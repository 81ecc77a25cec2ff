#include "host/uikit/SoftKeyboard.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/NotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/Application.h"
#include "host/uikit/Screen.h"
#include "host/uikit/TextInput.h"
#include "host/uikit/View.h"

namespace hostuikit {

SoftKeyboard& SoftKeyboard::shared() {
    static SoftKeyboard keyboard;
    return keyboard;
}

hostcg::Rect SoftKeyboard::frame() const {
    const Screen& screen = Screen::main();
    const hostcg::Rect bounds = screen.bounds();
    const int orientation = Application::shared().interfaceOrientation();
    const double height =
        orientation <= 2 ? screen.profile().keyboardHeight : screen.profile().keyboardHeightTurned;
    const hostcg::Rect interface {
        {0, bounds.size.height - height}, { bounds.size.width, height }
    };
    // The interface turns in its root view (the window keeps its frame):
    // the frame is given in the window's coordinates, as every view
    // converts from them.
    Window* window = Window::keyWindow();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root || !root->isViewLoaded()) return interface;
    const View& view = root->view();
    const hostcg::Point a = view.convertPointTo(interface.origin, nullptr);
    const hostcg::Point b = view.convertPointTo(
        {interface.origin.x + interface.size.width, interface.origin.y + interface.size.height}, nullptr);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

void SoftKeyboard::show() {
    if (visible_) return;
    visible_ = true;
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    const hostfoundation::UserInfo info{{kFrameEndKey, frame()}};
    center.post(kWillShowNotification, nullptr, info);
    center.post(kDidShowNotification, nullptr, info);
}

void SoftKeyboard::hide(const std::function<void()>& between) {
    if (!visible_) {
        if (between) between();
        return;
    }
    visible_ = false;
    hostfoundation::NotificationCenter& center = hostfoundation::NotificationCenter::defaultCenter();
    const hostfoundation::UserInfo info{{kFrameEndKey, frame()}};
    center.post(kWillHideNotification, nullptr, info);
    if (between) between();
    center.post(kDidHideNotification, nullptr, info);
}

void SoftKeyboard::interfaceWillTurn() {
    if (!visible_) return;
    turning_ = true;
    hide();
}

void SoftKeyboard::interfaceDidTurn() {
    if (!turning_) return;
    // Up again once the views have been laid out for the new orientation
    // (the next pass of the main run loop), unless the editing ended.
    hostfoundation::RunLoop::main().perform(0, [this] {
        if (!turning_) return;
        turning_ = false;
        if (TextInput::firstResponder()) show();
    });
}

} // namespace hostuikit
