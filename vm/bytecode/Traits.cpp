#include "vm/bytecode/Traits.h"

#include <algorithm>

#include "vm/bytecode/PoolObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

namespace {

// Boolean, int, Number, Object, uint and void: the types that have their own
// machine representation in a slot or a register.
constexpr uint32_t kMachineTypeMask = 0x823084;
constexpr uint8_t kCodeAny = 0, kCodeObject = 13, kCodeVoid = 23;

uint8_t codeOf(const Traits* t) {
    return t ? t->builtinType : kCodeAny;
}

const Traits::SupertypeList& emptyList() {
    static const Traits::SupertypeList empty = std::make_shared<std::vector<Traits*>>(1, nullptr);
    return empty;
}

bool beginsWith(const Traits::SupertypeList& list, const Traits* t) {
    return !list->empty() && (*list)[0] == t;
}

} // namespace

Traits* Traits::make(PoolObject* pool, Traits* base, uint32_t nativeSize, uint32_t nativeSlotOffset,
                     uint32_t position, PositionKind kind) {
    Traits* t = makeExact<Traits>(pool->core()->gc(), pool, base, nativeSize, nativeSlotOffset, position, kind);
    t->setUpPrimaryDisplay();
    t->setUpSecondaryList();
    return pool->adopt(t);
}

std::string Traits::displayName() const {
    if (!name && !ns) return "(null)";
    std::string n = PoolObject::textOf(name);
    if (ns && ns->uri() && ns->uri()->length() > 0) return PoolObject::textOf(ns->uri()) + "." + n;
    return n;
}

void Traits::touched() { HXgc::GC::collectorOf(this)->barrierHit(this); }

bool Traits::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor != 0) return false;
    traceFields(gc, pool_, base_, ns, name, protectedNamespace, init, itraits, declaringScope, typeParameter, bindings_,
                metadata_);
    for (Traits* t : interfaces) gc->tracePointer(t);
    for (MethodInfo* m : methods) gc->tracePointer(m);
    for (Traits* t : primary_) gc->tracePointer(t);
    if (secondary_)
        for (Traits* t : *secondary_) gc->tracePointer(t);
    return false;
}

void Traits::setUpPrimaryDisplay() {
    if (!base_) {
        primary_[0] = this;
        supertypePosition_ = kind_ == kInterface ? kCachePosition : 0;
        return;
    }
    std::copy(std::begin(base_->primary_), std::end(base_->primary_), std::begin(primary_));
    uint8_t k = base_->supertypePosition_;
    if (k + 1 < kDisplaySize) {
        supertypePosition_ = uint8_t(k + 1);
        primary_[k + 1] = this;
    } else {
        supertypePosition_ = kCachePosition;
    }
}

size_t Traits::collectNewInterfaces(std::vector<Traits*>& list) {
    std::vector<Traits*> work{this};
    while (!work.empty()) {
        Traits* t = work.back();
        work.pop_back();
        for (Traits* e : t->interfaces) {
            if (!e) continue;
            if (base_ && base_->isSubtypeOf(e)) continue;
            if (std::find(list.begin(), list.end(), e) != list.end()) continue;
            list.push_back(e);
            work.push_back(e);
        }
    }
    return list.size();
}

void Traits::setUpSecondaryList() {
    touched();
    std::vector<Traits*> list;
    list.reserve(128);
    if ((kind_ == kInstance || kind_ == kInterface) && collectNewInterfaces(list) > 0) {
        flags |= kHasNewInterfaces;
        if (base_ && base_->supertypePosition_ == kCachePosition && !beginsWith(base_->secondary_, base_))
            list.push_back(base_);
        auto made = std::make_shared<std::vector<Traits*>>();
        if (base_) made->assign(base_->secondary_->begin(), base_->secondary_->end() - 1);
        made->insert(made->end(), list.begin(), list.end());
        made->push_back(nullptr);
        secondary_ = std::move(made);
        return;
    }
    if (!base_) {
        secondary_ = emptyList();
    } else if (base_->supertypePosition_ == kCachePosition && !beginsWith(base_->secondary_, base_)) {
        // The base is too deep for the display: it and its subtypes find it
        // in front of its own secondary list.
        auto made = std::make_shared<std::vector<Traits*>>();
        made->push_back(base_);
        made->insert(made->end(), base_->secondary_->begin(), base_->secondary_->end());
        base_->touched();
        base_->secondary_ = made;
        secondary_ = std::move(made);
    } else {
        secondary_ = base_->secondary_;
    }
}

void Traits::setInterfaces(std::vector<Traits*> list) {
    touched();
    interfaces = std::move(list);
    setUpSecondaryList();
}

bool Traits::isSecondarySubtypeOf(Traits* t) {
    secondaryScans_++;
    for (Traits* s : *secondary_) {
        if (!s) break;
        if (s == t) {
            positiveCache_ = t;
            return true;
        }
    }
    negativeCache_ = reinterpret_cast<uintptr_t>(t) ^ kHiddenBit;
    return false;
}

bool Traits::isMachineType(const Traits* t) {
    return t && t->builtinType < 32 && (kMachineTypeMask >> t->builtinType) & 1;
}

bool Traits::sameMachineRepresentation(const Traits* a, const Traits* b) {
    if (a == b) return true;
    auto atomLike = [](const Traits* t) {
        uint8_t c = codeOf(t);
        return c == kCodeAny || c == kCodeObject || c == kCodeVoid;
    };
    if (atomLike(a) && atomLike(b)) return true;
    if (!a || !b) return false;
    if (isMachineType(a) || isMachineType(b)) return false;
    return true;
}

bool Traits::canHoldValueOf(const Traits* declared, const Traits* actual) {
    if (declared != actual && !sameMachineRepresentation(declared, actual)) return false;
    if (!declared) return true;
    for (const Traits* t = actual; t; t = t->base_)
        if (t == declared) return true;
    return false;
}

void Traits::resolveWithSupertypes(ReaderToplevel* toplevel) {
    if (isResolved()) return;
    std::vector<Traits*> order;
    order.reserve(128);
    for (Traits* t : primary_) {
        if (!t || t == this) break;
        if (!t->isResolved()) order.push_back(t);
    }
    for (Traits* s : *secondary_) {
        if (!s) break;
        if (s == this || s->isResolved()) continue;
        auto at = std::find_if(order.begin(), order.end(), [s](Traits* m) { return m->isSubtypeOf(s); });
        order.insert(at, s);
    }
    for (Traits* t : order) t->resolveSelf(toplevel);
    resolveSelf(toplevel);
}

} // namespace qvmplus
