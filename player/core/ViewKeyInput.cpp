// The view's key handlers: the platform's key down, key up and key press.
// Down and up become "keyDown" and "keyUp" for the focus (the stage without
// one) and the legacy "Key" broadcasts; a press leaves full screen on the
// exit key, moves the focus by Tab and the arrow keys, presses the focused
// button on Enter and Space, edits the focused text field, or becomes
// "textInput" for the focus.
#include <cstring>
#include <vector>

#include "player/content/ClipActions.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventDispatcherSupport.h"
#include "player/core/InputPaths.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/core/View.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/VantelKey.h"
#include "player/telemetry/TelemetrySpan.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

namespace {

// Special keys of the platform's key records.
constexpr int kKeyLeft = 1, kKeyRight = 2, kKeyEnter = 13, kKeyUp = 14, kKeyDown = 15, kKeyTab = 18,
              kKeySpace = 32;
// Two platform keys that never move the focus.
constexpr int kKeyNoFocusA = 77, kKeyNoFocusB = 81;
// Content from this version ignores a key up without its key down.
constexpr int32_t kKeyUpNeedsDownFrom = 8;
constexpr int32_t kTabStopCheckFrom = 9;
constexpr int32_t kTextInputFrom = 10;
// Special keys of the edit commands, sent as events from this version.
constexpr int32_t kEditCommandsFrom = 10;
constexpr int kKeyPaste = 11;
// From this content version Enter in a text field sends "change" even when
// the text stays.
constexpr int32_t kEnterChangeFrom = 9;

// The event of an edit-command key, or null.
const char* editCommandEvent(const VantelKey& key) {
    if (!key.special) return nullptr;
    switch (key.key) {
    case 7:
        return "clear";
    case 9:
        return "cut";
    case 10:
        return "copy";
    case kKeyPaste:
        return "paste";
    case 12:
        return "selectAll";
    default:
        return nullptr;
    }
}

// The player's paste flag, set while a key command's "paste" is
// dispatched (the general clipboard may be read meanwhile).
class PasteInProgress {
public:
    PasteInProgress(CorePlayer* player, bool paste) : player_(paste ? player : nullptr) {
        if (player_) player_->stageInterface().setPasteEventInProgress(true);
    }
    ~PasteInProgress() {
        if (player_) player_->stageInterface().setPasteEventInProgress(false);
    }
    PasteInProgress(const PasteInProgress&) = delete;
    PasteInProgress& operator=(const PasteInProgress&) = delete;

private:
    CorePlayer* player_;
};

// The character code a key gives "keyDown" and "keyUp".
uint32_t keyCharCode(const VantelKey& key) {
    if (!key.special) return uint32_t(key.key);
    switch (key.key) {
    case kKeyTab:
        return 9;
    case 19:
        return 27;
    case 6:
        return 127;
    case 8:
        return 8;
    case kKeyEnter:
        return 13;
    case kKeySpace:
        return 32;
    default:
        return 0;
    }
}

// Sends "keyDown" or "keyUp" to target; prevented answers whether a
// listener prevented the default, the result whether one was built.
bool sendKeyboardEvent(qvmplus::EventDispatcherObject* target, const char* type, bool cancelable,
                       VantelKey& key, bool* prevented) {
    *prevented = false;
    PlayerQvmCore* core = target ? qvmplus::playerCoreOf(target) : nullptr;
    if (!core) return false;
    qvmplus::KeyboardEventArgs args;
    args.type = core->internStaticLatin1(type);
    args.bubbles = true;
    args.cancelable = cancelable;
    args.charCode = keyCharCode(key);
    const int code = translateKeyCode(&key);
    args.keyCode = code < 0 ? 0 : uint32_t(code);
    args.keyLocation = uint32_t(key.location);
    args.shiftKey = key.shift;
    // ctrlKey is either of the control and command keys.
    args.ctrlKey = key.control || key.command;
    args.controlKey = key.control;
    args.commandKey = key.command;
    args.altKey = key.alt;
    bool built = false;
    *prevented = qvmplus::dispatchBuiltEvent(
        target, args.type.value,
        [](PlayerQvmCore* c, qvmplus::Toplevel* toplevel, const void* a) {
            return qvmplus::constructTypedEvent(c, toplevel,
                                                *static_cast<const qvmplus::KeyboardEventArgs*>(a));
        },
        &args, &built);
    return built;
}

} // namespace

