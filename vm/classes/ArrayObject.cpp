// Array elements: the dense run, the sparse fallback, and the whole-run fast
// paths of the Array natives.
#include "vm/classes/ArrayObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "gc/GC-inline.h"
#include "gc/IMemorySampler.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/AotInvokers.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {
inline String* asString(Atom a) {
    return static_cast<String*>(atomPtr(a));
}
inline Atom stringAtom(String* s) {
    return pointerAtom(s, kStringType);
}
constexpr uint32_t kLastIndex = 0xFFFFFFFFu;
} // namespace

// ---- Life

ArrayObject* ArrayObject::create(VTable* ivtable, ScriptObject* delegate, uint32_t capacity) {
    return new (allocate(ivtable, sizeof(ArrayObject))) ArrayObject(ivtable, delegate, capacity);
}

ArrayObject::ArrayObject(VTable* ivtable, ScriptObject* delegate, uint32_t capacity)
    : ScriptObject(ivtable, delegate), denseList_(HXgc::GC::collectorOf(ivtable), capacity) {
    denseStart_ = isDynamic() ? 0 : kNoElements;
    // The sampler asks new objects for their size while the base constructor
    // runs; what it asked before the run existed is reported now.
    QvmCore* c = core();
    CallStackEntry entry;
    entry.enterPseudo(c, c->pseudoFrameName("Array"));
    constructed_ = true;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (visitedEarly_ && gc->sampler) {
        gc->sampler->storageChanged(&denseList_);
        ScriptObject::visitStorage(gc->sampler);
    }
    entry.exit();
}

ArrayObject::~ArrayObject() {
    denseStart_ = 0;
    denseUsed_ = 0;
    length_ = 0;
    denseList_.destroy();
}

bool ArrayObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0 && !denseList_.isDestroyed()) denseList_.gcTrace(gc);
    return more;
}

uint64_t ArrayObject::memorySize() {
    if (!constructed_) {
        visitedEarly_ = true;
        return 0;
    }
    return ScriptObject::memorySize() + denseList_.storageSize();
}

void ArrayObject::visitStorage(HXgc::IMemorySampler* sampler) {
    if (!constructed_) {
        visitedEarly_ = true;
        return;
    }
    if (sampler) sampler->storageChanged(&denseList_);
    ScriptObject::visitStorage(sampler);
}

// ---- Names and keys

bool ArrayObject::indexOfName(Atom name, uint32_t* index) const {
    if (atomIsIntptr(name)) {
        const int32_t i = atomGetInt(name);
        if (i < 0) return false;
        *index = uint32_t(i);
        return true;
    }
    if (!atomIsString(name)) return false;
    uint32_t i;
    if (!asString(name)->toArrayIndex(i)) return false;
    *index = i;
    return true;
}

Atom ArrayObject::keyOfIndex(uint32_t i) {
    if (i < kMaxIntegerKeyIndex) return intToAtom(int32_t(i));
    return stringAtom(core()->internUintText(i));
}

bool ArrayObject::lookupOwnElement(Atom name, Atom* value) {
    uint32_t i, p;
    if (indexOfName(name, &i)) {
        if (!inRun(i, &p)) return false;
        const Atom v = denseList_.get(p);
        if (v == 0) return false;
        *value = v;
        return true;
    }
    if (!atomIsString(name) || denseStart_ == kNoElements) return false;
    QvmCore* c = core();
    String* s = asString(name);
    if (s != c->kstr_length && !(!s->isInterned() && c->internStringObject(s) == c->kstr_length))
        return false;
    *value = c->uintToAtom(length_);
    return true;
}

bool ArrayObject::isExactArray() const {
    return traits() == core()->builtinTraits(QvmCore::kTraitsArray);
}

void ArrayObject::raiseCannotCreate(uint32_t index) {
    raiseSealedWriteError(stringAtom(core()->internUintText(index)));
}

// ---- Run helpers

void ArrayObject::appendHoles(uint32_t count) {
    if (!count) return;
    const uint32_t l = denseList_.length();
    denseList_.ensureCapacityExtra(l, count);
    // Slots past the length hold no counted atom: zero them without a barrier.
    std::memset(static_cast<void*>(denseList_.storage()->entries() + l), 0, size_t(count) * sizeof(Atom));
    denseList_.storeLength(l + count);
}

