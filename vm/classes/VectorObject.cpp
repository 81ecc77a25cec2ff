// Vector elements: names and indexes, conversion to the element type,
// growth, bulk insertion and the instance natives of the four families.
#include "vm/classes/VectorObject.h"

#include <cmath>
#include <new>
#include <vector>

#include "gc/GC-inline.h"
#include "gc/HeapAbortRequest.h"
#include "gc/IMemorySampler.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/VectorClass.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
inline String* asString(Atom a) {
    return static_cast<String*>(atomPtr(a));
}
inline Atom stringAtom(String* s) {
    return pointerAtom(s, kStringType);
}
// d converted toward zero to int32, saturating (NaN gives 0).
int32_t saturatingInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}
bool isIntegral(double d) {
    return std::isfinite(d) && std::trunc(d) == d;
}
} // namespace

// By the type's builtin code: the four families' classes are final, and a
// Vector.<T> of a class type is made over the objects family's type.
VectorBaseObject* asVectorObject(ScriptObject* o) {
    if (!o) return nullptr;
    const Traits* t = o->traits();
    auto isFamily = [](const Traits* t) {
        return t && (t->builtinType == BUILTIN_vectorint || t->builtinType == BUILTIN_vectoruint ||
                     t->builtinType == BUILTIN_vectordouble || t->builtinType == BUILTIN_vectorobj);
    };
    if (isFamily(t) || (t->base() && t->base()->builtinType == BUILTIN_vectorobj))
        return static_cast<VectorBaseObject*>(o);
    return nullptr;
}

// ---- VectorBaseObject

VectorBaseObject::VectorBaseObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate) {}

VectorBaseObject::~VectorBaseObject() {
    vectorClass_.clear();
}

bool VectorBaseObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) vectorClass_.trace(gc);
    return more;
}

TypedVectorClassBase* VectorBaseObject::vectorClass() const {
    return static_cast<TypedVectorClassBase*>(vectorClass_.get());
}

void VectorBaseObject::setVectorClass(TypedVectorClassBase* c) {
    vectorClass_ = c;
}

Traits* VectorBaseObject::elementTraits() const {
    TypedVectorClassBase* c = vectorClass();
    return c ? c->elementTraits() : nullptr;
}

VectorBaseObject::IndexKind VectorBaseObject::parseIndexName(Atom name, int64_t* index) {
    if (atomIsIntptr(name)) {
        if (atomGetInt(name) < 0) return IndexKind::kNotNumeric;
        *index = atomGetInt(name);
        return IndexKind::kValidIndex;
    }
    if (!atomIsString(name)) return IndexKind::kNotNumeric;
    String* s = asString(name);
    uint32_t i = 0;
    if (s->toArrayIndex(i)) {
        *index = i;
        return IndexKind::kValidIndex;
    }
    if (s->length() == 0) return IndexKind::kNotNumeric;
    const char16_t c0 = s->codeUnitAt(0);
    if (c0 != u'-' && (c0 < u'0' || c0 > u'9')) return IndexKind::kNotNumeric;
    const double d = s->toNumber();
    if (std::isnan(d)) return IndexKind::kNotNumeric;
    const int32_t n = saturatingInt32(d);
    if (double(n) != d) return IndexKind::kBadNumber;
    *index = n;
    return n < 0 ? IndexKind::kBadNumber : IndexKind::kValidIndex;
}

bool VectorBaseObject::isNegativeName(Atom name) {
    if (atomIsIntptr(name)) return atomGetInt(name) < 0;
    if (!atomIsString(name)) return false;
    String* s = asString(name);
    return s->length() > 0 && s->codeUnitAt(0) == u'-';
}

bool VectorBaseObject::rangeErrorSwitch() {
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    return flags && flags->isSet(2);
}

void VectorBaseObject::raiseRangeIndex(uint32_t index, uint32_t length) {
    QvmCore* c = core();
    toplevel()->raiseRangeError2(kIndexOutOfRangeError, c->textOfUint(index), c->textOfUint(length));
}

void VectorBaseObject::raiseRangeIndexSigned(int32_t index, uint32_t length) {
    QvmCore* c = core();
    toplevel()->raiseRangeError2(kIndexOutOfRangeError, c->textOfInt(index), c->textOfUint(length));
}

