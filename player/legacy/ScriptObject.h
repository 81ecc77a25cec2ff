// The legacy script machine's object: a counted object on its player's
// collector holding named variables (ScriptVariable slots in a
// VariableTable, with a VariableIndex once it has more than 7 slots), a
// cached prototype, the kind of the native class that made it and a
// NativeBlock through which native classes attach their data. It finds its
// player through its collector. Names are interned name atoms, compared by
// pointer, or by their folded twins when names are case-insensitive.
#pragma once

#include <cstdint>

#include "gc/RCObject.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptVariable.h"

namespace HXgc {
class GC;
}

namespace player {

class ConstantNameTable;
class LegacyPlayer;
class PropertyRecord;
class PropertyTable;
class ScopeChainLink;
class ScriptObjectHandle;
class StringRep16;
class ScriptThread;
class SecurityContext;
class VariableIndex;
class VariableTable;

// The kind byte: which native class made an object.
enum ScriptObjectKind : uint8_t {
    kPlainObjectKind = 0,
    kTextFieldKind = 2,
    kButtonKind = 3,
    kNumberKind = 4,
    kBooleanKind = 5,
    kStringKind = 6,
    kArrayKind = 7,
    kDateKind = 8,
    kSoundKind = 9,
    kLegacyVideoKind = 17,
    kSharedObjectDataKind = 20,
    kColorTransformKind = 37,
    kQvm2WrapperKind = 39,
};

// The object flags.
enum ScriptObjectFlags : uint8_t {
    kObjectHasRecords = 1,       // some variable has a property record
    kObjectNativeProperties = 2, // native properties were installed on this prototype
    kObjectHasResolve = 4,       // a "__resolve" variable holds an object
};

class ScriptObject : public HXgc::RCObject {
public:
    static constexpr uint32_t kMinimumCapacity = 4;
    // Tables above this many slots get an index.
    static constexpr uint32_t kIndexThreshold = 7;
    static constexpr uint32_t kIndexCapacity = 16;
    static constexpr int32_t kMaxPrototypeSteps = 256;

    // A new object of player's on its collector: capacity 4 below 5, else
    // the argument. Unreferenced until a counted slot takes it (unless the
    // current content is of version 8 or lower).
    static ScriptObject* create(LegacyPlayer* player, uint32_t capacity = kMinimumCapacity);
    ~ScriptObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // True when the native block holds a native routine.
    virtual bool isFunction() const;
    // The owning timeline of a display object; null for every other object.
    virtual ScriptThread* displayTimeline() const { return nullptr; }

    // The player, through the collector; null once it is gone.
    LegacyPlayer* player() const;

    // ---- Lookup

    // The slot named name (case rule as given), or null; a lookup the
    // running code may not make answers null too.
    ScriptVariable* lookupVariable(ScriptAtom name, bool caseSensitive);
    // Pointer comparison only; remembers the slot found.
    ScriptVariable* findVariableInterned(ScriptAtom name);
    // lookupVariable with the root's case rule.
    ScriptVariable* findVariable(ScriptAtom name);
    ScriptVariable* findVariableNamed(const char* name);
    ScriptVariable* findVariableNamedNoCase(const char* name);
    ScriptVariable* findResolveVariable();
    // The slot's name as a name atom, undefined for an empty slot.
    static ScriptAtom nameAtomOf(const ScriptVariable* slot);

    // The "__proto__" object unless its slot is gated from the root
    // version; null otherwise.
    ScriptObject* getProtoObject();
    // What a super view stands for: the object of its base atom, or the
    // timeline object of a handle; null for an object that is no view.
    ScriptObject* ownerObject();
    // What a chain of super views finally stands for (at most 256 views);
    // the object itself when it is no view.
    ScriptObject* innermostObject();
    bool isSuperView() const { return !superBase_.isUndefined(); }

    // ---- Watches and accessor properties

