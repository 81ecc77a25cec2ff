// The stage view's touches: tracking each touch into its records and the
// gestures the view recognises itself. Which touch is primary and the mouse
// is the player's input entry's to decide, as for every other source.
#include <algorithm>
#include <cmath>

#include "host/foundation/Timer.h"
#include "shell/view/CTStageView.h"

namespace ctshell {

namespace {

using TouchList = std::vector<std::shared_ptr<hostuikit::Touch>>;

// The event's touches that are this view's: the ones that began in it, and
// those of a source that hit-tests no view (scripted input without a
// window). An event that lists no touches but its changed ones has only
// those.
size_t touchesForView(const hostuikit::Event& event, const hostuikit::View* view) {
    const TouchList& all = event.allTouches.empty() ? event.touches : event.allTouches;
    return size_t(std::count_if(all.begin(), all.end(), [view](const std::shared_ptr<hostuikit::Touch>& t) {
        return t && (t->view() == view || !t->view());
    }));
}

} // namespace

CTStageInput& CTStageView::input() {
    if (input_) return *input_;
    glue_.setPlayer(player_);
    return glue_;
}

std::shared_ptr<CTTouchInfo> CTStageView::_infoForTouch(const hostuikit::Touch* touch) const {
    for (const auto& info : touchInfo_)
        if (info->touch().get() == touch) return info;
    return nullptr;
}

hostcg::Point CTStageView::_moviePointForTouch(const hostuikit::Touch& touch) const {
    const std::shared_ptr<CTTouchInfo> info = _infoForTouch(&touch);
    return _scaledPoint(info ? info->currentPointInView(this) : hostcg::Point{});
}

void CTStageView::_endInfoForTouch(const hostuikit::Touch* touch) {
    const std::shared_ptr<CTTouchInfo> info = _infoForTouch(touch);
    if (!info) return;
    input().handleTouch(*info->currentTouchEventData());
    touchInfo_.erase(std::find(touchInfo_.begin(), touchInfo_.end(), info));
}

void CTStageView::_hoverTimerDidFire() {
    hoverTimer_.reset();
    if (!mouseTouchInfo_) return;
    const std::shared_ptr<CTTouchInfo> info = mouseTouchInfo_;
    mouseTouchInfo_.reset();
    if (delegate_) delegate_->touchDidHover(*info->touch());
    input().handleHover(info->id());
}

void CTStageView::cancelHoverTimer() {
    if (!hoverTimer_) return;
    hoverTimer_->invalidate();
    hoverTimer_.reset();
}

void CTStageView::clearTouches() {
    std::lock_guard<std::recursive_mutex> lock(touchesSyncLock_);
    activeTouchCount_ = 0;
    if (touchInfo_.empty()) return;
    // Touches whose ends never came: the player hears that they are gone.
    touchInfo_.clear();
    mouseTouchInfo_.reset();
    cancelHoverTimer();
    input().handleTouchesLost();
}

void CTStageView::touchesBegan(const hostuikit::Event& event) {
    // Every touch of the view began now: nothing earlier is still down, so
    // whatever is tracked lost its end.
    if (touchesForView(event, this) == event.touches.size()) clearTouches();
    TouchList began;
    for (const auto& touch : event.touches)
        if (touch) began.push_back(touch);
    std::stable_sort(began.begin(), began.end(),
                     [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
    for (const auto& touch : began) {
        auto info = std::make_shared<CTTouchInfo>(touch, this);
        // The first touch on an empty view is the one a delegate may hold
        // back as a hover, and the one a swipe is made of.
        const bool first = touchInfo_.empty();
        info->setMouse(first);
        touchInfo_.push_back(info);
        bool mayHover = false;
        if (first) {
            mouseTouchInfo_ = info;
            mayHover = delegate_ && delegate_->touchMayHover(*touch);
            if (mayHover)
                hoverTimer_ = hostfoundation::Timer::schedule(
                    kHoverInterval, false, [this](hostfoundation::Timer&) { _hoverTimerDidFire(); });
        }
        input().handleTouch(*info->currentTouchEventData(), mayHover);
    }
    // The two-finger tap and swipe candidates.
    if (touchInfo_.size() == 1) {
        couldBeTwoFingerTapBegin_ = true;
        couldBeSwipe_ = true;
        cancelTwoFingerTimer();
        startTwoFingerTimer();
    } else {
        cancelTwoFingerTimer();
        couldBeTwoFingerTapBegin_ = false;
        couldBeTwoFingerTapEnd_ = touchInfo_.size() == 2;
        couldBeSwipe_ = false;
    }
    std::lock_guard<std::recursive_mutex> lock(touchesSyncLock_);
    activeTouchCount_ += int(began.size());
}

void CTStageView::touchesMoved(const hostuikit::Event& event) {
    bool anyTransformInput = false;
    for (const auto& touch : event.touches) {
        const std::shared_ptr<CTTouchInfo> info = touch ? _infoForTouch(touch.get()) : nullptr;
        if (!info) continue;
        if (info->isMouse() && couldBeSwipe_) _checkForSwipeGesture();
        // The swipe's input may have reset the view's touches.
        if (!_infoForTouch(touch.get())) continue;
        input().handleTouch(*info->currentTouchEventData());
        anyTransformInput = anyTransformInput || info->isTransformGestureInput();
    }
    if (touchInfo_.size() != 2) return;
    if (anyTransformInput) {
        _updateMultiTouchTransformGesture();
        return;
    }
    if (currentTransformGesture_ == 0 && (touchInfo_[0]->motionDistance() > kTransformStartDistance ||
                                          touchInfo_[1]->motionDistance() > kTransformStartDistance)) {
        gestureState_.begin();
        _updateMultiTouchTransformGesture();
        if (touchInfo_.size() < 2) return;
        touchInfo_[0]->setTransformGestureInput(true);
        touchInfo_[1]->setTransformGestureInput(true);
    }
}

void CTStageView::touchesEnded(const hostuikit::Event& event) {
    std::lock_guard<std::recursive_mutex> lock(touchesSyncLock_);
    // The player's handling of a touch may run a nested run loop that
    // delivers this handler again.
    if (++touchesEndedRecursionDepth_ > 0) didRecurseTouchesEnded_ = true;
    if (activeTouchCount_ > 0) {
        activeTouchCount_ -= int(event.touches.size());
        // A hover still pending is not coming: the held press goes with
        // the touch's end.
        cancelHoverTimer();
        // The two-finger tap: the first lift of two fingers down together
        // opens its window.
        if (couldBeTwoFingerTapBegin_) {
            cancelTwoFingerTimer();
            couldBeTwoFingerTapBegin_ = false;
        } else if (touchInfo_.size() == 2) {
            const hostcg::Point a = touchInfo_[0]->initialPoint(), b = touchInfo_[1]->initialPoint();
            twoFingerTap_ = {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
            couldBeTwoFingerTapEnd_ = true;
            cancelTwoFingerTimer();
            startTwoFingerTimer();
        }
        for (const auto& touch : event.touches) {
            if (!touch) continue;
            const std::shared_ptr<CTTouchInfo> info = _infoForTouch(touch.get());
            if (info && info->isMouse()) mouseTouchInfo_.reset();
            // A nested end that ended the last touch leaves nothing to do.
            if (didRecurseTouchesEnded_ && activeTouchCount_ < 1) break;
            if (info && _infoForTouch(touch.get())) {
                if (info->isTransformGestureInput())
                    _endMultiTouchTransformGesture();
                else if (currentTransformGesture_ == 8)
                    currentTransformGesture_ = 0;
            }
            _endInfoForTouch(touch.get());
        }
        if (couldBeTwoFingerTapEnd_ && touchInfo_.empty()) {
            cancelTwoFingerTimer();
            couldBeTwoFingerTapEnd_ = false;
            player::GestureRecord record;
            record.type = "gestureTwoFingerTap";
            record.phase = player::kGestureAllBit;
            record.transform = 0;
            setGesturePoint(record, twoFingerTap_);
            input().handleGesture(record);
        }
        // Every touch has ended; one that a nested end left without its
        // record is lost.
        if (activeTouchCount_ < 1) clearTouches();
    }
    if (--touchesEndedRecursionDepth_ < 0) didRecurseTouchesEnded_ = false;
}

// ---- Gestures

float CTStageView::_angleOfLineFormedByPoint(hostcg::Point p1, hostcg::Point p2) const {
    const double h = bounds().size.height;
    const double y1 = h - p1.y, y2 = h - p2.y;
    const double mx = (p1.x + p2.x) * 0.5, my = (y1 + y2) * 0.5;
    return float(std::atan2(p1.x - mx, y1 - my) * 57.29577951308232);
}

void CTStageView::setGesturePoint(player::GestureRecord& record, hostcg::Point p) const {
    const hostcg::Point q = _scaledPoint({double(truncateCoordinate(p.x)), double(truncateCoordinate(p.y))});
    record.x = truncateCoordinate(q.x);
    record.y = truncateCoordinate(q.y);
}

void CTStageView::_updateMultiTouchTransformGesture() {
    if (touchInfo_.size() < 2) return;
    player::GestureRecord record;
    gestureState_.addTransform(std::make_unique<CTTransform>(touchInfo_[0], touchInfo_[1], this));
    record.transform = 1;
    record.phase = player::kGestureUpdateBit;
    const hostcg::Point a = touchInfo_[0]->initialPoint(), b = touchInfo_[1]->initialPoint();
    setGesturePoint(record, {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5});
    // One record carries the update's events in turn: a later event keeps
    // the fields an earlier one set.
    float value = 0;
    int stage = 0;
    if (gestureState_.hasZoom(&value, &stage)) {
        record.type = "gestureZoom";
        record.scaleX = record.scaleY = value;
        record.phase = stage;
        input().handleGesture(record);
    }
    if (gestureState_.hasRotation(&value, &stage)) {
        record.type = "gestureRotate";
        record.rotation = value;
        record.phase = stage;
        input().handleGesture(record);
    }
    hostcg::Point offset;
    if (gestureState_.hasPan(&offset, &stage)) {
        record.type = "gesturePan";
        record.offsetX = float(offset.x);
        record.offsetY = float(offset.y);
        record.phase = stage;
        input().handleGesture(record);
    }
}

void CTStageView::_endMultiTouchTransformGesture() {
    gestureState_.end();
    _updateMultiTouchTransformGesture();
    // Cleared on every info: two fingers that lift together end it once.
    for (const auto& info : touchInfo_) info->setTransformGestureInput(false);
    currentTransformGesture_ = 0;
    couldBeTwoFingerTapBegin_ = couldBeTwoFingerTapEnd_ = false;
}

void CTStageView::_checkForSwipeGesture() {
    if (touchInfo_.empty()) return;
    const std::shared_ptr<CTTouchInfo> info = touchInfo_[0];
    const hostcg::Point from = info->initialPoint(), to = info->currentPoint();
    const double dx = to.x - from.x, dy = to.y - from.y;
    player::GestureRecord record;
    if (std::fabs(dx) >= kSwipeDistance && std::fabs(dy) <= kSwipeDrift) {
        record.offsetX = dx > 0 ? 1 : -1;
        record.offsetY = 0;
    } else if (std::fabs(dy) >= kSwipeDistance && std::fabs(dx) <= kSwipeDrift) {
        record.offsetX = 0;
        record.offsetY = dy > 0 ? 1 : -1;
    } else {
        return;
    }
    couldBeTwoFingerTapBegin_ = false;
    cancelTwoFingerTimer();
    currentTransformGesture_ = 8;
    record.transform = 1;
    record.type = "gestureSwipe";
    setGesturePoint(record, from);
    record.scaleX = record.scaleY = 1;
    record.phase = player::kGestureAllBit;
    input().handleGesture(record);
    couldBeSwipe_ = false;
    currentTransformGesture_ = 0;
}

void CTStageView::_twoFingerTouchTimerDidFire() {
    twoFingerTouchTimer_.reset();
    couldBeTwoFingerTapBegin_ = couldBeTwoFingerTapEnd_ = false;
}

void CTStageView::startTwoFingerTimer() {
    twoFingerTouchTimer_ = hostfoundation::Timer::schedule(
        kTwoFingerTapInterval, false, [this](hostfoundation::Timer&) { _twoFingerTouchTimerDidFire(); });
}

void CTStageView::cancelTwoFingerTimer() {
    if (!twoFingerTouchTimer_) return;
    twoFingerTouchTimer_->invalidate();
    twoFingerTouchTimer_.reset();
}

} // namespace ctshell