uint32_t PlayerDisplayHost::lastKeyCode() const {
    VantelKey key = player_.keyboard().lastKey();
    const int code = translateKeyCode(&key);
    return code < 0 ? 0 : uint32_t(code);
}

bool View::onKeyDown(const VantelKey& key, bool* out) {
    if (out) *out = true;
    keyDownHandled_ = 0;
    if (!player_ || !list_) return false;
    bool handled = false;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] { handled = keyDownEntered(key, out); });
    return handled;
}

bool View::keyDownEntered(const VantelKey& key, bool* out) {
    bool handled = false;
    if (out) *out = true;
    keyDownHandled_ = 0;
    if (!player_ || !list_) return false;
    CorePlayer* player = player_;
    player->urlChecks().setUserActionInProgress(key.special && key.key == kKeyEnter);
    ++keyDownCount_;
    if (player->mouseInput().busy() || player->mouseInput().state().suppress ||
        player->quitting().quitIssued()) {
        player->urlChecks().setUserActionInProgress(false);
        return false;
    }
    flushPendingWork();
    [&] {
        if (!player_ || !list_) return;
        TelemetryUIntSpan span(player_->tracing().telemetry(), ".player.key.down", uint32_t(key.key));
        VantelKey& last = player_->keyboard().lastKey();
        last = key;
        last.flags[5] = 1;
        lastKeyLocation_ = key.location;
        SObject* node = list_->keyFocus ? list_->keyFocus : list_->rootNode();
        if (qvmplus::EventDispatcherObject* target = inputDispatcherOf(node)) {
            bool prevented = false;
            handled = sendKeyboardEvent(target, "keyDown", true, last, &prevented);
            keyDownHandled_ = prevented ? 1 : 0;
        }
        // Legacy clips hear the key; their handlers may set bit 1 to take
        // the press that follows.
        player_->keyboard().keyState = 1;
        handled = player_->broadcastClipEvent(clipevent::kKeyDown, true) || handled;
        if (!player_ || !list_) return;
        player_->keyboard().keyState &= uint8_t(~1u);
        const bool heard = player_->legacy().broadcastToGlobal(
            "Key", player_->legacy().nameToAtom("onKeyDown"), nullptr, 0, true, true, list_);
        handled = heard || handled;
        if (out) *out = keyDownHandled_ != 0;
    }();
    player->urlChecks().setUserActionInProgress(false);
    return handled;
}

bool View::onKeyUp(const VantelKey& key) {
    if (!player_ || !list_) return false;
    bool handled = false;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] { handled = keyUpEntered(key); });
    return handled;
}

bool View::keyUpEntered(const VantelKey& key) {
    bool handled = false;
    if (!player_ || !list_) return false;
    [&] {
        if (!player_ || !list_) return;
        if (player_->rootContentVersion() >= kKeyUpNeedsDownFrom && keyDownCount_ == 0) return;
        TelemetryUIntSpan span(player_->tracing().telemetry(), ".player.key.up", uint32_t(key.key));
        player_->urlChecks().setUserActionInProgress(true);
        --keyDownCount_;
        if (!player_->mouseInput().busy() && !player_->mouseInput().state().suppress &&
            !player_->quitting().quitIssued()) {
            flushPendingWork();
            VantelKey& last = player_->keyboard().lastKey();
            last = key;
            last.flags[5] = 0;
            last.location = lastKeyLocation_;
            SObject* node = list_->keyFocus ? list_->keyFocus : list_->rootNode();
            bool prevented = false;
            if (qvmplus::EventDispatcherObject* target = inputDispatcherOf(node))
                handled = sendKeyboardEvent(target, "keyUp", false, last, &prevented);
            handled = player_->broadcastClipEvent(clipevent::kKeyUp, true) || handled;
            const bool heard = player_->legacy().broadcastToGlobal(
                "Key", player_->legacy().nameToAtom("onKeyUp"), nullptr, 0, true, true, list_);
            handled = heard || handled;
        }
        player_->urlChecks().setUserActionInProgress(false);
    }();
    return handled;
}

bool View::onKeyPress(const VantelKey& key, bool force) {
    if (!player_) return false;
    bool result = false;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] { result = keyPressEntered(key, force); });
    return result;
}

