// Reads and writes of legacy variables through prototypes, scopes and
// paths: the two scoped reads (the rules of roots below version 7 and of
// version 7 and up), the scope chain of the running code, path splitting,
// reads and writes by path, and the "_parent", "_root" and "_level" names.
#include <cstring>

#include "bytes/AsciiCase.h"
#include "gc/GC.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

namespace {

bool sameName(StringRep16* a, ScriptAtom b, bool exact) {
    StringRep16* other = nameString(b);
    if (!a || !other) return false;
    return a == other || (!exact && foldedName(a) == foldedName(other));
}

bool hasPrefix(const char16_t* text, int32_t length, const char* prefix, bool exact) {
    const int32_t n = int32_t(std::strlen(prefix));
    if (length < n) return false;
    for (int32_t i = 0; i < n; ++i)
        if (exact ? text[i] != char16_t(prefix[i])
                  : bytes::asciiLower(text[i]) != bytes::asciiLower(char16_t(prefix[i])))
            return false;
    return true;
}

// Visibility of a slot's flags to the executing version.
bool visible6(uint32_t flags, int32_t e) {
    return !((flags & kVarVersion10 && e < 10) || (flags & kVarVersion9 && e < 9) ||
             (flags & kVarVersion8 && e < 8) || (flags & kVarVersion7 && e < 7) ||
             (flags & kVarVersion6 && e < 6) || (flags & kVarHiddenFrom6 && e >= 6));
}

bool visible7(uint32_t flags, int32_t e) {
    return !((flags & kVarVersion10 && e < 10) || (flags & kVarVersion9 && e < 9) ||
             (flags & kVarVersion8 && e < 8));
}

} // namespace

int32_t LegacyPlayer::getScopedVariable(ScriptObject* object, ScriptAtom name, ScriptAtom* value,
                                        uint32_t options, ScriptObject** holder) {
    return scopedRead<false>(object, name, value, options, holder);
}

int32_t LegacyPlayer::getScopedVariable7(ScriptObject* object, ScriptAtom name, ScriptAtom* value,
                                         uint32_t options, ScriptObject** holder) {
    return scopedRead<true>(object, name, value, options, holder);
}

int32_t LegacyPlayer::getScopedVariableNamed(ScriptObject* object, const char* name, ScriptAtom* value,
                                             uint32_t options, ScriptObject** holder) {
    const ScriptAtom atom = nameToAtom(name);
    return rootContentVersion() >= contentversion::kScopeRules
               ? getScopedVariable7(object, atom, value, options, holder)
               : getScopedVariable(object, atom, value, options, holder);
}