void VectorBaseObject::raiseFixed() {
    toplevel()->raiseRangeError(kFixedVectorLengthError);
}

void VectorBaseObject::raiseNumberIndex(double d, uint32_t length, double limitExclusive, int32_t id) {
    QvmCore* c = core();
    if ((isIntegral(d) && d >= 0 && d < limitExclusive) || rangeErrorSwitch())
        toplevel()->raiseRangeError2(kIndexOutOfRangeError, c->textOfNumber(d), c->textOfUint(length));
    toplevel()->raiseReferenceErrorForString(id, c->internStringObject(c->textOfNumber(d)), traits());
}

void VectorBaseObject::raiseBadNameWrite(Atom name) {
    QvmCore* c = core();
    toplevel()->raiseReferenceErrorForString(kCannotCreatePropertyError, c->atomToString(name), traits());
}

Atom VectorBaseObject::getPropertyByName(Atom name) {
    int64_t index = 0;
    switch (parseIndexName(name, &index)) {
    case IndexKind::kValidIndex:
        return getPropertyByIndex(index > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(index));
    case IndexKind::kBadNumber:
        if (rangeErrorSwitch())
            toplevel()->raiseRangeError2(kIndexOutOfRangeError, core()->atomToString(name),
                                         core()->textOfUint(getVectorLength()));
        if (!isNegativeName(name))
            toplevel()->raiseReferenceErrorForString(kPropertyNotFoundError, core()->atomToString(name),
                                                     traits());
        break;
    case IndexKind::kNotNumeric:
        break;
    }
    return getPropertyFromDelegates(name, getDelegate(), traits());
}

void VectorBaseObject::setPropertyByName(Atom name, Atom value) {
    int64_t index = 0;
    const IndexKind kind = parseIndexName(name, &index);
    if (kind == IndexKind::kValidIndex)
        return setPropertyByIndex(index > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(index), value);
    if (kind == IndexKind::kBadNumber && rangeErrorSwitch())
        toplevel()->raiseRangeError2(kIndexOutOfRangeError, core()->atomToString(name),
                                     core()->textOfUint(getVectorLength()));
    raiseBadNameWrite(name);
}

bool VectorBaseObject::hasPropertyByName(Atom name) {
    int64_t index = 0;
    switch (parseIndexName(name, &index)) {
    case IndexKind::kValidIndex:
        return index < int64_t(getVectorLength());
    case IndexKind::kBadNumber:
        if (rangeErrorSwitch() || !isNegativeName(name)) return false;
        break;
    case IndexKind::kNotNumeric:
        break;
    }
    return ScriptObject::hasPropertyByName(name);
}

// Elements are never deleted; the dynamic table these would act on is
// always empty.
bool VectorBaseObject::deletePropertyByName(Atom) {
    return true;
}
bool VectorBaseObject::deletePropertyByIndex(uint32_t) {
    return true;
}

Atom VectorBaseObject::enumName(int32_t index) {
    if (index > 0 && uint32_t(index) <= getVectorLength()) return core()->intToAtom(index - 1);
    return nullStringAtom;
}

Atom VectorBaseObject::enumValue(int32_t index) {
    if (index > 0 && uint32_t(index) <= getVectorLength()) return getPropertyByIndex(uint32_t(index - 1));
    return undefinedAtom;
}

int32_t VectorBaseObject::enumNextIndex(int32_t index) {
    return index >= 0 && uint32_t(index) < getVectorLength() ? index + 1 : 0;
}

// ---- TypedVectorObject: life

template <class TLIST>
TypedVectorObject<TLIST>::TypedVectorObject(VTable* ivtable, ScriptObject* delegate)
    : VectorBaseObject(ivtable, delegate), list_(HXgc::GC::collectorOf(ivtable), 0) {
    listReady_ = true;
    // A sampler that asked for the storage while the base was being built
    // hears of it now.
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (visitPending_ && gc->sampler) {
        gc->sampler->storageChanged(&list_);
        ScriptObject::visitStorage(gc->sampler);
    }
}

template <class TLIST>
TypedVectorObject<TLIST>::~TypedVectorObject() {
    list_.destroy();
}

template <class TLIST>
bool TypedVectorObject<TLIST>::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = VectorBaseObject::gcTrace(gc, cursor);
    if constexpr (kObjects)
        if (cursor == 0 && listReady_ && !list_.isDestroyed()) list_.gcTrace(gc);
    return more;
}

