// Target paths: level names, the resolution of slash, dotted and mixed
// paths from an object or a timeline, their absolute form, path and frame
// targets, the global object of each sandbox domain, and the duplicate and
// remove operations on timelines.
#include <cstring>
#include <memory>
#include <vector>

#include "bytes/AsciiCase.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// Longest path component; longer runs go on as the next component.
constexpr int32_t kMaxComponent = 127;
// Most names an absolute path keeps.
constexpr size_t kMaxPathNames = 256;

bool unitsStartWith(const char16_t* text, int32_t length, const char* prefix, bool exact) {
    const int32_t n = int32_t(std::strlen(prefix));
    if (length < n) return false;
    for (int32_t i = 0; i < n; ++i)
        if (exact ? text[i] != char16_t(uint8_t(prefix[i]))
                  : bytes::asciiLower(text[i]) != bytes::asciiLower(char16_t(uint8_t(prefix[i]))))
            return false;
    return true;
}

bool unitsEqual(const std::u16string& text, const char* word, bool exact) {
    return text.size() == std::strlen(word) && unitsStartWith(text.data(), int32_t(text.size()), word, exact);
}

bool isCursorClipKind(int32_t kind) {
    return kind == 2 || kind == 6 || kind == 9 || kind == 97;
}

// Cuts a path into components: at most 127 units each; "/" ends one (and
// dot mode for the rest of the path); ":" ends one unless colons are no
// separators (skipped at the start of a component, kept before "/"); in
// dot mode a single "." ends one, while two dots stay and end dot mode.
class PathComponents {
public:
    PathComponents(const char16_t* text, int32_t length, int32_t start, bool dotMode, bool colonSeparates)
        : text_(text), length_(length), at_(start), dotMode_(dotMode), colons_(colonSeparates) {}

    bool next(std::u16string& out) {
        out.clear();
        if (at_ >= length_) return false;
        while (at_ < length_) {
            if (int32_t(out.size()) == kMaxComponent) break;
            const char16_t c = text_[at_];
            if (c == '/') {
                ++at_;
                dotMode_ = false;
                break;
            }
            if (c == ':' && colons_) {
                if (out.empty()) {
                    ++at_;
                    continue;
                }
                if (at_ + 1 < length_ && text_[at_ + 1] == '/') {
                    out.push_back(c);
                    ++at_;
                    continue;
                }
                ++at_;
                break;
            }
            if (c == '.' && dotMode_) {
                if (at_ + 1 < length_ && text_[at_ + 1] == '.') {
                    out.append(u"..");
                    at_ += 2;
                    dotMode_ = false;
                    continue;
                }
                ++at_;
                break;
            }
            out.push_back(c);
            ++at_;
        }
        return true;
    }

private:
    const char16_t* text_;
    int32_t length_;
    int32_t at_;
    bool dotMode_;
    bool colons_;
};

} // namespace

// ---- Level names

int32_t LegacyPlayer::parseLevelTarget16(const char16_t* text, int32_t length, bool lenient) const {
    const bool exact = rootCaseSensitive();
    int32_t i = 0;
    if (unitsStartWith(text, length, "_vantel", exact))
        i = 7;
    else if (unitsStartWith(text, length, "_level", exact))
        i = 6;
    else
        return -1;
    if (!lenient) {
        int32_t j = i;
        if (j < length && text[j] == '-') ++j;
        bool dot = false;
        for (; j < length && ((text[j] >= '0' && text[j] <= '9') || (text[j] == '.' && !dot)); ++j)
            dot |= text[j] == '.';
        if (j < length && text[j] == '/') ++j;
        if (j != length) return -1;
    }
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    // A number past the 32-bit range names no level (it must not wrap to
    // a loaded one).
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF) return -1;
    }
    return negative ? (value == 0 ? 0 : -1) : int32_t(value);
}

