#include "player/legacy/LegacyPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/foundation/HashTable.h"
#include "player/foundation/PlayerStrings.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNameTable.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"

namespace player {

namespace {

// The player's handler-name list, by handler number; 17 is the empty name,
// which never matches.
const char* const kHandlerNames[LegacyPlayer::kHandlerCount] = {
    "onLoad",           "onEnterFrame", "onUnload",   "onMouseMove",  "onMouseDown",    "onMouseUp",
    "onKeyDown",        "onKeyUp",      "onData",     "onInitialize", "onPress",        "onRelease",
    "onReleaseOutside", "onRollOver",   "onRollOut",  "onDragOver",   "onDragOut",      "",
    "onConstruct",      "onChanged",    "onScroller", "onLoadStart",  "onLoadComplete", "onLoadError",
    "onLoadProgress",   "onLoadInit",
};

const char* const kDisplayPropertyNames[LegacyPlayer::kDisplayPropertyCount] = {
#define LEGACY_DISPLAY_PROPERTY(number, name) name,
#include "player/legacy/LegacyDisplayProperties.def"
#undef LEGACY_DISPLAY_PROPERTY
};

// Rooted item slots.
constexpr int kSharedBlockItem = 0, kPlaceholderItem = 1, kGlobalItem = 2, kGetterItem = 3, kSetterItem = 4,
              kNameItems = 5;

} // namespace

LegacyPlayer::LegacyPlayer(HXgc::GC* gc) : gc_(gc), argumentStack_(gc) {
    freezeLegacyNativeTable();
    gc->setOwnerObject(this);
    root_ = std::make_unique<HXgc::GCRoot>(gc, &rooted_, uint32_t(sizeof rooted_));
    // Folded twins are interned in the name table.
    names_ = std::make_unique<LegacyNameTable>(gc);
    strings_ = new PlayerStrings(gc, names_.get());
    names_->setStrings(strings_);
    sharedBlock_ = NativeBlock::createShared(gc);
    rooted_.items[kSharedBlockItem] = sharedBlock_;
    rooted_.displayProperties.init(gc, 64);
}

LegacyPlayer::~LegacyPlayer() {
    for (int item : {kPlaceholderItem, kGlobalItem, kGetterItem, kSetterItem})
        if (rooted_.items[item])
            ScriptAtom::release(
                ScriptAtom::fromObjectPointer(static_cast<ScriptObject*>(rooted_.items[item])));
    registeredRoot_.reset();
    for (void* klass : registeredClasses_)
        ScriptAtom::release(ScriptAtom::fromObjectPointer(static_cast<ScriptObject*>(klass)));
    globalsRoot_.reset();
    for (void* global : globalObjects_)
        ScriptAtom::release(ScriptAtom::fromObjectPointer(static_cast<ScriptObject*>(global)));
    root_.reset();
    names_.reset();
    delete strings_;
    gc_->clearOwnerObject(this);
}

LegacyPlayer* LegacyPlayer::of(const void* managedObject) {
    return ofCollector(HXgc::GC::collectorOf(managedObject));
}

LegacyPlayer* LegacyPlayer::ofCollector(const HXgc::GC* gc) {
    return gc ? static_cast<LegacyPlayer*>(gc->ownerObject()) : nullptr;
}

void LegacyPlayer::internCommonNames() {
    const char* const texts[kCommonNameCount] = {
        "length",    "__proto__", "__resolve",   "",          "_global",   "_parent", "_root", "scroll",
        "maxscroll", "prototype", "constructor", "arguments", "MovieClip",
    };
    for (int i = 0; i < kCommonNameCount; ++i) {
        commonNames_[i] = i == kEmptyName ? ScriptAtom::fromName(strings_->empty()) : nameToAtom(texts[i]);
        rooted_.items[kNameItems + i] = commonNames_[i].pointerValue();
    }
    for (int32_t n = 0; n < kDisplayPropertyCount; ++n) {
        auto* name = static_cast<StringRep16*>(nameToAtom(kDisplayPropertyNames[n]).pointerValue());
        rooted_.items[kNameItems + kCommonNameCount + kHandlerCount + n] = name;
        rooted_.displayProperties.insert(gc_, name, uintptr_t(n + 1), true);
    }
    for (int32_t n = 0; n < kHandlerCount; ++n) {
        if (!*kHandlerNames[n]) continue;
        auto* name = static_cast<StringRep16*>(nameToAtom(kHandlerNames[n]).pointerValue());
        rooted_.items[kNameItems + kCommonNameCount + n] = name;
        StringRep16* keys[2] = {name, foldedName(name)};
        for (int table = 0; table < 2; ++table) {
            uint32_t bucket = handlerBucket(keys[table]);
            while (handlerKeys_[table][bucket] && handlerKeys_[table][bucket] != keys[table])
                bucket = (bucket + 1) % kHandlerBuckets;
            handlerKeys_[table][bucket] = keys[table];
            handlerNumbers_[table][bucket] = int8_t(n);
        }
    }
}

bool LegacyPlayer::isPlainName(StringRep16* name) const {
    StringRep16* const folded = name ? name->cachedLowerCase() : nullptr;
    if (!folded) return false;
    for (int which : {kProtoName, kResolveName}) {
        const ScriptAtom special = commonNames_[which];
        if (special.tag() != ScriptAtom::kNameTag) return false;
        auto* s = static_cast<StringRep16*>(special.pointerValue());
        if (name == s || folded == foldedName(s)) return false;
    }
    // Once per slot, so the handler tables are searched, not only their
    // first buckets.
    const ScriptAtom atom = ScriptAtom::fromName(name);
    return handlerNumber(atom, true) < 0 && handlerNumber(atom, false) < 0;
}

ScriptObject* LegacyPlayer::placeholderObject() {
    if (!placeholder_) {
        placeholder_ = createScriptObject(ScriptObject::kMinimumCapacity);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(placeholder_));
        rooted_.items[kPlaceholderItem] = placeholder_;
    }
    return placeholder_;
}