    // Watches name: callback (a function object) sees every assignment
    // with data. True when the watch is in place.
    bool watch(ScriptAtom name, ScriptAtom callback, ScriptAtom data, bool caseSensitive);
    // True when a watch was removed (never one of a property with a getter).
    bool unwatch(ScriptAtom name);
    // Makes name an accessor property: getter a function object, setter
    // one or null; the variable gets flags | 2048.
    bool addProperty(ScriptAtom name, ScriptAtom getter, ScriptAtom setter, uint32_t flags);
    // The record of name (root case rule, or as given), or null.
    PropertyRecord* findPropertyRecord(ScriptAtom name);
    PropertyRecord* findPropertyRecord(ScriptAtom name, bool caseSensitive);
    PropertyTable* propertyTable() const;
    // A deleted variable loses its accessors; the record goes unless a
    // watch remains.
    void dropPropertyAccessors(ScriptAtom name);
    // Calls the watch of record on a store of value into slot; value
    // becomes the watcher's answer.
    void callWatcher(PropertyRecord* record, ScriptVariable* slot, ScriptAtom* value, bool slotIsNew);
    void notifyWatcherOfSlot(ScriptVariable* slot, ScriptAtom* value, bool slotIsNew);
    // Whether an atom is a function object.
    static bool isFunctionAtom(ScriptAtom atom);
    // An accessor property whose getter and setter are native function
    // objects of routine with native data getterCode and setterCode.
    bool addNativeProperty(ScriptAtom name, NativeBlock::NativeFunction routine, uintptr_t getterCode,
                           uintptr_t setterCode, uint32_t flags);
    bool addNativeFunction(const char* name, NativeBlock::NativeFunction routine, uintptr_t getterCode,
                           uintptr_t setterCode, uint32_t flags);
    // Native properties on the prototype, once: names separated by NUL
    // bytes, ended by an empty name; codes firstCode, firstCode + 1 for the
    // first, and so on.
    bool addNativeProperties(const char* names, NativeBlock::NativeFunction routine, uintptr_t firstCode);
    // "arguments" through the player's arguments accessors.
    bool addArgumentsProperty();

    // ---- Handles, scope links and handler bits

    // The second handle, for callbacks of asynchronous natives.
    ScriptObjectHandle* callbackHandle();
    // The chain with this object in front; unchanged at 16 links.
    ScopeChainLink* pushScopeLink(ScopeChainLink* chain, int32_t a, int32_t b);
    // The handler bits that apply (own and inherited, filtered by kind).
    uint32_t eventHandlerMask();
    uint32_t updateEventHandlerMask();
    // Element index of a constant name table as a name atom (interned for
    // player's root version on first use); false beyond the count.
    static bool elementOfStringTable(ConstantNameTable& table, int32_t index, ScriptAtom* out,
                                     LegacyPlayer* player);
    // Binds (a name atom) or unbinds a slot's value to a text-field path.
    void bindSlotToPath(ScriptVariable* slot, ScriptAtom path);

    // ---- Setting and deleting

    // Stores value under name with the options (variable flags for a new
    // slot, 64 to write a read-only one, 512 no inherited setters); the slot
    // written, or null when nothing was.
    ScriptVariable* setVariable(ScriptAtom name, ScriptAtom value, uint32_t options = 0);
    // setVariable under a name interned for the root movie's version.
    ScriptVariable* setVariableByName(const char* name, ScriptAtom value, uint32_t options = 0);
    bool setStringVariable(const char* name, const char* value);
    bool setNumberVariable(const char* name, double value);
    bool setBooleanVariable(const char* name, bool value);
    bool setValueVariable(ScriptAtom name, const char* value);
    ScriptVariable* setProtoVariable(ScriptAtom value, uint32_t options = 0);
    // The raw counted store into a slot, keeping its text-field binding.
    void storeSlotValue(ScriptVariable* slot, ScriptAtom value);
    // True when a variable was removed.
    bool deleteVariable(ScriptAtom name);

    // ---- Array-like objects

    // Sets "length" (creating it, hidden and permanent, when create is
    // set); for an Array a shorter length deletes the elements cut off.
    void setArrayLength(int32_t length, bool create);
    // "length" as an integer; 0 without one.
    int32_t arrayLength();
    // Copies element index into out when 0 <= index < length and it exists.
    void getElement(int32_t index, ScriptAtom* out);
    void setElement(int32_t index, ScriptAtom value);
    void appendElement(ScriptAtom value, uint32_t options = 0);
    void popElement(ScriptAtom* out);
    void moveElement(int32_t from, int32_t to);
    void shiftElements(int32_t count);

    // ---- Native block

    const NativeBlock* nativeBlock() const {
        return reinterpret_cast<const NativeBlock*>(nativeBlock_ & ~uintptr_t(1));
    }
    bool hasSharedNativeBlock() const { return (nativeBlock_ & 1) != 0; }
    // The object's own block, made from the defaults when it has none.
    NativeBlock* makePrivate();
    uintptr_t nativeData() const { return nativeBlock() ? nativeBlock()->nativeData : 0; }
    void setNativeData(uintptr_t data);
    // Managed native data, traced with the block.
    void setNativeDataManaged(void* data);
    void setNativeFunction(NativeBlock::NativeFunction function);
    // Returns the (private) block.
    NativeBlock* setNativeFinalizer(NativeBlock::ReleaseRoutine routine);
    void setNativeString(const char* text);
    void setNativeAtom(ScriptAtom path);
    // The name a function object was defined under (a name atom; undefined
    // for none), for debuggers and stack texts.
    void setFunctionName(ScriptAtom name);
    ScriptAtom functionName() const {
        return nativeBlock() ? nativeBlock()->functionName : ScriptAtom::undefined();
    }
    void setPropertyTable(PropertyTable* table);
    void setHandle(ScriptObjectHandle* handle);
    void setCallbackHandle(ScriptObjectHandle* handle);
    void setSerializerIndex(int32_t index);
    void setSoundPosition(uint32_t position);