int32_t LegacyPlayer::parseLevelTarget(const char* text, bool lenient) const {
    if (!text) return -1;
    std::u16string units;
    for (const char* p = text; *p; ++p) units.push_back(char16_t(uint8_t(*p)));
    return parseLevelTarget16(units.data(), int32_t(units.size()), lenient);
}

void LegacyPlayer::appendLevelName(std::string& out, int32_t level) {
    if (level == kGlobalLevel) {
        out += "_global";
        return;
    }
    out += "_level";
    out += std::to_string(level);
}

// ---- The global objects

namespace {

// Points the root at the items of the vector (made on first use), which
// may have moved.
void rootItems(std::unique_ptr<HXgc::GCRoot>& root, HXgc::GC* gc, std::vector<void*>& items) {
    const uint32_t bytes = uint32_t(items.size() * sizeof(void*));
    if (!root)
        root = std::make_unique<HXgc::GCRoot>(gc, items.data(), bytes);
    else
        root->setRange(items.data(), bytes);
}

} // namespace

const void* LegacyPlayer::globalDomainOf(const SecurityContext* context) const {
    if (!context) return nullptr;
    const void* domain = context->domain();
    return domain ? domain : context;
}

ScriptObject* LegacyPlayer::buildLegacyGlobalObject() {
    return createScriptObject(ScriptObject::kMinimumCapacity);
}

void LegacyPlayer::setLegacyGlobal(const void* domain, ScriptObject* global) {
    size_t i = 0;
    while (i < globalDomains_.size() && globalDomains_[i] != domain) ++i;
    if (i < globalDomains_.size()) {
        if (globalObjects_[i] == global) return;
        ScriptAtom::release(ScriptAtom::fromObjectPointer(static_cast<ScriptObject*>(globalObjects_[i])));
        if (global) {
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(global));
            globalObjects_[i] = global;
            return;
        }
        globalDomains_.erase(globalDomains_.begin() + ptrdiff_t(i));
        globalObjects_.erase(globalObjects_.begin() + ptrdiff_t(i));
    } else {
        if (!global) return;
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(global));
        globalDomains_.push_back(domain);
        globalObjects_.push_back(global);
    }
    rootItems(globalsRoot_, gc_, globalObjects_);
}

ScriptObject* LegacyPlayer::globalObject(bool create) {
    const SecurityContext* context = currentSecurityContext();
    if (!context) return nullptr;
    const void* domain = globalDomainOf(context);
    for (size_t i = 0; i < globalDomains_.size(); ++i)
        if (globalDomains_[i] == domain) return static_cast<ScriptObject*>(globalObjects_[i]);
    if (!create) return nullptr;
    const bool wasBuilding = buildingGlobalObject();
    setBuildingGlobalObject(true);
    ScriptObject* global = buildLegacyGlobalObject();
    setBuildingGlobalObject(wasBuilding);
    if (global) setLegacyGlobal(domain, global);
    return global;
}

// ---- Registered classes

bool LegacyPlayer::registerClass(const char* name, ScriptObject* klass) {
    const SecurityContext* context = currentSecurityContext();
    if (!context || !name) return false;
    const void* domain = globalDomainOf(context);
    const bool exact = rootCaseSensitive();
    for (size_t i = 0; i < registered_.size(); ++i) {
        if (registered_[i].domain != domain ||
            !stringsEqualMode(registered_[i].name.c_str(), name, exact ? 1 : 0))
            continue;
        ScriptAtom::release(ScriptAtom::fromObjectPointer(static_cast<ScriptObject*>(registeredClasses_[i])));
        registered_.erase(registered_.begin() + ptrdiff_t(i));
        registeredClasses_.erase(registeredClasses_.begin() + ptrdiff_t(i));
        break;
    }
    if (klass) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(klass));
        // The class knows the name it was registered under (the object
        // encoding writes its instances as typed objects by it).
        klass->setNativeString(name);
        registered_.push_back({domain, name});
        registeredClasses_.push_back(klass);
    }
    rootItems(registeredRoot_, gc_, registeredClasses_);
    return true;
}

