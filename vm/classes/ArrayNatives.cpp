// Array's statics: each works on any receiver through the generic element
// operations, after the whole-run fast path when the receiver is an array.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vm/bytecode/TraitsNames.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ArraySort.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/HeapList.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

ScriptObject* objectOf(Atom o) {
    return atomIsObject(o) ? QvmCore::atomToScriptObject(o) : nullptr;
}

// A relative position clamped into 0 .. len.
uint32_t clampIndex(double x, uint32_t len) {
    if (std::isnan(x)) return 0;
    if (x < 0) {
        x += len;
        return x < 0 ? 0 : uint32_t(x);
    }
    if (x > len) return len;
    return uint32_t(x);
}

double integerOf(QvmCore* core, Atom a) {
    if (atomIsIntptr(a)) return atomGetInt(a);
    const double d = core->atomToNumber(a);
    if (std::isnan(d)) return 0;
    return std::trunc(d);
}

int32_t int32Of(QvmCore* core, Atom a) {
    if (atomIsIntptr(a)) return atomGetInt(a);
    return doubleToInt32(core->atomToNumber(a));
}

} // namespace

Atom ArrayClass::genericPop(Atom o) {
    ScriptObject* d = objectOf(o);
    if (!d) return undefinedAtom;
    if (ArrayObject* a = d->asArrayObject()) return a->pop();
    const uint32_t len = d->getLength();
    if (len == 0) {
        d->setLength(0);
        return undefinedAtom;
    }
    const Atom v = d->getPropertyByIndex(len - 1);
    d->deletePropertyByIndex(len - 1);
    d->setLength(len - 1);
    return v;
}

Atom ArrayClass::genericShift(Atom o) {
    ScriptObject* d = objectOf(o);
    if (!d) return undefinedAtom;
    if (ArrayObject* a = d->asArrayObject()) {
        Atom v;
        if (a->tryShift(&v)) return v;
    }
    const uint32_t len = d->getLength();
    if (len == 0) {
        d->setLength(0);
        return undefinedAtom;
    }
    const Atom v = d->getPropertyByIndex(0);
    for (uint32_t i = 0; i + 1 < len; i++) d->setPropertyByIndex(i, d->getPropertyByIndex(i + 1));
    d->deletePropertyByIndex(len - 1);
    d->setLength(len - 1);
    return v;
}

Atom ArrayClass::genericReverse(Atom o) {
    ScriptObject* d = objectOf(o);
    if (!d) return o;
    if (ArrayObject* a = d->asArrayObject(); a && a->tryReverse()) return o;
    const uint32_t len = d->getLength();
    if (len < 2) return o;
    for (uint32_t lo = 0, hi = len - 1; lo < hi; lo++, hi--) {
        const Atom x = d->getPropertyByIndex(lo);
        const Atom y = d->getPropertyByIndex(hi);
        d->setPropertyByIndex(lo, y);
        d->setPropertyByIndex(hi, x);
    }
    return o;
}

uint32_t ArrayClass::genericUnshift(Atom o, ArrayObject* args) {
    ScriptObject* d = objectOf(o);
    // Nothing to add to: the receiver has no length of its own.
    if (!d) return 0;
    ArrayObject* a = d->asArrayObject();
    if (a && args && a->tryUnshiftArray(args)) return d->getLength();
    const uint32_t argc = args ? args->getLength() : 0;
    for (uint32_t k = argc; k-- > 0;) {
        const Atom v = args->getPropertyByIndex(k);
        if (a) {
            a->unshift(&v, 1);
            continue;
        }
        const uint32_t n = d->getLength();
        ArrayObject::checkNewLength(toplevel(), uint64_t(n) + 1);
        for (uint32_t i = n; i-- > 0;) d->setPropertyByIndex(i + 1, d->getPropertyByIndex(i));
        d->setPropertyByIndex(0, v);
        d->setLength(n + 1);
    }
    return d->getLength();
}

