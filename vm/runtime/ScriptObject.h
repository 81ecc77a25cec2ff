// The native base of every object script code can hold. An object has three
// sources of properties: the fixed slots, methods and accessors its class
// declares (described by the Traits of its VTable, reached through the
// Toplevel's property operations), its dynamic properties (an atom table at
// the Traits' hash table offset, only for dynamic types) and its delegate
// chain (the prototype objects a dynamic read continues along).
//
// Layout: the counted-object header (vtable pointer, count word), the VM
// VTable, the delegate; then the native fields of subclasses, the slot area
// laid out by the Traits, and the dynamic table for a dynamic type. Objects
// are allocated with allocate() (native size + the Traits' extra size) and
// constructed in place; they are zeroed, counted, finalized and exactly
// traced.
//
// The forty virtual operations below keep their order: compiled code and
// subclasses rely on it. Every error is raised through the Toplevel of the
// object's VTable and unwinds; checks come before any store.
#pragma once

#include <cstdint>
#include <new>

#include "gc/GCMember.h"
#include "gc/RCObject.h"
#include "vm/core/Atom.h"
#include "vm/core/InlineHashtable.h"
#include "vm/runtime/VTable.h"

namespace HXgc {
class IMemorySampler;
}

namespace qvmplus {

class ArrayObject;
class ClassClosure;
class HeapHashtable;
class MethodClosure;
class MethodEnv;
class Multiname;
class PrintWriter;
class QvmCore;
class String;
class Toplevel;
class Traits;
class TraitsBindings;
class VTable;

class ScriptObject : public HXgc::RCObject {
public:
    static constexpr uint32_t kAllocFlags = HXgc::GC::kZero | HXgc::GC::kContainsPointers |
                                            HXgc::GC::kFinalize | HXgc::GC::kReferenceCounted |
                                            HXgc::GC::kExact;
    // Traits flag: the dynamic table is held through a pointer (dictionaries).
    static constexpr uint32_t kHeldTableFlag = 0x10;
    // Indexes from here on are keyed by their decimal String.
    static constexpr uint32_t kMaxIntegerKeyIndex = 0x10000000;

    // Memory for an object of a class whose native part is nativeSize bytes:
    // that plus the extra size of the VTable's Traits (slot area, table).
    static void* allocate(VTable* vtable, size_t nativeSize);
    // A plain object: the header alone plus the extra size.
    [[gnu::returns_nonnull]] static ScriptObject* create(VTable* vtable, ScriptObject* delegate,
                                                         int32_t capacity = 0);
    // create's common case, inline for compiled construction: a plain
    // object from the allocator the table keeps, while no sample is due;
    // null when create must be called.
    [[gnu::always_inline]] static inline ScriptObject* createFromTableAllocator(VTable* vtable,
                                                                                ScriptObject* delegate);

    ScriptObject(VTable* vtable, ScriptObject* delegate);
    // With capacity not 0 and a dynamic type the table is made at once.
    ScriptObject(VTable* vtable, ScriptObject* delegate, int32_t capacity);
    ~ScriptObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- The virtual operations, in slot order

    virtual Atom selfAtom() const { return pointerAtom(this, kObjectType); }
    virtual uint64_t memorySize();
    virtual void visitStorage(HXgc::IMemorySampler* sampler);
    virtual Atom getDescendants(const Multiname& m);
    virtual Atom callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv);
    virtual Atom getPropertyByName(Atom name);
    virtual void setPropertyByName(Atom name, Atom value);
    virtual bool deletePropertyByName(Atom name);
    virtual bool hasPropertyByName(Atom name);
    virtual bool isEnumerableByName(Atom name);
    virtual void setEnumerableByName(Atom name, bool enumerable);
    virtual Atom getPropertyByMultiname(const Multiname& m);
    virtual void setPropertyByMultiname(const Multiname& m, Atom value);
    virtual bool deletePropertyByMultiname(const Multiname& m);
    virtual bool hasPropertyByMultiname(const Multiname& m);
    virtual Atom getPropertyByIndex(uint32_t index);
    virtual void setPropertyByIndex(uint32_t index, Atom value);
    virtual bool deletePropertyByIndex(uint32_t index);
    virtual bool hasPropertyByIndex(uint32_t index);
    // The default value, valueOf first; a primitive atom.
    virtual Atom toPrimitiveNumberHint();
    // ToString of the default value, toString first; never null.
    virtual String* toPrimitiveStringHint();
    virtual Atom call(int32_t argc, Atom* argv);
    virtual Atom construct(int32_t argc, Atom* argv);
    virtual Atom enumName(int32_t index);
    virtual Atom enumValue(int32_t index);
    virtual int32_t enumNextIndex(int32_t index);
    virtual Atom applyTypeArguments(int32_t argc, Atom* argv);
    virtual MethodClosure* asMethodClosure() { return nullptr; }
    virtual String* toString();
    virtual ArrayObject* asArrayObject() { return nullptr; }
    virtual uint32_t getLength();
    virtual void setLength(uint32_t length);
    virtual ClassClosure* asClassClosure() { return nullptr; }
    virtual PrintWriter& describe(PrintWriter& writer) const;
    virtual MethodEnv* functionCallEnv() { return nullptr; }
    // key must be normalised (integer atom for canonical integer names).
    virtual bool getOwnDynamicProperty(Atom key, Atom* value);

