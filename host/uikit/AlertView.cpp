#include "host/uikit/AlertView.h"

#include <algorithm>

#include "host/foundation/HostLog.h"
#include "host/foundation/RunLoop.h"

namespace hostuikit {

namespace {
AlertPolicy gPolicy;
std::vector<AlertView*> gVisible;
} // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancel,
                     std::vector<std::string> others)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    if (!cancel.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancel));
    }
    for (auto& b : others) buttons_.push_back(std::move(b));
}

AlertView::~AlertView() {
    if (policyTimer_) policyTimer_->invalidate();
    std::erase(gVisible, this);
}

void AlertView::setPolicy(AlertPolicy policy) {
    gPolicy = policy;
}
AlertPolicy AlertView::policy() {
    return gPolicy;
}
AlertView* AlertView::frontmost() {
    return gVisible.empty() ? nullptr : gVisible.back();
}

void AlertView::show() {
    if (visible_) return;
    visible_ = true;
    pressed_ = -1;
    gVisible.push_back(this);
    std::string text = "alert \"" + title_ + "\": " + message_;
    for (size_t i = 0; i < buttons_.size(); ++i)
        text += " [" + std::to_string(i + 1) + ": " + buttons_[i] + "]";
    hostfoundation::log(text);
    int button = gPolicy.button < 0 ? cancelIndex_ : gPolicy.button;
    // With no cancel button and no policy button, the first button.
    if (button < 0) button = 0;
    policyTimer_ = hostfoundation::RunLoop::main().perform(std::max(0.0, gPolicy.after), [this, button] {
        policyTimer_.reset();
        if (!pressButton(button) && !buttons_.empty()) pressButton(0);
    });
}

int AlertView::runModal() {
    show();
    while (visible_) hostfoundation::RunLoop::main().runFor(0.01);
    return pressed_;
}

bool AlertView::pressButton(int index) {
    if (!visible_ || index < 0 || index >= int(buttons_.size())) return false;
    if (delegate_) delegate_->clickedButtonAtIndex(*this, index);
    dismiss(index);
    return true;
}

void AlertView::dismiss(int index) {
    if (!visible_) return;
    visible_ = false;
    pressed_ = index;
    if (policyTimer_) {
        policyTimer_->invalidate();
        policyTimer_.reset();
    }
    std::erase(gVisible, this);
    hostfoundation::logf("alert \"%s\": button %d", title_.c_str(), index + 1);
    if (delegate_) delegate_->didDismissWithButtonIndex(*this, index);
}

} // namespace hostuikit