ScriptObject* LegacyPlayer::registeredClass(const char* name) {
    const SecurityContext* context = currentSecurityContext();
    if (!context || !name) return nullptr;
    const void* domain = globalDomainOf(context);
    const bool exact = rootCaseSensitive();
    for (size_t i = 0; i < registered_.size(); ++i)
        if (registered_[i].domain == domain &&
            stringsEqualMode(registered_[i].name.c_str(), name, exact ? 1 : 0))
            return static_cast<ScriptObject*>(registeredClasses_[i]);
    return nullptr;
}

ScriptAtom* LegacyPlayer::newAtomArray(uint32_t count) {
    constexpr uint32_t kMostAtoms = 0x3FFFFFFF;
    if (count > kMostAtoms) HXgc::GC::abortObjectTooLarge();
    void* memory = gc_->allocate(size_t(count ? count : 1) * sizeof(ScriptAtom), HXgc::GC::kContainsPointers);
    auto* atoms = static_cast<ScriptAtom*>(memory);
    for (uint32_t i = 0; i < count; ++i) new (&atoms[i]) ScriptAtom(ScriptAtom::undefined());
    return atoms;
}

void LegacyPlayer::initPlacedObject(ScriptThread* timeline) {
    LegacyDisplayView* view = displayView();
    SObject* node = view && timeline ? view->nodeOf(timeline) : nullptr;
    ScriptObject* object = node ? view->objectOf(timeline) : nullptr;
    if (!object) return;
    constexpr int32_t kButtonKind = 2, kClipKind = 6, kTextKind = 9, kVideoKind = 10, kLoadedClipKind = 97;
    const int32_t kind = view->characterKind(node);
    const bool clip = kind == kClipKind || kind == kLoadedClipKind;
    // Buttons, text fields and videos take part only when named.
    if (!clip &&
        ((kind != kButtonKind && kind != kTextKind && kind != kVideoKind) || !view->instanceName(node)))
        return;
    const SecurityContext* saved = exchangeSecurityContext(object->securityContext());
    ScriptObject* klass = nullptr;
    if (clip) {
        // The class registered for the symbol's linkage name, else the
        // global MovieClip's prototype and no constructor.
        const std::string linkage = view->linkageName(timeline);
        klass = linkage.empty() ? nullptr : registeredClass(linkage.c_str());
        if (!klass) setClassPrototypeByAtom(object, movieClipAtom(), false);
    } else {
        // The global class of the kind, when it is a function.
        const char* className = kind == kButtonKind ? "Button" : kind == kTextKind ? "TextField" : "Video";
        ScriptObject* global = globalObject();
        ScriptVariable* slot = global ? global->findVariableNamed(className) : nullptr;
        klass = slot ? slot->value.unboxed().asObject() : nullptr;
        if (klass && !klass->isFunction()) klass = nullptr;
    }
    if (klass) {
        RCScriptAtom self(ScriptAtom::fromObjectPointer(object));
        RCScriptAtom held(ScriptAtom::fromObjectPointer(klass));
        ScriptVariable* prototype = klass->findVariable(prototypeAtom());
        if (prototype && prototype->value.unboxed().isObject())
            object->setProtoVariable(prototype->value.unboxed());
        // The construction of the timeline's own object (mode 1): its
        // construct event and its initialisation values come first.
        callLegacyFunctionAndRun(object, timeline, emptyNameAtom(), 0, false, klass, 0, 1);
        RCScriptAtom result(operandStack().pop());
    } else if (clip) {
        constructPlacedClip(timeline);
    }
    exchangeSecurityContext(saved);
}

// ---- Paths

ScriptObject* LegacyPlayer::findTargetObject(ScriptObject* start, const char* path, uint32_t options,
                                             const SecurityContext* context) {
    if (!path) return nullptr;
    std::u16string units;
    const int32_t length = int32_t(std::strlen(path));
    if (rootContentVersion() >= contentversion::kUnicodeText) {
        units.resize(size_t(length) + 1);
        units.resize(size_t(utf8ToUtf16(path, length, units.data(), length + 1)));
    } else {
        for (int32_t i = 0; i < length; ++i) units.push_back(char16_t(uint8_t(path[i])));
    }
    return findTargetObject16(start, units.data(), int32_t(units.size()), options, context);
}

