#include "shell/view/CTInputGlue.h"

#include <cmath>
#include <limits>

#include "player/core/View.h"
#include "player/core/input/PlayerInput.h"
#include "shell/player/CTPlayer.h"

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
    if (player::View* view = player::PlayerViews::viewOf(player_->stageDisplayList()))
        player::PlayerInput::of(*player_).send(event, view);
}

void CTInputGlue::handleTouch(const player::TouchEventData& touch, bool mayHover) {
    using Kind = player::InputEvent::Kind;
    // The begin bit wins over the move bit the platform's begin carries.
    Kind kind;
    if (touch.stage & player::kTouchBeginBit)
        kind = Kind::TouchBegin;
    else if (touch.stage & player::kTouchEndBit)
        kind = Kind::TouchEnd;
    else if (touch.stage & player::kTouchMoveBit)
        kind = Kind::TouchMove;
    else
        return;
    player::InputEvent event = player::InputEvent::touch(kind, touch.id, touch.x, touch.y);
    event.stamp = touch.timestamp;
    event.holdPress = mayHover && kind == Kind::TouchBegin;
    event.contactX = touch.contactX;
    event.contactY = touch.contactY;
    event.pressure = touch.pressure;
    event.buttonsDown = touch.buttonsDown;
    event.auxFlags = touch.auxFlags;
    event.samples = touch.samples;
    event.samplesLength = touch.samplesLength;
    send(event);
}

void CTInputGlue::handleHover(int32_t id) {
    player::InputEvent event;
    event.kind = player::InputEvent::Kind::TouchHover;
    event.finger = id;
    send(event);
}

void CTInputGlue::handleTouchesLost() {
    player::InputEvent event;
    event.kind = player::InputEvent::Kind::TouchesLost;
    send(event);
}

void CTInputGlue::handleGesture(player::GestureRecord& gesture) {
    player::InputEvent event =
        player::InputEvent::pointer(player::InputEvent::Kind::Gesture, gesture.x, gesture.y);
    event.gesture = gesture;
    send(event);
}

} // namespace ctshell
