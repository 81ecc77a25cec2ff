// Display properties by number (the ones the legacy layer answers itself:
// frames, name, target, drop target, URL, quality, focus rectangle, sound
// buffer time), the quality names, the rename with its rebinding of
// variables, and the keyboard focus change with its legacy callbacks and
// events.
#include <cmath>
#include <string>

#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyInputMethodHost.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/LegacyTextFocus.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/VariableIterator.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

struct QualityRow {
    const char* name;
    uint8_t code;
};

const QualityRow kQualityRows[] = {
#define LEGACY_QUALITY(name, code) {name, code},
#include "player/legacy/LegacyQualityNames.def"
#undef LEGACY_QUALITY
};

// Character kind of text-field nodes.
constexpr int32_t kTextFieldNodeKind = 9;

// Makes a context current for a scope.
class ContextScope {
public:
    ContextScope(LegacyPlayer& player, const SecurityContext* context)
        : player_(player), saved_(player.exchangeSecurityContext(context)) {}
    ~ContextScope() { player_.exchangeSecurityContext(saved_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    LegacyPlayer& player_;
    const SecurityContext* saved_;
};

} // namespace

// ---- Quality

const char* LegacyPlayer::qualityName(int32_t level, bool best) {
    if (level == 2) return best ? "BEST" : "HIGH";
    // The plain row of the level: not automatic, not linear.
    for (const QualityRow& row : kQualityRows)
        if ((row.code & 7) == level && !(row.code & (8 | 32))) return row.name;
    return nullptr;
}

void LegacyPlayer::setQualityByName(const char* name) {
    if (!name) return;
    for (const QualityRow& row : kQualityRows) {
        if (!equalsIgnoringAsciiCase(name, row.name)) continue;
        quality_ = row.code;
        if (LegacyDisplayView* view = displayView()) view->updateViewSize(2);
        return;
    }
}

bool LegacyPlayer::usesFloatMatrices() {
    if (executingVersion() >= contentversion::kFloatMatrices) return true;
    LegacyDisplayView* view = displayView();
    return view && view->rootFloatMatrices();
}

// ---- Reads and writes by number

bool LegacyPlayer::getDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom* value) {
    LegacyDisplayView* view = displayView();
    if (!view || !timeline || index < 0 || index >= kDisplayPropertyCount) return false;
    SObject* node = view->nodeOf(timeline);
    if (!node) return false;
    HXgc::GC* gc = collector();
    const int32_t version = view->contentVersion(timeline);
    *value = ScriptAtom::undefined();
    switch (index) {
    case 4:
        *value = ScriptAtom::fromInt(view->currentFrame(timeline) + 1, gc);
        break;
    case 5:
        *value = ScriptAtom::fromInt(view->totalFrames(timeline), gc);
        break;
    case 12: {
        const int32_t total = view->totalFrames(timeline);
        const int32_t loaded = view->framesLoaded(timeline);
        *value = ScriptAtom::fromInt(view->isContentRoot(timeline) && loaded < total ? loaded : total, gc);
        break;
    }
    case 7: {
        ScriptAtom visible;
        if (!view->getDisplayProperty(timeline, 7, &visible)) return false;
        const double number = atomToNumber(visible, false);
        *value = ScriptAtom::fromBool(number != 0 && !std::isnan(number));
        break;
    }
    case 11: {
        // Written from a locked root when content of version 8 and up is
        // on the way up.
        bool fromLockedRoot = false;
        for (SObject* at = node; at && !fromLockedRoot; at = view->parentNode(at))
            if (ScriptThread* t = view->timelineOf(at)) fromLockedRoot = view->contentVersion(t) >= 8;
        std::string path;
        if (!view->targetPathOf(timeline, '/', fromLockedRoot, path)) return true;
        *value = ScriptAtom::fromCString(path.c_str(), this, version);
        break;
    }
    case 13: {
        StringRep16* name = view->instanceName(node);
        *value = name ? ScriptAtom::fromStringRep(name) : ScriptAtom::fromStringRep(emptyString());
        break;
    }
    case 14:
        *value = ScriptAtom::fromCString(view->dropTargetPath(node).c_str(), this, version);
        break;
    case 15: {
        bool isProtected = false;
        const SecurityContext* owner = nullptr;
        std::string url = view->contentUrl(timeline, isProtected, owner);
        const SecurityContext* reader = currentSecurityContext();
        if (isProtected && reader != owner && !contextMayAccess(reader, owner)) url = scriptSiteRoot(url);
        *value = ScriptAtom::fromCString(url.c_str(), this, version);
        break;
    }
    case 16:
        *value = ScriptAtom::fromInt(qualityLevel() == 2 ? (qualityBest() ? 2 : 1) : 0, gc);
        break;
    case 17:
        if (version < contentversion::kFocusRectProperty) {
            DisplayList* list = view->displayListOf(node);
            *value = ScriptAtom::fromInt(list && view->focusRectFlag(list) ? 1 : 0, gc);
        } else if (view->characterKind(node) == kTextFieldNodeKind) {
            *value = ScriptAtom::fromBool(textFocus().focusRect(node));
        } else {
            const int32_t state = view->focusRectState(node);
            *value = state & 2 ? ScriptAtom::null() : ScriptAtom::fromBool((state & 1) != 0);
        }
        break;
    case 18:
        *value = ScriptAtom::fromNumber(soundBufferTime(), gc);
        break;
    case 19:
        if (const char* name = qualityName(qualityLevel(), qualityBest()))
            *value = ScriptAtom::fromCString(name, this, version);
        break;
    default:
        if (!view->getDisplayProperty(timeline, index, value)) return false;
        break;
    }
    if (index == 4 || index == 5 || index == 12 || index == 14) {
        ScriptObject* object = view->objectOf(timeline);
        if (object && (object->kind() == 2 || object->kind() == 3)) *value = ScriptAtom::undefined();
    }
    return true;
}