bool View::keyPressEntered(const VantelKey& key, bool force) {
    if (keyDownHandled_) {
        keyDownHandled_ = 0;
        if (!force) return false;
    }
    if (!player_ || !list_) return false;
    if (player_->views().platformViews().isFullScreenExitKey(key) && client_->isFullScreen()) {
        // The user left full screen with the keyboard: it is not offered
        // to the content again.
        if (client_->isFullScreenInteractive() && player_->urlChecks().isFullScreenInteractiveAllowed())
            player_->views().interactiveFullScreenBlocked = 1;
        setFullScreen(false, false);
        return true;
    }
    if (player_->mouseInput().busy() || player_->mouseInput().state().suppress) return false;
    bool result = false;
    [&] {
        if (!player_ || !list_) return;
        TelemetryUIntSpan span(player_->tracing().telemetry(), ".player.key.press", uint32_t(key.key));
        flushPendingWork();
        if (pressLegacyKeyButton(key)) {
            result = true;
            return;
        }
        // The focus object takes the edit commands (a text field carries
        // them out itself): bubbling and cancelable, a cancelled one
        // consumes the key.
        SObject* focus = list_->keyFocus;
        const bool textField = focus && focus->character && focus->character->kind == kEditTextChar;
        qvmplus::EventDispatcherObject* target = textField ? nullptr : inputDispatcherOf(focus);
        bool command = false;
        if (const char* name = target && player_->rootContentVersion() >= kEditCommandsFrom
                                   ? editCommandEvent(key)
                                   : nullptr) {
            PlayerQvmCore* core = qvmplus::playerCoreOf(target);
            if (core) {
                command = true;
                PasteInProgress paste(player_, key.key == kKeyPaste);
                if (qvmplus::dispatchTypedEvent(target,
                                                qvmplus::EventArgs{.type = core->internStaticLatin1(name),
                                                                   .bubbles = true,
                                                                   .cancelable = true})) {
                    result = true;
                    return;
                }
            }
        }
        // No edge is asked for: nothing outside the player takes the focus
        // past the last object, so Tab goes round to the first.
        if (navigateFocus(key, nullptr)) {
            result = true;
            return;
        }
        // Whoever takes the key, the focused field's caret is kept in view
        // after it (the key may have moved it, or scrolled the field).
        struct RevealAfter {
            View& view;
            ~RevealAfter() {
                if (view.player_ && view.list_) view.player_->textFields().revealFocusedText(view.list_);
            }
        } reveal{*this};
        // The focused text field takes the key: editing, caret moves,
        // deletion; its "change" follows a change of its text (and, from
        // version 9, every Enter).
        if (SObject* field = list_->textFocus) {
            auto* engine = dynamic_cast<richtext::RichEdit*>(field->richEdit());
            if (!engine) return;
            // The change test: no line edit is no change; otherwise the
            // characters with their formats before and after (what the
            // HTML text is made of, without exporting it twice).
            const uint64_t edits = engine->charEdits;
            const std::vector<richtext::EChar> before = engine->snapshotChars();
            if (command || !engine->handleKey(key)) return;
            result = true;
            bool changed = false;
            if (engine->charEdits != edits) {
                const std::vector<richtext::EChar> after = engine->snapshotChars();
                changed =
                    after.size() != before.size() ||
                    std::memcmp(after.data(), before.data(), after.size() * sizeof(richtext::EChar)) != 0;
            }
            if (changed) engine->storeVariable();
            const bool enter = key.special && key.key == kKeyEnter;
            if (changed || (enter && player_->rootContentVersion() >= kEnterChangeFrom)) {
                player_->textFields().fieldChanged(field);
                if (changed && player_->textFields().fieldsLegacyCode(engine->movie()))
                    player_->textFields().fieldChangedLegacy(field);
            }
            field->invalidate(kNodeChanged);
            return;
        }
        // Without a text field the focus object hears the text.
        if (!target || command || player_->rootContentVersion() < kTextInputFrom) return;
        const bool sendable = key.special ? (key.key == kKeyEnter || key.key == kKeySpace) : key.key != 0;
        if (!sendable) {
            result =
                key.special && key.key != kKeyNoFocusA && key.key != kKeyNoFocusB ? !key.flags[1] : false;
            return;
        }
        PlayerQvmCore* core = qvmplus::playerCoreOf(target);
        if (!core) return;
        const char16_t unit = char16_t(key.key == kKeyTab ? 9 : key.key);
        qvmplus::TextEventArgs args;
        args.type = core->internStaticLatin1("textInput");
        args.bubbles = true;
        args.cancelable = true;
        args.text = core->stringFromUTF16(&unit, 1);
        result = qvmplus::dispatchTypedEvent(target, args);
    }();
    return result;
}

