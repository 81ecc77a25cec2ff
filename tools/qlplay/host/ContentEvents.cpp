#include "tools/qlplay/host/ContentEvents.h"

#include <algorithm>
#include <cmath>

#include "api/services/ApplicationObject.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/systemconfiguration/Reachability.h"
#include "platform/ios/player/CTNetworkDetector.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TouchInput.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/foundation/VantelKey.h"
#include "player/render/soft/raster/RasterContext.h"
#include "tools/qlplay/host/ContentRunner.h"

namespace player {

namespace {

// A stage point (pixels) in view pixels, through the stage matrix of the
// list (twips to device samples).
SPOINT viewPointOf(const DisplayList* list, double x, double y) {
    const SPOINT twips{int32_t(std::lround(x * 20)), int32_t(std::lround(y * 20))};
    // Until the stage is fitted to the view the two are alike.
    if (!list || list->stageWidth == 0) return SPOINT{int32_t(std::lround(x)), int32_t(std::lround(y))};
    SPOINT samples;
    list->rootState.matrix.transformPoint(twips, samples);
    if (list->raster) list->raster->unscalePoint(samples);
    return samples;
}

} // namespace

std::unique_ptr<ContentEvents> ContentEvents::load(const std::string& path, std::string& error) {
    std::optional<hostuikit::ScriptedInput> input = hostuikit::ScriptedInput::parseFile(path, &error);
    if (!input) {
        error = path + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<ContentEvents>(new ContentEvents(std::move(*input)));
}

ContentEvents::ContentEvents(hostuikit::ScriptedInput input) : input_(std::move(input)) {}

ContentEvents::~ContentEvents() = default;

View* ContentEvents::attach(ContentSession& session) {
    HeadlessPlayer* player = session.player();
    if (!player) return nullptr;
    View* view = nullptr;
    player->enterPlayer([&] {
        if (!player->headlessView() && !view_) {
            const ScriptPlayer* file = session.file();
            const SRECT frame = file ? file->frameRect() : SRECT{0, 800 * 20, 0, 600 * 20};
            view_ = std::make_unique<HeadlessView>(
                player, ViewSize{(frame.xmax - frame.xmin) / 20, (frame.ymax - frame.ymin) / 20});
        }
        view = player->headlessView() ? player->headlessView()->view() : nullptr;
    });
    return view;
}

void ContentEvents::release(ContentSession& session, uint64_t frame) {
    for (const hostuikit::ScriptedEvent& event : input_.release(frame)) {
        if (!session.player()) return;
        apply(session, event);
    }
}

void ContentEvents::apply(ContentSession& session, const hostuikit::ScriptedEvent& event) {
    using Kind = hostuikit::ScriptedEvent::Kind;
    HeadlessPlayer* player = session.player();
    switch (event.kind) {
    case Kind::Activate:
    case Kind::Deactivate:
        // As the shell's application: resigning while resigned, or becoming
        // active while active, tells the player nothing.
        if ((event.kind == Kind::Deactivate) == resigned_) return;
        resigned_ = event.kind == Kind::Deactivate;
        player->setApplicationActive(!resigned_, 0);
        return;
    case Kind::MouseDown:
    case Kind::MouseUp:
    case Kind::MouseMove:
        break;
    case Kind::TouchBegin:
    case Kind::TouchMove:
    case Kind::TouchEnd:
        applyTouch(session, event);
        return;
    case Kind::KeyDown:
    case Kind::KeyUp:
        applyKey(session, event);
        return;
    case Kind::Network:
        applyNetworkChange(session);
        return;
    default:
        // The window-point and device lines are the device shell's.
        return;
    }
    View* view = attach(session);
    if (!view) return;
    const SPOINT at = viewPointOf(view->displayList(), event.x, event.y);
    sendMouse(session, view, event.kind, at.x, at.y);
}

void ContentEvents::sendMouse(ContentSession& session, View* view, hostuikit::ScriptedEvent::Kind kind,
                              int32_t x, int32_t y) {
    using Kind = hostuikit::ScriptedEvent::Kind;
    HeadlessPlayer* player = session.player();
    if (!player || !view) return;
    // The pointer gets where a press or a release happens first, as a
    // mouse moves there; a move to where it is is dropped, so that it does
    // not end a double click.
    player->enterPlayer([&] { view->onMouseMove(x, y, false, false); });
    if (!session.player()) return;
    if (kind == Kind::MouseDown)
        view->onMouseDown(x, y, 1);
    else if (kind == Kind::MouseUp)
        // The player tells double clicks by itself.
        view->onMouseUp(x, y, -1);
}

} // namespace player

namespace player {

void ContentEvents::applyTouch(ContentSession& session, const hostuikit::ScriptedEvent& event) {
    using Kind = hostuikit::ScriptedEvent::Kind;
    View* view = attach(session);
    HeadlessPlayer* player = session.player();
    if (!view || !player) return;
    const auto down = std::find(fingers_.begin(), fingers_.end(), event.finger);
    // A finger is down from its begin to its end; others of its lines are
    // dropped, as the platform never sends them.
    if ((event.kind == Kind::TouchBegin) == (down != fingers_.end())) return;
    if (event.kind == Kind::TouchBegin) fingers_.push_back(event.finger);
    const bool primary = !fingers_.empty() && fingers_.front() == event.finger;
    if (event.kind == Kind::TouchEnd)
        fingers_.erase(std::find(fingers_.begin(), fingers_.end(), event.finger));
    const SPOINT at = viewPointOf(view->displayList(), event.x, event.y);
    TouchEventData touch;
    touch.timestamp = player->clockMs();
    touch.id = int32_t(event.finger);
    touch.primaryPoint = primary;
    touch.x = float(at.x);
    touch.y = float(at.y);
    touch.contactX = touch.contactY = 1;
    touch.pressure = 1;
    touch.stage = event.kind == Kind::TouchBegin  ? kTouchBeginBit
                  : event.kind == Kind::TouchMove ? kTouchMoveBit
                                                  : kTouchEndBit;
    if (player->multitouchInputMode() == kMultitouchTouchPoint)
        player->enterPlayer([&] { view->onTouch(touch); });
    // The platform makes the mouse of the primary touch.
    if (!primary || !session.player() || !player->mapTouchToMouse()) return;
    player->enterPlayer([&] { view->onMouseMove(at.x, at.y, false, false); });
    if (!session.player()) return;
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
VantelKey scriptedKey(int code, int charCode) {
    constexpr int kLastSpecial = 110;
    for (int number = 1; number <= kLastSpecial; ++number) {
        VantelKey special(number, true, false, 0, 0, 0, 0, 0, 0, 0);
        if (translateKeyCode(&special) == code) return special;
    }
    const bool keypad = code >= 96 && code <= 111;
    VantelKey key(charCode ? charCode : code, false, false, 0, 0, 0, keypad ? 1 : 0, 0, 0, keypad ? 3 : 0);
    return key;
}

// The modifier keys by key code: shift, control, command and alt.
constexpr struct {
    int code;
    uint8_t bit;
} kModifierKeys[] = {{16, 1}, {17, 2}, {15, 4}, {18, 8}};

} // namespace

void ContentEvents::applyKey(ContentSession& session, const hostuikit::ScriptedEvent& event) {
    View* view = attach(session);
    if (!view || !session.player()) return;
    // A modifier is down from its own key down (which carries it) to its
    // key up (which does not).
    const bool down = event.kind == hostuikit::ScriptedEvent::Kind::KeyDown;
    for (const auto& m : kModifierKeys)
        if (m.code == event.code) modifiers_ = uint8_t(down ? (modifiers_ | m.bit) : (modifiers_ & ~m.bit));
    VantelKey key = scriptedKey(event.code, event.charCode);
    key.shift = key.shift || (modifiers_ & 1) != 0;
    key.control = (modifiers_ & 2) != 0;
    key.command = (modifiers_ & 4) != 0;
    key.alt = (modifiers_ & 8) != 0;
    if (event.kind == hostuikit::ScriptedEvent::Kind::KeyUp) {
        view->onKeyUp(key);
        return;
    }
    // The platform follows the key down with the press it produced.
    bool prevented = false;
    view->onKeyDown(key, &prevented);
    if (session.player()) view->onKeyPress(key, false);
}

} // namespace player

namespace player {

void ContentEvents::applyNetworkChange(ContentSession& session) {
    if (!session.player()) return;
    if (!detector_) {
        // The shell's detector, its changes taken into the player as the
        // shell's player takes them: the native application hears of each.
        detector_ = std::make_unique<ctshell::CTNetworkDetector>([&session] {
            HeadlessPlayer* player = session.player();
            if (!player) return;
            player->enterPlayer([&] {
                auto* core = dynamic_cast<PlayerQvmCore*>(player->vmCore());
                if (auto* app =
                        core ? dynamic_cast<qvmplus::ApplicationObject*>(core->nativeApplication()) : nullptr)
                    app->notifyNetworkChange();
            });
        });
        detector_->start();
    }
    hostsc::Reachability::triggerChangeForTesting();
    // The change arrives on the main run loop, as the device's does.
    hostfoundation::RunLoop::main().runOnce(0);
}

} // namespace player
