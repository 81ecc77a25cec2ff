#include "host/uikit/Event.h"

#include <cmath>

namespace hostuikit {

const char* phaseName(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    return "?";
}

Point Touch::locationInView(const View* view) const {
    if (!view || !window_) return location_;
    return view->convertPointFrom(location_, nullptr);
}

void TouchTracker::down(int64_t finger, Point at, double timestamp, Window* window) {
    if (active_.count(finger)) return;
    auto touch = std::make_shared<Touch>();
    bool near = haveLastTap_ && timestamp - lastTapTime_ <= kTapInterval &&
                std::hypot(at.x - lastTapAt_.x, at.y - lastTapAt_.y) <= kTapDistance;
    touch->tapCount_ = near ? lastTapCount_ + 1 : 1;
    haveLastTap_ = true;
    lastTapAt_ = at;
    lastTapTime_ = timestamp;
    lastTapCount_ = touch->tapCount_;
    touch->phase_ = TouchPhase::Began;
    touch->location_ = touch->previous_ = at;
    touch->window_ = window;
    touch->view_ = window ? window->hitTest(window->convertPointFrom(at, nullptr)) : nullptr;
    active_[finger] = touch;
    deliver(touch, timestamp);
}

void TouchTracker::move(int64_t finger, Point at, double timestamp) {
    auto it = active_.find(finger);
    if (it == active_.end()) return;
    auto& touch = it->second;
    touch->previous_ = touch->location_;
    touch->location_ = at;
    touch->phase_ = TouchPhase::Moved;
    deliver(touch, timestamp);
}

void TouchTracker::up(int64_t finger, Point at, double timestamp) {
    auto it = active_.find(finger);
    if (it == active_.end()) return;
    auto touch = it->second;
    active_.erase(it);
    touch->previous_ = touch->location_;
    touch->location_ = at;
    touch->phase_ = TouchPhase::Ended;
    deliver(touch, timestamp);
}

void TouchTracker::cancelAll(double timestamp) {
    auto touches = std::move(active_);
    active_.clear();
    for (auto& [finger, touch] : touches) {
        touch->phase_ = TouchPhase::Cancelled;
        deliver(touch, timestamp);
    }
}

void TouchTracker::deliver(const std::shared_ptr<Touch>& touch, double timestamp) {
    touch->timestamp_ = timestamp;
    if (!handler_) return;
    Event event{timestamp, {touch}, {}};
    for (const auto& [finger, down] : active_) event.allTouches.push_back(down);
    if (touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled)
        event.allTouches.push_back(touch);
    handler_(event);
}

} // namespace hostuikit
