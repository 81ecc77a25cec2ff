// The legacy script machine's tagged value. The low 3 bits are the tag; the
// rest is a payload: an integer shifted left by 3 (29 bits signed, whatever
// the word's width) or an 8-byte-aligned pointer. Tag 2 words are constants
// whose kind is their low 5 bits. Tag 7 words point at a BoundValueBox and
// stand for the box's value: every reader looks through the box first.
// Only objects (tag 6) and boxes (tag 7) are reference counted, through
// their collector's count word; strings, names, numbers and handles are
// kept alive by tracing alone.
#pragma once

#include <cstdint>
#include <string>

namespace HXgc {
class GC;
}

namespace player {

class BoundValueBox;
class LegacyPlayer;
class VantelString;
class ScriptObject;
class ScriptObjectHandle;
class SObject;
class StringRep16;

class ScriptAtom {
public:
    enum Tag : uint32_t {
        kIntegerTag = 0,
        kNumberTag = 1,
        kConstantTag = 2,
        kHandleTag = 3,
        kStringTag = 4,
        kNameTag = 5,
        kObjectTag = 6,
        kBoxTag = 7,
    };
    // What kind() answers: the tag, except for the constants.
    enum Kind : uint32_t {
        kInteger = 0,
        kNumber = 1,
        kUndefined = 2,
        kHandle = 3,
        kString = 4,
        kName = 5,
        kObject = 6,
        kNull = 10,
        kBoolean = 18,
    };
    static constexpr uintptr_t kUndefinedWord = 2;
    static constexpr uintptr_t kNullWord = 10;
    static constexpr uintptr_t kFalseWord = 18;
    static constexpr uintptr_t kTrueWord = 50;
    static constexpr int32_t kMaxInteger = (1 << 28) - 1;
    static constexpr int32_t kMinInteger = -(1 << 28);

    constexpr ScriptAtom() = default;
    static constexpr ScriptAtom fromWord(uintptr_t word) { return ScriptAtom(word); }
    static constexpr ScriptAtom undefined() { return ScriptAtom(kUndefinedWord); }
    static constexpr ScriptAtom null() { return ScriptAtom(kNullWord); }
    static constexpr ScriptAtom fromBool(bool value) { return ScriptAtom(value ? kTrueWord : kFalseWord); }
    // An integer atom when i fits in 29 bits, else a boxed number on gc.
    static ScriptAtom fromInt(int32_t i, HXgc::GC* gc);
    // An integer atom when d is a 29-bit integer (negative zero included),
    // else a new boxed double on gc (NaN and the infinities always).
    static ScriptAtom fromNumber(double d, HXgc::GC* gc);
    static ScriptAtom fromStringRep(StringRep16* string) { return tagged(string, kStringTag); }
    // An interned string (a variable or method name).
    static ScriptAtom fromName(StringRep16* name) { return tagged(name, kNameTag); }
    // The object itself with tag 6, whatever it stands for.
    static ScriptAtom fromObjectPointer(ScriptObject* object) { return tagged(object, kObjectTag); }
    static ScriptAtom fromHandle(ScriptObjectHandle* handle) { return tagged(handle, kHandleTag); }
    static ScriptAtom fromBox(BoundValueBox* box) { return tagged(box, kBoxTag); }

    constexpr uintptr_t word() const { return word_; }
    // The tag of the word as stored (7 for a box).
    constexpr uint32_t tag() const { return uint32_t(word_ & 7); }
    // The atom a box stands for; the atom itself otherwise.
    ScriptAtom unboxed() const { return tag() == kBoxTag && word_ > 7 ? boxValue(word_) : *this; }
    // The kind of the unboxed atom.
    uint32_t kind() const {
        const uintptr_t w = unboxed().word_;
        const uint32_t t = uint32_t(w & 7);
        return t == kConstantTag ? uint32_t(w & 31) : t;
    }

    bool isUndefined() const { return kind() == kUndefined; }
    bool isNull() const { return kind() == kNull; }
    bool isObject() const { return kind() == kObject; }
    bool isStringLike() const {
        const uint32_t k = kind();
        return k == kString || k == kName;
    }
    // A boolean's value: true exactly when the word is above 31.
    bool booleanValue() const { return unboxed().word_ > 31; }
    // The payload pointer of the unboxed atom, tag cleared.
    void* pointerValue() const { return reinterpret_cast<void*>(unboxed().word_ & ~uintptr_t(7)); }
    ScriptObject* asObject() const {
        return isObject() ? static_cast<ScriptObject*>(pointerValue()) : nullptr;
    }
    StringRep16* asString() const {
        return isStringLike() ? static_cast<StringRep16*>(pointerValue()) : nullptr;
    }
    // The box of a stored tag-7 word; null for every other word.
    BoundValueBox* box() const {
        return tag() == kBoxTag && word_ > 7 ? reinterpret_cast<BoundValueBox*>(word_ & ~uintptr_t(7))
                                             : nullptr;
    }
    ScriptObjectHandle* asHandle() const {
        return kind() == kHandle ? static_cast<ScriptObjectHandle*>(pointerValue()) : nullptr;
    }
    // The value of an integer atom.
    int32_t intValue() const { return int32_t(intptr_t(unboxed().word_) >> 3); }
    // Integers and numbers without conversion; the word 1 reads as 0, and
    // any other kind as NaN.
    double toNumberFast() const;

