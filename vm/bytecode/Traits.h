// A type: where its traits lie in the block, its base, name, namespace, kind
// and flags, its initializer and its methods; the subtype display and
// caches; the layout fixed at resolution. Its bindings and metadata can be
// rebuilt from the block at any time, so the type holds them weakly and the
// core's bounded caches keep the recent ones alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/MemberList.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace qvmplus {

class MethodInfo;
class PoolObject;
class PrintWriter;
struct NativeClassEntry;
class ReaderToplevel;
class Traits;
class ScopeTypeChain;
class TraitsBindings;
class TraitsMetadata;

// Receives the slots whose initial value differs from what a zero-filled
// slot holds (Traits::visitInitialValues).
class InitVisitor {
public:
    virtual ~InitVisitor() = default;
    // value for slot index slot, declared type (null: any).
    virtual void visitValue(Atom value, uint32_t slot, Traits* type) = 0;
};

class Traits : public HXgc::GCFinalizedObject {
public:
    enum PositionKind : uint8_t {
        kInstance = 0,
        kClass = 1,
        kScript = 2,
        kActivation = 4,
        kInterface = 7,
    };
    // Builtin-type code of a type that is no builtin.
    static constexpr uint8_t kBuiltinNone = BUILTIN_none;

    enum Flags : uint32_t {
        kFinal = 0x01,
        kDynamic = 0x02,
        kHasNewInterfaces = 0x40,
        kRestrictedInheritance = 0x80,
        kAbstractBase = 0x100,
        kResolved = 0x200,
        // A class object's type: its native class overrides construction.
        kCustomConstruct = 0x400,
    };

    // Depth of the primary display: ancestors at depth 0 to 7 are found by
    // one load; a type at depth 8 or more, and every interface, is found
    // through the secondary lists and the one-entry caches.
    static constexpr uint8_t kDisplaySize = 8;
    static constexpr uint8_t kCachePosition = kDisplaySize;
    // A null-terminated list of secondary supertypes, shared between a type
    // and its subtypes while they add nothing to it.
    using SupertypeList = std::shared_ptr<std::vector<Traits*>>;

    static Traits* make(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset,
                        uint32_t position, PositionKind kind);

    PoolObject* pool() const { return pool_; }
    Traits* base() const { return base_; }
    uint32_t nativeSize() const { return nativeSize_; }
    uint32_t nativeSlotOffset() const { return nativeSlotOffset_; }
    uint32_t position() const { return position_; }
    PositionKind positionKind() const { return kind_; }
    bool isInterface() const { return kind_ == kInterface; }

    HXgc::GCRCMember<Namespace> ns;
    HXgc::GCRCMember<String> name;
    HXgc::GCRCMember<Namespace> protectedNamespace;
    uint32_t flags = 0;
    // A class object's type of a native class: its entry of the block's
    // native class table (static data), null otherwise.
    const NativeClassEntry* nativeClass = nullptr;
    uint8_t builtinType = kBuiltinNone; // builtin-type code
    HXgc::GCMember<MethodInfo> init;
    HXgc::GCMember<Traits> itraits;   // a class type's instance type
    std::vector<Traits*> interfaces;  // declared interfaces of an instance type
    std::vector<MethodInfo*> methods; // method, getter and setter traits in order
    // A parameterised type's parameter (Vector.<T>'s T).
    HXgc::GCMember<Traits> typeParameter;
    uint32_t metadataPosition = 0;   // position of a class trait's metadata count
    uint32_t traitCountPosition = 0; // buffer offset of the trait entries' count; 0 without entries
    // The scope types the type was declared in; set when its class is
    // created (VTable resolution) or its activation prepared.
    HXgc::GCMember<ScopeTypeChain> declaringScope;
    // Compiled code's map from an interface-method id to a dispatch id of
    // the class (null for none); copied into every VTable made from the type.
    uint32_t (*interfaceLookup)(uint32_t interfaceMethodId) = nullptr;

    // Layout fixed at resolution: an instance's byte size and the offset of
    // its dynamic-property table (0 without one).
    uint32_t totalSize = 0;
    uint32_t hashTableOffset = 0;
    // The largest native size of a subclass read with this type: slots this
    // type lays past its native part start there, so that no native subclass's
    // own fields overlap them (set before the type is resolved).
    uint32_t slotFloor = 0;
    // Bytes an inline dynamic-property table takes at the end of an instance.
    static constexpr uint32_t kInlineTableSize = 2 * sizeof(void*);

