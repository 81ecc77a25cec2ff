#include "player/legacy/LegacyPlayer.h"

#include <cmath>
#include <cstring>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptObject.h"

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

char16_t lowerAscii(char16_t c) {
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
}

bool textEquals(StringRep16* name, const char* text, bool caseSensitive) {
    const char16_t* units = name->chars();
    const int length = name->length();
    int i = 0;
    for (; i < length && text[i]; ++i) {
        const char16_t a = units[i], b = char16_t(uint8_t(text[i]));
        if (caseSensitive ? a != b : lowerAscii(a) != lowerAscii(b)) return false;
    }
    return i == length && text[i] == 0;
}

} // namespace

LegacyPlayer::LegacyPlayer(HXgc::GC* gc) : gc_(gc), argumentStack_(gc) {
    gc->owner = this;
    sharedBlock_ = NativeBlock::createShared(gc);
    rooted_[0] = sharedBlock_;
    root_ = std::make_unique<HXgc::GCRoot>(gc, rooted_, uint32_t(sizeof rooted_));
}

LegacyPlayer::~LegacyPlayer() {
    if (placeholder_) ScriptAtom::release(ScriptAtom::fromObjectPointer(placeholder_));
    root_.reset();
    if (gc_->owner == this) gc_->owner = nullptr;
}

LegacyPlayer* LegacyPlayer::of(const void* managedObject) {
    return static_cast<LegacyPlayer*>(HXgc::GC::collectorOf(managedObject)->owner);
}

void LegacyPlayer::internCommonNames() {
    const char* const texts[kCommonNameCount] = {"length", "__proto__", "__resolve"};
    for (int i = 0; i < kCommonNameCount; ++i) {
        commonNames_[i] = nameToAtom(texts[i]);
        rooted_[2 + i] = commonNames_[i].pointerValue();
    }
}

ScriptObject* LegacyPlayer::placeholderObject() {
    if (!placeholder_) {
        placeholder_ = createScriptObject(ScriptObject::kMinimumCapacity);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(placeholder_));
        rooted_[1] = placeholder_;
    }
    return placeholder_;
}

bool LegacyPlayer::targetPathOf(const ScriptObject*, std::string&) const {
    return false;
}

ScriptObject* LegacyPlayer::findTargetObject(const char*) {
    return nullptr;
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
    return StringRep16::create(gc_, nullptr, 0, false);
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
    StringRep16* text = name.unboxed().tag() == ScriptAtom::kNameTag ? name.asString() : nullptr;
    if (!text || text->length() < 3) return -1;
    const bool exact = rootCaseSensitive();
    for (int32_t n = 0; n < kHandlerCount; ++n)
        if (*kHandlerNames[n] && textEquals(text, kHandlerNames[n], exact)) return n;
    return -1;
}

const char* LegacyPlayer::handlerName(int32_t number) {
    return number >= 0 && number < kHandlerCount ? kHandlerNames[number] : nullptr;
}

} // namespace player