void LegacyPlayer::setDisplayPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom value) {
    LegacyDisplayView* view = displayView();
    if (!view || !timeline || index < 0 || index >= kDisplayPropertyCount) return;
    ScriptObject* object = view->objectOf(timeline);
    if (object && isPrivilegedContext(object->securityContext()) &&
        currentSecurityContext() != object->securityContext())
        return;
    SObject* node = view->nodeOf(timeline);
    if (!node) return;
    RCScriptAtom held(value);
    switch (index) {
    case 11:
    case 14:
    case 15:
        return;
    case 13: {
        dropActionTargets(timeline);
        const std::string text = atomToText(value);
        StringRep16* name = nameString(nameToAtom(text.c_str()));
        if (!name) return;
        view->setInstanceName(node, name);
        rebindVariables(node);
        refreshBoundTextFields(node);
        return;
    }
    case 17:
        if (view->contentVersion(timeline) >= 6 && view->characterKind(node) != kTextFieldNodeKind) {
            const ScriptAtom v = value.unboxed();
            view->setFocusRectState(node, v.isUndefined() || v.isNull() ? -1 : atomToBoolean(v) ? 1 : 0);
            return;
        }
        break;
    case 19:
        setQualityByName(atomToText(value).c_str());
        return;
    default:
        break;
    }
    setDisplayPropertyChecked(timeline, index, atomToNumber(value, true));
}

void LegacyPlayer::setDisplayPropertyChecked(ScriptThread* timeline, int32_t index, double number) {
    LegacyDisplayView* view = displayView();
    if (!view || !timeline || std::isnan(number) || !view->nodeOf(timeline)) return;
    view->setDisplayProperty(timeline, index, ScriptAtom::fromNumber(number, collector()));
}

bool LegacyPlayer::contextMayAccess(const SecurityContext* accessor, const SecurityContext* target) const {
    if (accessor == target) return true;
    if (!accessor || !target) return false;
    return SecurityContext::canAccess(const_cast<SecurityContext*>(accessor),
                                      const_cast<SecurityContext*>(target), 0);
}

// ---- Renaming

void LegacyPlayer::rebindVariables(SObject* node) {
    LegacyDisplayView* view = displayView();
    if (!view || !node) return;
    for (SObject* child = view->firstChild(node); child; child = view->nextSibling(child))
        rebindVariables(child);
    ScriptThread* timeline = view->timelineOf(node);
    ScriptObject* object = timeline ? view->objectOf(timeline) : nullptr;
    if (!object) return;
    LegacyBoundFieldHost* fields = boundFieldHost();
    VariableIterator slots(object);
    while (ScriptVariable* slot = slots.next()) {
        BoundValueBox* box = slot->value.box();
        if (!box || box->name().tag() != ScriptAtom::kNameTag) continue;
        if (fields) fields->removeBinding(box->name());
        object->bindSlotToPath(slot, ScriptAtom::undefined());
    }
    view->dropCachedPaths(timeline);
}

void LegacyPlayer::refreshBoundTextFields(SObject* node) {
    LegacyDisplayView* view = displayView();
    if (!view || !node) return;
    for (SObject* child = view->firstChild(node); child; child = view->nextSibling(child))
        refreshBoundTextFields(child);
    if (view->characterKind(node) == kTextFieldNodeKind) view->refreshTextFieldBinding(node);
}

// ---- Focus

LegacyTextFocus& LegacyPlayer::textFocus() {
    static LegacyTextFocus noFields;
    return noFields;
}