    // The bindings, built on first need (with types once resolved) and
    // rebuilt after the cache let them go.
    TraitsBindings* getBindings();
    // The layout word of fixed slot k in an instance (byte offset × 4 +
    // storage, as TraitsBindings::Slot::word): the bindings' answer, kept
    // here once the type is resolved (its layout is fixed then), so that
    // slot reads and writes need not go through the weakly held bindings.
    uint32_t slotWord(uint32_t k) {
        if (k < slotWords_.size()) [[likely]]
            return slotWords_[k];
        return slotWordSlow(k);
    }
    uint32_t slotOffset(uint32_t k) { return slotWord(k) >> 2 & ~3u; }
    // Builds the bindings without types, raising binding errors through toplevel.
    TraitsBindings* bindingsFor(ReaderToplevel* toplevel) { return makeBindings(toplevel, false); }
    // The same for a type read with its block, keeping what it built as the
    // type's bindings until it is resolved, so that its first use (its
    // vtable) does not build them again.
    void checkBindings(ReaderToplevel* toplevel);
    TraitsBindings* makeBindings(ReaderToplevel* toplevel, bool withTypes);
    // Catch scope of an exception handler: one slot named name in ns, typed
    // by the type name index at position (a buffer offset), resolved at once.
    static Traits* makeCatchTraits(ReaderToplevel* toplevel, PoolObject* pool, uint32_t position,
                                   String* name, Namespace* ns);

    // Whether some slot-area word (4-byte words from the native size) holds
    // a counted reference, and whether word w begins one. The bits live in
    // one word while fewer than 32 are needed (bit 0 marks that form), else
    // in a managed array of 32-bit words the word points to.
    bool hasCountedSlots() const {
        return countedSlotBitsInline() ? (countedSlots_ >> 1) & 1 : countedBit(1);
    }
    bool isCountedSlotWord(uint32_t w) const {
        return countedSlotBitsInline() ? 2 + w < 32 && ((countedSlots_ >> (2 + w)) & 1) : countedBit(2 + w);
    }
    bool countedSlotBitsInline() const { return countedSlots_ & 1; }
    // Whether an instance's destruction has nothing to release in its slot
    // area or table: no counted slot word (the one-word form with no bit
    // but its own) and no dynamic-property table. One test for the objects
    // of numbers most short-lived ones are.
    bool instancesReleaseNothing() const { return countedSlots_ == 1 && hashTableOffset == 0; }

    // An instance of this type is being destroyed: releases the counted
    // references of its slot area and zeroes it (after the object's two
    // header words). The dynamic-property table belongs to the object model,
    // which destroys it first.
    void clearInstance(void* object) const;
    // Reports the references of an instance's slot area to the collector.
    void traceSlotArea(HXgc::GC* gc, const void* object) const;

    // The type a binding's value has: a slot's declared type, a getter's
    // return type; null (any) for methods, setters and no binding.
    Traits* typeOfBinding(uint32_t binding);
    // Every slot whose initial value is not what a zero-filled slot holds,
    // with its value (a default of the block, checked against the slot's
    // type with the toplevel).
    void visitInitialValues(InitVisitor* visitor, ReaderToplevel* toplevel, TraitsBindings* bindings);
    // The same slots and values as a list, for constructions: made on the
    // first call once every slot's type is resolved and kept, the values
    // counted and traced here. False while a slot's type is still
    // unresolved: visit instead.
    bool haveInitialSlotValues(ReaderToplevel* toplevel);
    uint32_t initialSlotCount() const { return uint32_t(initialSlots_.size()); }
    uint32_t initialSlot(uint32_t i) const { return initialSlots_[i]; }
    Atom initialSlotValue(uint32_t i) const { return initialValues_[i]; }
    // A type whose slots need initial values and that has no initializer gets
    // a synthesized one with an empty body; nothing for compiled code.
    void genInitBody(ReaderToplevel* toplevel, TraitsBindings* bindings);

    // Compiled methods that need an activation get its initializer from the
    // block's descriptor, and the activation its scope chain
    // (declareActivationScope): for the initializer and every method of this
    // type that needs one.
    void ensureActivationInits();
    static void ensureActivationInit(MethodInfo* m);
    // The scope chain of m's activation, made once, whether compiled code or
    // the verifier asks first: the entries (and sizes) of m's declaring
    // chain unchanged, with the activation as the chain's type. The
    // activation's initializer runs with the activation as its receiver and
    // the method's own scope values, so the activation is no entry of it.
    // Recorded as the activation's declaring scope and m's activation scope;
    // a chain either already has is kept. Null when m has no activation.
    static ScopeTypeChain* declareActivationScope(MethodInfo* m);

    // The namespace-qualified name, or "Traits@" and the identity. With
    // flag false a namespace not of the public kind is left out.
    PrintWriter& printName(PrintWriter& writer, bool flag = false) const;
    // Namespace "::" name ", type:" kind ",domain:@" identity (pointer-wide).
    PrintWriter& printDescription(PrintWriter& writer) const;
    // The text of a position kind ("instance", "class", …).
    static const char* positionKindName(uint8_t kind);

    // The qualified name, shared by a class and its instances: a class
    // type's trailing "$" is dropped. Cached.
    const std::string& qualifiedClassName();
    // The pool this type belongs to, for the collector: bindings and
    // metadata refer to it.
    PoolObject* residingPool() const { return pool_; }

