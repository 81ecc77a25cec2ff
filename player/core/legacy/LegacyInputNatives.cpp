// The legacy Mouse (class id 5), Selection (600) and Key (800) natives over
// the player's input state and the focused text field's editor, and the
// three privileged system natives: the clipboard (1066), the URL policy
// query (2198) and the signed-library asset cache (2401).
#include <algorithm>
#include <string>

#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/CrossDomainCache.h"
#include "player/foundation/VantelKey.h"
#include "player/legacy/EditTextTable.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContext.h"
#include "player/text/richedit/RichEdit.h"

namespace player {

namespace {

constexpr uint32_t kMouseClass = 5, kSelectionClass = 600, kKeyClass = 800, kClipboardClass = 1066,
                   kUrlPolicyClass = 2198, kAssetCacheClass = 2401;
constexpr int32_t kSpriteLikeKind = 97;

CorePlayer* inputCoreOf(LegacyNativeCall& call) {
    return PlayerLegacy::playerOf(call.player);
}

SecurityContext* callerContext(CorePlayer& player) {
    return const_cast<SecurityContext*>(player.legacy().currentSecurityContext());
}

void legacyMouseNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player || call.nativeData > 1) return;
    // A cursor lock (a drag or selection holding the mouse) keeps the
    // cursor and only records the hide for later.
    const bool wasShown = player->views().showMouse(call.nativeData == 0);
    makeIntAtom(&call.result, wasShown ? 1 : 0, &base);
}

// The character code the last key reads as: the platform's special keys
// map to their control characters, unknown ones to 0.
int32_t lastCharacterCode(const VantelKey& key) {
    if (!key.special) return key.key;
    switch (key.key) {
    case 6:
        return 127;
    case 8:
    case 13:
    case 32:
        return key.key;
    case 18:
        return 9;
    case 19:
        return 27;
    default:
        return 0;
    }
}

void legacyKeyNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player) return;
    VantelKey& key = player->keyboard().lastKey();
    const uintptr_t index = call.nativeData;
    // Another site's key stays its own.
    if (key.securityContext && index <= 4) {
        SecurityContext* caller = callerContext(*player);
        if (!caller ||
            (caller != key.securityContext && !SecurityContext::canAccess(caller, key.securityContext, 1))) {
            if (index <= 1)
                makeIntAtom(&call.result, 0, &base);
            else
                ScriptAtom::setBool(&call.result, false);
            return;
        }
    }
    switch (index) {
    case 0:
        makeIntAtom(&call.result, lastCharacterCode(key), &base);
        return;
    case 1:
        makeIntAtom(&call.result, translateKeyCode(&key), &base);
        return;
    case 2:
    case 3:
        // This platform answers no key-down or toggle query.
        ScriptAtom::setBool(&call.result, false);
        return;
    case 4:
        ScriptAtom::setBool(&call.result, true);
        return;
    default:
        return;
    }
}

// ---- Selection

richtext::RichEdit* focusedField(CorePlayer& player) {
    SObject* node = player.displayHost().focusedTextField();
    return node ? dynamic_cast<richtext::RichEdit*>(node->richEdit()) : nullptr;
}

// The dotted path of a node: its own timeline's, else its parent's with its
// instance name.
bool nodePath(CorePlayer& player, LegacyDisplayView& view, SObject* node, std::string& out) {
    ScriptThread* timeline = view.timelineOf(node);
    if (timeline && view.nodeOf(timeline) == node) return player.legacy().targetPathOf(out, timeline, '.', 0);
    SObject* parent = node->parent;
    ScriptThread* owner = parent ? view.timelineOf(parent) : nullptr;
    StringRep16* name = view.instanceName(node);
    if (!owner || !name || !player.legacy().targetPathOf(out, owner, '.', 0)) return false;
    out += '.';
    out += player.legacy().atomToText(ScriptAtom::fromStringRep(name));
    return true;
}

