#include "platform/ios/view/CTScriptedInput.h"

#include <algorithm>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/TouchInput.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/foundation/VantelKey.h"
#include "player/geometry/GeometryMath.h"
#include "player/render/soft/raster/RasterContext.h"

namespace ctshell {

using player::SPOINT;
using Kind = hostuikit::ScriptedEvent::Kind;

SPOINT CTScriptedInput::viewPointOf(const player::DisplayList* list, double x, double y) {
    const SPOINT twips{int32_t(std::lround(x * 20)), int32_t(std::lround(y * 20))};
    // Until the stage is fitted to the view the two are alike.
    if (!list || list->stageWidth == 0) return SPOINT{int32_t(std::lround(x)), int32_t(std::lround(y))};
    SPOINT samples;
    list->rootState.matrix.transformPoint(twips, samples);
    if (list->raster) list->raster->unscalePoint(samples);
    return samples;
}

bool CTScriptedInput::apply(player::CorePlayer& player, player::View* view,
                            const hostuikit::ScriptedEvent& event, const Alive& alive) {
    switch (event.kind) {
    case Kind::MouseDown:
    case Kind::MouseUp:
    case Kind::MouseMove: {
        if (!view) return true;
        const SPOINT at = viewPointOf(view->displayList(), event.x, event.y);
        sendMouse(player, view, event.kind, at.x, at.y, alive);
        return true;
    }
    case Kind::TouchBegin:
    case Kind::TouchMove:
    case Kind::TouchEnd:
        if (view) applyTouch(player, view, event, alive);
        return true;
    case Kind::KeyDown:
    case Kind::KeyUp:
        if (view) applyKey(view, event, alive);
        return true;
    case Kind::SoftKeyboard:
        // The device's text controller tells of its keyboard.
        if (!view) return true;
        if (event.code == 3) {
            view->onSoftKeyboardHidden();
        } else {
            const auto pixels = [](double v) { return player::saturateToInt32(std::round(v)); };
            view->onSoftKeyboard(event.code, pixels(event.x), pixels(event.y), pixels(event.width),
                                 pixels(event.height), true);
        }
        return true;
    default:
        return false;
    }
}

void CTScriptedInput::sendMouse(player::CorePlayer& player, player::View* view, Kind kind, int32_t x,
                                int32_t y, const Alive& alive) {
    if (!view) return;
    // The pointer gets where a press or a release happens first, as a
    // mouse moves there; a move to where it is is dropped, so that it does
    // not end a double click.
    player.enterPlayer([&] { view->onMouseMove(x, y, false, false); });
    if (!alive()) return;
    if (kind == Kind::MouseDown)
        view->onMouseDown(x, y, 1);
    else if (kind == Kind::MouseUp)
        // The player tells double clicks by itself.
        view->onMouseUp(x, y, -1);
}

void CTScriptedInput::applyTouch(player::CorePlayer& player, player::View* view,
                                 const hostuikit::ScriptedEvent& event, const Alive& alive) {
    const auto down = std::find(fingers_.begin(), fingers_.end(), event.finger);
    // A finger is down from its begin to its end; others of its lines are
    // dropped, as the platform never sends them.
    if ((event.kind == Kind::TouchBegin) == (down != fingers_.end())) return;
    if (event.kind == Kind::TouchBegin) fingers_.push_back(event.finger);
    const bool primary = !fingers_.empty() && fingers_.front() == event.finger;
    if (event.kind == Kind::TouchEnd)
        fingers_.erase(std::find(fingers_.begin(), fingers_.end(), event.finger));
    const SPOINT at = viewPointOf(view->displayList(), event.x, event.y);
    player::TouchEventData touch;
    touch.timestamp = player.clockMs();
    touch.id = int32_t(event.finger);
    touch.primaryPoint = primary;
    touch.x = float(at.x);
    touch.y = float(at.y);
    touch.contactX = touch.contactY = 1;
    touch.pressure = 1;
    touch.stage = event.kind == Kind::TouchBegin  ? player::kTouchBeginBit
                  : event.kind == Kind::TouchMove ? player::kTouchMoveBit
                                                  : player::kTouchEndBit;
    if (player.multitouchInputMode() == player::kMultitouchTouchPoint)
        player.enterPlayer([&] { view->onTouch(touch); });
    // The platform makes the mouse of the primary touch.
    if (!primary || !alive() || !player.mapTouchToMouse()) return;
    player.enterPlayer([&] { view->onMouseMove(at.x, at.y, false, false); });
    if (!alive()) return;
    if (event.kind == Kind::TouchBegin)
        view->onMouseDown(at.x, at.y, 1);
    else if (event.kind == Kind::TouchEnd)
        view->onMouseUp(at.x, at.y, -1);
}

namespace {

// The platform's record of a key line: a key code that a special key gives
// (Tab, Enter, the arrows, Escape ...) is that special key, any other is
// the character; the keys of the numeric keypad (96 to 111) are at the
// keypad location.
player::VantelKey scriptedKey(int code, int charCode) {
    constexpr int kLastSpecial = 110;
    for (int number = 1; number <= kLastSpecial; ++number) {
        player::VantelKey special(number, true, false, 0, 0, 0, 0, 0, 0, 0);
        if (player::translateKeyCode(&special) == code) return special;
    }
    const bool keypad = code >= 96 && code <= 111;
    return player::VantelKey(charCode ? charCode : code, false, false, 0, 0, 0, keypad ? 1 : 0, 0, 0,
                             keypad ? 3 : 0);
}

// The modifier keys by key code: shift, control, command and alt.
constexpr struct {
    int code;
    uint8_t bit;
} kModifierKeys[] = {{16, 1}, {17, 2}, {15, 4}, {18, 8}};

} // namespace

void CTScriptedInput::applyKey(player::View* view, const hostuikit::ScriptedEvent& event,
                               const Alive& alive) {
    // A modifier is down from its own key down (which carries it) to its
    // key up (which does not).
    const bool down = event.kind == Kind::KeyDown;
    for (const auto& m : kModifierKeys)
        if (m.code == event.code) modifiers_ = uint8_t(down ? (modifiers_ | m.bit) : (modifiers_ & ~m.bit));
    player::VantelKey key = scriptedKey(event.code, event.charCode);
    key.shift = key.shift || (modifiers_ & 1) != 0;
    key.control = (modifiers_ & 2) != 0;
    key.command = (modifiers_ & 4) != 0;
    key.alt = (modifiers_ & 8) != 0;
    if (!down) {
        view->onKeyUp(key);
        return;
    }
    // The platform follows the key down with the press it produced.
    bool prevented = false;
    view->onKeyDown(key, &prevented);
    if (alive()) view->onKeyPress(key, false);
}

} // namespace ctshell
