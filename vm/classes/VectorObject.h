// Script vectors: dense, zero-based sequences of one element type, optionally
// of fixed length. Four families share one template over their storage list:
// objects (counted atoms in managed storage, coerced to the class's element
// type), int, uint and Number (unboxed in unmanaged storage the vector owns).
// The generic property protocol of ScriptObject reads, writes and enumerates
// elements by name and by index; a vector never holds dynamic properties.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/AtomList.h"
#include "vm/core/DataList.h"
#include "vm/runtime/RestValues.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ClassClosure;
class TypedVectorClassBase;

class VectorBaseObject : public ScriptObject {
public:
    // Lengths stay below this; reaching it ends in the too-large abort.
    static constexpr uint32_t kMaxLength = 0x8000000;

    enum class IndexKind { kNotNumeric, kBadNumber, kValidIndex };

    VectorBaseObject(VTable* ivtable, ScriptObject* delegate);
    ~VectorBaseObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // How a name given to the by-name operations reads: a non-negative
    // integer or a canonical index String is an index; a String that starts
    // with "-" or a digit and is a number is an index when integral and not
    // negative, else a bad number; anything else is no number. *index is set
    // for indexes (and for negative integral numbers).
    static IndexKind parseIndexName(Atom name, int64_t* index);
    // A negative integer, or a String starting with "-".
    static bool isNegativeName(Atom name);

    // ---- Overridden operations of ScriptObject (by name; by index in the
    // families)

    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    bool deletePropertyByIndex(uint32_t index) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;
    uint32_t getLength() override { return getVectorLength(); }
    void setLength(uint32_t length) override { setVectorLength(length); }

    // ---- Added virtual operations

    virtual uint32_t getVectorLength() = 0;
    // RangeError 1126 on a fixed vector; new elements are null or 0.
    virtual void setVectorLength(uint32_t n) = 0;

    // ---- State

    TypedVectorClassBase* vectorClass() const;
    void setVectorClass(TypedVectorClassBase* c);
    bool isFixed() const { return fixed_; }
    void setFixed(bool fixed) { fixed_ = fixed; }
    // The element type (null: any value).
    Traits* elementTraits() const;

    // ---- Natives shared by the four families

    uint32_t get_length() { return getVectorLength(); }
    void set_length(uint32_t n) { setVectorLength(n); }
    bool get_fixed() const { return fixed_; }
    void set_fixed(int32_t fixed) { fixed_ = fixed != 0; }

    // ---- Errors

    [[noreturn]] void raiseRangeIndex(uint32_t index, uint32_t length);
    [[noreturn]] void raiseRangeIndexSigned(int32_t index, uint32_t length);
    [[noreturn]] void raiseFixed();
    // The error of a Number index that is no element: RangeError 1125 when
    // d is integral and below limitExclusive (or under the range-error
    // switch), else ReferenceError id (1069 reads, 1056 writes).
    [[noreturn]] void raiseNumberIndex(double d, uint32_t length, double limitExclusive, int32_t id);
    // Whether the running code has the vector range-error switch on.
    bool rangeErrorSwitch();

protected:
    // Raises on a write by name that is no index.
    [[noreturn]] void raiseBadNameWrite(Atom name);
    void checkNotFixed() {
        if (fixed_) raiseFixed();
    }

    // Counted reference to the class (a TypedVectorClassBase).
    HXgc::GCRCMember<ClassClosure> vectorClass_;
    bool fixed_;
    bool listReady_;
    bool visitPending_;
};

// One family over its storage list. TLIST is AtomList for the objects
// family and DataList<int32_t>, DataList<uint32_t>, DataList<double> for
// the others.
template <class TLIST>
class TypedVectorObject : public VectorBaseObject {
public:
    using List = TLIST;
    using Value = typename TLIST::Value;
    static constexpr bool kObjects = std::is_same_v<Value, Atom>;

    TypedVectorObject(VTable* ivtable, ScriptObject* delegate);
    ~TypedVectorObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    uint64_t memorySize() override;
    void visitStorage(HXgc::IMemorySampler* sampler) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool hasPropertyByIndex(uint32_t index) override { return index < list_.length(); }

