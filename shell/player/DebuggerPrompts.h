// The debugger's other prompts: the two failures of a wait for a debugger
// ("Continue" alerts, each modal on the current run loop) and the prompt
// that asks the user for a debugger host.
#pragma once

#include <optional>
#include <string>

#include "host/coregraphics/Geometry.h"
#include "host/uikit/AlertView.h"

namespace ctshell {

class ListenErrorAlert : public hostuikit::AlertViewDelegate {
public:
    static std::string messageFor(int port);
    // Returns after "Continue".
    void showListenErrorAlert(int port);
    void clickedButtonAtIndex(hostuikit::AlertView&, int) override { continueClicked_ = true; }

private:
    bool continueClicked_ = false;
};

class NotConnectedErrorAlert : public hostuikit::AlertViewDelegate {
public:
    // Returns after "Continue".
    void showNotConnectedAlert();
    void clickedButtonAtIndex(hostuikit::AlertView&, int) override { continueClicked_ = true; }

private:
    bool continueClicked_ = false;
};

// The host prompt's text field.
struct AlertTextField {
    hostcg::Rect frame;
    std::string backgroundColor = "white";
    std::string placeholder;
    std::string keyboardType = "numbersAndPunctuation";
    std::string keyboardAppearance = "alert";
    bool autocapitalization = false;
    bool autocorrection = false;
    std::string text;
};

class AlertController : public hostuikit::AlertViewDelegate {
public:
    enum ButtonState { kWaiting = 0, kOK = 1, kCancel = 2 };

    // The text entered, or nothing on "Cancel".
    std::optional<std::string> getIPAddress();
    void didDismissWithButtonIndex(hostuikit::AlertView&, int index) override {
        buttonState = index == 0 ? kCancel : kOK;
    }

    // While the prompt is shown: its alert and text field (a test types
    // into the field).
    hostuikit::AlertView* alertView() const { return alert_; }
    AlertTextField* textField() { return alert_ ? &field_ : nullptr; }
    // Below system version 7 the field is a view of its own and the alert
    // moves down by this much.
    double alertOffset() const { return offset_; }
    bool usesPlainTextInputStyle() const { return plainTextInput_; }

    int buttonState = kWaiting;

private:
    hostuikit::AlertView* alert_ = nullptr;
    AlertTextField field_;
    double offset_ = 0;
    bool plainTextInput_ = false;
};

} // namespace ctshell