template <class TLIST>
uint64_t TypedVectorObject<TLIST>::memorySize() {
    if (!listReady_) return 0;
    return ScriptObject::memorySize() + uint64_t(list_.storageSize());
}

template <class TLIST>
void TypedVectorObject<TLIST>::visitStorage(HXgc::IMemorySampler* sampler) {
    if (!listReady_) {
        visitPending_ = true;
        return;
    }
    if (sampler) sampler->storageChanged(&list_);
    ScriptObject::visitStorage(sampler);
}

// ---- Conversion and storage

template <class TLIST>
typename TLIST::Value TypedVectorObject<TLIST>::convert(Atom value) {
    if constexpr (kObjects) {
        Traits* t = elementTraits();
        return t ? toplevel()->coerceToDeclaredType(value, t) : value;
    } else if constexpr (std::is_same_v<Value, double>) {
        return core()->atomToNumber(value);
    } else {
        return Value(core()->atomToInt32(value));
    }
}

template <class TLIST>
Atom TypedVectorObject<TLIST>::box(Value v) {
    if constexpr (kObjects)
        return v == 0 ? nullObjectAtom : v; // a slot a failed conversion left open
    else if constexpr (std::is_same_v<Value, double>)
        return core()->doubleToAtom(v);
    else if constexpr (std::is_same_v<Value, uint32_t>)
        return core()->uintToAtom(v);
    else
        return core()->intToAtom(v);
}

template <class TLIST>
void TypedVectorObject<TLIST>::storeUnchecked(uint32_t index, Value v) {
    // list_.set grows by a quarter of the needed size and sets the length.
    list_.set(index, v);
}

template <class TLIST>
Atom TypedVectorObject<TLIST>::getPropertyByIndex(uint32_t index) {
    checkReadIndex(index);
    return box(list_.get(index));
}

template <class TLIST>
void TypedVectorObject<TLIST>::setPropertyByIndex(uint32_t index, Atom value) {
    const Value v = convert(value);
    checkWriteIndex(index);
    storeUnchecked(index, v);
}

template <class TLIST>
void TypedVectorObject<TLIST>::setVectorLength(uint32_t n) {
    checkNotFixed();
    if (n >= kMaxLength) {
        HXgc::noteAbortRequest(uint64_t(n) * sizeof(typename TLIST::Value));
        HXgc::GC::abortObjectTooLarge();
    }
    if (list_.capacity() < n) list_.setCapacity(n);
    list_.setLength(n);
}

template <class TLIST>
uint32_t TypedVectorObject<TLIST>::checkReadIndex(double d) {
    const uint32_t length = list_.length();
    const int32_t i = saturatingInt32(d);
    if (double(i) != d || i < 0 || uint32_t(i) >= length)
        raiseNumberIndex(d, length, 4294967295.0, kPropertyNotFoundError);
    return uint32_t(i);
}

template <class TLIST>
uint32_t TypedVectorObject<TLIST>::checkWriteIndex(double d) {
    const uint32_t length = list_.length();
    const uint32_t limit = length + (fixed_ ? 0 : 1);
    const int32_t i = saturatingInt32(d);
    if (double(i) != d || i < 0 || uint32_t(i) >= limit) {
        QvmCore* c = core();
        if ((isIntegral(d) && d >= 0 && d <= 4294967295.0) || rangeErrorSwitch())
            toplevel()->raiseRangeError2(kIndexOutOfRangeError, c->textOfNumber(d), c->textOfUint(limit));
        toplevel()->raiseReferenceErrorForString(kCannotCreatePropertyError,
                                                 c->internStringObject(c->textOfNumber(d)), traits());
    }
    return uint32_t(i);
}

// ---- Bulk insertion

template <class TLIST>
void TypedVectorObject<TLIST>::spliceFromArgs(uint32_t insertPoint, uint32_t count, uint32_t deleteCount,
                                              const Atom* values) {
    list_.splice(insertPoint, count, deleteCount, static_cast<const Value*>(nullptr));
    for (uint32_t k = 0; k < count; k++) storeUnchecked(insertPoint + k, convert(values[k]));
}