    // The metadata positions of the slots and dispatch ids, built on first need.
    TraitsMetadata* getMetadata();
    // Whether declared slot ids are used: the bases with slots come from this pool.
    bool basesInSamePool() const;

    bool isFinal() const { return flags & kFinal; }
    bool isResolved() const { return flags & kResolved; }

    // The interfaces this type declares (resolved by the reader); sets up
    // the secondary list again with them.
    void setInterfaces(std::vector<Traits*> list);

    // Whether this type is t or one of its subtypes (t null: any, which
    // every type is). Served by the display, then the caches, then a scan.
    bool isSubtypeOf(Traits* t) {
        if (!t) return true;
        uint8_t k = t->supertypePosition_;
        if (k < kDisplaySize) return primary_[k] == t;
        if (positiveCache_ == t) return true;
        if ((negativeCache_ ^ kHiddenBit) == reinterpret_cast<uintptr_t>(t)) return false;
        if (this == t) return true;
        return isSecondarySubtypeOf(t);
    }
    // The scan of the secondary list, updating the caches.
    bool isSecondarySubtypeOf(Traits* t);

    uint8_t supertypePosition() const { return supertypePosition_; }
    Traits* primarySupertype(uint8_t depth) const { return primary_[depth]; }
    const std::vector<Traits*>& secondarySupertypes() const { return *secondary_; }
    Traits* positiveCache() const { return positiveCache_; }
    Traits* negativeCache() const { return reinterpret_cast<Traits*>(negativeCache_ ^ kHiddenBit); }
    // Scans of the secondary list so far: a repeat served by a cache adds none.
    uint32_t secondaryScans() const { return secondaryScans_; }

    // Assignment rules of the verifier; null stands for any.
    static bool isMachineType(const Traits* t);
    static bool sameMachineRepresentation(const Traits* a, const Traits* b);
    static bool canHoldValueOf(const Traits* declared, const Traits* actual);

    // Resolves the supertypes not yet resolved, supertypes before their
    // subtypes, then this type. Nothing for a resolved type.
    void resolveWithSupertypes(ReaderToplevel* toplevel);
    void resolveSelf(ReaderToplevel* toplevel);
    // "(null)" without a name; URI "." name in a non-empty namespace.
    std::string displayName() const;

    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    // The vectors live outside the managed heap: a change re-queues this
    // type when marking has already passed it. Writers of interfaces and
    // methods call it.
    void touched();

private:
    Traits(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset, uint32_t position,
           PositionKind kind)
        : pool_(pool), base_(base), nativeSize_(nativeSize), nativeSlotOffset_(nativeSlotOffset),
          position_(position), kind_(kind) {}
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);
    friend class TraitsBindings;

    static constexpr uintptr_t kHiddenBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

    void setUpPrimaryDisplay();
    void setUpSecondaryList();
    size_t collectNewInterfaces(std::vector<Traits*>& list);

    HXgc::GCMember<PoolObject> pool_;
    HXgc::GCMember<Traits> base_;
    uint32_t nativeSize_;
    uint32_t nativeSlotOffset_;
    uint32_t position_;
    PositionKind kind_;
    uint8_t supertypePosition_ = 0;
    Traits* primary_[kDisplaySize] = {};
    SupertypeList secondary_;
    Traits* positiveCache_ = nullptr;
    // The last type found not to be a secondary supertype, kept with its top
    // bit inverted so that it never reads as a reference to the type.
    uintptr_t negativeCache_ = kHiddenBit;
    uint32_t secondaryScans_ = 0;
    // The bindings and the metadata, held weakly: the core's caches keep
    // them alive, and they are rebuilt once collected (null: none yet).
    HXgc::GCWeakMember<TraitsBindings> bindings_;
    HXgc::GCWeakMember<TraitsMetadata> metadata_;
    bool countedBit(uint32_t n) const;
    void setCountedSlotBits(uint32_t count, const std::vector<uint32_t>& words);
    // Bit 1: a counted slot exists; bit 2 + w: slot-area word w begins one.
    // Inline (bit 0 set) or the address of a managed array: count word, bits.
    uintptr_t countedSlots_ = 1;
    std::string qualifiedName_;
    bool haveQualifiedName_ = false;
    std::vector<uint32_t> slotWords_;
    uint32_t slotWordSlow(uint32_t k);
    // The list haveInitialSlotValues makes.
    std::vector<uint32_t> initialSlots_;
    AtomMemberList initialValues_;
    bool haveInitialValues_ = false;
    // visitInitialValues; unresolved is set when a slot's declared type
    // could not be resolved yet.
    void visitInitialValuesOf(InitVisitor* visitor, ReaderToplevel* toplevel, TraitsBindings* b,
                              bool* unresolved);
};

} // namespace qvmplus