ScriptObject* LegacyPlayer::globalObject() {
    if (currentSecurityContext())
        if (ScriptObject* global = globalObject(true)) return global;
    if (!rooted_.items[kGlobalItem]) {
        ScriptObject* global = createScriptObject(ScriptObject::kMinimumCapacity);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(global));
        rooted_.items[kGlobalItem] = global;
    }
    return static_cast<ScriptObject*>(rooted_.items[kGlobalItem]);
}

ScriptObject* LegacyPlayer::argumentsAccessor(int32_t which) {
    const int item = which == 0 ? kGetterItem : kSetterItem;
    if (!rooted_.items[item]) {
        NativeBlock::NativeFunction hook = argumentsHook();
        if (!hook) return nullptr;
        ScriptObject* accessor = createScriptObject(ScriptObject::kMinimumCapacity);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(accessor));
        accessor->setNativeFunction(hook);
        accessor->setNativeData(uintptr_t(which == 0 ? 0 : 1));
        rooted_.items[item] = accessor;
    }
    return static_cast<ScriptObject*>(rooted_.items[item]);
}

// ---- Names

ScriptAtom LegacyPlayer::internName16(const char16_t* units, int32_t length) {
    return ScriptAtom::fromName(
        names_->internUnits(units, length, rootContentVersion() < contentversion::kUnicodeText));
}

ScriptAtom LegacyPlayer::nameToAtom(const char* text) {
    const int32_t length = int32_t(std::strlen(text));
    std::u16string units;
    if (rootContentVersion() >= contentversion::kUnicodeText) {
        units.resize(size_t(length) + 1);
        const int n = utf8ToUtf16(text, length, units.data(), length + 1);
        units.resize(size_t(n));
    } else {
        for (int32_t i = 0; i < length; ++i) units.push_back(char16_t(uint8_t(text[i])));
    }
    return internName16(units.data(), int32_t(units.size()));
}

ScriptAtom LegacyPlayer::intToNameAtom(int32_t index) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    return nameToAtom(text);
}

int32_t LegacyPlayer::displayPropertyIndex(ScriptAtom name) const {
    StringRep16* text = name.unboxed().tag() == ScriptAtom::kNameTag ? name.asString() : nullptr;
    if (!text || text->length() < 1 || text->chars()[0] != '_') return -1;
    uintptr_t value = 0;
    if (!rooted_.displayProperties.find(text, false, value)) return -1;
    return int32_t(value) - 1;
}

// ---- Classes and calls

void LegacyPlayer::setClassPrototypeByAtom(ScriptObject* object, ScriptAtom className, bool hiddenProto) {
    if (!object) return;
    const SecurityContext* saved = exchangeSecurityContext(object->securityContext());
    ScriptVariable* slot = globalObject()->findVariable(className);
    ScriptObject* klass = slot ? slot->value.unboxed().asObject() : nullptr;
    if (klass && klass->isFunction()) {
        ScriptVariable* prototype = klass->findVariable(prototypeAtom());
        if (prototype && !prototype->value.unboxed().isUndefined()) {
            RCScriptAtom held(prototype->value.unboxed());
            object->setVariable(constructorAtom(), ScriptAtom::fromObjectPointer(klass),
                                kVarHidden | kVarPermanent);
            object->setProtoVariable(held, hiddenProto ? uint32_t(kVarVersion6) : 0u);
        }
    }
    exchangeSecurityContext(saved);
}

void LegacyPlayer::setClassPrototype(ScriptObject* object, const char* className, bool hiddenProto) {
    setClassPrototypeByAtom(object, nameToAtom(className), hiddenProto);
}

