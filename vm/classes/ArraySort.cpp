#include "vm/classes/ArraySort.h"

#include <cmath>
#include <typeinfo>

#include "vm/bytecode/TraitsNames.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/NumberCall-inline.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ArraySort::ArraySort(Atom* result, ArrayClass* arrayClass, ScriptObject* target_, int32_t options_,
                     CompareFunc compare, CompareFunc altCompare, Atom scriptFunction_, uint32_t numFields_,
                     FieldName* fields_)
    : target(target_), core(target_->core()), toplevel(target_->toplevel()), options(options_),
      compareFunc(compare), altCompareFunc(altCompare), scriptFunction(scriptFunction_),
      numFields(numFields_), fields(fields_) {
    *result = target->atom();
    const uint32_t len = target->getLength();
    if (len == 0 || len > kMaxLength) return;

    HXgc::GC* gc = core->gc();
    index.resize(len);
    atoms = HeapList<AtomList>::create(gc, len);
    for (uint32_t p = 0; p < len; p++) atoms->list.add(undefinedAtom);
    const bool oneField = compareFunc == &ArraySort::fieldCompare && numFields == 1;
    if (oneField) {
        fieldAtoms = HeapList<AtomList>::create(gc, len);
        for (uint32_t p = 0; p < len; p++) fieldAtoms->list.add(undefinedAtom);
    }
    const bool numeric = usesNumeric(compareFunc) || usesNumeric(altCompareFunc);

    uint32_t j = len; // first position of the undefined region
    uint32_t k = len; // first position of the absent region
    for (uint32_t i = len; i-- > 0;) {
        index[i] = i;
        const Atom e = target->getPropertyByIndex(i);
        bool toEnd;
        if (oneField) {
            fieldAtoms->list.set(i, e);
            toEnd = !atomIsObject(e);
            if (!toEnd) atoms->list.set(i, readField(e, fields[0].name));
        } else {
            Atom v = e;
            if (numeric && !atomIsNumber(v)) {
                const double d = core->atomToNumber(v);
                if (std::isnan(d))
                    toplevel->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(core, v),
                                              core->internStaticLatin1("Number"));
                v = core->doubleToAtom(d);
            }
            atoms->list.set(i, v);
            toEnd = atomIsUndefined(e);
        }
        if (toEnd) {
            j--;
            const uint32_t t = index[i];
            index[i] = index[j];
            if (target->hasPropertyByIndex(i)) {
                index[j] = t;
            } else {
                k--;
                index[j] = index[k];
                index[k] = t;
            }
        }
    }

    if (oneField) {
        const int32_t fo = fields[0].options;
        CompareFunc chosen;
        if (fo & kNumeric)
            chosen = core->currentCompatibilityFlags()->isSet(6) ? &ArraySort::numericCompare
                                                                 : &ArraySort::numericCompareOld;
        else if (fo & kCaseInsensitive)
            chosen = &ArraySort::caseInsensitiveStringCompare;
        else
            chosen = &ArraySort::stringCompare;
        if (fo & kDescending) {
            compareFunc = &ArraySort::descendingCompare;
            altCompareFunc = chosen;
        } else {
            compareFunc = chosen;
            altCompareFunc = nullptr;
        }
        // Positions without a key value compare as null.
        for (uint32_t p = j; p < len; p++) atoms->list.set(index[p], nullObjectAtom);
    }

    if (j >= 2) qsort(0, j - 1);

    if (options & kUniqueSort) {
        for (uint32_t p = 0; p + 1 < len; p++) {
            if (cmp(p, p + 1) == 0) {
                *result = core->intToAtom(0);
                return;
            }
        }
    }

    if (options & kReturnIndexedArray) {
        ArrayObject* out = arrayClass->newArray(len);
        for (uint32_t p = 0; p < len; p++) out->setPropertyByIndex(p, core->uintToAtom(index[p]));
        *result = out->atom();
        return;
    }

    AtomList& source = oneField ? fieldAtoms->list : atoms->list;
    if (!oneField && numeric) {
        // The keys of a numeric sort are converted values; write back the
        // elements themselves.
        std::vector<uint32_t> order(index.begin(), index.begin() + k);
        HeapList<AtomList>* originals = HeapList<AtomList>::create(gc, k);
        for (uint32_t p = 0; p < k; p++) originals->list.add(target->getPropertyByIndex(order[p]));
        for (uint32_t p = 0; p < k; p++) target->setPropertyByIndex(p, originals->list.get(p));
        originals->list.destroy();
    } else {
        for (uint32_t p = 0; p < k; p++) target->setPropertyByIndex(p, source.get(index[p]));
    }
    for (uint32_t p = k; p < len; p++) target->deletePropertyByIndex(p);
}

