// What the stage view keeps of its touches: one CTTouchInfo per touch from
// its begin to its end (its id, where it began, the view's transform then,
// whether it was the first on an empty view, which a hover and a swipe are
// made of, or feeds a two-finger gesture), the
// measurement of how two touches moved since they began (CTTransform) and
// the state of a two-finger transform gesture (CTGestureState): which of
// zoom, rotate and pan are under way and the values of each update.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/uikit/Event.h"
#include "player/core/TouchInput.h"

namespace ctshell {

class CTStageView;

// Distance between two points.
double pointDistance(hostcg::Point a, hostcg::Point b);

class CTTouchInfo {
public:
    // view: the view that tracks the touch (not owned; may be null).
    CTTouchInfo(std::shared_ptr<hostuikit::Touch> touch, CTStageView* view);

    // The next info's id (a process-wide counter; ids are never reused).
    static int32_t nextId();

    const std::shared_ptr<hostuikit::Touch>& touch() const { return touch_; }
    int32_t id() const { return id_; }
    hostcg::Point initialPoint() const { return initialPoint_; }
    // The touch in view, in the frame the view had when the touch began.
    hostcg::Point currentPointInView(const hostuikit::View* view) const;
    hostcg::Point currentPoint() const;
    double motionDistance() const { return pointDistance(initialPoint_, currentPoint()); }

    bool isMouse() const { return isMouse_; }
    void setMouse(bool on) { isMouse_ = on; }
    bool isTransformGestureInput() const { return isTransformGestureInput_; }
    void setTransformGestureInput(bool on) { isTransformGestureInput_ = on; }

    // The record of the touch's present state; valid until the next call.
    player::TouchEventData* currentTouchEventData();

private:
    hostcg::Point initialPoint_;
    hostcg::AffineTransform initialViewTransform_;
    CTStageView* view_;
    std::shared_ptr<hostuikit::Touch> touch_;
    int32_t id_;
    player::TouchEventData data_;
    bool isTransformGestureInput_ = false;
    bool isMouse_ = false;
};

// The transform-gesture kinds, a bit set.
enum CTTransformGesture : int {
    kTransformGestureNull = 0,
    kTransformGestureZoom = 1,
    kTransformGestureRotate = 2,
    kTransformGesturePan = 4,
};
const char* transformGestureName(int kind);

// How two touches moved since they began; each value is measured on its
// first request and kept. Without touches, the neutral measurement.
class CTTransform {
public:
    CTTransform() = default;
    CTTransform(std::shared_ptr<CTTouchInfo> info0, std::shared_ptr<CTTouchInfo> info1, CTStageView* view);

    // Degrees.
    float rotation();
    // 1 while the two touches began on one point.
    float scale();
    float zoomDistance();
    // The move that goes farthest in the first touch's direction, per axis.
    hostcg::Point translation();
    float absoluteTranslation();

private:
    void measureScale();
    std::shared_ptr<CTTouchInfo> info0_, info1_;
    CTStageView* view_ = nullptr;
    std::optional<float> rotation_, scale_, zoomDistance_;
    std::optional<hostcg::Point> translation_;
};

class CTGestureState {
public:
    // Rotation (degrees) and distances (view points) past which a rotate,
    // a zoom and a pan are recognised.
    static constexpr float kRotateThreshold = 6;
    static constexpr float kZoomThreshold = 16;
    static constexpr float kPanThreshold = 20;

    CTGestureState() { begin(); }
    void begin();
    void end() { ended_ = true; }
    // Takes the measurement after the last one; null is ignored.
    void addTransform(std::unique_ptr<CTTransform> transform);

    // This update's values: the difference of the last two measurements.
    float rotation() { return current_->rotation() - previous_->rotation(); }
    float scale() { return current_->scale() - previous_->scale() + 1; }
    hostcg::Point translation();

    // Whether an event of the kind is due; its value and stage (the phase
    // bits: 1 update, 2 begin, 4 end).
    bool hasZoom(float* value, int* stage);
    bool hasRotation(float* value, int* stage);
    bool hasPan(hostcg::Point* value, int* stage);

private:
    bool stageOf(int bit, int* stage) const;

    int currentGesture_ = 0;
    int previousGesture_ = 0;
    std::unique_ptr<CTTransform> current_, previous_;
    bool ended_ = false;
};

} // namespace ctshell
