#include "vm/bytecode/Domain.h"

#include "vm/core/QvmCore.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

namespace {

constexpr uintptr_t kMarker = ~uintptr_t(0);

} // namespace

void DefinitionTable::gcTrace(HXgc::GC* gc) const {
    auto traceKey = [&](const Key& k) {
        gc->tracePointer(k.first);
        gc->tracePointer(reinterpret_cast<const void*>(k.second & ~uintptr_t(7)));
    };
    for (const auto& [k, t] : types) {
        traceKey(k);
        if (reinterpret_cast<uintptr_t>(t) != kMarker) gc->tracePointer(t);
    }
    for (const auto& [k, m] : scripts) {
        traceKey(k);
        if (reinterpret_cast<uintptr_t>(m) != kMarker) gc->tracePointer(m);
    }
}

Domain* Domain::create(QvmCore* core, Domain* parent) {
    return makeExact<Domain>(core->gc(), core, parent);
}

Domain::Domain(QvmCore* core, Domain* parent) : core_(core), parent_(parent) {
    levels_.push_back(this);
    if (parent_) levels_.insert(levels_.end(), parent_->levels_.begin(), parent_->levels_.end());
}

bool Domain::gcTrace(HXgc::GC* gc, size_t cursor) {
    if (cursor != 0) return false;
    traceFields(gc, table_, lookups_);
    for (Domain* d : levels_) gc->tracePointer(d);
    return false;
}

void Domain::touched() {
    HXgc::GC::collectorOf(this)->barrierHit(this);
}

} // namespace qvmplus