ArraySort::~ArraySort() {
    if (atoms) atoms->list.destroy();
    if (fieldAtoms) fieldAtoms->list.destroy();
}

int32_t ArraySort::scriptCompareInline(uint32_t i, uint32_t j) {
    if (numberCallReady) [[likely]] {
        const double d = runNumberCallInline(numberCall, keyAt(i), keyAt(j));
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    return scriptCompareSlow(i, j);
}

int32_t ArraySort::scriptCompare(uint32_t i, uint32_t j) {
    return scriptCompareInline(i, j);
}

template <class Compare>
void ArraySort::sortRange(uint32_t lo, uint32_t hi, Compare cmp) {
    struct Span {
        uint32_t lo, hi;
    };
    Span stack[33];
    int32_t top = 0;
    for (;;) {
        const uint32_t size = hi - lo + 1;
        if (lo < hi && size != 0) {
            if (size == 3) {
                if (cmp(lo, lo + 1) > 0) {
                    swap(lo, lo + 1);
                    if (cmp(lo + 1, lo + 2) > 0) {
                        swap(lo + 1, lo + 2);
                        if (cmp(lo, lo + 1) > 0) swap(lo, lo + 1);
                    }
                } else if (cmp(lo + 1, lo + 2) > 0) {
                    swap(lo + 1, lo + 2);
                    if (cmp(lo, lo + 1) > 0) swap(lo, lo + 1);
                }
            } else if (size == 2) {
                if (cmp(lo, lo + 1) > 0) swap(lo, lo + 1);
            } else if (size >= 4) {
                swap(lo + size / 2, lo);
                uint32_t left = lo;
                uint32_t right = hi + 1;
                for (;;) {
                    do left++;
                    while (left <= hi && cmp(left, lo) <= 0);
                    do right--;
                    while (right > lo && cmp(right, lo) >= 0);
                    if (right < left) break;
                    swap(left, right);
                }
                swap(lo, right);
                // [lo, right - 1] <= pivot < [left, hi]: push the larger part,
                // continue with the smaller.
                if (right - 1 - lo >= hi - left) {
                    if (lo + 1 < right) stack[top++] = {lo, right - 1};
                    if (left < hi) {
                        lo = left;
                        continue;
                    }
                } else {
                    if (left < hi) stack[top++] = {left, hi};
                    if (lo + 1 < right) {
                        hi = right - 1;
                        continue;
                    }
                }
            }
        }
        if (top == 0) return;
        top--;
        lo = stack[top].lo;
        hi = stack[top].hi;
    }
}

void ArraySort::qsort(uint32_t lo, uint32_t hi) {
    // A script's compare function, the common case, is called from the loop
    // itself, without the member pointer's indirect call in between; the
    // order of the compares is the same either way.
    if (compareFunc == &ArraySort::scriptCompare)
        sortRange(lo, hi, [this](uint32_t i, uint32_t j) { return scriptCompareInline(i, j); });
    else
        sortRange(lo, hi, [this](uint32_t i, uint32_t j) { return (this->*compareFunc)(i, j); });
}

int32_t ArraySort::compareStrings(const String* a, const String* b) {
    const int32_t na = a->length();
    const int32_t nb = b->length();
    const int32_t n = na < nb ? na : nb;
    for (int32_t p = 0; p < n; p++) {
        const int32_t d = int32_t(a->codeUnitAt(p)) - int32_t(b->codeUnitAt(p));
        if (d != 0) return d;
    }
    return na - nb;
}

int32_t ArraySort::compareNumbers(double a, double b) {
    const double d = a - b;
    if (std::isnan(d)) {
        const bool an = std::isnan(a);
        const bool bn = std::isnan(b);
        if (an && bn) return 0;
        if (bn) return -1;
        return 1;
    }
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int32_t ArraySort::stringCompare(uint32_t i, uint32_t j) {
    return compareStrings(core->atomToString(keyAt(i)), core->atomToString(keyAt(j)));
}

int32_t ArraySort::caseInsensitiveStringCompare(uint32_t i, uint32_t j) {
    return compareStrings(core->atomToString(keyAt(i))->toUpperCase(),
                          core->atomToString(keyAt(j))->toUpperCase());
}

int32_t ArraySort::numericCompare(uint32_t i, uint32_t j) {
    const Atom a = keyAt(i);
    const Atom b = keyAt(j);
    if (atomIsIntptr(a) && atomIsIntptr(b)) return atomGetInt(a) - atomGetInt(b);
    return compareNumbers(core->atomToNumber(a), core->atomToNumber(b));
}

int32_t ArraySort::numericCompareOld(uint32_t i, uint32_t j) {
    const Atom a = keyAt(i);
    const Atom b = keyAt(j);
    // Old content compared the atom words themselves, wrapping at 32 bits.
    if (atomIsIntptr(a) && atomIsIntptr(b)) return int32_t(uint32_t(a) - uint32_t(b));
    return compareNumbers(core->atomToNumber(a), core->atomToNumber(b));
}

int32_t ArraySort::scriptCompareSlow(uint32_t i, uint32_t j) {
    ScriptObject* f = QvmCore::atomToScriptObject(scriptFunction);
    const bool plain = typeid(*f) == typeid(FunctionObject);
    // The function's method is prepared by its first call: a second try
    // then finds the direct path.
    if (numberCallTries < 2) {
        numberCallTries++;
        numberCallReady =
            plain && static_cast<FunctionObject*>(f)->prepareNumberCall(target->atom(), numberCall);
    }
    if (numberCallReady) {
        const double d = FunctionObject::runNumberCall(numberCall, keyAt(i), keyAt(j));
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    Atom argv[3] = {target->atom(), keyAt(i), keyAt(j)};
    // A plain function's Number result is taken as it is, not boxed first.
    const double d = plain ? static_cast<FunctionObject*>(f)->callForNumber(2, argv)
                           : core->atomToNumber(f->call(2, argv));
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int32_t ArraySort::scriptCompareOld(uint32_t i, uint32_t j) {
    Atom argv[3] = {target->atom(), keyAt(i), keyAt(j)};
    ScriptObject* f = QvmCore::atomToScriptObject(scriptFunction);
    const Atom r = f->call(2, argv);
    if (atomIsIntptr(r)) {
        const int32_t v = atomGetInt(r);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    }
    const double d = std::trunc(core->atomToNumber(r));
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int32_t ArraySort::descendingCompare(uint32_t i, uint32_t j) {
    return (this->*altCompareFunc)(j, i);
}

Atom ArraySort::readField(Atom object, String* name) {
    Multiname m(name, core->currentPublicNamespace());
    return toplevel->getPropertyByMultiname(object, m, toplevel->vtableOf(object));
}

bool ArraySort::hasField(Atom object, String* name) {
    ScriptObject* o = QvmCore::atomToScriptObject(object);
    Multiname m(name, core->currentPublicNamespace());
    if (toplevel->lookupBinding(o->traits(), m) != 0) return true;
    return o->hasPropertyByName(pointerAtom(name, kStringType));
}

int32_t ArraySort::fieldCompare(uint32_t i, uint32_t j) {
    const Atom x = atoms->list.get(index[i]);
    const Atom y = atoms->list.get(index[j]);
    if (atomIsObject(x) && atomIsObject(y)) {
        int32_t result = 0;
        uint32_t decided = numFields ? numFields - 1 : 0;
        for (uint32_t f = 0; f < numFields; f++) {
            const Atom a = readField(x, fields[f].name);
            const Atom b = readField(y, fields[f].name);
            if (atomIsUndefined(a) && atomIsUndefined(b)) {
                const bool hx = hasField(x, fields[f].name);
                const bool hy = hasField(y, fields[f].name);
                result = hx == hy ? 0 : (hx ? -1 : 1);
            } else if (atomIsUndefined(b)) {
                result = -1;
            } else if (atomIsUndefined(a)) {
                result = 1;
            } else if (fields[f].options & kNumeric) {
                result = compareNumbers(core->atomToNumber(a), core->atomToNumber(b));
            } else if (fields[f].options & kCaseInsensitive) {
                result = compareStrings(core->atomToString(a)->toUpperCase(),
                                        core->atomToString(b)->toUpperCase());
            } else {
                result = compareStrings(core->atomToString(a), core->atomToString(b));
            }
            if (result != 0) {
                decided = f;
                break;
            }
        }
        if (numFields && (fields[decided].options & kDescending)) result = -result;
        return result;
    }
    int32_t result;
    if (atomIsObject(y))
        result = 1;
    else
        result = atomIsObject(x) ? -1 : 0;
    return (options & kDescending) ? -result : result;
}

} // namespace qvmplus
