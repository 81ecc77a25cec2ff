#include "platform/ios/view/CTInputGlue.h"

#include <cmath>
#include <limits>

#include "platform/ios/player/CTPlayer.h"
#include "player/core/View.h"
#include "player/core/input/PlayerInput.h"

namespace ctshell {

int32_t truncateCoordinate(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (value <= kMin) return std::numeric_limits<int32_t>::min();
    if (value >= kMax) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

void CTInputGlue::send(const player::InputEvent& event) {
    if (core_) {
        core_->send(event);
        return;
    }
    if (!player_) return;
    if (player::View* view = player::CorePlayer::viewOf(player_->mainDisplayList()))
        player::PlayerInput::of(*player_).send(event, view);
}

void CTInputGlue::handleDoubleClick(float x, float y) {
    (void)x;
    (void)y;
}

void CTInputGlue::handleMouseFromTouch(int kind, float x, float y) {
    using Kind = player::InputEvent::Kind;
    if (kind != kMouseBegan && kind != kMouseEnded && kind != kMouseMoved) return;
    const Kind pointer = kind == kMouseBegan   ? Kind::PointerDown
                         : kind == kMouseEnded ? Kind::PointerUp
                                               : Kind::PointerMove;
    player::InputEvent event =
        player::InputEvent::pointer(pointer, truncateCoordinate(x), truncateCoordinate(y));
    event.fromTouch = true;
    send(event);
}

void CTInputGlue::handleTouch(const player::TouchEventData& touch) {
    using Kind = player::InputEvent::Kind;
    const Kind kind = (touch.stage & player::kTouchBeginBit) ? Kind::TouchBegin
                      : (touch.stage & player::kTouchEndBit) ? Kind::TouchEnd
                                                             : Kind::TouchMove;
    player::InputEvent event = player::InputEvent::touch(kind, touch.id, touch.x, touch.y);
    event.time = touch.timestamp;
    event.platformTouch = true;
    event.phases = touch.stage;
    event.primary = touch.primaryPoint;
    event.contactX = touch.contactX;
    event.contactY = touch.contactY;
    event.pressure = touch.pressure;
    event.buttonsDown = touch.buttonsDown;
    event.auxFlags = touch.auxFlags;
    event.samples = touch.samples;
    event.samplesLength = touch.samplesLength;
    send(event);
}

void CTInputGlue::handleGesture(player::GestureRecord& gesture) {
    player::InputEvent event =
        player::InputEvent::pointer(player::InputEvent::Kind::Gesture, gesture.x, gesture.y);
    event.gesture = gesture;
    send(event);
}

} // namespace ctshell