ScriptObject* LegacyPlayer::findTargetObject16(ScriptObject* start, const char16_t* path, int32_t length,
                                               uint32_t options, const SecurityContext* context) {
    if (!start || !path || length <= 0) return nullptr;
    LegacyDisplayView* view = displayView();
    ScriptThread* startTimeline = start->displayTimeline();
    SObject* node = startTimeline && view ? view->nodeOf(startTimeline) : nullptr;
    SObject* listRoot = nullptr;
    SObject* stage = nullptr;
    if (node) {
        ScriptThread* rootTimeline = view->rootTimeline();
        listRoot = rootTimeline ? view->nodeOf(rootTimeline) : nullptr;
        stage = view->rootNode(startTimeline);
    }
    ScriptObject* object = node ? nullptr : start;
    const bool newVersions = executingVersion() >= contentversion::kGlobalObject;
    const bool compat = compatibilityMode();
    const bool exact = rootCaseSensitive();
    const bool version7 = rootContentVersion() >= contentversion::kScopeRules;
    bool dotMode = !compat;
    bool levelAllowed = true;

    // The root of the node's level, stopping at a locked root of version 7
    // and up unless the player ignores lock roots.
    auto levelRoot = [&](SObject* at) {
        for (int32_t steps = 0; at && steps < 0x10000; ++steps) {
            if (!ignoreLockRoot()) {
                ScriptThread* t = view->timelineOf(at);
                if (!t)
                    if (SObject* up = view->parentNode(at)) t = view->timelineOf(up);
                if (t && view->contentVersion(t) >= 7 && view->lockRoot(t)) break;
            }
            SObject* parent = view->parentNode(at);
            if (!parent || parent == stage) break;
            at = parent;
        }
        return at;
    };

    int32_t at = 0;
    if (node && path[0] == '/') {
        node = levelRoot(node);
        at = 1;
        dotMode = false;
        levelAllowed = false;
    }

    PathComponents components(path, length, at, dotMode, !(options & kColonIsNoSeparator));
    std::u16string part;
    while (components.next(part)) {
        if (part.empty()) continue;
        // A component read as a variable of the current object.
        auto readVariable = [&]() -> bool {
            if (options & kNoVariableComponents) return false;
            const ScriptAtom name = internName16(part.data(), int32_t(part.size()));
            ScriptAtom value;
            if (version7)
                getScopedVariable7(object, name, &value, 0, nullptr);
            else
                getScopedVariable(object, name, &value, 0, nullptr);
            ScriptObject* found = atomToObject(value);
            if (!found) return false;
            ScriptThread* t = found->displayTimeline();
            SObject* foundNode = t && view && found != globalObject(false) ? view->nodeOf(t) : nullptr;
            if (foundNode) {
                node = foundNode;
                object = nullptr;
                if (!listRoot) {
                    ScriptThread* rootTimeline = view->rootTimeline();
                    listRoot = rootTimeline ? view->nodeOf(rootTimeline) : nullptr;
                    stage = view->rootNode(t);
                }
            } else {
                object = found;
            }
            return true;
        };
        if (!node) {
            levelAllowed = false;
            if (!readVariable()) return nullptr;
            continue;
        }
        if (levelAllowed) {
            levelAllowed = false;
            const int32_t level = parseLevelTarget16(part.data(), int32_t(part.size()), true);
            if (level >= 0) {
                if ((level > kMaxOpenLevel && !privilegedContext()) || levelsHidden(context)) return nullptr;
                ScriptThread* loaded = view->loadedLevel(level);
                node = loaded ? view->nodeOf(loaded) : nullptr;
                if (!node) return nullptr;
                continue;
            }
        }
        if (!compat && unitsEqual(part, "_root", exact)) {
            node = levelRoot(node);
            continue;
        }
        if (part == u".." || (!compat && unitsEqual(part, "_parent", exact))) {
            if (node == listRoot) return nullptr;
            node = view->parentNode(node);
            if (!node) return nullptr;
            continue;
        }
        if (newVersions && unitsEqual(part, "_global", exact)) {
            object = globalObject(true);
            node = nullptr;
            if (!object) return nullptr;
            continue;
        }
        StringRep16* key = nameString(internName16(part.data(), int32_t(part.size())));
        SObject* child = nullptr;
        for (SObject* c = view->firstChild(node); c && !child; c = view->nextSibling(c)) {
            StringRep16* name = view->instanceName(c);
            if (!name || !isCursorClipKind(view->characterKind(c))) continue;
            if (name == key || (!exact && foldedName(name) == foldedName(key))) child = c;
        }
        if (child) {
            node = child;
            continue;
        }
        ScriptThread* t = view->timelineOf(node);
        ScriptObject* own = t ? view->objectOf(t) : nullptr;
        if (!own) return nullptr;
        object = own;
        node = nullptr;
        if (!readVariable()) return nullptr;
    }
    if (node) {
        ScriptThread* t = view->timelineOf(node);
        object = t ? view->objectOf(t) : nullptr;
    }
    return object && canScriptAccess(object, 0) ? object : nullptr;
}

