#include "shell/view/CTScriptedInput.h"

#include <cmath>

#include "player/core/View.h"
#include "player/core/input/PlayerInput.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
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
        if (view) applyTouch(player, view, event);
        return true;
    case Kind::KeyDown:
    case Kind::KeyUp:
        if (view) applyKey(player, view, event);
        return true;
    case Kind::SoftKeyboard: {
        // The device's text controller tells of its keyboard.
        if (!view) return true;
        player::InputEvent keyboard =
            player::InputEvent::pointer(player::InputEvent::Kind::SoftKeyboard, event.x, event.y);
        keyboard.keyboard = event.code;
        keyboard.width = event.width;
        keyboard.height = event.height;
        player::PlayerInput::of(player).send(keyboard, view);
        return true;
    }
    default:
        return false;
    }
}

void CTScriptedInput::sendMouse(player::CorePlayer& player, player::View* view, Kind kind, int32_t x,
                                int32_t y, const Alive& alive) {
    (void)alive;
    if (!view) return;
    using InputKind = player::InputEvent::Kind;
    const InputKind pointer = kind == Kind::MouseDown ? InputKind::PointerDown
                              : kind == Kind::MouseUp ? InputKind::PointerUp
                                                      : InputKind::PointerMove;
    player::PlayerInput::of(player).send(player::InputEvent::pointer(pointer, x, y), view);
}

void CTScriptedInput::applyTouch(player::CorePlayer& player, player::View* view,
                                 const hostuikit::ScriptedEvent& event) {
    using InputKind = player::InputEvent::Kind;
    const InputKind kind = event.kind == Kind::TouchBegin  ? InputKind::TouchBegin
                           : event.kind == Kind::TouchMove ? InputKind::TouchMove
                                                           : InputKind::TouchEnd;
    const SPOINT at = viewPointOf(view->displayList(), event.x, event.y);
    player::PlayerInput::of(player).send(player::InputEvent::touch(kind, int32_t(event.finger), at.x, at.y),
                                         view);
}

void CTScriptedInput::applyKey(player::CorePlayer& player, player::View* view,
                               const hostuikit::ScriptedEvent& event) {
    player::PlayerInput::of(player).send(
        player::InputEvent::key(event.kind == Kind::KeyDown, event.code, event.charCode), view);
}

} // namespace ctshell