int32_t LegacyPlayer::callLegacyFunctionAndRun(ScriptObject* thisObject, ScriptThread* caller,
                                               ScriptAtom name, int32_t argumentCount, bool construct,
                                               ScriptObject* function, int32_t lookupFlags, int32_t mode) {
    const int32_t queued =
        callLegacyFunction(thisObject, caller, name, argumentCount, construct, function, lookupFlags, mode);
    if (queued == 1) runPendingActions();
    return queued;
}

int32_t LegacyPlayer::callMethodByName(ScriptObject* object, ScriptThread* timeline, const char* name,
                                       int32_t argumentCount) {
    return callLegacyFunction(object, timeline, nameToAtom(name), argumentCount, false, nullptr, 0, 0);
}

void LegacyPlayer::refreshEditTextVariable(const std::u16string& path) {
    editTexts_.setCaseSensitive(rootCaseSensitive());
    EditText* field = editTexts_.editTextFor(path);
    LegacyDisplayView* view = displayView();
    LegacyBoundFieldHost* fields = boundFieldHost();
    if (!field || !view || !fields) return;
    const ScriptAtom key = internName16(path.data(), int32_t(path.size()));
    if (!fields->hasBinding(key)) return;
    view->updateBoundValue(field);
    fields->removeBinding(key);
}

bool LegacyPlayer::targetPathOf(const ScriptObject*, std::string&) const {
    return false;
}

void LegacyPlayer::seedRandom(uint32_t seed) {
    // The generator's own first-use state, from the given seed (0 would
    // mean "not seeded").
    random_.seed = seed ? seed : 1;
    random_.taps = 0x48000000;
    random_.limit = 0x7FFFFFFF;
}

bool LegacyPlayer::privilegedContext() const {
    return isPrivilegedContext(currentSecurityContext());
}

bool LegacyPlayer::isPrivilegedContext(const SecurityContext* context) const {
    return context && context->isDomainPrivileged();
}

bool LegacyPlayer::canScriptAccess(const ScriptObject*) const {
    return true;
}

int32_t LegacyPlayer::callLegacyFunction(ScriptObject*, ScriptThread*, ScriptAtom, int32_t argumentCount,
                                         bool, ScriptObject*, int32_t, int32_t) {
    QuillonStack& stack = operandStack();
    for (int32_t i = 0; i < argumentCount; ++i) stack.pop();
    stack.push(ScriptAtom::undefined());
    return 0;
}

ScriptObject* LegacyPlayer::createScriptObject(uint32_t capacity) {
    ScriptObject* object = ScriptObject::create(this, capacity);
    object->setSecurityContext(currentSecurityContext());
    object->setOverrideContext(currentLegacySecurityContext() != currentSecurityContext()
                                   ? currentLegacySecurityContext()
                                   : nullptr);
    debuggerObjectCreated(object);
    return object;
}

ScriptObject* LegacyPlayer::createArray(uint32_t capacity) {
    ScriptObject* array = createScriptObject(capacity);
    array->setKind(kArrayKind);
    array->setVariable(lengthAtom(), ScriptAtom::fromInt(0, gc_), kVarHidden | kVarPermanent);
    if (ScriptObject* prototype = arrayPrototype())
        array->setProtoVariable(ScriptAtom::fromObjectPointer(prototype));
    return array;
}

StringRep16* LegacyPlayer::emptyString() {
    return strings_->empty();
}

int32_t LegacyPlayer::atomToInt32(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.kind() == ScriptAtom::kInteger) return v.intValue();
    if (v.kind() != ScriptAtom::kNumber) return 0;
    const double d = v.toNumberFast();
    if (!std::isfinite(d)) return 0;
    // ToInt32: modulo 2^32, into the signed range.
    const double m = std::fmod(std::trunc(d), 4294967296.0);
    return int32_t(uint32_t(int64_t(m < 0 ? m + 4294967296.0 : m)));
}

int32_t LegacyPlayer::handlerNumber(ScriptAtom name) const {
    return handlerNumber(name, rootCaseSensitive());
}

int32_t LegacyPlayer::handlerNumber(ScriptAtom name, bool caseSensitive) const {
    StringRep16* text = name.unboxed().tag() == ScriptAtom::kNameTag ? name.asString() : nullptr;
    if (!text) return -1;
    // Interned names compare by pointer, or by their folded twins.
    const int table = caseSensitive ? 0 : 1;
    StringRep16* key = table == 0 ? text : foldedName(text);
    for (uint32_t bucket = handlerBucket(key); handlerKeys_[table][bucket];
         bucket = (bucket + 1) % kHandlerBuckets)
        if (handlerKeys_[table][bucket] == key) return handlerNumbers_[table][bucket];
    return -1;
}

const char* LegacyPlayer::handlerName(int32_t number) {
    return number >= 0 && number < kHandlerCount ? kHandlerNames[number] : nullptr;
}

} // namespace player