ScriptThread* LegacyPlayer::resolveTargetPath16(SObject* node, const char16_t* path, int32_t length,
                                                const SecurityContext* context) {
    LegacyDisplayView* view = displayView();
    if (!view) return nullptr;
    if (!node) {
        ScriptThread* root = view->rootTimeline();
        node = root ? view->nodeOf(root) : nullptr;
    }
    if (!node) return nullptr;
    ScriptThread* own = view->timelineOf(node);
    if (!path) return own;
    if (length <= 0 || !own) return nullptr;
    ScriptObject* start = view->objectOf(own);
    ScriptObject* found =
        findTargetObject16(start, path, length, compatibilityMode() ? kColonIsNoSeparator : 0, context);
    return found ? found->displayTimeline() : nullptr;
}

ScriptThread* LegacyPlayer::resolveTargetPath(SObject* node, const char* path,
                                              const SecurityContext* context) {
    if (!path) return resolveTargetPath16(node, nullptr, 0, context);
    const ScriptAtom atom = nameToAtom(path);
    StringRep16* text = nameString(atom);
    return resolveTargetPath16(node, text->chars(), text->length(), context);
}

ScriptThread* LegacyPlayer::resolveTargetChecked16(ScriptThread* timeline, const char16_t* path,
                                                   int32_t length, int32_t accessMode,
                                                   const SecurityContext* context) {
    LegacyDisplayView* view = displayView();
    if (!view) return nullptr;
    SObject* node = timeline ? view->nodeOf(timeline) : nullptr;
    if (timeline && !node) return nullptr;
    ScriptThread* found = resolveTargetPath16(node, path, length, context);
    ScriptObject* object = found ? view->objectOf(found) : nullptr;
    return object && canScriptAccess(object, accessMode) ? found : nullptr;
}

ScriptThread* LegacyPlayer::resolveTargetChecked(ScriptThread* timeline, const char* path, int32_t accessMode,
                                                 const SecurityContext* context) {
    if (!path) return resolveTargetChecked16(timeline, nullptr, 0, accessMode, context);
    StringRep16* text = nameString(nameToAtom(path));
    return resolveTargetChecked16(timeline, text->chars(), text->length(), accessMode, context);
}

ScriptObject* LegacyPlayer::findTargetObject(const char* path) {
    LegacyDisplayView* view = displayView();
    ScriptThread* root = view ? view->rootTimeline() : nullptr;
    ScriptObject* start = root ? view->objectOf(root) : nullptr;
    return start ? findTargetObject(start, path, 0, currentSecurityContext()) : nullptr;
}