    uint32_t getVectorLength() override { return list_.length(); }
    void setVectorLength(uint32_t n) override;

    // ---- Elements

    TLIST& list() { return list_; }
    // A value converted to the element type (may run script code; objects:
    // TypeError 1034 when it is not of the type).
    Value convert(Atom value);
    // An element as a value.
    Atom box(Value v);

    // Checks: read needs index < length, write index < length or index =
    // length on a vector that is not fixed (RangeError 1125 otherwise).
    void checkReadIndex(uint32_t index) {
        if (index >= list_.length()) raiseRangeIndex(index, list_.length());
    }
    void checkReadIndex(int32_t index) {
        if (uint32_t(index) >= list_.length()) raiseRangeIndexSigned(index, list_.length());
    }
    void checkWriteIndex(uint32_t index) {
        if (index >= list_.length() + (fixed_ ? 0 : 1)) raiseRangeIndex(index, list_.length());
    }
    void checkWriteIndex(int32_t index) {
        if (uint32_t(index) >= list_.length() + (fixed_ ? 0 : 1))
            raiseRangeIndexSigned(index, list_.length());
    }
    // The Number-index checks: d integral and inside the range; the index.
    uint32_t checkReadIndex(double d);
    uint32_t checkWriteIndex(double d);

    // Bounds-checked access by native value.
    Value getAt(int32_t index) {
        checkReadIndex(index);
        return list_.get(uint32_t(index));
    }
    Value getAt(uint32_t index) {
        checkReadIndex(index);
        return list_.get(index);
    }
    Value getAt(double index) { return list_.get(checkReadIndex(index)); }
    void setAt(uint32_t index, Value v) {
        checkWriteIndex(index);
        storeUnchecked(index, v);
    }
    void setAt(int32_t index, Value v) {
        checkWriteIndex(index);
        storeUnchecked(uint32_t(index), v);
    }
    void setAt(double index, Value v) { storeUnchecked(checkWriteIndex(index), v); }
    // Without a check: index < length (get) or index <= length (set).
    Value getUnchecked(uint32_t index) const { return list_.get(index); }
    void storeUnchecked(uint32_t index, Value v);

    // Bulk insertion: removes deleteCount elements at insertPoint and puts
    // count converted values there (from values, or from source's elements
    // offset … offset + count - 1). Neither checks fixed nor its arguments.
    void spliceFromArgs(uint32_t insertPoint, uint32_t count, uint32_t deleteCount, const Atom* values);
    void spliceFromObject(uint32_t insertPoint, uint32_t count, uint32_t deleteCount, ScriptObject* source,
                          uint32_t offset);

    // ---- Natives

    // A new empty vector of the receiver's class.
    ScriptObject* newThisType();
    uint32_t push(Atom* values, uint32_t count, UnreadRestArray);
    uint32_t unshift(Atom* values, uint32_t count, UnreadRestArray);
    // Empty: undefined (objects) or 0.
    Value pop();
    Value shift();
    void _reverse() { list_.reverse(); }
    void _spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom args,
                       uint32_t offset);
    Atom _filter(ScriptObject* callback, Atom thisObject);
    Atom _map(ScriptObject* callback, Atom thisObject);

protected:
    static Value emptyValue() {
        if constexpr (kObjects)
            return undefinedAtom;
        else
            return Value(0);
    }

    TLIST list_;
};

extern template class TypedVectorObject<AtomList>;
extern template class TypedVectorObject<DataList<int32_t>>;
extern template class TypedVectorObject<DataList<uint32_t>>;
extern template class TypedVectorObject<DataList<double>>;

class ObjectVectorObject final : public TypedVectorObject<AtomList> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class IntVectorObject final : public TypedVectorObject<DataList<int32_t>> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class UIntVectorObject final : public TypedVectorObject<DataList<uint32_t>> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class DoubleVectorObject final : public TypedVectorObject<DataList<double>> {
public:
    using TypedVectorObject::TypedVectorObject;
};

// Whether an object is a vector of any family (null for anything else).
VectorBaseObject* asVectorObject(ScriptObject* o);

} // namespace qvmplus