void focusPath(CorePlayer& player, LegacyNativeCall& call) {
    ScriptAtom::setNull(&call.result);
    LegacyDisplayView* view = player.legacy().displayView();
    DisplayList* list = call.caller ? call.caller->displayList() : player.stageDisplayList();
    if (!view || !list) return;
    std::string path;
    if (SObject* node = view->focusedNode(list)) {
        if (view->instanceName(node) && node->contentVersion() >= contentversion::kFocusByInstancePath) {
            if (!nodePath(player, *view, node, path)) return;
        } else {
            auto* field = dynamic_cast<richtext::RichEdit*>(node->richEdit());
            if (!field || field->variableSpec.empty()) return;
            const char* name = nullptr;
            ScriptThread* owner = node->parent ? view->timelineOf(node->parent) : nullptr;
            ScriptThread* target = player.legacy().splitTargetPath(field->variableSpec.c_str(), owner, &name);
            if (!target || !name || !player.legacy().targetPathOf(path, target, '.', 0)) return;
            path += '.';
            path += name;
        }
    } else if (list->focusRectNode) {
        SObject* node = list->focusRectNode;
        while (node && view->characterKind(node) != kSpriteChar &&
               view->characterKind(node) != kSpriteLikeKind)
            node = node->parent;
        if (!node || !nodePath(player, *view, node, path)) return;
    } else {
        return;
    }
    makeStringAtom(&call.result, &player.legacy(), path.c_str(), player.rootContentVersion());
}

// The first button of a subtree, depth first.
SObject* firstButton(LegacyDisplayView& view, SObject* node) {
    if (view.characterKind(node) == kButtonChar) return node;
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        if (SObject* found = firstButton(view, child)) return found;
    return nullptr;
}

bool legacyVariableTrue(CorePlayer& player, ScriptObject* object, const char* name) {
    ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
    return slot && player.legacy().atomToBoolean(slot->value);
}

// The node a set-focus text names: a clip, a named field of a clip, or the
// field bound to the variable it names.
SObject* focusTarget(CorePlayer& player, LegacyDisplayView& view, LegacyNativeCall& call,
                     const std::string& text) {
    const SecurityContext* context = player.legacy().currentSecurityContext();
    // A field is no timeline: its clip's path and its instance name.
    const size_t dot = text.find_last_of("./");
    ScriptThread* parent = call.caller;
    if (dot != std::string::npos)
        parent = dot == 0 ? nullptr
                          : player.legacy().resolveTargetChecked(call.caller, text.substr(0, dot).c_str(), 0,
                                                                 context);
    const std::string leaf = dot == std::string::npos ? text : text.substr(dot + 1);
    if (SObject* parentNode = parent && !leaf.empty() ? view.nodeOf(parent) : nullptr) {
        ScriptAtom name = player.legacy().nameToAtom(leaf.c_str());
        if (SObject* child =
                view.childNamed(parentNode, name.asString(), player.legacy().rootCaseSensitive()))
            return child;
    }
    if (ScriptThread* timeline = player.legacy().resolveTargetChecked(call.caller, text.c_str(), 0, context))
        if (SObject* node = view.nodeOf(timeline)) return node;
    // A variable: the field the edit-text table holds for its path, in the
    // absolute form, or in the form fields register theirs ("_level0/:v").
    const std::string path = player.legacy().normalizeTargetPath(call.caller, text.c_str());
    EditText* field = player.legacy().editTextFor(std::u16string(path.begin(), path.end()));
    const char* name = nullptr;
    ScriptThread* owner = field ? nullptr : player.legacy().splitTargetPath(text.c_str(), call.caller, &name);
    std::string ownerPath;
    if (owner && name && *name && player.legacy().targetPathOf(ownerPath, owner, '/', 0)) {
        if (!ownerPath.empty() && ownerPath[0] == '/') ownerPath = "_level0" + ownerPath;
        const std::string registered = ownerPath + ":" + name;
        field = player.legacy().editTextFor(std::u16string(registered.begin(), registered.end()));
    }
    if (!field) return nullptr;
    // The edit-text table keys a field by its node.
    return reinterpret_cast<SObject*>(field);
}