std::string LegacyPlayer::normalizeTargetPath(ScriptThread* timeline, const char* path) {
    LegacyDisplayView* view = displayView();
    std::vector<std::u16string> names;
    int32_t level = 0;
    SObject* node = view && timeline ? view->nodeOf(timeline) : nullptr;
    if (node) {
        std::vector<std::u16string> upwards;
        SObject* at = node;
        for (; at && view->characterKind(at) != 98; at = view->parentNode(at)) {
            if (upwards.size() < kMaxPathNames) {
                StringRep16* name = view->instanceName(at);
                upwards.emplace_back(name ? std::u16string(name->chars(), size_t(name->length()))
                                          : std::u16string());
            }
        }
        names.assign(upwards.rbegin(), upwards.rend());
        ScriptThread* rootTimeline = at ? view->timelineOf(at) : nullptr;
        level = rootTimeline ? view->levelOf(rootTimeline) : 0;
    } else if (view && timeline) {
        level = view->levelOf(timeline);
    }

    StringRep16* text = path ? nameString(nameToAtom(path)) : nullptr;
    const char16_t* units = text ? text->chars() : u"";
    const int32_t length = text ? text->length() : 0;
    const bool compat = compatibilityMode();
    const bool exact = rootCaseSensitive();
    const bool slash = length > 0 && units[0] == '/';
    if (slash) names.clear();
    PathComponents components(units, length, slash ? 1 : 0, !compat && !slash, true);
    std::u16string part;
    bool first = !slash;
    while (components.next(part)) {
        if (part.empty()) continue;
        const bool wasFirst = first;
        first = false;
        if (wasFirst) {
            const int32_t n = parseLevelTarget16(part.data(), int32_t(part.size()), true);
            if (n >= 0) {
                level = n;
                names.clear();
                continue;
            }
        }
        if (!compat && unitsEqual(part, "_root", exact)) {
            names.clear();
        } else if (executingVersion() >= contentversion::kGlobalObject &&
                   unitsEqual(part, "_global", exact)) {
            level = kGlobalLevel;
            names.clear();
        } else if (part == u".." || (!compat && unitsEqual(part, "_parent", exact))) {
            if (!names.empty()) names.pop_back();
        } else if (names.size() < kMaxPathNames) {
            names.push_back(part);
        }
    }

    std::string out;
    appendLevelName(out, level);
    for (size_t i = 0; i < names.size(); ++i) {
        out += i + 1 == names.size() ? ':' : '/';
        std::string bytes(names[i].size() * 3 + 1, '\0');
        bytes.resize(
            size_t(utf16ToUtf8(names[i].data(), int(names[i].size()), bytes.data(), int(bytes.size()))));
        out += bytes;
    }
    return out;
}

ScriptThread* LegacyPlayer::splitTargetPath(const char* text, ScriptThread* timeline, const char** name) {
    LegacyDisplayView* view = displayView();
    if (!timeline && view) timeline = view->rootTimeline();
    if (name) *name = text;
    if (!text) return timeline;
    const int32_t separator = pathSeparator(text);
    if (separator < 0) return timeline;
    // The separator is ASCII: the byte of the separating unit.
    int32_t byte = 0;
    const bool utf8 = rootContentVersion() >= contentversion::kUnicodeText;
    for (int32_t unit = 0; unit < separator && text[byte]; ++unit) {
        const uint8_t lead = uint8_t(text[byte]);
        int32_t step = 1;
        if (utf8 && lead >= 0xF0)
            step = 4, ++unit; // a surrogate pair
        else if (utf8 && lead >= 0xE0)
            step = 3;
        else if (utf8 && lead >= 0xC0)
            step = 2;
        for (int32_t k = 0; k < step && text[byte]; ++k) ++byte;
    }
    if (name) *name = text + byte + (text[byte] ? 1 : 0);
    if (byte == 0) return timeline;
    const std::string head(text, size_t(byte));
    return resolveTargetChecked(timeline, head.c_str(), 1, currentSecurityContext());
}

