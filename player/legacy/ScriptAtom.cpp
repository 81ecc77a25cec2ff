#include "player/legacy/ScriptAtom.h"

#include <cmath>
#include <new>

#include "gc/GC.h"
#include "player/legacy/BoundValueBox.h"

namespace player {

namespace {

bool fitsInteger(int64_t i) {
    return i >= ScriptAtom::kMinInteger && i <= ScriptAtom::kMaxInteger;
}

ScriptAtom integerAtom(int32_t i) {
    return ScriptAtom::fromWord(uintptr_t(intptr_t(i) * 8));
}

} // namespace

ScriptAtom ScriptAtom::fromInt(int32_t i, HXgc::GC* gc) {
    if (fitsInteger(i)) return integerAtom(i);
    return fromNumber(double(i), gc);
}

ScriptAtom ScriptAtom::fromNumber(double d, HXgc::GC* gc) {
    // NaN fails both comparisons and is boxed; -0.0 == 0 reads as integer 0.
    if (d >= kMinInteger && d <= kMaxInteger && d == std::trunc(d)) return integerAtom(int32_t(d));
    // A managed block of 8 bytes, no header, holding the double.
    auto* box = static_cast<double*>(gc->allocate(sizeof(double), 0));
    *box = d;
    return tagged(box, kNumberTag);
}

ScriptAtom ScriptAtom::unboxed() const {
    if (tag() == kBoxTag && word_ > 7)
        return static_cast<const BoundValueBox*>(reinterpret_cast<const void*>(word_ & ~uintptr_t(7)))
            ->value();
    return *this;
}

uint32_t ScriptAtom::kind() const {
    const uintptr_t w = unboxed().word_;
    const uint32_t t = uint32_t(w & 7);
    return t == kConstantTag ? uint32_t(w & 31) : t;
}

double ScriptAtom::toNumberFast() const {
    const ScriptAtom a = unboxed();
    if (a.tag() == kIntegerTag) return a.intValue();
    if (a.tag() == kNumberTag) return a.word_ > 7 ? *static_cast<const double*>(a.pointerValue()) : 0.0;
    return std::nan("");
}

void ScriptAtom::retain(ScriptAtom atom) {
    if (atom.isCounted()) HXgc::RCObject::incrementRef(reinterpret_cast<void*>(atom.word_ & ~uintptr_t(7)));
}

void ScriptAtom::release(ScriptAtom atom) {
    if (atom.isCounted()) HXgc::RCObject::decrementRef(reinterpret_cast<void*>(atom.word_ & ~uintptr_t(7)));
}

// ---- The box

BoundValueBox* BoundValueBox::create(HXgc::GC* gc, ScriptAtom name, ScriptAtom value) {
    void* memory =
        gc->allocate(sizeof(BoundValueBox), HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers |
                                                HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) BoundValueBox(name, value);
}

BoundValueBox::BoundValueBox(ScriptAtom name, ScriptAtom value) : name_(name), value_(value.unboxed()) {
    ScriptAtom::retain(value_);
}

BoundValueBox::~BoundValueBox() {
    ScriptAtom::release(value_);
    value_ = ScriptAtom::undefined();
    name_ = ScriptAtom::undefined();
}

void BoundValueBox::setValue(ScriptAtom value) {
    const ScriptAtom inner = value.unboxed();
    if (inner == value_) return;
    ScriptAtom::retain(inner);
    ScriptAtom::release(value_);
    // A box already marked must be seen again by an incremental mark.
    HXgc::GC::collectorOf(this)->barrierHit(this);
    value_ = inner;
}

} // namespace player