void ArrayObject::insertHolesAtFront(uint32_t count) {
    if (!count) return;
    denseList_.insert(0, static_cast<const Atom*>(nullptr), count);
    // The moved-from slots are either zeroed or uncounted copies.
    std::memset(static_cast<void*>(denseList_.storage()->entries()), 0, size_t(count) * sizeof(Atom));
}

void ArrayObject::recountUsed() {
    uint32_t u = 0;
    for (uint32_t p = 0, n = denseList_.length(); p < n; p++)
        if (denseList_.get(p) != 0) u++;
    denseUsed_ = u;
}

void ArrayObject::putSparse(uint32_t index, Atom value) {
    getDynamicTable()->add(keyOfIndex(index), value, toplevel());
}

void ArrayObject::convertToSparse() {
    if (denseStart_ < 0) return;
    // A sealed type has no table to hold elements: the write that needed
    // one is refused.
    if (!isDynamic()) raiseCannotCreate(length_);
    const uint32_t start = uint32_t(denseStart_);
    const uint32_t n = denseList_.length();
    if (n) {
        InlineHashtable* table = getDynamicTable();
        for (uint32_t p = 0; p < n; p++)
            if (const Atom v = denseList_.get(p)) table->add(keyOfIndex(start + p), v, toplevel());
    }
    denseList_.clear();
    denseStart_ = kSparse;
    denseUsed_ = 0;
}

void ArrayObject::deleteDenseElement(uint32_t p) {
    if (denseList_.get(p) != 0) {
        denseList_.set(p, 0);
        denseUsed_--;
    }
    if (denseUsed_ == 0) {
        denseList_.setLength(0);
        denseStart_ = 0;
    }
    if (shouldBeSparse(denseList_.length(), denseUsed_)) convertToSparse();
}

// ---- Writing an element

void ArrayObject::setElement(uint32_t i, Atom v) {
    uint32_t p;
    const uint32_t len = denseList_.length();
    if (inRun(i, &p)) {
        if (denseList_.get(p) == 0 && denseUsed_ < len) denseUsed_++;
        denseList_.set(p, v);
        return;
    }
    if (i >= kMaxDenseIndex || denseStart_ < 0) {
        if (denseStart_ == kNoElements) raiseCannotCreate(i);
        if (i != kLastIndex && i >= length_) length_ = i + 1;
        convertToSparse();
        putSparse(i, v);
        return;
    }
    if (i >= length_) length_ = i + 1;
    const uint32_t start = uint32_t(denseStart_);
    if (len == 0 || i == start + len) {
        if (len == 0) denseStart_ = int32_t(i);
        denseUsed_++;
        denseList_.add(v);
        return;
    }
    if (i < start) {
        const uint32_t n = start - i + len;
        if (shouldBeSparse(n, denseUsed_ + 1)) {
            convertToSparse();
            putSparse(i, v);
            return;
        }
        denseList_.ensureCapacity(n);
        // Grow downwards as far as the free room allows (never below 0),
        // so that writes just below the run do not move it every time.
        const uint32_t k = std::min(start, denseList_.capacity() - len);
        insertHolesAtFront(k);
        denseStart_ -= int32_t(k);
        denseUsed_++;
        denseList_.set(i - uint32_t(denseStart_), v);
        return;
    }
    const uint32_t n = i - start + 1;
    if (shouldBeSparse(n, denseUsed_ + 1)) {
        convertToSparse();
        putSparse(i, v);
        return;
    }
    denseList_.ensureCapacity(n);
    appendHoles(n - len);
    denseUsed_++;
    denseList_.set(i - start, v);
}

// ---- Length