ScriptThread* LegacyPlayer::parseFrameTarget(const char* text, ScriptThread* timeline, int32_t* frame) {
    LegacyDisplayView* view = displayView();
    if (!view || !text) return nullptr;
    if (!timeline) timeline = view->rootTimeline();
    double number = 0;
    const char* frameText = text;
    ScriptThread* target = timeline;
    if (!parseNumberText(text, &number, true)) target = splitTargetPath(text, timeline, &frameText);
    ScriptObject* object = target ? view->objectOf(target) : nullptr;
    if (!object || !canScriptAccess(object)) return nullptr;
    int32_t value = 0;
    int32_t n = -1;
    if (parseIntText(frameText, &value, 10, true))
        n = value == INT32_MIN ? -1 : value - 1;
    else
        n = view->frameOfLabel(target, frameText);
    if (n < 0) return nullptr;
    if (frame) *frame = n;
    return target;
}

void LegacyPlayer::duplicateTimeline(ScriptThread* timeline, ScriptAtom name, int32_t depth,
                                     ScriptObject* initObject) {
    LegacyDisplayView* view = displayView();
    if (!view || !timeline || !view->nodeOf(timeline) || depth > kMaxOpenLevel ||
        view->isContentRoot(timeline))
        return;
    view->duplicateTimeline(timeline, nameString(name), depth, initObject);
}

void LegacyPlayer::removeTimeline(ScriptThread* timeline, int32_t flags, ScriptObject* other) {
    LegacyDisplayView* view = displayView();
    if (!view || !timeline) return;
    const int32_t level = view->levelOf(timeline);
    if (level >= 0 && view->loadedLevel(level) == timeline)
        view->unloadLevel(level);
    else
        view->removeTimeline(timeline, flags, other);
}

const char* lastOfTwoChars(char a, char b, const char* text) {
    if (!text) return nullptr;
    const char* last = nullptr;
    for (const char* p = text; *p; ++p)
        if (*p == a || *p == b) last = p;
    return last;
}

bool LegacyPlayer::normalizeLegacyTarget(std::string& target, ScriptThread* timeline, uint32_t* flags) {
    if (!flags) return true;
    constexpr uint32_t kLevelTargetFlag = 0x40;
    LegacyDisplayView* view = displayView();
    SObject* node = view && timeline ? view->nodeOf(timeline) : nullptr;
    // Newer content (of the clip or its parent) may lock its root, which
    // then stands for "/".
    bool newRules = false;
    if (node) {
        SObject* parent = view->parentNode(node);
        ScriptThread* parentTimeline = parent ? view->timelineOf(parent) : nullptr;
        if (view->contentVersion(timeline) >= 8 ||
            (parentTimeline && view->contentVersion(parentTimeline) >= 8))
            newRules = view->lockRoot(timeline);
    }
    if (!target.empty())
        timeline = resolveTargetChecked(timeline, target.c_str(), 0, currentSecurityContext());
    if (parseLevelTarget(target.c_str(), false) >= 0) {
        *flags &= ~kLevelTargetFlag;
        return true;
    }
    if (target != "/" || newRules) {
        std::string path;
        if (!timeline || !view) {
            target.clear();
            return false;
        }
        view->targetPathOf(timeline, '/', false, path);
        if (path == "/") {
            path = "_level0";
            *flags &= ~kLevelTargetFlag;
        } else if (parseLevelTarget(path.c_str(), false) >= 0) {
            *flags &= ~kLevelTargetFlag;
        }
        if (!path.empty()) target = path;
        return true;
    }
    *flags &= ~kLevelTargetFlag;
    SObject* targetNode = view && timeline ? view->nodeOf(timeline) : nullptr;
    std::string path;
    if (!targetNode || view->nodeDepth(targetNode) <= 0 || !view->targetPathOf(timeline, '/', false, path) ||
        path.empty())
        target = "_level0";
    else
        target = path;
    return true;
}

} // namespace player