    // The object's weak handle, made on first use.
    ScriptObjectHandle* handle(LegacyPlayer* player);

    // ---- Fields

    // The context of the content that made the object, unless an override
    // takes precedence.
    const SecurityContext* securityContext() const {
        return overrideContext_ ? overrideContext_ : securityContext_;
    }
    void setSecurityContext(const SecurityContext* context) { securityContext_ = context; }
    void setOverrideContext(const SecurityContext* context) { overrideContext_ = context; }

    ScriptObject* prototype() const { return prototype_; }
    uint32_t slotCount() const { return count_; }
    uint32_t slotCapacity() const { return capacity_; }
    VariableTable* table() const { return table_; }
    VariableIndex* index() const { return index_; }
    uint32_t handlerBits() const { return handlerBits_; }
    uint8_t flags() const { return flags_; }
    uint8_t kind() const { return kind_; }
    void setKind(uint8_t kind) { kind_ = kind; }
    uint32_t debuggerId() const { return debuggerId_; }
    void setActivationMarker(bool on) { activation_ = on ? 1 : 0; }
    ScriptAtom superBase() const { return superBase_; }
    // Makes the object a super view of base (an object or a handle atom).
    void setSuperBase(ScriptAtom base);
    void setExtraAtom(ScriptAtom value);

protected:
    ScriptObject(LegacyPlayer* player, uint32_t capacity);
    static void* allocate(HXgc::GC* gc, size_t size);

private:
    friend class VariableIterator;

    bool caseSensitive() const;
    ScriptVariable* appendSlot(StringRep16* name, uint32_t flags);
    void rebuildIndex();
    void keepArrayLength(ScriptAtom name, ScriptAtom value);
    void deleteElementRange(int32_t from, int32_t to);
    bool removeElement(ScriptAtom name);
    void afterStore(LegacyPlayer* owner, bool exact, bool boundFields, ScriptVariable* slot, ScriptAtom name,
                    ScriptAtom value);
    // The inline helpers of the lookups and sets, defined in
    // ScriptObject.cpp, their only user. What every set does after its
    // store: the activation flag and the debugger's hook.
    inline void noteStored(LegacyPlayer* owner, ScriptVariable* slot);
    inline void storeValue(ScriptVariable* slot, ScriptAtom value);
    // The write barrier of a slot store during incremental marking.
    void storedWhileMarking(HXgc::GC* gc, ScriptVariable* slot);
    // lookupVariable past the access check (an exact lookup remembers the
    // slot found).
    inline ScriptVariable* lookupSlot(StringRep16* key, bool caseSensitive);
    // findVariableInterned for a name string, with a table.
    inline ScriptVariable* findInterned(StringRep16* key);
    void setPrototypeField(ScriptObject* prototype);
    PropertyTable* makePropertyTable();
    ScriptVariable* appendNewSlot(StringRep16* key, uint32_t options, bool exact);
    // Clears the version flags a set by code of the version drops (those
    // in options stay).
    static void clearVersionFlags(ScriptVariable* slot, int32_t version, uint32_t options);
    // The slot of name in whichever of this object and its prototypes
    // holds it as holder, or null (after callbacks).
    ScriptVariable* refind(ScriptObject* holder, StringRep16* name, bool exact);
    void noteTableStore();

    ScriptAtom superBase_ = ScriptAtom::undefined();
    ScriptObject* prototype_ = nullptr;
    ScriptVariable* lastHit_ = nullptr;
    VariableIndex* index_ = nullptr;
    VariableTable* table_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t handlerBits_ = 0;
    uintptr_t nativeBlock_ = 0;
    const SecurityContext* securityContext_ = nullptr;
    const SecurityContext* overrideContext_ = nullptr;
    ScriptAtom extraAtom_ = ScriptAtom::undefined();
    uint32_t debuggerId_ = 0;
    void* extraPointer_ = nullptr;
    ScriptAtom secondExtraAtom_ = ScriptAtom::undefined();
    uint8_t flags_ = 0;
    uint8_t kind_ = kPlainObjectKind;
    uint8_t activation_ = 0;
};

} // namespace player