void ArrayObject::setArrayLength(uint32_t n) {
    if (denseStart_ == kNoElements) return;
    const uint32_t old = length_;
    length_ = n;
    if (denseStart_ == kSparse) {
        InlineHashtable* table = dynamicTableIfAny();
        if (!table || !table->capacity()) return;
        // Collect first: removing while walking would skip entries.
        std::vector<Atom> doomed;
        const Atom* atoms = table->atoms();
        const Atom mask = table->keyMask();
        for (uint32_t s = 0, cap = table->capacity(); s < cap; s += 2) {
            const Atom k = atoms[s] & mask;
            uint32_t index;
            if (k < 5 || atoms[s + 1] == 0 || !indexOfName(k, &index)) continue;
            if (index >= n) doomed.push_back(k);
        }
        for (Atom k : doomed) table->remove(k);
        return;
    }
    const uint32_t len = denseList_.length();
    if (len == 0 && old == 0) return;
    const uint32_t start = uint32_t(denseStart_);
    if (n < old) {
        if (n <= start) {
            denseList_.setLength(0);
            denseStart_ = 0;
            denseUsed_ = 0;
            return;
        }
        // A run that ends before the new length stays as it is: the holes
        // after it are implied by the length.
        const uint32_t want = n - start;
        if (want < len) denseList_.setLength(want);
        recountUsed();
    } else if (n > old) {
        const uint32_t want = n - start;
        if (shouldBeSparse(want, denseUsed_)) {
            convertToSparse();
            return;
        }
        denseList_.ensureCapacity(want);
        appendHoles(want - len);
    }
}

uint32_t ArrayObject::getLength() {
    return isExactArray() ? getArrayLength() : ScriptObject::getLength();
}

void ArrayObject::setLength(uint32_t n) {
    if (isExactArray())
        setArrayLength(n);
    else
        ScriptObject::setLength(n);
}

// ---- By name

Atom ArrayObject::getPropertyByName(Atom name) {
    Atom v;
    if (lookupOwnElement(name, &v)) return v;
    return ScriptObject::getPropertyByName(name);
}

bool ArrayObject::getOwnDynamicProperty(Atom key, Atom* value) {
    if (lookupOwnElement(key, value)) return true;
    return ScriptObject::getOwnDynamicProperty(key, value);
}

void ArrayObject::setPropertyByName(Atom name, Atom value) {
    if (denseStart_ == kNoElements) return ScriptObject::setPropertyByName(name, value);
    uint32_t i;
    if (indexOfName(name, &i)) return setElement(i, value);
    QvmCore* c = core();
    if (atomIsString(name) && c->internStringObject(asString(name)) == c->kstr_length)
        return setArrayLength(uint32_t(c->atomToInt32(value)));
    ScriptObject::setPropertyByName(name, value);
}

bool ArrayObject::deletePropertyByName(Atom name) {
    uint32_t i, p;
    if (indexOfName(name, &i) && inRun(i, &p)) {
        deleteDenseElement(p);
        return true;
    }
    return ScriptObject::deletePropertyByName(name);
}

bool ArrayObject::hasPropertyByName(Atom name) {
    uint32_t i, p;
    if (indexOfName(name, &i) && inRun(i, &p)) return denseList_.get(p) != 0;
    return ScriptObject::hasPropertyByName(name);
}

bool ArrayObject::isEnumerableByName(Atom name) {
    uint32_t i;
    if (indexOfName(name, &i)) return hasPropertyByIndex(i);
    return ScriptObject::isEnumerableByName(name);
}

// ---- By index

Atom ArrayObject::getPropertyByIndex(uint32_t i) {
    uint32_t p;
    if (inRun(i, &p))
        if (const Atom v = denseList_.get(p)) return v;
    return ScriptObject::getPropertyByIndex(i);
}

void ArrayObject::setPropertyByIndex(uint32_t i, Atom value) {
    setElement(i, value);
}

bool ArrayObject::deletePropertyByIndex(uint32_t i) {
    uint32_t p;
    if (inRun(i, &p)) {
        deleteDenseElement(p);
        return true;
    }
    return ScriptObject::deletePropertyByIndex(i);
}

bool ArrayObject::hasPropertyByIndex(uint32_t i) {
    uint32_t p;
    if (inRun(i, &p)) return denseList_.get(p) != 0;
    return ScriptObject::hasPropertyByIndex(i);
}

// ---- Enumeration: the run's positions first, then the table's entries

Atom ArrayObject::enumName(int32_t index) {
    const int32_t len = int32_t(denseList_.length());
    if (index >= 1 && index <= len) return core()->uintToAtom(uint32_t(denseStart_) + uint32_t(index) - 1);
    return ScriptObject::enumName(index - len);
}

Atom ArrayObject::enumValue(int32_t index) {
    const int32_t len = int32_t(denseList_.length());
    if (index >= 1 && index <= len) return denseList_.get(uint32_t(index - 1));
    return ScriptObject::enumValue(index - len);
}