bool View::pressLegacyKeyButton(const VantelKey& key) {
    // The tab-stop candidates that act as buttons, in the order collected:
    // the first whose clip actions take this key consumes it. The key code
    // of a key-press record is the key's own (special keys keep their
    // numbers, Tab 18 and Enter 13 among them).
    SObject* root = list_->rootNode();
    ScriptPlayer* content = player_->rootPlayer();
    if (!root || !content || content->usesQL3()) return false;
    std::vector<SObject*> stops;
    bool explicitSeen = false;
    list_->collectTabStops(root, explicitSeen, stops);
    for (SObject* node : stops) {
        auto* timeline = dynamic_cast<ScriptThread*>(node->timeline);
        if (timeline && timeline->node() == node && !timeline->clipActions.empty() && node->actsAsButton() &&
            timeline->clipActions.dispatch(clipevent::kKeyPress, int32_t(key.key), ClipActions::kNormalList,
                                           nullptr)) {
            player_->legacy().runPendingActions();
            return true;
        }
        if (queueButtonKeyActions(node, key.key)) {
            player_->legacy().runPendingActions();
            return true;
        }
    }
    return false;
}

bool View::queueButtonKeyActions(SObject* node, int32_t key) {
    // A button of the second form: a 16-bit offset at the start of its data
    // leads to its condition records, each a 16-bit size (to the next; 0 in
    // the last) and a 16-bit condition whose high byte, shifted right by
    // one, is the key (from 1); its actions run to the end of the data.
    constexpr uint16_t kConditionButtonCode = 34;
    const CharacterRecord* character = node->character;
    if (!character || character->kind != kButtonChar || character->definitionCode != kConditionButtonCode ||
        !character->data || character->dataLength == CharacterRecord::kNoLength || character->dataLength < 2)
        return false;
    ActionQueues* queues = player_->actionQueues();
    if (!queues || !queues->actionList) return false;
    const auto* data = static_cast<const uint8_t*>(character->data);
    const int32_t length = character->dataLength;
    auto u16 = [&](int32_t at) { return int32_t(data[at]) | int32_t(data[at + 1]) << 8; };
    auto* file = dynamic_cast<ScriptThread*>(node->timeline);
    SecurityContext* context = file && file->owner() ? file->owner()->securityContext() : nullptr;
    bool queued = false;
    for (int32_t at = u16(0); at > 0 && at + 4 <= length;) {
        const int32_t next = u16(at);
        const int32_t high = u16(at + 2) >> 8;
        if (high > 1 && (high >> 1) == key &&
            queues->actionList->queueAction(&player_->displayHost(), data + at + 4, 0, node->timeline,
                                            QueuedAction::kPlainBlock, context, nullptr, length - (at + 4)))
            queued = true;
        if (next == 0) break;
        at += next;
    }
    return queued;
}

bool View::navigateFocus(const VantelKey& key, int32_t* out) {
    if (out) *out = 0;
    if (!player_ || !list_) return false;
    if (player_->keyboard().keyState & 2) {
        player_->keyboard().keyState = 0;
        return true;
    }
    flushPendingWork();
    DisplayList* list = list_;
    if (key.special && key.key == kKeyTab) {
        if (!list->tabFocusNode() && list->savedTabFocus) {
            list->focusRectNode = list->savedTabFocus;
            list->focusRect = list->savedFocusRect;
        }
        list->savedTabFocus = list->tabFocusNode();
        list->savedFocusRect = list->focusRect;
        list->tabNext(key.shift, out);
        return list->tabFocusNode() != nullptr;
    }
    // The other keys move a focus that is shown (keyboard navigation gave
    // it), not one a press gave.
    if (!list->tabFocusNode() || list->hasActiveTextFocus() || list->focusRect.isEmpty() ||
        !list->focusRectShown)
        return false;
    if (key.special && (key.key == kKeyNoFocusA || key.key == kKeyNoFocusB)) return false;
    list->savedTabFocus = list->tabFocusNode();
    list->savedFocusRect = list->focusRect;
    // A character is the focus object's text, not a move of the focus.
    if (!key.special) return false;
    const int32_t version = player_->rootContentVersion();
    switch (key.key) {
    case kKeyLeft:
        list->arrowNavigate(3);
        break;
    case kKeyRight:
        list->arrowNavigate(2);
        break;
    case kKeyUp:
        list->arrowNavigate(0);
        break;
    case kKeyDown:
        list->arrowNavigate(1);
        break;
    case kKeyEnter:
    case kKeySpace: {
        if (!list->pressFocusedButton() && list->keyFocus && version >= kTextInputFrom) return false;
        int32_t tabIndex = -1;
        if (version >= kTabStopCheckFrom && list->tabFocusNode() &&
            !list->isTabStop(list->tabFocusNode(), tabIndex))
            return true;
        list->refreshTabFocus();
        return true;
    }
    default:
        break;
    }
    return list->tabFocusNode() != nullptr;
}