    // ---- Added by this class after the forty

    // The XML node an XML object wraps (null for anything else); two XML
    // objects are strictly equal when they wrap the same node.
    virtual const void* xmlNode() const { return nullptr; }

    // ---- Non-virtual operations

    VTable* vtable() const { return vtable_; }
    Traits* traits() const { return vtable_->traits(); }
    Toplevel* toplevel() const;
    QvmCore* core() const;
    ScriptObject* getDelegate() const { return delegate_; }
    void setDelegate(ScriptObject* d) { delegate_ = d; }
    Atom atom() const { return pointerAtom(this, kObjectType); }

    bool isDynamic() const;
    // The builtin-type code of the object's type, and the subtype test.
    uint32_t builtinTypeCode() const { return vtable_->builtinType(); }
    bool isSubtypeOf(const Traits* t) const;

    // The dynamic table, made on first use (dynamic types only).
    InlineHashtable* getDynamicTable();
    // The table if it exists (no creation); null for sealed types.
    InlineHashtable* dynamicTableIfAny() const;
    // Algorithm of the delegates: the name looked up along the chain from
    // first; a miss raises ReferenceError 1069 naming type.
    Atom getPropertyFromDelegates(Atom name, ScriptObject* first, const Traits* type);

    // Fixed slots by index.
    Atom readSlotAtom(uint32_t slot);
    void storeSlotCoerced(uint32_t slot, Atom value);
    // The same with the bindings of this object's type at hand.
    void storeSlotCoerced(uint32_t slot, Atom value, const TraitsBindings* bindings);
    ScriptObject* slotObject(uint32_t slot);
    // A script's global object keeps its untyped slots without counts (its
    // core's reaps pin what they refer to): true for such an object.
    bool holdsUncountedAtomSlots() const;
    // Pins, for the running reap, each counted object the untyped slots of
    // a script's global object refer to (the core calls it at each reap).
    static void pinAtomSlotReferents(ScriptObject* global);

    [[noreturn]] void raiseSealedWriteError(Atom name);
    [[noreturn]] void raiseSealedWriteError(const Multiname& m);

    // A String name atom as a table key: the integer atom of a canonical
    // integer name, else the interned name.
    Atom normalizeKey(Atom name) const;
    // Whether a multiname names a public dynamic property.
    static bool isValidDynamicName(const Multiname& m);

private:
    // An item the allocator's fast path just gave out, zeroed and marked
    // for finalization, of collector gc.
    [[gnu::always_inline]] ScriptObject(HXgc::GC* gc, VTable* vtable, ScriptObject* delegate) : RCObject(gc) {
        // One barrier for both header fields (the second would find the
        // object queued already).
        gc->barrierHit(this);
        vtable_.initAfterBarrier(vtable);
        delegate_.initAfterBarrier(delegate);
        if (gc->sampler) [[unlikely]]
            gc->sampler->recordObjectType(this, reinterpret_cast<uintptr_t>(vtable));
    }
    static ScriptObject* createSlow(VTable* vtable, ScriptObject* delegate, int32_t capacity);
    // The dynamic table made for capacity pairs, for a dynamic type whose
    // table is the object's own.
    void makeTable(int32_t capacity);

    HXgc::GCMember<VTable> vtable_;
    HXgc::GCRCMember<ScriptObject> delegate_;

    // A multiname {name, public namespace of the newest API version}.
    Multiname newestPublicName(String* name) const;
    Atom callByName(String* name);
    HeapHashtable** heldTableSlot() const;
    void traceSlotArea(HXgc::GC* gc);
    void clearSlotArea();
};

[[gnu::always_inline]] inline ScriptObject* ScriptObject::createFromTableAllocator(VTable* vtable,
                                                                                   ScriptObject* delegate) {
    HXgc::GCAlloc* const alloc = vtable->instanceAllocator();
    if (!alloc) [[unlikely]]
        return nullptr;
    HXgc::GC* const gc = alloc->gc;
    if (gc->sampler && gc->sampler->samplePending) [[unlikely]]
        return nullptr;
    void* memory = alloc->allocItem(kAllocFlags);
    alloc->zeroItem(memory);
    return new (memory) ScriptObject(gc, vtable, delegate);
}

} // namespace qvmplus