int32_t ArrayObject::enumNextIndex(int32_t index) {
    const int32_t len = int32_t(denseList_.length());
    for (int32_t p = std::max(index, 0); p < len; p++)
        if (denseList_.get(uint32_t(p)) != 0) return p + 1;
    const int32_t next = ScriptObject::enumNextIndex(std::max(index - len, 0));
    return next ? next + len : 0;
}

PrintWriter& ArrayObject::describe(PrintWriter& writer) const {
    return writer.writeCString("[]@").writeHex64(uint64_t(atom()));
}

// ---- Direct element operations

Atom* ArrayObject::copyDenseValues() {
    const uint32_t n = denseList_.length();
    if (n == 0) return nullptr;
    if (n > 0x3FFFFFFF) HXgc::GC::abortObjectTooLarge();
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    auto* copy = static_cast<Atom*>(
        gc->allocate(size_t(n) * sizeof(Atom), HXgc::GC::kZero | HXgc::GC::kContainsPointers));
    for (uint32_t p = 0; p < n; p++) gc->barrierStoreAtomInit(copy, &copy[p], denseList_.get(p));
    return copy;
}

Atom ArrayObject::getIntProperty(ScriptObject* o, int32_t index) {
    if (index >= 0) return o->getPropertyByIndex(uint32_t(index));
    QvmCore* c = o->core();
    return o->getPropertyByName(stringAtom(c->internStringObject(c->textOfInt(index))));
}

void ArrayObject::setIntProperty(ScriptObject* o, int32_t index, Atom value) {
    if (index >= 0) return o->setPropertyByIndex(uint32_t(index), value);
    QvmCore* c = o->core();
    o->setPropertyByName(stringAtom(c->internStringObject(c->textOfInt(index))), value);
}

namespace {
bool exactUint(double d, uint32_t* out) {
    if (!(d >= 0 && d <= 4294967295.0)) return false;
    const auto u = uint32_t(d);
    if (double(u) != d || std::signbit(d)) return false;
    *out = u;
    return true;
}
String* numberName(QvmCore* c, double d) {
    return c->internStringObject(c->atomToString(c->doubleToAtom(d)));
}
} // namespace

Atom ArrayObject::getDoubleProperty(ScriptObject* o, double index) {
    uint32_t u;
    if (exactUint(index, &u)) return o->getPropertyByIndex(u);
    return o->getPropertyByName(stringAtom(numberName(o->core(), index)));
}

void ArrayObject::setDoubleProperty(ScriptObject* o, double index, Atom value) {
    uint32_t u;
    if (exactUint(index, &u)) return o->setPropertyByIndex(u, value);
    o->setPropertyByName(stringAtom(numberName(o->core(), index)), value);
}

uint32_t ArrayObject::push(const Atom* values, int32_t count) {
    if (count <= 0) return getArrayLength();
    if (denseStart_ >= 0) {
        const uint32_t start = uint32_t(denseStart_);
        const uint32_t end = start + denseList_.length();
        bool dense = end == length_;
        if (!dense) {
            const uint32_t gap = length_ - end;
            const uint64_t n = uint64_t(length_) - start + uint32_t(count);
            if (n < kMaxDenseIndex && n >= gap &&
                !shouldBeSparse(uint32_t(n), denseUsed_ + uint32_t(count))) {
                denseList_.ensureCapacity(uint32_t(n));
                appendHoles(gap);
                dense = true;
            } else {
                convertToSparse();
            }
        }
        if (dense) {
            denseList_.insert(denseList_.length(), values, uint32_t(count));
            denseUsed_ += uint32_t(count);
            length_ += uint32_t(count);
            return getArrayLength();
        }
    }
    for (int32_t k = 0; k < count; k++) setElement(getArrayLength(), values[k]);
    return getArrayLength();
}

void ArrayObject::appendNativeArgs(MethodEnv* env, const uint64_t* args, uint32_t descriptor) {
    const uint32_t before = denseList_.length();
    appendVarargsToAtomList(denseList_, descriptor, env, args);
    denseUsed_ += denseList_.length() - before;
    length_ += denseList_.length() - before;
}

void ArrayObject::appendNativeArgs(MethodEnv* env, const uint64_t* args, const uint8_t* descriptor) {
    const uint32_t before = denseList_.length();
    appendStringVarargsToAtomList(denseList_, descriptor, env, args);
    denseUsed_ += denseList_.length() - before;
    length_ += denseList_.length() - before;
}