template <class TLIST>
void TypedVectorObject<TLIST>::spliceFromObject(uint32_t insertPoint, uint32_t count, uint32_t deleteCount,
                                                ScriptObject* source, uint32_t offset) {
    list_.splice(insertPoint, count, deleteCount, static_cast<const Value*>(nullptr));
    for (uint32_t k = 0; k < count; k++)
        storeUnchecked(insertPoint + k, convert(source->getPropertyByIndex(offset + k)));
}

// ---- Natives

template <class TLIST>
ScriptObject* TypedVectorObject<TLIST>::newThisType() {
    return vectorClass()->newEmptyVector();
}

template <class TLIST>
uint32_t TypedVectorObject<TLIST>::push(Atom* values, uint32_t count, UnreadRestArray) {
    checkNotFixed();
    spliceFromArgs(list_.length(), count, 0, values);
    return list_.length();
}

template <class TLIST>
uint32_t TypedVectorObject<TLIST>::unshift(Atom* values, uint32_t count, UnreadRestArray) {
    checkNotFixed();
    spliceFromArgs(0, count, 0, values);
    return list_.length();
}

template <class TLIST>
typename TLIST::Value TypedVectorObject<TLIST>::pop() {
    checkNotFixed();
    if (list_.isEmpty()) return emptyValue();
    if constexpr (kObjects) {
        // The count the list held goes with the slot; the value stays
        // reachable through the caller.
        const Atom v = box(list_.last());
        list_.removeLast();
        return v;
    } else {
        return list_.removeLast();
    }
}

template <class TLIST>
typename TLIST::Value TypedVectorObject<TLIST>::shift() {
    checkNotFixed();
    if (list_.isEmpty()) return emptyValue();
    if constexpr (kObjects) {
        const Atom v = box(list_.first());
        list_.removeFirst();
        return v;
    } else {
        return list_.removeFirst();
    }
}

template <class TLIST>
void TypedVectorObject<TLIST>::_spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                                             Atom args, uint32_t offset) {
    ScriptObject* source = QvmCore::atomToScriptObject(args);
    if (source && atomIsObject(args) && source->isSubtypeOf(traits())) {
        // The same type: copied without conversion.
        if (auto* other = dynamic_cast<TypedVectorObject*>(source)) {
            if (other != this) {
                list_.splice(insertPoint, insertCount, deleteCount, other->list_, offset);
                return;
            }
            // From itself: the values are taken before the list moves.
            std::vector<Value> copy(insertCount);
            for (uint32_t k = 0; k < insertCount; k++) copy[k] = list_.get(offset + k);
            list_.splice(insertPoint, insertCount, deleteCount, copy.data());
            return;
        }
    }
    if (!atomIsObject(args)) {
        list_.splice(insertPoint, 0, deleteCount, static_cast<const Value*>(nullptr));
        return;
    }
    spliceFromObject(insertPoint, insertCount, deleteCount, source, offset);
}

template <class TLIST>
Atom TypedVectorObject<TLIST>::_filter(ScriptObject* callback, Atom thisObject) {
    VectorBaseObject* result = vectorClass()->newEmptyVector();
    const uint32_t n = list_.length();
    if (!callback || n == 0) return result->atom();
    QvmCore* c = core();
    for (uint32_t i = 0; i < n; i++) {
        const Atom e = getPropertyByIndex(i);
        Atom argv[4] = {thisObject, e, c->uintToAtom(i), atom()};
        if (callback->call(3, argv) == trueAtom) result->setPropertyByIndex(result->getVectorLength(), e);
    }
    return result->atom();
}

template <class TLIST>
Atom TypedVectorObject<TLIST>::_map(ScriptObject* callback, Atom thisObject) {
    VectorBaseObject* result = vectorClass()->newEmptyVector();
    const uint32_t n = list_.length();
    result->setVectorLength(n);
    if (!callback || n == 0) return result->atom();
    QvmCore* c = core();
    for (uint32_t i = 0; i < n; i++) {
        const Atom e = getPropertyByIndex(i);
        Atom argv[4] = {thisObject, e, c->uintToAtom(i), atom()};
        const Atom r = callback->call(3, argv);
        result->setPropertyByIndex(i, r);
    }
    return result->atom();
}

template class TypedVectorObject<AtomList>;
template class TypedVectorObject<DataList<int32_t>>;
template class TypedVectorObject<DataList<uint32_t>>;
template class TypedVectorObject<DataList<double>>;

} // namespace qvmplus