// ---- Soft keyboard

bool View::onSoftKeyboard(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                          bool userTriggered) {
    if (!player_ || !list_ || kind < 0 || kind > 2) return false;
    bool answer = false;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] { answer = softKeyboardEntered(kind, x, y, width, height, userTriggered); });
    return answer;
}

bool View::softKeyboardEntered(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                               bool userTriggered) {
    constexpr int32_t kDeactivated = 0, kActivated = 1, kActivating = 2;
    if (!player_ || !list_ || kind < kDeactivated || kind > kActivating) return false;
    PlayerQvmCore* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore());
    if (!core) return false;
    qvmplus::String* trigger = core->internStaticLatin1(userTriggered ? "userTriggered" : "contentTriggered");
    qvmplus::EventDispatcherObject* focus = inputDispatcherOf(list_->keyFocus);
    auto* stored =
        softKeyboardObject_ ? qvmplus::EventDispatcherObject::ofNodeObject(softKeyboardObject_) : nullptr;
    auto setRect = [&](int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
        int32_t* r = list_->softKeyboardRect;
        r[0] = rx, r[1] = ry, r[2] = rw, r[3] = rh;
    };
    bool answer = false;
    if (kind == kDeactivated && stored && (stored->interactionFlags() & DisplayHost::kNeedsSoftKeyboard)) {
        setRect(0, 0, 0, 0);
        // The object stays alive through the dispatch.
        HXgc::RCObject::incrementRef(stored);
        setSoftKeyboardObject(nullptr);
        answer = qvmplus::dispatchSoftKeyboardEvent(
            stored, core->internStaticLatin1("softKeyboardDeactivate"), true, false, focus, trigger);
        HXgc::RCObject::decrementRef(stored);
        return answer;
    }
    if (kind == kActivated) {
        setRect(x, y, width, height);
        if (focus)
            answer = qvmplus::dispatchSoftKeyboardEvent(
                focus, core->internStaticLatin1("softKeyboardActivate"), true, false, stored, trigger);
    } else if (kind == kActivating) {
        setRect(0, 0, 0, 0);
        if (focus)
            answer = qvmplus::dispatchSoftKeyboardEvent(
                focus, core->internStaticLatin1("softKeyboardActivating"), true, true, stored, trigger);
    }
    return answer;
}

bool View::onSoftKeyboardHidden() {
    if (!player_ || !list_) return false;
    bool answer = false;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] { answer = softKeyboardHiddenEntered(); });
    return answer;
}

bool View::softKeyboardHiddenEntered() {
    if (!player_ || !list_) return false;
    qvmplus::EventDispatcherObject* focus = inputDispatcherOf(list_->keyFocus);
    PlayerQvmCore* core = focus ? qvmplus::playerCoreOf(focus) : nullptr;
    if (!core) return false;
    int32_t* r = list_->softKeyboardRect;
    r[0] = r[1] = r[2] = r[3] = 0;
    return qvmplus::dispatchSoftKeyboardEvent(focus, core->internStaticLatin1("softKeyboardDeactivate"), true,
                                              false, focus, core->internStaticLatin1("userTriggered"));
}