Atom ArrayObject::pop() {
    const uint32_t n = getArrayLength();
    if (n == 0) return undefinedAtom;
    if (denseStart_ < 0) {
        const Atom v = getPropertyByIndex(n - 1);
        setArrayLength(n - 1);
        return v;
    }
    Atom v = undefinedAtom;
    const uint32_t len = denseList_.length();
    if (len && uint32_t(denseStart_) + len == length_) {
        const Atom last = denseList_.removeLast();
        if (last != 0) {
            v = last;
            denseUsed_--;
        }
        if (denseList_.isEmpty()) denseStart_ = 0;
    }
    length_--;
    return v;
}

void ArrayObject::checkNewLength(Toplevel* toplevel, uint64_t newLength) {
    if (newLength <= kLastIndex) return;
    toplevel->raiseRangeError1(kArrayIndexNotIntegerError, toplevel->core()->textOfNumber(double(newLength)));
}

uint32_t ArrayObject::unshift(const Atom* values, int32_t count) {
    if (count <= 0) return getArrayLength();
    checkNewLength(toplevel(), uint64_t(getArrayLength()) + uint32_t(count));
    if (denseStart_ > 0) {
        const uint64_t n = uint64_t(denseList_.length()) + uint32_t(count) + uint32_t(denseStart_);
        if (n >= kMaxDenseIndex || shouldBeSparse(uint32_t(n), denseUsed_ + uint32_t(count))) {
            convertToSparse();
        } else {
            insertHolesAtFront(uint32_t(denseStart_));
            denseStart_ = 0;
        }
    }
    if (denseStart_ >= 0) {
        denseList_.insert(0, values, uint32_t(count));
        denseUsed_ += uint32_t(count);
        length_ += uint32_t(count);
        return getArrayLength();
    }
    const uint32_t n = getArrayLength();
    for (uint32_t k = n; k-- > 0;) setElement(k + uint32_t(count), getPropertyByIndex(k));
    for (int32_t i = 0; i < count; i++) setElement(uint32_t(i), values[i]);
    setArrayLength(n + uint32_t(count));
    return getArrayLength();
}

bool ArrayObject::tryShift(Atom* out) {
    if (denseStart_ < 0 || length_ == 0 || length_ != getLength()) return false;
    Atom v = undefinedAtom;
    if (denseStart_ > 0) {
        denseStart_--;
    } else if (!denseList_.isEmpty()) {
        const Atom first = denseList_.removeFirst();
        if (first != 0) {
            v = first;
            denseUsed_--;
        }
    }
    length_--;
    *out = v;
    return true;
}

bool ArrayObject::tryReverse() {
    if (denseStart_ < 0) return false;
    denseList_.reverse();
    denseStart_ = int32_t(length_ - (uint32_t(denseStart_) + denseList_.length()));
    return true;
}

bool ArrayObject::tryUnshiftArray(ArrayObject* a) {
    if (denseStart_ < 0 || a->denseStart_ < 0 || length_ != getLength() || a->length_ != a->getLength())
        return false;
    const uint32_t m = a->length_;
    checkNewLength(toplevel(), uint64_t(length_) + m);
    const uint32_t alen = a->denseList_.length();
    const uint32_t gap = uint32_t(denseStart_) + m - uint32_t(a->denseStart_) - alen;
    if (gap != 0 && shouldBeSparse(denseList_.length() + gap, denseUsed_ + a->denseUsed_)) {
        if (isDynamic()) convertToSparse();
        return false;
    }
    insertHolesAtFront(alen + gap);
    for (uint32_t p = 0; p < alen; p++)
        if (const Atom v = a->denseList_.get(p)) denseList_.set(p, v);
    denseStart_ = a->denseStart_;
    denseUsed_ += a->denseUsed_;
    length_ += m;
    return true;
}

