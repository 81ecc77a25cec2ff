// Alerts. Showing one writes its title, message and buttons to the system
// log; a button is then pressed by the alert policy (button N, by index,
// after T seconds of the host clock; by default the cancel button at once,
// that is on the next pass of the main run loop) or, in a window, by keys
// 1-9 (button 0-8). `runModal` shows the alert and spins the main run loop
// until a button was pressed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/Timer.h"

namespace hostuikit {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int) {}
    virtual void didDismissWithButtonIndex(AlertView&, int) {}
};

struct AlertPolicy {
    int button = -1;  // the index to press; -1 for the cancel button
    double after = 0; // seconds of the host clock
};

class AlertView {
public:
    // The first button is the cancel button when `cancel` is not empty.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancel,
              std::vector<std::string> others = {});
    ~AlertView();
    AlertView(const AlertView&) = delete;
    AlertView& operator=(const AlertView&) = delete;

    static void setPolicy(AlertPolicy policy);
    static AlertPolicy policy();
    // The alert shown last that is still visible, or null.
    static AlertView* frontmost();

    void show();
    // Shows the alert and waits (spinning the main run loop) for a button;
    // returns its index.
    int runModal();
    // Presses a button: an index out of range is ignored (false).
    bool pressButton(int index);
    void dismiss(int index);

    bool isVisible() const { return visible_; }
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex() const { return cancelIndex_; }
    const std::string& buttonTitle(int index) const { return buttons_.at(size_t(index)); }
    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    // The message may change while the alert is shown (a countdown).
    void setMessage(std::string message) { message_ = std::move(message); }

private:
    std::string title_, message_;
    AlertViewDelegate* delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    int pressed_ = -1;
    std::shared_ptr<hostfoundation::Timer> policyTimer_;
};

} // namespace hostuikit
