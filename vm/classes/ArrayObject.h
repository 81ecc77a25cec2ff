// The script Array. Elements live in a dense run (an AtomList covering the
// indexes denseStart .. denseStart + run length - 1, a hole being the atom 0)
// while they lie close together, and otherwise in the object's dynamic-
// property table (the sparse store), keyed like any dynamic property. An
// array moves to the sparse store when an operation would leave the run too
// empty (shouldBeSparse) and never moves back. Every element access goes
// through the virtual operations of ScriptObject overridden here, so the rest
// of the VM sees an ordinary object.
#pragma once

#include <cstdint>

#include "vm/core/AtomList.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class MethodEnv;

class ArrayObject : public ScriptObject {
public:
    // denseStart values that are not a run start.
    static constexpr int32_t kSparse = -1;
    static constexpr int32_t kNoElements = -2;
    // Runs never reach this index.
    static constexpr uint32_t kMaxDenseIndex = 0x80000000u;

    static ArrayObject* create(VTable* ivtable, ScriptObject* delegate, uint32_t capacity);
    ArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t capacity);
    ~ArrayObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Whether a run of n entries with u used ones is too empty to stay dense.
    static bool shouldBeSparse(uint32_t n, uint32_t u) {
        return n >= kMaxDenseIndex || (n > 32 && n > 4 * u + 4);
    }

    // ---- Overridden operations of ScriptObject

    uint64_t memorySize() override;
    void visitStorage(HXgc::IMemorySampler* sampler) override;
    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    bool isEnumerableByName(Atom name) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool deletePropertyByIndex(uint32_t index) override;
    bool hasPropertyByIndex(uint32_t index) override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;
    ArrayObject* asArrayObject() override { return this; }
    uint32_t getLength() override;
    void setLength(uint32_t length) override;
    PrintWriter& describe(PrintWriter& writer) const override;
    bool getOwnDynamicProperty(Atom key, Atom* value) override;

    // ---- Added virtual operations

    virtual uint32_t getArrayLength() { return length_; }
    virtual void setArrayLength(uint32_t n);
    // Splice inside the run: removes dc entries at s and inserts up to ic
    // values of a (dense from 0) from offset off; the removed entries as a
    // new array, or null when the shapes do not allow it.
    virtual ArrayObject* trySplice(uint32_t s, uint32_t ic, uint32_t dc, ArrayObject* a, uint32_t off);

    // ---- Element operations other code calls directly

    uint32_t denseLength() const { return denseList_.length(); }
    // A managed copy of the run (null when empty), for rest arguments.
    Atom* copyDenseValues();
    void setElement(uint32_t index, Atom value);
    uint32_t push(const Atom* values, int32_t count);
    // Appends a typed variable list to the run of an array that is dense
    // from 0 and ends at its length (a new one).
    void appendNativeArgs(MethodEnv* env, const uint64_t* args, uint32_t descriptor);
    void appendNativeArgs(MethodEnv* env, const uint64_t* args, const uint8_t* descriptor);
    Atom pop();
    // Values in front; the length must stay an array length (a longer one
    // raises RangeError 1005 and changes nothing).
    uint32_t unshift(const Atom* values, int32_t count);
    bool tryShift(Atom* out);
    // The check of operations that move elements up (unshift, splice): a
    // new length past 2^32 - 1 raises RangeError 1005 with that length,
    // before anything has moved.
    static void checkNewLength(Toplevel* toplevel, uint64_t newLength);
    bool tryReverse();
    bool tryUnshiftArray(ArrayObject* values);
    bool tryConcat(ArrayObject* other);

    static Atom getIntProperty(ScriptObject* o, int32_t index);
    static void setIntProperty(ScriptObject* o, int32_t index, Atom value);
    static Atom getDoubleProperty(ScriptObject* o, double index);
    static void setDoubleProperty(ScriptObject* o, double index, Atom value);

    // The element at index when the run holds it (0 for a hole or an index
    // outside the run), for compiled code's inline reads.
    Atom elementInRun(uint32_t index) const {
        uint32_t p;
        return inRun(index, &p) ? denseList_.get(p) : Atom(0);
    }

    // Replaces the element at index when the run holds one there (not a
    // hole), as setElement would; false, and nothing written, otherwise.
    bool replaceElementInRun(uint32_t index, Atom value) {
        uint32_t p;
        if (!inRun(index, &p) || denseList_.get(p) == 0) return false;
        denseList_.overwrite(p, value);
        return true;
    }

    // State, for the class's natives and the tests.
    int32_t denseStart() const { return denseStart_; }
    uint32_t denseUsed() const { return denseUsed_; }
    bool isSparse() const { return denseStart_ == kSparse; }
    bool isDense() const { return denseStart_ >= 0; }

protected:
    // The element of an index name inside the run, or "length"; false for
    // anything else.
    bool lookupOwnElement(Atom name, Atom* value);
    // Whether name is an index name, and its index.
    bool indexOfName(Atom name, uint32_t* index) const;
    // Whether an index lies inside the run, and its position there.
    bool inRun(uint32_t index, uint32_t* position) const {
        const uint32_t p = index - uint32_t(denseStart_);
        *position = p;
        return denseStart_ >= 0 && p < denseList_.length();
    }
    void deleteDenseElement(uint32_t position);
    void convertToSparse();
    // The dynamic-table key of an index.
    Atom keyOfIndex(uint32_t index);
    void putSparse(uint32_t index, Atom value);
    void appendHoles(uint32_t count);
    void insertHolesAtFront(uint32_t count);
    void recountUsed();
    // Whether the instance type is exactly Array's (a subclass may override
    // length).
    bool isExactArray() const;
    [[noreturn]] void raiseCannotCreate(uint32_t index);

    bool constructed_ = false;
    bool visitedEarly_ = false;
    AtomList denseList_;
    int32_t denseStart_ = 0;
    uint32_t denseUsed_ = 0;
    uint32_t length_ = 0;
};

// The instance of a non-dynamic Array subclass in old content: the dense
// fast paths (push, unshift, pop, shift, splice) still work on its run, but
// every access by name or index behaves as on a sealed object.
class SemiSealedArrayObject : public ArrayObject {
public:
    static ScriptObject* createInstance(ClassClosure* cls);
    SemiSealedArrayObject(VTable* ivtable, ScriptObject* delegate);

    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    bool isEnumerableByName(Atom name) override;
    void setEnumerableByName(Atom name, bool enumerable) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool deletePropertyByIndex(uint32_t index) override;
    bool hasPropertyByIndex(uint32_t index) override;
    void setArrayLength(uint32_t n) override;
    ArrayObject* trySplice(uint32_t s, uint32_t ic, uint32_t dc, ArrayObject* a, uint32_t off) override;
};

} // namespace qvmplus