ArrayObject* ArrayClass::genericConcat(Atom o, ArrayObject* args) {
    ScriptObject* d = objectOf(o);
    const uint32_t argc = args ? args->getLength() : 0;
    // The room reserved is what the runs hold (a length may be mostly
    // holes); the length counted decides whether the result can exist.
    ArrayObject* da = d ? d->asArrayObject() : nullptr;
    uint64_t length = da ? da->getLength() : 0;
    uint64_t capacity = da ? da->denseLength() : 0;
    for (uint32_t k = 0; k < argc; k++) {
        ScriptObject* x = objectOf(args->getPropertyByIndex(k));
        ArrayObject* xa = x ? x->asArrayObject() : nullptr;
        length += xa ? xa->getLength() : 1;
        capacity += xa ? xa->denseLength() : 1;
    }
    ArrayObject::checkNewLength(toplevel(), length);
    ArrayObject* result = newArray(uint32_t(std::min<uint64_t>(capacity, 0xFFFFFFFFu)));
    auto append = [result](ArrayObject* src) {
        if (result->tryConcat(src)) return;
        const uint32_t n = src->getLength();
        for (uint32_t i = 0; i < n; i++) {
            const Atom v = src->getPropertyByIndex(i);
            result->push(&v, 1);
        }
    };
    if (d)
        if (ArrayObject* a = d->asArrayObject()) append(a);
    for (uint32_t k = 0; k < argc; k++) {
        const Atom v = args->getPropertyByIndex(k);
        ScriptObject* x = objectOf(v);
        if (ArrayObject* xa = x ? x->asArrayObject() : nullptr)
            append(xa);
        else
            result->push(&v, 1);
    }
    return result;
}

ArrayObject* ArrayClass::genericSlice(Atom o, double a, double b) {
    ScriptObject* d = objectOf(o);
    if (!d) return nullptr;
    const uint32_t len = d->getLength();
    const uint32_t start = clampIndex(a, len);
    const uint32_t end = std::max(clampIndex(b, len), start);
    ArrayObject* result = newArray(end - start);
    for (uint32_t i = start; i < end; i++) result->setPropertyByIndex(i - start, d->getPropertyByIndex(i));
    return result;
}

ArrayObject* ArrayClass::genericSplice(Atom o, ArrayObject* args) {
    ScriptObject* d = objectOf(o);
    const uint32_t argc = args ? args->getLength() : 0;
    if (argc == 0 || !d) return nullptr;
    QvmCore* c = core();
    const uint32_t len = d->getLength();
    const uint32_t start = clampIndex(integerOf(c, args->getPropertyByIndex(0)), len);
    uint32_t dc;
    if (argc == 1) {
        dc = len - start;
    } else {
        const double v = integerOf(c, args->getPropertyByIndex(1));
        dc = v < 0 ? 0 : uint32_t(doubleToInt32(v));
    }
    dc = std::min(dc, len - start);
    const uint32_t ic = argc > 2 ? argc - 2 : 0;
    ArrayObject::checkNewLength(toplevel(), uint64_t(len) + ic - dc);

    if (ArrayObject* a = d->asArrayObject())
        if (ArrayObject* r = a->trySplice(start, ic, dc, args, 2)) return r;

    ArrayObject* result = newArray(dc);
    for (uint32_t i = 0; i < dc; i++) result->setPropertyByIndex(i, d->getPropertyByIndex(start + i));
    const uint32_t end = start + dc;
    if (ic < dc) {
        for (uint32_t i = end; i < len; i++) d->setPropertyByIndex(i - dc + ic, d->getPropertyByIndex(i));
        for (uint32_t i = len + ic - dc; i < len; i++) d->deletePropertyByIndex(i);
    } else if (ic > dc) {
        for (uint32_t i = len; i-- > end;) d->setPropertyByIndex(i + ic - dc, d->getPropertyByIndex(i));
    }
    for (uint32_t i = 0; i < ic; i++) d->setPropertyByIndex(start + i, args->getPropertyByIndex(i + 2));
    d->setLength(len + ic - dc);
    return result;
}