void LegacyPlayer::dropFocusWithin(SObject* node) {
    LegacyDisplayView* view = displayView();
    DisplayList* list = view && node ? view->displayListOf(node) : nullptr;
    SObject* focused = list ? view->focusedNode(list) : nullptr;
    for (SObject* at = focused; at; at = view->parentNode(at)) {
        if (at != node) continue;
        view->setFocusedNode(list, nullptr);
        view->setPreviousFocus(list, nullptr);
        view->setFocusRect(list, nullptr);
        return;
    }
}

bool LegacyPlayer::setFocus(DisplayList* list, SObject* node, bool legacy) {
    LegacyDisplayView* view = displayView();
    if (!view || !list) return false;
    SObject* previous = view->focusedNode(list);
    if (node == previous) return false;
    const uintptr_t weak = node ? view->weakNode(node) : 0;
    LegacyInputMethodHost* host = inputMethodHost();
    if (host && (!host->isFullScreen() || host->fullScreenKeyboardAllowed())) host->setImeEnabled(true);
    if (legacy)
        notifyFocusChange(list, node, 0);
    else if (previous && host)
        host->endComposition();
    if (node && !view->resolveWeakNode(weak)) return false;

    LegacyTextFocus& fields = textFocus();
    bool refused = false;
    if (previous && fields.hasField(previous)) {
        fields.setFocused(previous, false);
        refused = !fields.isStyleLocked(previous);
    }
    view->setFocusedNode(list, node);
    bool ime = host ? host->imeEnabled() : true;
    view->setPreviousFocus(list, node);
    if (!node) {
        if (host) host->resetInputState();
        view->setFocusRect(list, nullptr);
    } else {
        const bool field = fields.hasField(node);
        if (field && fields.isStyleLocked(node)) {
            if (host) host->lockedFieldFocused();
        } else {
            refused = true;
        }
        if (field) {
            fields.setFocused(node, true);
            ime = ime && !fields.refusesInputMethod(node);
        }
        view->setFocusRect(list, node);
    }
    if (host && !ime) host->setImeEnabled(false);
    return refused;
}

void LegacyPlayer::notifyFocusChange(DisplayList* list, SObject* node, int32_t direction) {
    LegacyDisplayView* view = displayView();
    if (!view || !list) return;
    ContextScope outside(*this, nullptr);
    SObject* old = view->focusedNode(list);
    if (node == old) return;

    ScriptObject* oldObject = nullptr;
    ScriptObject* newObject = nullptr;
    if (old && view->timelineOf(old) && view->isLegacyContent(old)) oldObject = view->nodeObject(old);
    if (node && view->timelineOf(node) && view->isLegacyContent(node) && view->displayListOf(node) == list)
        newObject = view->nodeObject(node);
    RCScriptAtom oldAtom(oldObject ? ScriptAtom::fromObject(oldObject, this) : ScriptAtom::null());
    RCScriptAtom newAtom(newObject ? ScriptAtom::fromObject(newObject, this) : ScriptAtom::null());
    const uintptr_t weak = node ? view->weakNode(node) : 0;
    QuillonStack& stack = operandStack();

    if (oldObject) {
        ContextScope scope(*this, oldObject->securityContext());
        stack.push(newAtom.get());
        callMethodByName(oldObject, view->timelineOf(old), "onKillFocus", 1);
        runPendingActions();
        stack.pop();
    }
    if (node && !view->resolveWeakNode(weak)) {
        node = nullptr;
        newObject = nullptr;
        newAtom = ScriptAtom::null();
    }
    if (old)
        if (LegacyInputMethodHost* host = inputMethodHost()) host->endComposition();
    view->setFocusedNode(list, node);
    SObject* const focused = view->focusedNode(list);

    if (newObject) {
        ContextScope scope(*this, newObject->securityContext());
        stack.push(oldAtom.get());
        callMethodByName(newObject, view->timelineOf(node), "onSetFocus", 1);
        runPendingActions();
        stack.pop();
    }

    DisplayList* oldList = old ? view->displayListOf(old) : nullptr;
    DisplayList* newList = node ? view->displayListOf(node) : nullptr;
    if (old) view->broadcastSelectionFocus(oldList, oldAtom.get(), newAtom.get());
    if (node && (!old || newList != oldList))
        view->broadcastSelectionFocus(newList, oldAtom.get(), newAtom.get());
    if (!old && !node) view->broadcastSelectionFocus(nullptr, oldAtom.get(), newAtom.get());

    if (old) view->dispatchFocusEvent(old, "focusOut", node, 0);
    // A "focusOut" listener that moved the focus on has announced its own
    // change; this one's object never got the focus.
    if (node && view->focusedNode(list) == focused) view->dispatchFocusEvent(node, "focusIn", old, direction);
}

} // namespace player