namespace {

// A node's bounds on the stage; from content version 8 on in pixels (the
// sides divided by 20), before in twips.
SRECT stageBoundsFor(CorePlayer* player, SObject* node) {
    SRECT bounds = node->subtreeBounds(player->coordinates().nodeToStageMatrix(node->parent), false, false,
                                       false, false);
    if (bounds.isEmpty() || player->rootContentVersion() < contentversion::kFocusRectBounds) return bounds;
    return SRECT{bounds.xmin / 20, bounds.xmax / 20, bounds.ymin / 20, bounds.ymax / 20};
}

// The two corners of rect (node space, twips) carried by the player into
// the view (toView 1) or onto the stage.
SRECT mappedCorners(CorePlayer* player, SObject* node, const SRECT& rect, int toView) {
    SPOINT low{rect.xmin, rect.ymin}, high{rect.xmax, rect.ymax};
    player->coordinates().localToGlobalPoint(node, low, toView);
    player->coordinates().localToGlobalPoint(node, high, toView);
    return SRECT{low.x, high.x, low.y, high.y};
}

// The field's stage bounds and its caret's rectangle carried into the view
// (toView 1) or onto the stage, told to the player to keep in view; an
// empty rectangle at the bounds' top-left corner without a caret.
void keepFieldInView(CorePlayer* player, SObject* field, RichEdit& engine, int toView) {
    const SRECT bounds = stageBoundsFor(player, field);
    SRECT caret;
    const SRECT area = engine.caretRect(caret) && !caret.isEmpty()
                           ? mappedCorners(player, field, caret, toView)
                           : SRECT{bounds.xmin, bounds.xmin, bounds.ymin, bounds.ymin};
    player->keepAboveSoftKeyboard(bounds, area);
}

} // namespace

bool View::requestSoftKeyboardForField(SObject* field) {
    RichEdit* engine = field && player_ ? field->richEdit() : nullptr;
    if (!engine || engine->isStyleLocked()) return false;
    if (!client_->activateSoftKeyboard(true)) return false;
    keepFieldInView(player_, field, *engine, 1);
    return true;
}

void PlayerTextFields::revealFocusedText(DisplayList* list) {
    SObject* field = list ? list->textFocus : nullptr;
    RichEdit* engine = field ? field->richEdit() : nullptr;
    if (!engine || engine->isStyleLocked()) return;
    keepFieldInView(&player_, field, *engine, 0);
}

void View::softKeyboardAfterRelease(SObject* node) {
    if (!player_ || !list_ || !client_->supportsSoftKeyboard()) return;
    auto deactivate = [&] {
        client_->deactivateSoftKeyboard();
        player_->setSoftKeyboardCloseRequested(false);
    };
    SObject* field = player_->displayHost().focusedTextField();
    RichEdit* engine = field ? field->richEdit() : nullptr;
    SObject* focus = list_->keyFocus;
    if (!engine || engine->isStyleLocked()) {
        qvmplus::EventDispatcherObject* object = inputDispatcherOf(focus);
        if (!object || !(object->interactionFlags() & DisplayHost::kNeedsSoftKeyboard)) {
            deactivate();
        } else if (node == focus) {
            if (client_->activateSoftKeyboard(true)) {
                SRECT area;
                if (!object->softKeyboardInputArea(area) || area.isEmpty())
                    area = SRECT{0, 0, 0, 0};
                else
                    area = mappedCorners(player_, focus, area, 0);
                player_->keepAboveSoftKeyboard(stageBoundsFor(player_, focus), area);
            }
        } else {
            // Released elsewhere than on the object that asks for it.
            deactivate();
        }
    } else if (node == field && field->kind == kEditTextChar) {
        requestSoftKeyboardForField(field);
    }
    if (player_->softKeyboardCloseRequested()) deactivate();
}

void View::setCompositionText(const char16_t* characters, int32_t count) {
    if (count <= 0 || !characters) {
        composition_.reset();
        return;
    }
    compositionText().assign(characters, size_t(count));
}

void View::endComposition(bool commit) {
    if (imeSuppressed_ || !player_ || client_->isImeUnavailable()) return;
    if (client_->endImeComposition(commit) && !imeClient_) return;
    CorePlayer* player = player_;
    enterPlayer(*player, [&] {
        const std::u16string& text = compositionText();
        if (SObject* field = player_ ? player_->displayHost().focusedTextField() : nullptr) {
            if (RichEdit* engine = field->richEdit()) {
                engine->insertComposition(text, commit);
                field->invalidate(kNodeChanged);
            }
        } else if (qvmplus::EventDispatcherObject* focus =
                       list_ ? inputDispatcherOf(list_->keyFocus) : nullptr) {
            // Held through the hand-over, whose script may move the focus.
            HXgc::RCObject::incrementRef(focus);
            focus->takeComposition(text, commit);
            HXgc::RCObject::decrementRef(focus);
        }
    });
    clauses_.reset();
    composition_.reset();
}

} // namespace player
