#include "player/core/input/PlayerInput.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/geometry/GeometryMath.h"

namespace player {

namespace {

using Kind = InputEvent::Kind;

// A view coordinate as the pointer's integer: truncated toward zero,
// clamped to the int32_t range; NaN gives 0.
int32_t pointerCoordinate(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (value <= kMin) return std::numeric_limits<int32_t>::min();
    if (value >= kMax) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The modifier keys by key code.
constexpr struct {
    int32_t code;
    uint8_t bit;
} kModifierKeys[] = {
    {16, InputEvent::kShift}, {17, InputEvent::kControl}, {15, InputEvent::kCommand}, {18, InputEvent::kAlt}};

} // namespace

PlayerInput& PlayerInput::of(CorePlayer& player) {
    PlayerServices& services = player.services();
    if (auto* input = static_cast<PlayerInput*>(services.get(PlayerServiceSlot::input))) return *input;
    auto made = std::make_unique<PlayerInput>(player);
    PlayerInput& input = *made;
    services.set(PlayerServiceSlot::input, std::move(made));
    return input;
}

void PlayerInput::reset() {
    forgetTouches();
    modifiers_ = 0;
}

void PlayerInput::forgetTouches() {
    fingers_.clear();
    primary_.reset();
    pressHeld_ = false;
}

VantelKey PlayerInput::keyRecord(int32_t keyCode, int32_t charCode) {
    // A key code that a special key gives (Tab, Enter, the arrows, Escape
    // ...) is that special key, any other is the character; the keys of
    // the numeric keypad (96 to 111) are at the keypad location.
    constexpr int kLastSpecial = 110;
    for (int number = 1; number <= kLastSpecial; ++number) {
        VantelKey special(number, true, false, 0, 0, 0, 0, 0, 0, 0);
        if (translateKeyCode(&special) == keyCode) return special;
    }
    const bool keypad = keyCode >= 96 && keyCode <= 111;
    return VantelKey(charCode ? charCode : keyCode, false, false, 0, 0, 0, keypad ? 1 : 0, 0, 0,
                     keypad ? 3 : 0);
}

bool PlayerInput::send(const InputEvent& event, View* view) {
    if (!view) view = PlayerViews::viewOf(player_.stageDisplayList());
    if (!view) return false;
    InputEvent e = event;
    CorePlayer& player = player_;
    bool result = false;
    // The player is entered once for the whole event; it is not deleted
    // before the entry returns, but it may be by then (this with it).
    enterPlayer(player, [&] {
        MouseInputState& mouse = player.mouseInput().state();
        mouse.eventTime = e.time ? e.time : player.clockMs();
        result = dispatch(*view, e);
        player.mouseInput().state().eventTime = 0;
        // A handler that asked for an update has its changes drawn now.
        player.finishUpdateAfterEvent();
    });
    return result;
}

bool PlayerInput::dispatch(View& view, InputEvent& e) {
    switch (e.kind) {
    case Kind::PointerMove:
    case Kind::PointerDown:
    case Kind::PointerUp:
        return pointer(view, e.kind, pointerCoordinate(e.x), pointerCoordinate(e.y));
    case Kind::TouchBegin:
    case Kind::TouchMove:
    case Kind::TouchEnd:
        return touch(view, e);
    case Kind::TouchHover:
        if (primary_ && *primary_ == e.finger) pressHeld_ = false;
        return false;
    case Kind::TouchesLost:
        forgetTouches();
        return false;
    case Kind::Gesture:
        return gesture(view, e);
    case Kind::KeyDown:
    case Kind::KeyUp:
        return key(view, e);
    case Kind::SoftKeyboard:
        return softKeyboard(view, e);
    }
    return false;
}

bool PlayerInput::pointer(View& view, Kind kind, int32_t x, int32_t y) {
    // The pointer gets where a press or a release happens first; a move to
    // where it is is dropped, so that it does not end a double click.
    bool result = view.onMouseMove(x, y, false, false);
    if (kind == Kind::PointerDown) result = view.mouseDownEntered(x, y, 1) || result;
    // -1: the player counts the clicks.
    if (kind == Kind::PointerUp) result = view.mouseUpEntered(x, y, -1) || result;
    return result;
}

bool PlayerInput::touch(View& view, InputEvent& e) {
    const auto down = std::find(fingers_.begin(), fingers_.end(), e.finger);
    // A finger is down from its begin to its end; other records of it are
    // dropped, as the platform never sends them.
    const bool begin = e.kind == Kind::TouchBegin, end = e.kind == Kind::TouchEnd;
    if (begin == (down != fingers_.end())) return false;
    if (begin) {
        // The first finger down on an empty view is the primary touch until
        // it ends; the fingers that join it never become primary, not even
        // once it has ended, until every finger is up.
        if (fingers_.empty()) {
            primary_ = e.finger;
            pressHeld_ = false;
        }
        fingers_.push_back(e.finger);
    }
    const bool primary = primary_ && *primary_ == e.finger;
    bool pressHeld = false;
    if (end) {
        fingers_.erase(std::find(fingers_.begin(), fingers_.end(), e.finger));
        if (primary) {
            primary_.reset();
            pressHeld = pressHeld_;
            pressHeld_ = false;
        }
    }
    TouchEventData record = touchRecord(e);
    record.primaryPoint = primary;
    bool result = false;
    if (player_.touchInput().multitouchInputMode() == kMultitouchTouchPoint) result = view.onTouch(record);
    // The primary touch is also the mouse.
    if (!primary || !player_.touchInput().mapTouchToMouse() || player_.closing()) return result;
    const auto mouse = [&](Kind kind) {
        result = pointer(view, kind, pointerCoordinate(e.x), pointerCoordinate(e.y)) || result;
    };
    if (begin && e.holdPress) {
        pressHeld_ = true;
    } else if (begin) {
        mouse(Kind::PointerDown);
    } else if (end) {
        // A press held back for a hover that did not come goes at the lift.
        if (pressHeld) mouse(Kind::PointerDown);
        mouse(Kind::PointerUp);
    } else {
        mouse(Kind::PointerMove);
    }
    return result;
}

TouchEventData PlayerInput::touchRecord(const InputEvent& e) const {
    TouchEventData record;
    record.timestamp = e.stamp ? e.stamp : e.time ? e.time : player_.mouseInput().state().eventTime;
    record.id = e.finger;
    record.samples = e.samples;
    record.samplesLength = e.samplesLength;
    record.x = float(e.x);
    record.y = float(e.y);
    record.contactX = e.contactX;
    record.contactY = e.contactY;
    record.pressure = e.pressure;
    record.buttonsDown = e.buttonsDown;
    record.auxFlags = e.auxFlags;
    record.stage = e.kind == Kind::TouchBegin  ? kTouchBeginBit
                   : e.kind == Kind::TouchMove ? kTouchMoveBit
                                               : kTouchEndBit;
    return record;
}

bool PlayerInput::gesture(View& view, InputEvent& e) {
    if (player_.touchInput().multitouchInputMode() != kMultitouchGesture) return false;
    GestureRecord& g = e.gesture;
    // A gesture that begins here finds its target; its other phases keep
    // the target it began on.
    g.continuing = (g.phase == kGestureBeginBit || g.phase == kGestureAllBit) ? 0 : 1;
    return view.onGesture(g);
}

bool PlayerInput::key(View& view, const InputEvent& e) {
    // A modifier is down from its own key down (which carries it) to its
    // key up (which does not).
    const bool down = e.kind == Kind::KeyDown;
    for (const auto& m : kModifierKeys)
        if (m.code == e.keyCode) modifiers_ = uint8_t(down ? (modifiers_ | m.bit) : (modifiers_ & ~m.bit));
    const uint8_t held = modifiers_ | e.modifiers;
    VantelKey key = keyRecord(e.keyCode, e.charCode);
    key.shift = key.shift || (held & InputEvent::kShift) != 0;
    key.control = (held & InputEvent::kControl) != 0;
    key.command = (held & InputEvent::kCommand) != 0;
    key.alt = (held & InputEvent::kAlt) != 0;
    if (!down) return view.keyUpEntered(key);
    // The platform follows the key down with the press it produced.
    bool prevented = false;
    const bool handled = view.keyDownEntered(key, &prevented);
    if (player_.closing()) return handled;
    return view.keyPressEntered(key, false) || handled;
}

bool PlayerInput::softKeyboard(View& view, const InputEvent& e) {
    if (e.keyboard == 3) return view.softKeyboardHiddenEntered();
    const auto pixels = [](double v) { return saturateToInt32(std::round(v)); };
    return view.softKeyboardEntered(e.keyboard, pixels(e.x), pixels(e.y), pixels(e.width), pixels(e.height),
                                    true);
}

} // namespace player