int32_t ArrayClass::genericIndexOf(Atom o, Atom x, int32_t fromIndex) {
    ScriptObject* d = objectOf(o);
    if (!d) return -1;
    const uint32_t len = d->getLength();
    const int64_t from =
        fromIndex < 0 ? std::max<int64_t>(int64_t(len) + fromIndex, 0) : std::min<int64_t>(fromIndex, len);
    QvmCore* c = core();
    for (uint32_t i = uint32_t(from); i < len; i++)
        if (c->strictEquals(d->getPropertyByIndex(i), x) == trueAtom) return int32_t(i);
    return -1;
}

int32_t ArrayClass::genericLastIndexOf(Atom o, Atom x, int32_t fromIndex) {
    ScriptObject* d = objectOf(o);
    if (!d) return -1;
    const uint32_t len = d->getLength();
    int64_t i =
        fromIndex < 0 ? std::max<int64_t>(int64_t(len) + fromIndex, 0) : std::min<int64_t>(fromIndex, len);
    if (i == int64_t(len)) i = int64_t(len) - 1;
    QvmCore* c = core();
    for (; i >= 0; i--)
        if (c->strictEquals(d->getPropertyByIndex(uint32_t(i)), x) == trueAtom) return int32_t(i);
    return -1;
}

Atom ArrayClass::walk(Walk mode, Atom o, ScriptObject* callback, Atom thisObject, ArrayObject* out) {
    ScriptObject* d = objectOf(o);
    const Atom none = mode == Walk::kEvery ? trueAtom : falseAtom;
    if (!d || !callback) return none;
    if (callback->asMethodClosure() && !atomIsNull(thisObject))
        toplevel()->raiseTypeError(kCallbackThisNotNullError);
    const uint32_t len = d->getLength();
    QvmCore* c = core();
    for (uint32_t i = 0; i < len; i++) {
        const Atom e = d->getPropertyByIndex(i);
        Atom argv[4] = {thisObject, e, c->uintToAtom(i), o};
        const bool yes = callback->call(3, argv) == trueAtom;
        if (mode == Walk::kEvery && !yes) return falseAtom;
        if (mode == Walk::kSome && yes) return trueAtom;
        if (mode == Walk::kFilter && yes) out->push(&e, 1);
    }
    return none;
}

bool ArrayClass::genericEvery(Atom o, ScriptObject* callback, Atom thisObject) {
    return walk(Walk::kEvery, o, callback, thisObject, nullptr) == trueAtom;
}

bool ArrayClass::genericSome(Atom o, ScriptObject* callback, Atom thisObject) {
    return walk(Walk::kSome, o, callback, thisObject, nullptr) == trueAtom;
}

void ArrayClass::genericForEach(Atom o, ScriptObject* callback, Atom thisObject) {
    walk(Walk::kForEach, o, callback, thisObject, nullptr);
}

ArrayObject* ArrayClass::genericFilter(Atom o, ScriptObject* callback, Atom thisObject) {
    ArrayObject* out = newArray(0);
    walk(Walk::kFilter, o, callback, thisObject, out);
    return out;
}

ArrayObject* ArrayClass::genericMap(Atom o, ScriptObject* callback, Atom thisObject) {
    ArrayObject* out = newArray(0);
    ScriptObject* d = objectOf(o);
    if (!d || !callback) return out;
    const uint32_t len = d->getLength();
    QvmCore* c = core();
    for (uint32_t i = 0; i < len; i++) {
        Atom argv[4] = {thisObject, d->getPropertyByIndex(i), c->uintToAtom(i), o};
        const Atom r = callback->call(3, argv);
        out->push(&r, 1);
    }
    return out;
}

