// The sort behind Array's sort and sortOn: the elements are read once into a
// list of keys, a permutation of their initial indexes is quicksorted with
// one of the comparisons below, and the elements are written back once (or
// the permutation is returned). Undefined elements and holes are kept out of
// the sort and go to the end, holes last.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/classes/FunctionObject.h"
#include "vm/core/AtomList.h"
#include "vm/core/HeapList.h"

namespace qvmplus {

class ArrayClass;
class QvmCore;
class ScriptObject;
class String;
class Toplevel;

class ArraySort {
public:
    // Option bits of sort and sortOn.
    static constexpr int32_t kCaseInsensitive = 1;
    static constexpr int32_t kDescending = 2;
    static constexpr int32_t kUniqueSort = 4;
    static constexpr int32_t kReturnIndexedArray = 8;
    static constexpr int32_t kNumeric = 16;
    // Longer targets are returned unsorted.
    static constexpr uint32_t kMaxLength = 0x0FFFFFFF;

    // One key of sortOn.
    struct FieldName {
        String* name;
        int32_t options;
    };

    using CompareFunc = int32_t (ArraySort::*)(uint32_t i, uint32_t j);

    // Sorts target and leaves the result (target, 0 or an indexed array) in
    // *result. scriptFunction is undefined without a script comparison.
    ArraySort(Atom* result, ArrayClass* arrayClass, ScriptObject* target, int32_t options,
              CompareFunc compare, CompareFunc altCompare, Atom scriptFunction, uint32_t numFields,
              FieldName* fields);
    ~ArraySort();
    ArraySort(const ArraySort&) = delete;
    ArraySort& operator=(const ArraySort&) = delete;

    int32_t stringCompare(uint32_t i, uint32_t j);
    int32_t caseInsensitiveStringCompare(uint32_t i, uint32_t j);
    int32_t numericCompare(uint32_t i, uint32_t j);
    int32_t numericCompareOld(uint32_t i, uint32_t j);
    int32_t scriptCompare(uint32_t i, uint32_t j);
    int32_t scriptCompareOld(uint32_t i, uint32_t j);
    int32_t descendingCompare(uint32_t i, uint32_t j);
    int32_t fieldCompare(uint32_t i, uint32_t j);

    // Code-unit order of two strings, the shorter first on a common prefix.
    static int32_t compareStrings(const String* a, const String* b);
    // The numeric rule on two Numbers.
    static int32_t compareNumbers(double a, double b);

private:
    void qsort(uint32_t lo, uint32_t hi);
    // The quicksort of [lo, hi] with compare(i, j) as cmp.
    template <class Compare>
    void sortRange(uint32_t lo, uint32_t hi, Compare compare);
    // scriptCompare: the prepared call inline, the rest (its preparation,
    // the general call) out of line.
    [[gnu::always_inline]] inline int32_t scriptCompareInline(uint32_t i, uint32_t j);
    int32_t scriptCompareSlow(uint32_t i, uint32_t j);
    int32_t cmp(uint32_t i, uint32_t j) { return (this->*compareFunc)(i, j); }
    void swap(uint32_t i, uint32_t j) {
        const uint32_t t = index[i];
        index[i] = index[j];
        index[j] = t;
    }
    Atom keyAt(uint32_t position) const { return atoms->list.get(index[position]); }
    bool usesNumeric(CompareFunc f) const {
        return f == &ArraySort::numericCompare || f == &ArraySort::numericCompareOld;
    }
    Atom readField(Atom object, String* name);
    bool hasField(Atom object, String* name);

    ScriptObject* target;
    QvmCore* core;
    Toplevel* toplevel;
    int32_t options;
    CompareFunc compareFunc;
    CompareFunc altCompareFunc;
    Atom scriptFunction;
    // The compare function's call, prepared at the first or second compare
    // when it takes the direct path.
    FunctionObject::NumberCall numberCall;
    int32_t numberCallTries = 0;
    bool numberCallReady = false;
    // Holds no pointers, so ordinary memory serves.
    std::vector<uint32_t> index;
    HeapList<AtomList>* atoms = nullptr;
    uint32_t numFields;
    FieldName* fields;
    HeapList<AtomList>* fieldAtoms = nullptr;
};

} // namespace qvmplus
