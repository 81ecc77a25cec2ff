// The view's touch and gesture handlers: the platform's touch records and
// recognised gestures, gated (no listener, a busy or quitting player,
// disabled input), become the script events of CorePlayer::touchEvent and
// CorePlayer::gestureEvent.
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TouchInput.h"
#include "player/core/View.h"
#include "player/geometry/SRECT.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

bool View::onTouch(const TouchEventData& touch) {
    if (!player_ || !list_) return false;
    TelemetryUIntSpan span(player_->tracing().telemetry(), ".player.touch", touch.stage);
    const uint8_t stage = touch.stage;
    auto* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore());
    if (!core || core->touchListeners <= 0 || !(stage & kTouchPhaseMask)) return false;
    const bool pureMove = stage == kTouchMoveBit;
    MouseInputState& mouse = player_->mouseInput().state();
    if (player_->mouseInput().busy() || (pureMove && mouse.suppress) || player_->quitting().quitIssued())
        return false;
    if (!mouse.inputEnabled || mouse.inputBlocked) return false;
    flushPendingWork();
    // A point's drag follows it: on a move inside the view, and to where
    // it is lifted.
    bool result = false;
    const SPOINT at{int32_t(touch.x), int32_t(touch.y)};
    if (stage & kTouchEndBit) {
        player_->touchInput().moveTouchDrag(touch.id, at);
    } else if (pureMove) {
        SRECT bounds;
        getViewBounds(bounds);
        if (at.x >= bounds.xmin && at.x <= bounds.xmax && at.y >= bounds.ymin && at.y <= bounds.ymax)
            result = player_->touchInput().moveTouchDrag(touch.id, at);
    }
    result = PlayerTouchInput::touchEvent(player_, list_, touch, nullptr) || result;
    if (stage & (kTouchBeginBit | kTouchEndBit)) client_->releaseMouse();
    return result;
}

bool View::onGesture(const GestureRecord& gesture) {
    if (!player_ || !list_) return false;
    TelemetrySpan span(player_->tracing().telemetry(), ".player.gesture");
    auto* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore());
    if (!core || core->gestureListeners <= 0 || player_->quitting().quitIssued()) return false;
    MouseInputState& mouse = player_->mouseInput().state();
    if (player_->mouseInput().busy() || !mouse.inputEnabled || mouse.inputBlocked) return false;
    flushPendingWork();
    const bool result = PlayerTouchInput::gestureEvent(player_, list_, gesture, nullptr);
    client_->releaseMouse();
    return result;
}

} // namespace player