    // Whether the stored word is counted (an object or a box).
    bool isCounted() const {
        const uint32_t t = tag();
        return (t == kObjectTag || t == kBoxTag) && word_ > 7;
    }
    // One counted reference more or less on an object or box; nothing for
    // other atoms (inline in ScriptAtom-inline.h).
    static inline void retain(ScriptAtom atom);
    static inline void release(ScriptAtom atom);

    // ---- Stores into slots

    // Stores value with counting, and a write barrier on the containing
    // managed object, only when the value (looked through a box on either
    // side) changes.
    static void assign(ScriptAtom* slot, ScriptAtom value);
    // Releases the old value, stores value and counts it.
    static inline void assignCounted(ScriptAtom* slot, ScriptAtom value);
    // Releases a counted value and leaves undefined.
    static inline void release(ScriptAtom* slot);
    static void setNull(ScriptAtom* slot);
    static void setBool(ScriptAtom* slot, bool value);
    // Releases and leaves undefined, then 0.
    static void reset(ScriptAtom* slot);

    // An object as a value for the running code: undefined for null or an
    // object it may not script, the handle of a display object's timeline,
    // else the object.
    static ScriptAtom fromObject(ScriptObject* object, LegacyPlayer* player);
    static ScriptAtom fromCString(const char* text, LegacyPlayer* player, int32_t version);

    // Binds a slot to a text field's variable path: a name atom puts the
    // value into a new box with that name; anything else unboxes the slot.
    static void bindToPath(ScriptAtom* slot, ScriptAtom path, HXgc::GC* gc);

    // The handle of a display node's legacy object, which the player makes
    // on first use; undefined without a node or an object.
    static ScriptAtom fromDisplayObject(SObject* node, LegacyPlayer* player);
    // fromObject of a new legacy Object or Array.
    static ScriptAtom newObject(LegacyPlayer* player);
    static ScriptAtom newArray(LegacyPlayer* player);
    // The display node of a handle or display object; null for every other
    // kind (a string naming a path too).
    static SObject* toDisplayNode(ScriptAtom value, LegacyPlayer* player);
    // The UTF-8 text of a string atom; "" for the constants and the other
    // kinds.
    static std::string stringUtf8Copy(ScriptAtom value);
    // The name of a boxed atom's box; undefined for every other atom.
    ScriptAtom nameOf() const;
    // Releases the slot's counted value, counts a new object or box, and
    // while the collector marks incrementally re-queues the container for
    // a pointer value (numbers, strings, names, objects, boxes).
    static void slotStore(HXgc::GC* gc, ScriptAtom* slot, ScriptAtom value);
    // An interned name puts the slot's unboxed value into a new box with
    // that name; any other name unboxes a boxed slot and leaves a plain one.
    static void setName(ScriptAtom* slot, LegacyPlayer* player, ScriptAtom name);
    // The same for a local slot: the word is stored without the collector.
    static void setNameUnbarriered(ScriptAtom* slot, LegacyPlayer* player, ScriptAtom name);
    // Counted stores of a new legacy Object or Array.
    static void setNewObject(ScriptAtom* slot, LegacyPlayer* player);
    static void setNewArray(ScriptAtom* slot, LegacyPlayer* player);

    constexpr bool operator==(const ScriptAtom& other) const { return word_ == other.word_; }
    constexpr bool operator!=(const ScriptAtom& other) const { return word_ != other.word_; }

private:
    constexpr explicit ScriptAtom(uintptr_t word) : word_(word) {}
    // The value word of the box a tag-7 word points at.
    static ScriptAtom boxValue(uintptr_t word);
    static ScriptAtom tagged(const void* pointer, Tag tag) {
        return ScriptAtom(reinterpret_cast<uintptr_t>(pointer) | tag);
    }

    uintptr_t word_ = kUndefinedWord;
};

} // namespace player

#include "player/legacy/ScriptAtom-inline.h"

namespace player {

// A counted slot: the referent of an object or box it holds carries one
// reference for it.
class RCScriptAtom {
public:
    RCScriptAtom() = default;
    explicit RCScriptAtom(ScriptAtom value) { set(value); }
    ~RCScriptAtom() { ScriptAtom::release(&atom_); }
    RCScriptAtom(const RCScriptAtom&) = delete;
    RCScriptAtom& operator=(const RCScriptAtom&) = delete;

    ScriptAtom get() const { return atom_; }
    operator ScriptAtom() const { return atom_; }
    void set(ScriptAtom value) { ScriptAtom::assignCounted(&atom_, value); }
    RCScriptAtom& operator=(ScriptAtom value) {
        set(value);
        return *this;
    }
    void clear() { ScriptAtom::release(&atom_); }
    ScriptAtom* slot() { return &atom_; }

private:
    ScriptAtom atom_;
};

// Constructors that store into a caller's slot (releasing what it held) and,
// while the collector marks incrementally, re-queue the managed object that
// contains the slot, so that a value written into an already-marked
// container is not missed.
void makeStringAtomFromVantelString(ScriptAtom* slot, LegacyPlayer* player, const VantelString& text,
                                    int32_t version);
void makeStringAtomFromRep(ScriptAtom* slot, StringRep16* string);
void makeStringAtom(ScriptAtom* slot, LegacyPlayer* player, const char* text, int32_t version);
void makeIntAtom(ScriptAtom* slot, int32_t value, LegacyPlayer* player);
void makeNumberAtom(ScriptAtom* slot, double value, LegacyPlayer* player);
// Counts a reference on object, then stores ScriptAtom::fromObject; a null
// object stores undefined and notifies nothing.
void makeObjectAtom(ScriptAtom* slot, ScriptObject* object);

} // namespace player
