// The view's mouse handlers: the platform's pointer input, gated (a player
// that quits or is busy, a native listener that takes the input, input
// that is disabled), becomes the legacy "Mouse" broadcasts, the drag's
// move, the roll-over test with the buttons' states and the script mouse
// events of PlayerMouseInput::mouseEvent.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "player/content/ClipActions.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/telemetry/TelemetrySpan.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

namespace {

// Content from this version announces the focus a press moves.
constexpr int32_t kMouseFocusEventsFrom = 9;

// From this version a move outside the view reaches clips while the button is down.
constexpr int32_t kFirstDragMoveVersion = 6;

bool boundsHoldPoint(const SRECT& r, SPOINT p) {
    return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// Presses on one text field this close in time (ms) and place (view
// pixels) count as one double or triple tap.
constexpr uint64_t kTapIntervalMs = 500;
constexpr int32_t kTapSlop = 8;

richtext::RichEdit* fieldEngineOf(SObject* node) {
    return node && node->kind == kEditTextChar ? dynamic_cast<richtext::RichEdit*>(node->richEdit())
                                               : nullptr;
}

} // namespace

View::EventListener::~EventListener() = default;

void View::addEventListener(EventListener* listener) {
    if (!listener) return;
    if (!listeners_) listeners_ = std::make_unique<std::vector<EventListener*>>();
    listeners_->push_back(listener);
}

void View::removeEventListener(EventListener* listener) {
    if (!listeners_) return;
    auto& list = *listeners_;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    if (list.empty()) listeners_.reset();
}

bool View::listenerConsumes(int32_t operation, int32_t x, int32_t y) {
    if (!listeners_) return false;
    // A copy: a listener may remove itself.
    const std::vector<EventListener*> listeners = *listeners_;
    for (EventListener* listener : listeners) {
        const bool taken = operation == 0   ? listener->mouseDown(this, x, y)
                           : operation == 1 ? listener->mouseMove(this, x, y)
                                            : listener->mouseUp(this, x, y);
        if (taken) return true;
    }
    return false;
}

void View::flushPendingWork() {
    if (context_)
        if (ContextPendingWork* work = context_->pendingWork()) work->flush();
}

bool View::mouseGate(int32_t operation, int32_t x, int32_t y) {
    if (!player_ || !list_ || player_->closing() || player_->quitting().quitIssued()) return false;
    if (listenerConsumes(operation, x, y)) return false;
    return !player_->mouseInput().busy();
}

void View::broadcastMouse(const char* handler) {
    player_->legacy().broadcastToGlobal("Mouse", player_->legacy().nameToAtom(handler), nullptr, 0, true,
                                        true, list_);
}

bool View::onMouseMove(int32_t x, int32_t y, bool force, bool locked) {
    if (!mouseGate(1, x, y)) return false;
    MouseInputState& mouse = player_->mouseInput().state();
    if (mouse.suppress) return false;
    if (!force && x == mouse.last.x && y == mouse.last.y) return false;
    if (!mouse.inputEnabled || mouse.inputBlocked) return false;
    flushPendingWork();
    TelemetrySpan span(player_->tracing().telemetry(), ".player.mouse.move");
    const SPOINT point{x, y};
    mouse.last = point;
    player_->mouseInput().targets().lastInputList = list_;
    SRECT bounds;
    getViewBounds(bounds);
    // Legacy clips hear moves outside the view only while the button is
    // down (content from version 6).
    bool result = false;
    if ((player_->rootContentVersion() >= kFirstDragMoveVersion && mouse.buttonDown) ||
        boundsHoldPoint(bounds, point))
        result = player_->broadcastClipEvent(clipevent::kMouseMove, true);
    broadcastMouse("onMouseMove");
    player_->textFields().applyMouseToTextFields(list_, point, mouse.buttonDown != 0);
    if (boundsHoldPoint(bounds, point) && mouse.drag.active) {
        player_->mouseInput().updateDrag(point);
        result = true;
    }
    // The focused field follows the pointer: a drag selects or scrolls it.
    if (richtext::RichEdit* field = fieldEngineOf(list_->textFocus)) {
        SPOINT local{x * 20, y * 20};
        player_->coordinates().globalToLocalPoint(list_->textFocus, local, 1);
        if (field->handleMouse(local, point, richtext::RichEdit::kMouseMove, 0) == 1) {
            PlayerMouseInput::mouseEvent(player_, list_, locked ? kMouseMovedLocked : kMouseMoved, x, y, 0,
                                         nullptr);
            return true;
        }
    }
    result = updateRollover(point, mouse.buttonDown != 0, 0) || result;
    result = PlayerMouseInput::mouseEvent(player_, list_, locked ? kMouseMovedLocked : kMouseMoved, x, y, 0,
                                          nullptr) ||
             result;
    return result;
}

bool View::onMouseDown(int32_t x, int32_t y, int32_t clickCount) {
    bool result = false;
    CorePlayer* player = player_;
    if (!player) return false;
    enterPlayer(*player, [&] { result = mouseDownEntered(x, y, clickCount); });
    return result;
}

bool View::mouseDownEntered(int32_t x, int32_t y, int32_t clickCount) {
    if (!mouseGate(0, x, y)) return false;
    bool result = false;
    MouseInputState& mouse = player_->mouseInput().state();
    flushPendingWork();
    TelemetrySpan span(player_->tracing().telemetry(), ".player.mouse.down");
    if (!mouse.suppress) {
        mouse.pressed = 1;
        mouse.buttonDown = 1;
        const SPOINT point = isKeyboardLockedFullScreen() ? SPOINT{0, 0} : SPOINT{x, y};
        if (mouse.inputEnabled && !mouse.inputBlocked) {
            const bool c = player_->broadcastClipEvent(clipevent::kMouseDown, true);
            broadcastMouse("onMouseDown");
            player_->textFields().applyMouseToTextFields(list_, point, true);
            const bool h = updateRollover(point, true, clickCount);
            const bool t = PlayerMouseInput::mouseEvent(player_, list_, kMouseLeftDown, point.x, point.y,
                                                        clickCount, nullptr);
            result = c || h || t;
        }
    }
    mouse.platformPressed = 1;
    return result;
}

bool View::onMouseUp(int32_t x, int32_t y, int32_t clickCount) {
    bool result = false;
    CorePlayer* player = player_;
    if (!player) return false;
    enterPlayer(*player, [&] { result = mouseUpEntered(x, y, clickCount); });
    return result;
}

bool View::mouseUpEntered(int32_t x, int32_t y, int32_t clickCount) {
    client_->releaseMouse();
    if (!mouseGate(2, x, y)) return false;
    bool result = false;
    MouseInputState& mouse = player_->mouseInput().state();
    flushPendingWork();
    TelemetrySpan span(player_->tracing().telemetry(), ".player.mouse.up");
    player_->urlChecks().setUserActionInProgress(true);
    if (mouse.pressed) {
        mouse.pressed = 0;
        mouse.buttonDown = 0;
        const SPOINT point = isKeyboardLockedFullScreen() ? SPOINT{0, 0} : SPOINT{x, y};
        if (mouse.inputEnabled && !mouse.inputBlocked) {
            const bool c = player_->broadcastClipEvent(clipevent::kMouseUp, true);
            broadcastMouse("onMouseUp");
            player_->textFields().applyMouseToTextFields(list_, point, false);
            if (mouse.drag.active) player_->mouseInput().updateDrag(point);
            // The focused field takes the release (links, the caret of a
            // tap, the end of a drag).
            if (richtext::RichEdit* field = fieldEngineOf(list_->textFocus)) {
                SPOINT local{point.x * 20, point.y * 20};
                player_->coordinates().globalToLocalPoint(list_->textFocus, local, 1);
                if (field->handleMouse(local, point, richtext::RichEdit::kMouseRelease, clickCount) == 1) {
                    PlayerMouseInput::mouseEvent(player_, list_, kMouseLeftUp, point.x, point.y, clickCount,
                                                 nullptr);
                    mouse.platformPressed = 0;
                    player_->urlChecks().setUserActionInProgress(false);
                    return true;
                }
            }
            bool done = false;
            const bool panned = mouse.panning != 0;
            if (panned) {
                mouse.panning = 0;
            } else {
                done = updateRollover(point, false, clickCount);
            }
            const bool t = PlayerMouseInput::mouseEvent(player_, list_, kMouseLeftUp, point.x, point.y,
                                                        clickCount, nullptr);
            result = c || done || t;
            if (!panned && player_) softKeyboardAfterRelease(player_->mouseInput().targets().over.get());
        }
    }
    mouse.platformPressed = 0;
    player_->urlChecks().setUserActionInProgress(false);
    return result;
}

bool View::updateRollover(SPOINT point, bool buttonDown, int32_t clickCount) {
    (void)clickCount;
    if (!player_ || !list_ || player_->mouseInput().busy()) return false;
    TelemetrySpan span(player_->tracing().telemetry(), ".buttonpoint");
    SObject* node = list_->hitTest(point, 0);
    // The button tracker may run transitions (and their script) that take
    // the node away: it is held weakly from here on.
    HXgc::GCWeakMember<SObject> held;
    held = node;
    bool result = false;
    const int32_t version = player_->rootContentVersion();
    // An image embedded in a field is part of the field.
    for (SObject* a = node ? node->parent : nullptr; a && !fieldEngineOf(node); a = a->parent)
        if (fieldEngineOf(a)) node = a;
    held = node;
    const bool onField = fieldEngineOf(node) != nullptr;
    list_->hoverKind = DisplayList::kHoverNothing;
    if (onField) {
        // The cursor shows a link or text that can be selected.
        SPOINT local{point.x * 20, point.y * 20};
        player_->coordinates().globalToLocalPoint(node, local, 1);
        std::string url, target;
        richtext::RichEdit* field = fieldEngineOf(node);
        list_->hoverKind = field->linkAt(local, url, target) ? DisplayList::kHoverLink
                           : field->isSelectable()           ? DisplayList::kHoverText
                                                             : DisplayList::kHoverNothing;
    }
    if (onField) {
        // A press on a text field gives it the text focus and goes to it;
        // the buttons then see no node.
        if (!buttonDown) {
            client_->releaseMouse();
        } else {
            if (node != list_->textFocus && version >= kMouseFocusEventsFrom &&
                list_->announceFocusChange(node, 1, 0))
                return false;
            node = held.get();
            if (!fieldEngineOf(node)) return false;
            SPOINT local{point.x * 20, point.y * 20};
            player_->coordinates().globalToLocalPoint(node, local, 1);
            std::string url, target;
            if (!fieldEngineOf(node)->linkAt(local, url, target)) client_->captureMouse();
            if (node != list_->textFocus) result = list_->setTextFocus(node, 1);
            // Only the press itself goes to the field (the roll-over test
            // of a move or of a tick while the button is down sends none).
            richtext::RichEdit* focused = held.get() ? fieldEngineOf(list_->textFocus) : nullptr;
            if (focused && clickCount > 0) {
                MouseInputState& mouse = player_->mouseInput().state();
                const uint64_t now = mouse.eventTime ? mouse.eventTime : player_->clockMs();
                int32_t taps = 1;
                if (mouse.fieldPressNode == list_->textFocus && now - mouse.fieldPressTime < kTapIntervalMs &&
                    std::abs(point.x - mouse.fieldPressPoint.x) <= kTapSlop &&
                    std::abs(point.y - mouse.fieldPressPoint.y) <= kTapSlop)
                    taps = std::min(mouse.fieldPresses + 1, 3);
                taps = std::max(taps, clickCount);
                mouse.fieldPressNode = list_->textFocus;
                mouse.fieldPressTime = now;
                mouse.fieldPressPoint = point;
                mouse.fieldPresses = taps;
                SPOINT at{point.x * 20, point.y * 20};
                player_->coordinates().globalToLocalPoint(list_->textFocus, at, 1);
                if (focused->handleMouse(at, point, richtext::RichEdit::kMousePress, taps) != 0)
                    result = true;
            }
        }
        held = nullptr;
    }
    // A press moves the keyboard focus, unless a "mouseFocusChange"
    // listener prevents it (content from version 9 asks). Only a press
    // does: the test of a move or of a tick while the button is held
    // leaves the focus where the press put it.
    const bool press = buttonDown && clickCount != 0;
    const bool vetoed =
        !onField && version >= kMouseFocusEventsFrom && press && list_->announceFocusChange(held.get(), 1, 0);
    ScriptPlayer* movie = player_->rootPlayer();
    if (press && !vetoed && movie && movie->usesQL3() && !onField) result = list_->takeMouseFocus(held.get());
    if (list_->trackButton(held.get(), buttonDown, 1)) {
        player_->legacy().runPendingActions();
        player_->urlRequests().processUrlRequests(false);
        if (!isKeyboardLockedFullScreen() && tracksCursor())
            player_->views().platformViews().setPlatformCursor(cursorKind());
        SObject* under = list_->trackerFor(1).node();
        if (under)
            buttonDown ? client_->captureMouse() : client_->releaseMouse();
        else
            client_->releaseMouse();
        result = true;
    }
    MouseInputState& mouse = player_->mouseInput().state();
    SPOINT scaled = point;
    if (list_->raster) list_->raster->scalePoint(scaled);
    const SRECT* stage = list_->stageRecord ? &list_->stageRecord->surfaceRect : nullptr;
    if (version < contentversion::kMouseOutsideStage && stage && !boundsHoldPoint(*stage, scaled)) {
        mouse.buttonState = -1;
        return result;
    }
    mouse.buttonState = buttonDown ? 1 : 0;
    mouse.last = point;
    player_->mouseInput().targets().lastInputList = list_;
    return result;
}

bool View::handCursorWanted(SObject* node) const {
    // The button, or the button-mode sprite the node is in, decides.
    for (SObject* n = node; n; n = n->parent) {
        void* object = n->getScriptObject();
        const uint32_t flags = object ? player_->displayHost().interactionFlags(object) : 0;
        if (n->kind == kButtonChar || (flags & DisplayHost::kButtonMode))
            return !(flags & DisplayHost::kHandCursorOff);
    }
    return true;
}

int32_t View::cursorKind() {
    int32_t kind = kCursorArrow;
    if (player_ && list_) {
        SObject* under = list_->trackerFor(1).node();
        if (isKeyboardLockedFullScreen() || player_->views().mouseHidden()) {
            kind = kCursorHidden;
        } else if (under) {
            const bool hand = under->kind == kButtonChar || under->actsAsButton() ||
                              (under->contentVersion() >= contentversion::kButtonModeSprites &&
                               under->inButtonModeSprite());
            kind = hand && handCursorWanted(under) ? kCursorHand : kCursorArrow;
        }
        // Over a text field: a hand on a link, a beam on selectable text
        // (an arrow in full screen without the keyboard); a hidden cursor
        // stays hidden.
        if (kind != kCursorHidden && list_->hoverKind == DisplayList::kHoverLink)
            kind = kCursorHand;
        else if (kind != kCursorHidden && list_->hoverKind == DisplayList::kHoverText)
            kind =
                client_->isFullScreen() && !client_->isFullScreenInteractive() ? kCursorArrow : kCursorBeam;
    }
    cursorKind_ = kind;
    return kind;
}

} // namespace player