template <bool kVersion7>
int32_t LegacyPlayer::scopedRead(ScriptObject* object, ScriptAtom name, ScriptAtom* value, uint32_t options,
                                 ScriptObject** holder) {
    *value = ScriptAtom::undefined();
    if (holder) *holder = nullptr;
    StringRep16* key = nameString(name);
    if (!object || !key) return 0;
    name = ScriptAtom::fromName(key);
    const int32_t e = executingVersion();
    const bool compat = compatibilityMode();
    const bool exact = rootCaseSensitive();
    LegacyDisplayView* view = displayView();
    QuillonStack& stack = operandStack();
    auto nextLevel = [&](ScriptObject* r) {
        ScriptObject* next = kVersion7 ? r->prototype() : r->getProtoObject();
        if (!next && r->displayTimeline()) {
            setClassPrototypeByAtom(r, movieClipAtom(), false);
            next = kVersion7 ? r->prototype() : r->getProtoObject();
        }
        return next;
    };

    // A super view: the search starts k + 1 levels above its base.
    ScriptObject* base = object;
    int32_t k = 0;
    while (k <= kMaxScopeLevels) {
        ScriptObject* owner = base->ownerObject();
        if (!owner) break;
        base = owner;
        ++k;
    }
    ScriptObject* r = base;
    for (int32_t i = 0; k > 0 && i <= k && r; ++i) r = kVersion7 ? r->prototype() : r->getProtoObject();
    if (!r) return 0;

    ScriptObject* lastMiss = nullptr;
    ScriptObject* resolveThis = nullptr;
    RCScriptAtom resolveFunction;
    const bool special = key->length() > 0 && key->chars()[0] == '_';
    for (int32_t level = 1; r; ++level) {
        if (level > kMaxScopeLevels) {
            debuggerRecursionError(3);
            setScriptLimitReached(true);
            break;
        }
        const bool access = mayScript(r);
        if (access) {
            ScriptVariable* slot = kVersion7 ? r->findVariableInterned(name) : r->findVariable(name);
            if (slot && (kVersion7 ? visible7(slot->flags(), e) : visible6(slot->flags(), e))) {
                if (!kVersion7 && r->displayTimeline() && hasBoundTextFields() &&
                    slot->value.tag() != ScriptAtom::kBoxTag) {
                    const ScriptAtom path = boundFieldHost()->boundTextFieldPath(r, name);
                    if (path.tag() == ScriptAtom::kNameTag) r->bindSlotToPath(slot, path);
                }
                if (holder && (options & kReportHolder)) {
                    if (!kVersion7 && rootContentVersion() >= contentversion::kScopeRules)
                        *holder = lastMiss;
                    else
                        *holder = r != base ? r : nullptr;
                }
                PropertyRecord* record =
                    (!kVersion7 || (slot->flags() & kVarHasRecord)) ? r->findPropertyRecord(name) : nullptr;
                if (record && !record->busy && record->depth <= PropertyRecord::kMaxDepth &&
                    ScriptObject::isFunctionAtom(record->getter) && !noGetterState()) {
                    const bool busy = !kVersion7 && e < 7;
                    if (busy)
                        record->busy = 1;
                    else
                        ++record->depth;
                    RCScriptAtom getter(record->getter);
                    callLegacyFunctionAndRun(base, nullptr, emptyNameAtom(), 0, false,
                                             getter.get().asObject(), 0, 0);
                    if (busy)
                        record->busy = 0;
                    else
                        --record->depth;
                    *value = stack.pop();
                    return 1;
                }
                *value = slot->value.unboxed();
                return 1;
            }
        }
        ScriptThread* timeline = r->displayTimeline();
        if (timeline && !compat) {
            if (special) {
                const bool isGlobal =
                    kVersion7 ? name == globalAtom() : e >= 6 && sameName(key, globalAtom(), exact);
                if (isGlobal) {
                    *value = ScriptAtom::fromObject(globalObject(), this);
                    return 1;
                }
                SObject* rootNode = view ? view->rootNode(timeline) : nullptr;
                if (kVersion7 ? name == parentAtom() : sameName(key, parentAtom(), exact))
                    return parentObjectAtom(timeline, access, rootNode, value);
                if (kVersion7 ? name == rootAtom() : sameName(key, rootAtom(), exact)) {
                    rootObjectAtom(timeline, rootNode, ignoreLockRoot(), value);
                    return 1;
                }
                const int32_t level = levelObjectAtom(name, value);
                if (level != 2) return level;
            }
            if (access && view) {
                SObject* node = view->nodeOf(timeline);
                SObject* child = node ? view->childNamed(node, key, exact) : nullptr;
                if (ScriptObject* childObject = child ? view->nodeObject(child) : nullptr) {
                    ScriptThread* childTimeline = view->timelineOf(child);
                    if (kVersion7 && childTimeline && view->contentVersion(childTimeline) >= 8 &&
                        !childObject->prototype())
                        setClassPrototypeByAtom(childObject, movieClipAtom(), false);
                    *value = ScriptAtom::fromObject(childObject, this);
                    return 1;
                }
            }
            if (const int32_t property = special ? displayPropertyIndex(name) : -1; property >= 0) {
                if (!kVersion7 || access || (property != 20 && property != 21))
                    return getDisplayPropertyByIndex(timeline, property, value) ? 1 : 0;
            }
        }
        const ScriptAtom bound = r->nativeBlock() ? r->nativeBlock()->boundPath : ScriptAtom::undefined();
        if (bound.tag() == ScriptAtom::kNameTag &&
            (sameName(key, scrollAtom(), exact) || sameName(key, maxscrollAtom(), exact))) {
            if (!access) {
                *value = ScriptAtom::undefined();
                return 0;
            }
            StringRep16* path = bound.asString();
            const std::u16string text(path->chars(), size_t(path->length()));
            refreshEditTextVariable(text);
            if (EditText* field = editTextFor(text); field && view) {
                const bool scroll = sameName(key, scrollAtom(), exact);
                const int32_t n = scroll ? view->textFieldScroll(field) : view->textFieldMaxScroll(field);
                *value = ScriptAtom::fromNumber(double(n) + 1, collector());
                return 1;
            }
        }
        if (compat) break;
        if (!access) {
            *value = ScriptAtom::undefined();
            return 0;
        }
        if ((options & kAllowResolve) && resolveFunction.get().isUndefined() &&
            (r->flags() & kObjectHasResolve)) {
            if (ScriptVariable* slot = r->findResolveVariable(); slot && slot->value.isObject()) {
                resolveFunction = slot->value.unboxed();
                resolveThis = base;
            }
        }
        lastMiss = r;
        ScriptObject* next = nextLevel(r);
        if (!kVersion7 && e >= 6 && sameName(key, protoAtom(), exact)) {
            *value = next ? ScriptAtom::fromObject(next, this) : ScriptAtom::undefined();
            return next ? 1 : 0;
        }
        r = next;
    }
    if (resolveThis) {
        stack.push(name);
        callLegacyFunctionAndRun(resolveThis, nullptr, emptyNameAtom(), 1, false,
                                 resolveFunction.get().asObject(), 0, 0);
        *value = stack.pop();
        return 1;
    }
    return 0;
}

