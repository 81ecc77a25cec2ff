#include "shell/view/CTTouchTracking.h"

#include <cmath>
#include <cstring>

#include "player/foundation/PlayerClock.h"
#include "shell/view/CTStageView.h"

namespace ctshell {

double pointDistance(hostcg::Point a, hostcg::Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

namespace {
int32_t touchIdCounter = 0;
} // namespace

int32_t CTTouchInfo::nextId() {
    return touchIdCounter;
}

CTTouchInfo::CTTouchInfo(std::shared_ptr<hostuikit::Touch> touch, CTStageView* view)
    : view_(view), touch_(std::move(touch)), id_(touchIdCounter++) {
    initialPoint_ = touch_->locationInView(view);
    if (view) initialViewTransform_ = view->transform();
}

hostcg::Point CTTouchInfo::currentPointInView(const hostuikit::View* view) const {
    hostcg::Point p = touch_->locationInView(view);
    if (!view) return p;
    const hostcg::AffineTransform now = view->transform();
    if (now == initialViewTransform_) return p;
    // Back into the frame the view had when the touch began: out through
    // the present transform and in through that one, both about the
    // bounds' centre, which is what a view's transform turns around.
    const hostcg::Rect b = view->bounds();
    const hostcg::Point mid{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    const hostcg::Point out = now.apply(hostcg::Point{p.x - mid.x, p.y - mid.y});
    const hostcg::Point in = initialViewTransform_.inverted().apply(out);
    return {in.x + mid.x, in.y + mid.y};
}

hostcg::Point CTTouchInfo::currentPoint() const {
    return currentPointInView(view_);
}

player::TouchEventData* CTTouchInfo::currentTouchEventData() {
    const hostcg::Point p = view_ ? view_->_moviePointForTouch(*touch_) : hostcg::Point{};
    data_ = player::TouchEventData();
    data_.id = id_;
    data_.x = float(p.x);
    data_.y = float(p.y);
    data_.contactX = data_.contactY = 1;
    data_.pressure = 1;
    data_.primaryPoint = isMouse_;
    data_.timestamp = uint64_t(player::wallClockMs());
    switch (touch_->phase()) {
    case hostuikit::TouchPhase::Began:
        data_.stage = player::kTouchBeginBit | player::kTouchMoveBit;
        break;
    case hostuikit::TouchPhase::Moved:
        data_.stage = player::kTouchMoveBit;
        break;
    case hostuikit::TouchPhase::Ended:
    case hostuikit::TouchPhase::Cancelled:
        data_.stage = player::kTouchEndBit;
        break;
    case hostuikit::TouchPhase::Stationary:
        data_.stage = 0;
        break;
    }
    return &data_;
}

const char* transformGestureName(int kind) {
    switch (kind) {
    case kTransformGestureNull:
        return "CTTransformGestureNull";
    case kTransformGestureZoom:
        return "CTTransformGestureZoom";
    case kTransformGestureRotate:
        return "CTTransformGestureRotate";
    case kTransformGesturePan:
        return "CTTransformGesturePan";
    default:
        return "CTTransformGesture<?>";
    }
}

CTTransform::CTTransform(std::shared_ptr<CTTouchInfo> info0, std::shared_ptr<CTTouchInfo> info1,
                         CTStageView* view)
    : info0_(std::move(info0)), info1_(std::move(info1)), view_(view) {}

float CTTransform::rotation() {
    if (!rotation_) {
        rotation_ = 0.0f;
        if (info0_ && info1_ && view_)
            rotation_ = view_->_angleOfLineFormedByPoint(info0_->currentPoint(), info1_->currentPoint()) -
                        view_->_angleOfLineFormedByPoint(info0_->initialPoint(), info1_->initialPoint());
    }
    return *rotation_;
}

void CTTransform::measureScale() {
    if (scale_) return;
    scale_ = 1.0f;
    zoomDistance_ = 0.0f;
    if (!info0_ || !info1_) return;
    const double d0 = pointDistance(info0_->initialPoint(), info1_->initialPoint());
    const double d1 = pointDistance(info0_->currentPoint(), info1_->currentPoint());
    // Two touches that began on one point have no scale to measure from:
    // 1, not an infinite or NaN one.
    if (d0 > 0) scale_ = float(d1 / d0);
    zoomDistance_ = float(d1 - d0);
}

float CTTransform::scale() {
    measureScale();
    return *scale_;
}

float CTTransform::zoomDistance() {
    measureScale();
    return *zoomDistance_;
}

hostcg::Point CTTransform::translation() {
    if (!translation_) {
        translation_ = hostcg::Point{};
        if (info0_ && info1_) {
            const hostcg::Point p0 = info0_->currentPoint(), i0 = info0_->initialPoint();
            const hostcg::Point p1 = info1_->currentPoint(), i1 = info1_->initialPoint();
            auto farthest = [](double a, double b) { return a < 0 ? (a < b ? a : b) : (a > b ? a : b); };
            translation_ =
                hostcg::Point{farthest(p0.x - i0.x, p1.x - i1.x), farthest(p0.y - i0.y, p1.y - i1.y)};
        }
    }
    return *translation_;
}

float CTTransform::absoluteTranslation() {
    const hostcg::Point t = translation();
    return float(std::sqrt(t.x * t.x + t.y * t.y));
}

void CTGestureState::begin() {
    current_ = std::make_unique<CTTransform>();
    previous_ = std::make_unique<CTTransform>();
    currentGesture_ = previousGesture_ = 0;
    ended_ = false;
}

void CTGestureState::addTransform(std::unique_ptr<CTTransform> t) {
    if (!t) return;
    previous_ = std::move(current_);
    current_ = std::move(t);
    previousGesture_ = currentGesture_;
    // Once a pan alone is under way, it stays a pan.
    if (currentGesture_ != kTransformGesturePan) {
        if (!(currentGesture_ & kTransformGestureRotate) &&
            std::fabs(current_->rotation()) > kRotateThreshold)
            currentGesture_ |= kTransformGestureRotate;
        if (!(currentGesture_ & kTransformGestureZoom) &&
            std::fabs(current_->zoomDistance()) > kZoomThreshold)
            currentGesture_ |= kTransformGestureZoom;
    }
    // A pan only while neither a zoom nor a rotation is.
    if (currentGesture_ == 0 && current_->absoluteTranslation() > kPanThreshold)
        currentGesture_ |= kTransformGesturePan;
}

hostcg::Point CTGestureState::translation() {
    const hostcg::Point c = current_->translation(), p = previous_->translation();
    return {c.x - p.x, c.y - p.y};
}

bool CTGestureState::stageOf(int bit, int* stage) const {
    if (!(currentGesture_ & bit)) return false;
    *stage = ended_                     ? player::kGestureEndBit
             : (previousGesture_ & bit) ? player::kGestureUpdateBit
                                        : player::kGestureBeginBit;
    return true;
}

bool CTGestureState::hasZoom(float* value, int* stage) {
    if (!stageOf(kTransformGestureZoom, stage)) return false;
    *value = ended_ ? 1.0f : scale();
    return ended_ || *stage == player::kGestureBeginBit || *value != 1.0f;
}

bool CTGestureState::hasRotation(float* value, int* stage) {
    if (!stageOf(kTransformGestureRotate, stage)) return false;
    *value = ended_ ? 0.0f : rotation();
    return ended_ || *stage == player::kGestureBeginBit || *value != 0.0f;
}

bool CTGestureState::hasPan(hostcg::Point* value, int* stage) {
    if (!stageOf(kTransformGesturePan, stage)) return false;
    *value = translation();
    return ended_ || *stage == player::kGestureBeginBit || value->x != 0 || value->y != 0;
}

} // namespace ctshell