bool ArrayObject::tryConcat(ArrayObject* b) {
    if (denseStart_ < 0 || b->denseStart_ < 0 || length_ != getLength() || b->length_ != b->getLength())
        return false;
    const uint64_t total = uint64_t(length_) + b->length_;
    if (total > 0xFFFFFFFFu || shouldBeSparse(uint32_t(total), denseUsed_ + b->denseUsed_)) {
        if (isDynamic()) convertToSparse();
        return false;
    }
    const uint32_t end = uint32_t(denseStart_) + denseList_.length();
    uint32_t pad = uint32_t(b->denseStart_);
    if (end < length_) pad += length_ - end;
    const uint32_t blen = b->denseList_.length();
    denseList_.ensureCapacityExtra(denseList_.length(), pad + blen);
    appendHoles(pad);
    for (uint32_t p = 0; p < blen; p++) {
        const Atom v = b->denseList_.get(p);
        if (v)
            denseList_.add(v);
        else
            appendHoles(1);
    }
    denseUsed_ += b->denseUsed_;
    length_ = uint32_t(total);
    return true;
}

ArrayObject* ArrayObject::trySplice(uint32_t s, uint32_t ic, uint32_t dc, ArrayObject* a, uint32_t off) {
    if (denseStart_ < 0 || !a || a->denseStart_ != 0) return nullptr;
    const uint32_t start = uint32_t(denseStart_);
    const uint32_t len = denseList_.length();
    if (s < start || s > start + len || uint64_t(s) + dc > uint64_t(start) + len) return nullptr;
    auto* arrayClass = static_cast<ArrayClass*>(toplevel()->arrayClass());
    ArrayObject* result = arrayClass->newArray(dc);
    const uint32_t from = s - start;
    for (uint32_t p = 0; p < dc; p++) {
        const Atom v = denseList_.get(from + p);
        if (v)
            result->denseList_.add(v);
        else
            result->appendHoles(1);
    }
    result->recountUsed();
    result->length_ = dc;
    const uint32_t alen = a->denseList_.length();
    ic = std::min(ic, off <= alen ? alen - off : 0u);
    denseList_.splice(from, ic, dc, a->denseList_, off);
    recountUsed();
    length_ = length_ + ic - dc;
    if (denseList_.isEmpty()) denseStart_ = 0;
    return result;
}

// ---- The semi-sealed variant

ScriptObject* SemiSealedArrayObject::createInstance(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return new (allocate(ivt, sizeof(SemiSealedArrayObject))) SemiSealedArrayObject(ivt, cls->prototype());
}

SemiSealedArrayObject::SemiSealedArrayObject(VTable* ivtable, ScriptObject* delegate)
    : ArrayObject(ivtable, delegate, 0) {
    // The dense fast paths work on its run; named access stays sealed.
    denseStart_ = 0;
}

Atom SemiSealedArrayObject::getPropertyByName(Atom name) {
    return getPropertyFromDelegates(name, getDelegate(), traits());
}

void SemiSealedArrayObject::setPropertyByName(Atom name, Atom) {
    raiseSealedWriteError(name);
}

bool SemiSealedArrayObject::deletePropertyByName(Atom) {
    return false;
}
bool SemiSealedArrayObject::hasPropertyByName(Atom) {
    return false;
}
bool SemiSealedArrayObject::isEnumerableByName(Atom) {
    return false;
}

void SemiSealedArrayObject::setEnumerableByName(Atom name, bool) {
    raiseSealedWriteError(name);
}

Atom SemiSealedArrayObject::getPropertyByIndex(uint32_t i) {
    String* text = nullptr;
    if (!core()->findInternedUint(i, &text)) return undefinedAtom;
    return getPropertyByName(stringAtom(text));
}

void SemiSealedArrayObject::setPropertyByIndex(uint32_t i, Atom) {
    raiseCannotCreate(i);
}

bool SemiSealedArrayObject::deletePropertyByIndex(uint32_t) {
    return false;
}
bool SemiSealedArrayObject::hasPropertyByIndex(uint32_t) {
    return false;
}

void SemiSealedArrayObject::setArrayLength(uint32_t) {}

ArrayObject* SemiSealedArrayObject::trySplice(uint32_t s, uint32_t ic, uint32_t dc, ArrayObject* a,
                                              uint32_t off) {
    if (dc != 0) {
        QvmCore* c = core();
        Multiname m(c->internUintText(s), c->publicNamespace());
        toplevel()->raiseReferenceErrorOnType(kPropertyNotFoundError, &m, traits());
    }
    return ArrayObject::trySplice(s, ic, dc, a, off);
}

} // namespace qvmplus