template int32_t LegacyPlayer::scopedRead<false>(ScriptObject*, ScriptAtom, ScriptAtom*, uint32_t,
                                                 ScriptObject**);
template int32_t LegacyPlayer::scopedRead<true>(ScriptObject*, ScriptAtom, ScriptAtom*, uint32_t,
                                                ScriptObject**);

// ---- Scope chains and paths

void LegacyPlayer::buildScopeChain(ScriptThread* timeline, std::vector<ScriptObject*>& chain) {
    chain.clear();
    LegacyDisplayView* view = displayView();
    if (!timeline && view) timeline = view->rootTimeline();
    ScriptObject* own = timeline && view ? view->objectOf(timeline) : nullptr;
    ScopeChainLink* links = runningCode() ? actionContextScopeLinks() : nullptr;
    if (runningCode() && compatibilityMode()) {
        if (own) chain.push_back(own);
    } else if (!links) {
        if (own) chain.push_back(own);
        chain.push_back(globalObject());
    } else {
        for (ScopeChainLink* link = links; link && int32_t(chain.size()) < ScopeChainLink::kMaxLinks;
             link = link->next()) {
            ScriptObject* object = link->handle() ? link->handle()->resolve(this) : nullptr;
            chain.push_back(object ? object : placeholderObject());
        }
        const bool globalLevel = timeline && view && view->levelOf(timeline) == kGlobalLevel;
        if (chain.size() >= 3 && own && chain[chain.size() - 2] != own && !globalLevel)
            chain[chain.size() - 2] = own;
    }
    chain.push_back(nullptr);
}

int32_t LegacyPlayer::pathSeparator16(ScriptAtom name) {
    StringRep16* text = nameString(name);
    if (!text) return -1;
    const char16_t* units = text->chars();
    const int32_t length = text->length();
    int32_t lastDot = -1, lastColon = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] == '.') lastDot = i;
        if (units[i] == ':') lastColon = i;
    }
    if (!compatibilityMode()) return lastDot > lastColon ? lastDot : lastColon;
    const bool exact = rootCaseSensitive();
    if (lastDot >= 0) {
        const char16_t* rest = units + lastDot;
        const int32_t left = length - lastDot;
        if (hasPrefix(rest, left, ".scroll", exact) || hasPrefix(rest, left, ".maxscroll", exact))
            return lastDot;
    }
    return lastColon;
}

int32_t LegacyPlayer::pathSeparator(const char* text) {
    return text ? pathSeparator16(nameToAtom(text)) : -1;
}