Atom ArrayClass::genericSort(Atom o, ArrayObject* args) {
    ScriptObject* d = objectOf(o);
    if (!d) return undefinedAtom;
    QvmCore* c = core();
    Toplevel* t = toplevel();
    const uint32_t argc = args ? args->getLength() : 0;
    int32_t options = 0;
    Atom scriptFunction = undefinedAtom;
    if (argc > 0) {
        const Atom a0 = args->getPropertyByIndex(0);
        if (atomIsNumber(a0)) {
            options = int32Of(c, a0);
        } else if (atomIsObject(a0)) {
            scriptFunction = t->coerceToType(a0, t->functionClass()->itraits());
            if (argc > 1) {
                const Atom a1 = args->getPropertyByIndex(1);
                if (!atomIsNumber(a1))
                    t->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(c, a1),
                                       c->internStaticLatin1("Number"));
                options = int32Of(c, a1);
            }
        } else {
            t->raiseTypeError2(kTypeCoercionFailedError, atomDisplayText(c, a0),
                               c->typeDisplayName(t->functionClass()->itraits()));
        }
    }
    CompatibilityFlags* flags = c->currentCompatibilityFlags();
    ArraySort::CompareFunc chosen;
    if (!atomIsUndefined(scriptFunction))
        chosen = flags->isSet(8) ? &ArraySort::scriptCompare : &ArraySort::scriptCompareOld;
    else if (options & ArraySort::kNumeric)
        chosen = flags->isSet(6) ? &ArraySort::numericCompare : &ArraySort::numericCompareOld;
    else if (options & ArraySort::kCaseInsensitive)
        chosen = &ArraySort::caseInsensitiveStringCompare;
    else
        chosen = &ArraySort::stringCompare;
    Atom result = undefinedAtom;
    if (options & ArraySort::kDescending)
        ArraySort(&result, this, d, options, &ArraySort::descendingCompare, chosen, scriptFunction, 0,
                  nullptr);
    else
        ArraySort(&result, this, d, options, chosen, nullptr, scriptFunction, 0, nullptr);
    return result;
}

Atom ArrayClass::genericSortOn(Atom o, Atom names, Atom options) {
    ScriptObject* d = objectOf(o);
    if (!d) return undefinedAtom;
    QvmCore* c = core();
    std::vector<ArraySort::FieldName> fields;
    int32_t callOptions = 0;
    ScriptObject* namesObject = objectOf(names);
    ArrayObject* namesArray = namesObject ? namesObject->asArrayObject() : nullptr;
    if (atomIsString(names)) {
        callOptions = int32Of(c, options);
        fields.push_back({c->internStringObject(c->atomToString(names)), callOptions});
    } else if (namesArray) {
        const uint32_t n = namesArray->getLength();
        for (uint32_t k = 0; k < n; k++)
            fields.push_back({c->internStringObject(c->atomToString(namesArray->getPropertyByIndex(k))), 0});
        ScriptObject* optionsObject = objectOf(options);
        ArrayObject* optionsArray = optionsObject ? optionsObject->asArrayObject() : nullptr;
        if (optionsArray) {
            if (optionsArray->getLength() == n) {
                for (uint32_t k = 0; k < n; k++)
                    fields[k].options = int32Of(c, optionsArray->getPropertyByIndex(k));
                if (n > 0) callOptions = int32Of(c, optionsArray->getPropertyByIndex(0));
            }
        } else {
            callOptions = int32Of(c, options);
            for (ArraySort::FieldName& f : fields) f.options = callOptions;
        }
    }
    // The key names stay reachable through a collected list while the sort
    // runs (the records themselves live in ordinary memory).
    HeapList<AtomList>* held = HeapList<AtomList>::create(c->gc(), uint32_t(fields.size()));
    for (const ArraySort::FieldName& f : fields) held->list.add(pointerAtom(f.name, kStringType));
    Atom result = undefinedAtom;
    ArraySort(&result, this, d, callOptions, &ArraySort::fieldCompare, nullptr, undefinedAtom,
              uint32_t(fields.size()), fields.empty() ? nullptr : fields.data());
    held->list.destroy();
    return result;
}

} // namespace qvmplus