void setFocus(CorePlayer& player, LegacyNativeCall& call) {
    ScriptAtom::setBool(&call.result, false);
    LegacyDisplayView* view = player.legacy().displayView();
    DisplayList* list = call.caller ? call.caller->displayList() : nullptr;
    if (!view || !list || call.argumentCount != 1) return;
    const ScriptAtom value = call.argument(0).unboxed();
    if (value.isNull() || value.isUndefined()) {
        player.legacy().setFocus(list, nullptr, true);
        ScriptAtom::setBool(&call.result, true);
        return;
    }
    SObject* node = focusTarget(player, *view, call, player.legacy().atomToText(value));
    if (!node) return;
    const int32_t kind = view->characterKind(node);
    if (node->contentVersion() >= contentversion::kFocusByInstancePath) {
        if (kind == kSpriteChar || kind == kSpriteLikeKind) {
            ScriptObject* object = view->nodeObject(node);
            if (!legacyVariableTrue(player, object, "tabEnabled") &&
                !legacyVariableTrue(player, object, "focusEnabled"))
                return;
        } else if (kind != kButtonChar && kind != kEditTextChar) {
            return;
        }
    } else if (kind != kEditTextChar) {
        node = firstButton(*view, node);
        if (!node) return;
    }
    player.legacy().setFocus(list, node, true);
    ScriptAtom::setBool(&call.result, view->focusedNode(list) == node);
}

void legacySelectionNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player) return;
    richtext::RichEdit* field = focusedField(*player);
    const int32_t anchor = field ? field->selectionBegin : -1, caret = field ? field->selectionEnd : -1;
    switch (call.nativeData) {
    case 0:
        makeIntAtom(&call.result, field ? std::min(anchor, caret) : -1, &base);
        return;
    case 1:
        makeIntAtom(&call.result, field ? std::max(anchor, caret) : -1, &base);
        return;
    case 2:
        makeIntAtom(&call.result, caret, &base);
        return;
    case 3:
        focusPath(*player, call);
        return;
    case 4:
        setFocus(*player, call);
        return;
    case 5:
        if (field && call.argumentCount == 2)
            field->setSelection(player->legacy().atomToInt32(call.argument(0)),
                                player->legacy().atomToInt32(call.argument(1)), false);
        return;
    default:
        return;
    }
}

// ---- The privileged natives

void legacyClipboardNative(LegacyPlayer&, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player || call.nativeData != 0 || call.argumentCount != 1) return;
    // The platform has no clipboard for content to write; anyone else is
    // told it may not.
    if (!player->legacy().isPrivilegedContext(player->legacy().currentSecurityContext()))
        player->scriptPolicy().logPolicyMessage(2, 101, false, {});
}

bool privilegedDomain(CorePlayer& player) {
    const SecurityContext* caller = player.legacy().currentSecurityContext();
    return caller && caller->isDomainPrivileged();
}

void legacyUrlPolicyNative(LegacyPlayer&, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player || call.nativeData != 101 || !privilegedDomain(*player)) return;
    int32_t status = 0;
    player->urlChecks().securityContextForUrl(status, false);
    ScriptAtom::setBool(&call.result, status == 0 || status == 1);
}

void legacyAssetCacheNatives(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = inputCoreOf(call);
    if (!player || !privilegedDomain(*player) || !player->globals() || !player->fileManager()) return;
    if (call.nativeData != 206 && call.nativeData != 207) return;
    CrossDomainCache cache(&player->globals()->settings, player->fileManager(), nullptr);
    if (call.nativeData == 206)
        cache.trim();
    else
        makeNumberAtom(&call.result, cache.size(), &base);
}

} // namespace

bool legacyInputNativesRegistered() {
    return registerLegacyNativeHandler(kMouseClass, legacyMouseNatives) &&
           registerLegacyNativeHandler(kSelectionClass, legacySelectionNatives) &&
           registerLegacyNativeHandler(kKeyClass, legacyKeyNatives) &&
           registerLegacyNativeHandler(kClipboardClass, legacyClipboardNative) &&
           registerLegacyNativeHandler(kUrlPolicyClass, legacyUrlPolicyNative) &&
           registerLegacyNativeHandler(kAssetCacheClass, legacyAssetCacheNatives);
}

} // namespace player