void LegacyPlayer::splitPath(ScriptAtom name, std::u16string& path, ScriptAtom& variable, bool& hasPath,
                             bool& bad) {
    variable = name;
    hasPath = bad = false;
    const int32_t at = pathSeparator16(name);
    if (at < 0) return;
    if (at == 0) {
        bad = true;
        return;
    }
    StringRep16* text = nameString(name);
    path.assign(text->chars(), size_t(at));
    variable = internName16(text->chars() + at + 1, text->length() - at - 1);
    hasPath = true;
}

bool LegacyPlayer::getVariableByPath(ScriptThread* timeline, ScriptAtom name, ScriptAtom* value,
                                     ScriptAtom* holder, uint32_t options) {
    *value = ScriptAtom::undefined();
    if (holder) *holder = ScriptAtom::undefined();
    StringRep16* text = nameString(name);
    if (!text) return false;
    LegacyDisplayView* view = displayView();
    if (!compatibilityMode() && view) {
        bool slash = false, other = false;
        for (int32_t i = 0; i < text->length(); ++i) {
            slash |= text->chars()[i] == '/';
            other |= text->chars()[i] == ':' || text->chars()[i] == '.';
        }
        if (slash && !other) {
            ScriptThread* from = timeline ? timeline : view->rootTimeline();
            ScriptThread* clip =
                resolveTargetChecked16(from, text->chars(), text->length(), 1, currentSecurityContext());
            if (ScriptObject* object = clip ? view->objectOf(clip) : nullptr) {
                *value = ScriptAtom::fromObject(object, this);
                return true;
            }
        }
    }
    std::vector<ScriptObject*> chain;
    buildScopeChain(timeline, chain);
    std::u16string path;
    ScriptAtom variable;
    bool hasPath = false, bad = false;
    splitPath(name, path, variable, hasPath, bad);
    if (bad) return false;
    const bool version7 = rootContentVersion() >= contentversion::kScopeRules;
    for (ScriptObject* entry : chain) {
        if (!entry || entry == placeholderObject()) continue;
        ScriptObject* target = entry;
        if (hasPath) {
            target =
                findTargetObject16(entry, path.data(), int32_t(path.size()), 0, currentSecurityContext());
            if (!target) continue;
            if (holder) *holder = ScriptAtom::fromObject(target, this);
        }
        ScriptObject* found = nullptr;
        const int32_t ok = version7 ? getScopedVariable7(target, variable, value, options, &found)
                                    : getScopedVariable(target, variable, value, options, &found);
        if (ok) {
            if (holder && found) *holder = ScriptAtom::fromObject(found, this);
            return true;
        }
    }
    return false;
}

bool LegacyPlayer::getVariableText(ScriptThread* timeline, ScriptAtom name, std::string& text) {
    ScriptAtom value;
    if (!getVariableByPath(timeline, name, &value, nullptr, 0)) return false;
    text = atomToText(value);
    return true;
}

bool LegacyPlayer::getVariableTextNamed(ScriptThread* timeline, const char* name, std::string& text) {
    return getVariableText(timeline, nameToAtom(name), text);
}

