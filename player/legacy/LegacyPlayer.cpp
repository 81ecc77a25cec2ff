#include "player/legacy/LegacyPlayer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

StringRep16* foldedName(StringRep16* name) {
    StringRep16* folded = name->cachedLowerCase();
    return folded ? folded : name;
}

uint32_t handlerBucket(const StringRep16* key) {
    const uintptr_t k = reinterpret_cast<uintptr_t>(key) >> 4;
    return uint32_t((k ^ (k >> 8)) & 255);
}

// The players by collector: every legacy object finds its player through
// the collector of its block. One entry per collector that has a player
// (several cores may each have one); reads take no lock.
struct PlayerRegistry {
    static constexpr int kCapacity = 64;
    std::atomic<HXgc::GC*> collectors[kCapacity] = {};
    std::atomic<LegacyPlayer*> players[kCapacity] = {};
    std::atomic<int> used{0};
    std::mutex lock;

    void enter(HXgc::GC* gc, LegacyPlayer* player) {
        std::lock_guard<std::mutex> guard(lock);
        int free = -1;
        const int n = used.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
            HXgc::GC* c = collectors[i].load(std::memory_order_relaxed);
            if (c == gc) {
                players[i].store(player, std::memory_order_release);
                return;
            }
            if (!c && free < 0) free = i;
        }
        if (free < 0) {
            if (n == kCapacity) std::abort(); // more live players than any process has
            free = n;
            used.store(n + 1, std::memory_order_release);
        }
        players[free].store(player, std::memory_order_release);
        collectors[free].store(gc, std::memory_order_release);
    }
    void leave(HXgc::GC* gc, LegacyPlayer* player) {
        std::lock_guard<std::mutex> guard(lock);
        const int n = used.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) {
            if (collectors[i].load(std::memory_order_relaxed) != gc) continue;
            if (players[i].load(std::memory_order_relaxed) == player) {
                collectors[i].store(nullptr, std::memory_order_release);
                players[i].store(nullptr, std::memory_order_release);
            }
            return;
        }
    }
    LegacyPlayer* find(const HXgc::GC* gc) const {
        const int n = used.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if (collectors[i].load(std::memory_order_acquire) == gc)
                return players[i].load(std::memory_order_acquire);
        return nullptr;
    }
};

PlayerRegistry& registry() {
    static PlayerRegistry instance;
    return instance;
}

} // namespace

LegacyPlayer::LegacyPlayer(HXgc::GC* gc) : gc_(gc), argumentStack_(gc) {
    registry().enter(gc, this);
    sharedBlock_ = NativeBlock::createShared(gc);
    rooted_[0] = sharedBlock_;
    root_ = std::make_unique<HXgc::GCRoot>(gc, rooted_, uint32_t(sizeof rooted_));
}

LegacyPlayer::~LegacyPlayer() {
    if (placeholder_) ScriptAtom::release(ScriptAtom::fromObjectPointer(placeholder_));
    root_.reset();
    registry().leave(gc_, this);
}

LegacyPlayer* LegacyPlayer::of(const void* managedObject) {
    return ofCollector(HXgc::GC::collectorOf(managedObject));
}

LegacyPlayer* LegacyPlayer::ofCollector(const HXgc::GC* gc) {
    return registry().find(gc);
}

void LegacyPlayer::internCommonNames() {
    const char* const texts[kCommonNameCount] = {"length", "__proto__", "__resolve"};
    for (int i = 0; i < kCommonNameCount; ++i) {
        commonNames_[i] = nameToAtom(texts[i]);
        rooted_[2 + i] = commonNames_[i].pointerValue();
    }
    for (int32_t n = 0; n < kHandlerCount; ++n) {
        if (!*kHandlerNames[n]) continue;
        auto* name = static_cast<StringRep16*>(nameToAtom(kHandlerNames[n]).pointerValue());
        rooted_[2 + kCommonNameCount + n] = name;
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
