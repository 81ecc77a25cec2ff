// The simulated soft keyboard: it comes up when a text control becomes the
// first responder and goes when the control resigns, posting the
// framework's keyboard notifications (from no sender) with the keyboard's
// frame under kFrameEndKey (in the key window's points): the bottom of the
// interface (its root view), as tall
// as the device profile gives for an upright or a turned interface. While
// the interface turns the keyboard goes down and comes up again in the
// new orientation, on the next pass of the main run loop.
#pragma once

#include <functional>

#include "host/coregraphics/Geometry.h"

namespace hostuikit {

class SoftKeyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    // A hostcg::Rect in window points.
    static constexpr const char* kFrameEndKey = "UIKeyboardFrameEndUserInfoKey";

    static SoftKeyboard& shared();
    bool isVisible() const { return visible_; }
    // Where the keyboard stands (or would) in the current orientation.
    hostcg::Rect frame() const;
    void show();
    // Will-hide, between (the first responder resigning), then did-hide.
    void hide(const std::function<void()>& between = {});
    // The interface is about to turn, and has turned.
    void interfaceWillTurn();
    void interfaceDidTurn();
    // Down without notifications (a control that went while editing;
    // between tests).
    void reset() { visible_ = turning_ = false; }

private:
    bool visible_ = false;
    bool turning_ = false;
};

} // namespace hostuikit