void LegacyPlayer::setVariableByPath(ScriptThread* timeline, ScriptAtom name, ScriptAtom value) {
    if (!nameString(name)) return;
    RCScriptAtom held(value);
    std::u16string path;
    ScriptAtom variable;
    bool hasPath = false, bad = false;
    splitPath(name, path, variable, hasPath, bad);
    if (bad) return;
    std::vector<ScriptObject*> chain;
    buildScopeChain(timeline, chain);
    chain.pop_back(); // the terminating null
    LegacyDisplayView* view = displayView();
    const bool exact = rootCaseSensitive();
    for (size_t i = 0; i < chain.size(); ++i) {
        ScriptObject* entry = chain[i];
        if (!entry || entry == placeholderObject()) continue;
        ScriptObject* target = entry;
        if (hasPath)
            target =
                findTargetObject16(entry, path.data(), int32_t(path.size()), 0, currentSecurityContext());
        if (!target || !mayScript(target)) continue;
        const ScriptAtom bound =
            target->nativeBlock() ? target->nativeBlock()->boundPath : ScriptAtom::undefined();
        if (bound.tag() == ScriptAtom::kNameTag && sameName(nameString(variable), scrollAtom(), exact) &&
            view) {
            StringRep16* p = bound.asString();
            if (EditText* field = editTextFor(std::u16string(p->chars(), size_t(p->length())))) {
                view->setTextFieldScroll(field, atomToInt32(value) - 1);
                return;
            }
        }
        if (!compatibilityMode() && target->displayTimeline()) {
            if (const int32_t property = displayPropertyIndex(variable); property >= 0) {
                setDisplayPropertyByIndex(target->displayTimeline(), property, value);
                return;
            }
        }
        const bool lastTwo = i + 2 >= chain.size();
        if (lastTwo ||
            (exact ? target->findVariableInterned(variable) : target->lookupVariable(variable, false))) {
            target->setVariable(variable, value, 0);
            return;
        }
        ScriptObject* p = target->getProtoObject();
        int32_t steps = 0;
        for (; p && steps < ScriptObject::kMaxPrototypeSteps; ++steps, p = p->getProtoObject()) {
            if (!(p->flags() & kObjectHasRecords)) continue;
            PropertyRecord* record = p->findPropertyRecord(variable, exact);
            if (record && !record->getter.isUndefined() &&
                (exact ? p->findVariableInterned(variable) : p->lookupVariable(variable, false))) {
                target->setVariable(variable, value, 0);
                return;
            }
        }
        if (p && steps >= ScriptObject::kMaxPrototypeSteps) {
            debuggerRecursionError(3);
            setScriptLimitReached(true);
        }
    }
}

void LegacyPlayer::setVariableTextNamed(ScriptThread* timeline, const char* name, const char* value) {
    LegacyDisplayView* view = displayView();
    const int32_t version = timeline && view ? view->contentVersion(timeline) : rootContentVersion();
    RCScriptAtom text(ScriptAtom::fromCString(value ? value : "", this, version));
    setVariableByPath(timeline, nameToAtom(name), text);
}

// ---- "_parent", "_root" and "_level"

int32_t LegacyPlayer::parentObjectAtom(ScriptThread* timeline, bool access, SObject* rootNode,
                                       ScriptAtom* value) {
    *value = ScriptAtom::undefined();
    if (!access) return 0;
    LegacyDisplayView* view = displayView();
    SObject* node = view && timeline ? view->nodeOf(timeline) : nullptr;
    SObject* parent = node ? view->parentNode(node) : nullptr;
    if (parent && parent != rootNode)
        if (ScriptObject* object = view->nodeObject(parent)) *value = ScriptAtom::fromObject(object, this);
    return 1;
}

void LegacyPlayer::rootObjectAtom(ScriptThread* timeline, SObject* rootNode, bool ignoreLock,
                                  ScriptAtom* value) {
    *value = ScriptAtom::undefined();
    LegacyDisplayView* view = displayView();
    SObject* node = view && timeline ? view->nodeOf(timeline) : nullptr;
    for (int32_t steps = 0; node && steps < 0x10000; ++steps) {
        ScriptThread* t = view->timelineOf(node);
        if (t && !ignoreLock && view->contentVersion(t) >= 7 && view->lockRoot(t)) break;
        SObject* parent = view->parentNode(node);
        if (!parent || parent == rootNode) break;
        node = parent;
    }
    if (ScriptObject* object = node ? view->nodeObject(node) : nullptr)
        *value = ScriptAtom::fromObject(object, this);
}

int32_t LegacyPlayer::levelObjectAtom(ScriptAtom name, ScriptAtom* value) {
    StringRep16* text = nameString(name);
    const int32_t level = text ? parseLevelTarget16(text->chars(), text->length(), false) : -1;
    if (level < 0) return 2;
    *value = ScriptAtom::undefined();
    if (level > kMaxOpenLevel && !privilegedContext()) return 0;
    if (levelsHidden()) return 0;
    LegacyDisplayView* view = displayView();
    ScriptThread* loaded = view ? view->loadedLevel(level) : nullptr;
    ScriptObject* object = loaded ? view->objectOf(loaded) : nullptr;
    if (!object) return 0;
    *value = ScriptAtom::fromObject(object, this);
    return 1;
}

} // namespace player
